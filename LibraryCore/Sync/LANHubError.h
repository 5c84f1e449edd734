// Why the hub refused a request: each case's sentence is what the device receives in its error reply
// and what the hub shows as its last error.
#pragma once

#include "LibraryCore/Support/Error.h"

namespace kavro {

class LANHubError : public Error {
public:
    enum class Kind {
        invalidPairingCode,    // no offer, an expired one, another code, or the offer withdrawn
        notAttached,           // the hub has no database yet
        notPaired,             // no paired device of that id, or a missing or wrong proof
        audioUnavailable,      // the track's file is gone
        audioUnreadable,       // the track's file is there but cannot be opened (its reason follows)
        clockSkew,             // a proven request whose time is more than 300 s from the hub's clock
        replayedRequest,       // a proof the hub has already accepted
        invalidDeviceIdentity, // a pair request whose id is not a lower-case UUID, or a name too long
        busy,                  // as many connections open as the hub serves at once
        requestTimedOut,       // the request did not arrive whole before the deadline
        keyringLocked,         // the device's secret is in a keyring still locked
        alreadyPaired,         // a pair request under the id of a device paired here with a key
    };

    explicit LANHubError(Kind kind);
    // The kind's sentence with its reason after a colon ("…on the Mac: Permission denied.").
    LANHubError(Kind kind, const QString& reason);

    Kind kind() const noexcept { return m_kind; }
    std::optional<QString> userFacingDescription() const override { return description(); }
    static QString message(Kind kind);

    friend bool operator==(const LANHubError& a, const LANHubError& b) noexcept { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

} // namespace kavro
