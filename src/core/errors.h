#pragma once

#include <stdexcept>
#include <string>

// The one exception type of the client. It is thrown where an operation "fails"
// to its caller and caught exactly where that caller handles it.
class VarnoError : public std::runtime_error {
public:
    enum class Kind {
        Connection, // the request could not be made or answered
        Timeout,    // a caller-side time-out expired
        Format,     // an answer or stored value of the wrong shape
        Store,      // the credential store, the preferences or the box store failed
        Locked,     // another process holds what was asked for (a box's lock)
        Channel,    // a native channel had no handler or answered with an error
        Script,     // a page script could not be run
    };

    VarnoError(Kind kind, const std::string& what)
        : std::runtime_error(what)
        , m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
