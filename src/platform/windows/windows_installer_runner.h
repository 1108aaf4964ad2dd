#pragma once

#include "platform/installer_runner.h"

// Starts the Inno Setup installer as its own process; it closes the running client
// itself through its switches.
class WindowsInstallerRunner final : public InstallerRunner {
public:
    bool canInstall() const override { return true; }
    // Authenticode through WinVerifyTrust; the signer as that verification found it.
    InstallerSignature signatureOf(const QString& installer) override;
    bool startDetached(const QString& installer, const QStringList& arguments) override;
};
