#pragma once

namespace webengine {

// On Linux the engine builds its pages' accessible tree only when
// QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is set, and even then only while Qt's
// accessibility is active (assistive technology is on, now or later). Sets it, unless the
// user already chose; before the engine starts, which reads it once.
void allowPageAccessibility();

} // namespace webengine
