/*
 * Turns a refusal kind into its fixed sentence and, when there is a reason, joins the two into one
 * text. Both constructors take the sentence from message and keep the kind beside it, so code can
 * branch on the kind while people read the text.
 */
#include "LibraryCore/Sync/LANHubError.h"

namespace kavro {

LANHubError::LANHubError(Kind kind) : Error(message(kind)), m_kind(kind) {}

// chopped(1) drops the sentence's last character to make room for the colon, so a new sentence
// must also end in a full stop. The reason should come without one, as one is added here. An empty
// reason gives the plain sentence.
LANHubError::LANHubError(Kind kind, const QString& reason)
    : Error(reason.isEmpty() ? message(kind) : message(kind).chopped(1) + QStringLiteral(": ") + reason + u'.'), m_kind(kind)
{
}

QString LANHubError::message(Kind kind)
{
    switch (kind) {
    case Kind::invalidPairingCode: return QStringLiteral("That pairing code is invalid or expired.");
    case Kind::notAttached: return QStringLiteral("Library sync hub is not attached to the database.");
    case Kind::notPaired: return QStringLiteral("This device is not paired with the Mac hub.");
    case Kind::audioUnavailable: return QStringLiteral("That track’s audio file isn’t available on the Mac.");
    case Kind::audioUnreadable: return QStringLiteral("That track’s audio file can’t be read on the Mac.");
    case Kind::clockSkew:
        return QStringLiteral("This device’s clock is more than 5 minutes off the Mac hub’s. "
                              "Check the date and time on both, then sync again.");
    case Kind::replayedRequest:
        return QStringLiteral("The Mac hub already answered this request. Send it again as a new request.");
    case Kind::invalidDeviceIdentity:
        return QStringLiteral("The device sent an id or a name the Mac hub can’t accept.");
    case Kind::alreadyPaired:
        return QStringLiteral("A device with this id is already paired with the Mac hub. Forget it on the Mac first, then pair again.");
    case Kind::busy: return QStringLiteral("The Mac hub is busy with other devices. Try again in a moment.");
    case Kind::requestTimedOut: return QStringLiteral("The request took too long to reach the Mac hub.");
    case Kind::keyringLocked:
        return QStringLiteral("The Mac hub’s keyring is locked. Unlock it on the computer, then sync again.");
    }
    // Reached only by a value outside the enumeration, which gets a null string.
    return {};
}

} // namespace kavro
