/*
 * Multiplies each Duration by a process-wide factor that Scale sets and restores when it ends, so
 * nested scales unwind in order.
 */
#include "core/durations.h"

#include <algorithm>
#include <cmath>

namespace {
double& currentScale() {
    static double factor = 1.0;
    return factor;
}
} // namespace

std::chrono::milliseconds Duration::get() const {
    const double factor = currentScale();
    if (factor == 1.0 || m_value.count() == 0)
        return m_value;
    // For example, 30000 ms at 0.01 gives 300 ms, and 1 ms rounds to 0 and is raised to 1.
    const auto scaled = std::llround(double(m_value.count()) * factor);
    return std::chrono::milliseconds(std::max<long long>(1, scaled));
}

Duration::Scale::Scale(double factor)
    : m_previous(currentScale()) {
    currentScale() = factor;
}

Duration::Scale::~Scale() { currentScale() = m_previous; }
