#pragma once

#include "core/json.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QScrollArea;

// The home screen's content while offline before the web application has loaded: today's
// tasks and the pending tasks from the offline cache, read-only.
class OfflineTasksScreen : public QWidget {
    Q_OBJECT
public:
    enum class Icon { CalendarCheck, CircleCheck };

    // Cards listed under "All Pending Tasks"; the badge counts every pending task.
    static constexpr int pendingCardLimit = 20;

    explicit OfflineTasksScreen(QWidget* parent = nullptr);

    // Reads both lists from the cache again and redraws.
    void _loadCachedData();

    static QColor _parseColor(const std::optional<QString>& text);
    static QColor _getProjectColor(const std::optional<QString>& projectId);

    QWidget* _buildTaskCard(const Json& task);
    QWidget* _buildEmptyState(const QString& text, Icon icon);

Q_SIGNALS:
    // The refresh button was pressed (after the cache was read again).
    void refreshRequested();

private:
    void redraw();
    QWidget* buildTopBar();
    QWidget* buildNotice();
    QWidget* buildHeading(const QString& text, int count, bool violet, const QString& badgeName);

    QScrollArea* m_scroll = nullptr;
    Json m_todayTasks = Json::array();
    Json m_allTasks = Json::array();
};
