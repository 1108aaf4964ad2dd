#include "platform/ui/webengine_accessibility.h"

#include <QtGlobal>

namespace webengine {

void allowPageAccessibility() {
    // Without assistive technology the engine keeps the tree off all the same: the cost is
    // paid only while one is on.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

} // namespace webengine
