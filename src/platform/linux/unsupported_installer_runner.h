#pragma once

#include "platform/installer_runner.h"

// The version document only carries a Windows installer, so other systems install
// nothing and are offered no update.
class UnsupportedInstallerRunner final : public InstallerRunner {
public:
    bool canInstall() const override { return false; }
    InstallerSignature signatureOf(const QString&) override { return {}; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
};
