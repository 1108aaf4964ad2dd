/*
 * Holds the one process-wide Platform, made on first use, and a credential store lookup that fails
 * loudly.
 */
#include "platform/platform.h"

#include "core/errors.h"

Platform& Platform::instance() {
    static Platform platform;
    return platform;
}

CredentialStore& Platform::credentialStore() {
    CredentialStore* store = instance().credentials;
    if (!store)
        throw VarnoError(VarnoError::Kind::Store, "no credential store");
    return *store;
}
