/*
 * A process-wide flag for a start that began hidden: end() clears it once and emits ended, which
 * releases the callbacks whenShown queued meanwhile, each at most once.
 */
#include "services/hidden_start.h"

HiddenStart& HiddenStart::instance() {
    static HiddenStart start;
    return start;
}

void HiddenStart::begin() {
    m_active = true;
}

void HiddenStart::end() {
    if (!m_active)
        return;
    m_active = false;
    Q_EMIT ended();
}

void HiddenStart::whenShown(QObject* context, std::function<void()> then) {
    if (!m_active) {
        then();
        return;
    }
    connect(this, &HiddenStart::ended, context, std::move(then), Qt::SingleShotConnection);
}
