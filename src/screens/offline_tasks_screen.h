#pragma once

#include "core/json.h"

#include <QColor>
#include <QWidget>

// The home screen's content while offline before the web application has loaded: today's
// tasks and the pending tasks from the offline cache, read-only.
class OfflineTasksScreen : public QWidget {
    Q_OBJECT
public:
    explicit OfflineTasksScreen(QWidget* parent = nullptr);

    // Reads both lists from the cache again and redraws.
    void _loadCachedData();

    static QColor _parseColor(const std::optional<QString>& text);
    static QColor _getProjectColor(const std::optional<QString>& projectId);
};
