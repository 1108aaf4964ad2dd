#pragma once

#include "core/json.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class OfflineTaskList;
class OfflineTaskModel;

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

    // The two sections' cards, in the order shown.
    enum class Section { Today, Pending };
    std::vector<const Json*> cardsOf(Section section) const;
    OfflineTaskList* list() const { return m_list; }

Q_SIGNALS:
    // The refresh button was pressed (after the cache was read again).
    void refreshRequested();

private:
    void redraw();
    void loadWhenCacheIsOpen();
    QWidget* buildTopBar();
    QWidget* buildNotice();
    QWidget* buildHeading(const QString& text, int count, bool violet, const QString& badgeName);

    OfflineTaskList* m_list = nullptr;
    OfflineTaskModel* m_model = nullptr;
    // Both lists as the cache decoded them: shared, never copied.
    std::shared_ptr<const Json> m_todayTasks;
    std::shared_ptr<const Json> m_allTasks;
    // The rows that are widgets; the list places them, the screen keeps them.
    QWidget* m_notice = nullptr;
    std::vector<QPointer<QWidget>> m_rowWidgets;
};
