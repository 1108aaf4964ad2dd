#pragma once

#include <QString>

namespace Paths {

// The client's per-user data folder: $LOCALAPPDATA/Varno when that variable is set
// and not empty, else the per-user data location followed by /Varno. Not created here.
QString varnoDataDir();
// `folder`, the platform's separator, `name`.
QString join(const QString& folder, const QString& name);
// Per-user application data folder for the cache boxes.
QString cacheBoxDir();

} // namespace Paths
