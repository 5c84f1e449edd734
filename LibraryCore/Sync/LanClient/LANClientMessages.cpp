// The client's errors and the sentences the user's error line shows for any failure.
#include <cerrno>
#include <cstring>
#include <QMetaEnum>

#include <avahi-common/error.h>

#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LANHubError.h"
#include "LibraryCore/Sync/LanClient/KavroLANClientController.h"
#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"

namespace kavro {

// Turns failures into text in two stages. Building an error fixes its description, and network
// errors also keep a domain, a code and a raw printed form. The controller's static helpers then
// choose the line to show, testing the exception's type first and searching its wording only
// afterwards, so the order of their checks decides the result. The labels at the end are
// independent of the errors and format sync counts and hub names.
LANClientError::LANClientError(Kind kind, QString message) : Error(describe(kind, message)), m_kind(kind), m_message(std::move(message)) {}

// Static because it runs while the Error base is being built, before m_kind and m_message exist.
// What message holds depends on the kind: a whole sentence, a number, a fragment or nothing.
QString LANClientError::describe(Kind kind, const QString& message)
{
    switch (kind) {
    case Kind::hubRejected: return message;
    case Kind::badSecret: return QStringLiteral("Invalid pairing secret from hub.");
    case Kind::badBlob: return QStringLiteral("Audio blob from the Mac hub was incomplete.");
    case Kind::connectionTimedOut: return QStringLiteral("Connection to the Mac hub timed out.");
    case Kind::wrongHub: return QStringLiteral("Another Mac hub answered than the one in the QR code. Scan the code again.");
    case Kind::hubStoppedAnswering: return QStringLiteral("The Mac hub stopped answering: nothing came for %1 s.").arg(message);
    // The fragment comes from linkTooSlow(): a floor of 65536 bytes over 20 s gives “64 KB came in
    // 20 s”, which reads on from “less than”.
    case Kind::linkTooSlow:
        return QStringLiteral("The link to the Mac hub is too slow to sync: less than %1.").arg(message);
    case Kind::connectionLost:
        return QStringLiteral("The connection to the Mac hub ended before its reply was complete: the hub may have quit, or the "
                              "network dropped the connection.");
    case Kind::unprovenReply:
        return QStringLiteral("A reply that didn’t come from your Mac hub was refused, so nothing was changed. Another computer "
                              "on this network may be answering in its place.");
    case Kind::notEnoughSpace:
    case Kind::fileTooSlow: return message;
    case Kind::fileStillChanging:
        return QStringLiteral("Its file kept changing on the Mac hub while it was sent, as if another program is still writing it.");
    case Kind::keptPartUnchecked:
        return QStringLiteral("The Mac hub couldn’t check the part of it this phone already had, so that part can’t be kept.");
    case Kind::unprovenRefusal: {
        // Only an exact match with a known sentence is shown unquoted; one differing character
        // sends the text to the quoting below.
        if (message == DeviceLibraryError::errorDescription(DeviceLibraryError::Kind::assignmentNotFound))
            return message;
        // Walks the kinds by number, so they must stay contiguous from 0, and a kind placed after
        // alreadyPaired would not be recognised. An empty refusal never counts as a match.
        for (int hubKind = 0; hubKind <= int(LANHubError::Kind::alreadyPaired); ++hubKind)
            if (message == LANHubError::message(LANHubError::Kind(hubKind)) && !message.isEmpty())
                return message;
        constexpr qsizetype kShown = 120;
        // Line breaks and runs of spaces become single spaces first; removing unprintable
        // characters first would drop the breaks and join the words around them.
        QString quoted = message.simplified();
        quoted.removeIf([](QChar c) { return !c.isPrint(); });
        // The ellipsis counts towards the limit: 200 characters become at most 119 plus “…”, while
        // exactly 120 stay whole.
        if (quoted.size() > kShown)
            quoted = quoted.left(kShown - 1).trimmed() + u'…';
        return QStringLiteral("A host that didn’t prove it is your Mac hub refused the request, saying “%1”. Nothing was changed.").arg(quoted);
    }
    }
    // Reached only by a value outside the enum, since each case returns.
    return {};
}

LANNetworkError::LANNetworkError(Domain domain, int code, QString description, QString printed)
    : Error(std::move(description)), m_domain(domain), m_code(code), m_printed(std::move(printed))
{
}

LANNetworkError LANNetworkError::socket(QAbstractSocket::SocketError error, const QString& text)
{
    // valueToKey gives null for a value the enum doesn't name, hence the fallback name below.
    const char* key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    // The two-argument arg() fills both places in one pass, so a “%1” inside the system's text is
    // left as it is.
    return {Domain::socket, int(error), text,
            QStringLiteral("QAbstractSocket::%1: %2").arg(QString::fromLatin1(key ? key : "UnknownSocketError"), text)};
}

namespace {

// Avahi's error symbol by number, for the raw form.
const char* avahiErrorName(int code)
{
    switch (code) {
    case AVAHI_ERR_DISCONNECTED: return "AVAHI_ERR_DISCONNECTED";
    case AVAHI_ERR_NO_DAEMON: return "AVAHI_ERR_NO_DAEMON";
    case AVAHI_ERR_BAD_STATE: return "AVAHI_ERR_BAD_STATE";
    case AVAHI_ERR_TIMEOUT: return "AVAHI_ERR_TIMEOUT";
    case AVAHI_ERR_NOT_FOUND: return "AVAHI_ERR_NOT_FOUND";
    case AVAHI_ERR_NO_MEMORY: return "AVAHI_ERR_NO_MEMORY";
    case AVAHI_ERR_DBUS_ERROR: return "AVAHI_ERR_DBUS_ERROR";
    default: return "AVAHI_ERR";
    }
}

// Bytes that are no frame of the hub's: some other host answered at the hub's address.
std::optional<QString> notTheHubSentence(const std::exception& error)
{
    // Only an invalid frame length counts as a stranger's answer; other framing errors get nullopt
    // and go on to the caller's later checks.
    const auto* frame = dynamic_cast<const LANFramedTransportError*>(&error);
    if (!frame || frame->kind() != LANFramedTransportError::Kind::invalidLength)
        return std::nullopt;
    return QStringLiteral("Something other than your Mac hub answered at its address, so nothing was changed. Check that Kavro’s hub "
                          "is on, and that this phone and the computer are on the same network.");
}

bool containsAny(const QString& text, std::initializer_list<QStringView> needles)
{
    for (QStringView needle : needles)
        if (text.contains(needle))
            return true;
    return false;
}

} // namespace

LANNetworkError LANNetworkError::avahi(int code)
{
    const QString text = QString::fromUtf8(avahi_strerror(code));
    // The text goes in last, so percent signs in it can't be taken for a place still to be filled.
    return {Domain::avahi, code, text, QStringLiteral("%1 (%2): %3").arg(QString::fromLatin1(avahiErrorName(code))).arg(code).arg(text)};
}

LANNetworkError LANNetworkError::posix(int code)
{
    const QString text = QString::fromLocal8Bit(std::strerror(code));
    return {Domain::posix, code, text, QStringLiteral("POSIX error %1: %2").arg(code).arg(text)};
}

bool KavroLANClientController::isTransientNetworkTeardown(const std::exception& error)
{
    const auto* network = dynamic_cast<const LANNetworkError*>(&error);
    if (!network)
        return false;
    // Matches the symbol that avahi() writes into the printed form, so this test depends on that
    // format and on avahiErrorName.
    if (network->printedForm().contains(u"AVAHI_ERR_DISCONNECTED", Qt::CaseInsensitive))
        return true;
    // The domain is checked with the code because the same number means something else for a
    // socket or Avahi.
    return network->domain() == LANNetworkError::Domain::posix && network->code() == ECANCELED;
}

bool KavroLANClientController::looksLikeRawNetworkErrorMessage(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return false;
    // Case matters here, so callers must pass the text before lowering it.
    return containsAny(*text, {u"AVAHI_ERR_", u"QAbstractSocket"});
}

bool KavroLANClientController::looksLikeHubRevoked(const std::exception& error)
{
    // Searches message(), the text as it came, not description(), where quoting may have cut the
    // phrase off.
    const auto* client = dynamic_cast<const LANClientError*>(&error);
    return client && (client->kind() == LANClientError::Kind::hubRejected || client->kind() == LANClientError::Kind::unprovenRefusal)
        && client->message().contains(u"not paired", Qt::CaseInsensitive);
}

QString KavroLANClientController::userFacingNetworkError(const std::exception& error, NetworkErrorContext context)
{
    const auto byContext = [context](QStringView browse, QStringView pairing, QStringView sync, QStringView usb) {
        switch (context) {
        case NetworkErrorContext::browse: return browse.toString();
        case NetworkErrorContext::pairing: return pairing.toString();
        case NetworkErrorContext::sync: return sync.toString();
        case NetworkErrorContext::usbTunnel: return usb.toString();
        }
        // A context outside the enum gets the sync wording.
        return sync.toString();
    };
    // Comes first, so a brief teardown gets the wording of its context and not the bare system
    // text.
    if (isTransientNetworkTeardown(error))
        return byContext(u"Lost contact with the local network briefly. Looking for your Mac hub again…",
                         u"Connection to the Mac hub dropped during pairing. Try again on the same Wi‑Fi.",
                         u"Connection to the Mac hub dropped. Try Sync Now again (Wi‑Fi or USB).",
                         u"USB tunnel restarted. Keep Kavro open on your computer with its hub on.");
    if (const std::optional<QString> sentence = notTheHubSentence(error))
        return *sentence;
    const QString description = LibraryErrorDescription::userMessage(error);
    // Must precede the word search: “Connection to the Mac hub timed out.” contains “timed out”
    // and would be swapped for the general timeout advice.
    if (dynamic_cast<const LANClientError*>(&error))
        return description;
    // The needles below are lower case, so “Connection refused” matches only after lowering. They
    // are English, so a system sentence in another language passes through to the end.
    const QString lowered = description.toLower();
    if (containsAny(lowered, {u"connection refused", u"network is down", u"could not connect", u"host is down"}))
        return QStringLiteral("Couldn’t connect to the Mac hub. Confirm Kavro on your computer has the hub running (Settings → Sync → Hub). "
                              "If a firewall is on, allow incoming connections for Kavro.");
    if (containsAny(lowered, {u"timed out", u"timeout"}))
        return QStringLiteral("Connection to the Mac hub timed out. Check that Kavro is running on your computer and the hub is started.");
    // Takes description, not lowered, because the raw names are matched with their capitals.
    if (looksLikeRawNetworkErrorMessage(description))
        return byContext(u"Couldn’t browse for the Mac hub on this network. Check Wi‑Fi and that the network lets devices find each other.",
                         u"Couldn’t reach the Mac hub. Try again on Wi‑Fi or USB with the hub on.",
                         u"Couldn’t reach the Mac hub. Try again on Wi‑Fi or USB with the hub on.",
                         u"USB tunnel had a connection problem. Keep Kavro open on both devices.");
    return description;
}

QString KavroLANClientController::downloadFailureSentence(const std::exception& error)
{
    if (const std::optional<QString> sentence = notTheHubSentence(error))
        return *sentence;
    const auto* network = dynamic_cast<const LANNetworkError*>(&error);
    // Errors that aren't from the network keep their own sentence; the wordings below apply only
    // to LANNetworkError.
    if (!network)
        return LibraryErrorDescription::userMessage(error);
    if (network->domain() == LANNetworkError::Domain::socket) {
        // The cast is valid only inside the socket domain, where socket() stored the enum's value
        // as the code.
        switch (QAbstractSocket::SocketError(network->code())) {
        case QAbstractSocket::ConnectionRefusedError:
            return QStringLiteral("The Mac hub stopped answering: its computer refused the connection, so the hub may have quit.");
        // Borrows the client error's sentence, so a closed connection reads the same whichever of
        // the two types reports it.
        case QAbstractSocket::RemoteHostClosedError: return LANClientError::connectionLost().description();
        case QAbstractSocket::SocketTimeoutError: return QStringLiteral("The Mac hub stopped answering.");
        case QAbstractSocket::HostNotFoundError: return QStringLiteral("The Mac hub can no longer be found on this network.");
        case QAbstractSocket::NetworkError: return QStringLiteral("The network to the Mac hub went down.");
        // Leaves the switch for the general sentence at the end, which quotes the system's text.
        default: break;
        }
    } else if (network->domain() == LANNetworkError::Domain::posix && network->code() == ECONNRESET) {
        return QStringLiteral("The connection to the Mac hub was reset.");
    }
    QString said = network->description().trimmed();
    // The sentence below adds its own full stop after the bracket: “Host is down.” becomes “(Host
    // is down).”. A text of nothing but stops ends up empty and gets the sentence without
    // brackets.
    while (said.endsWith(u'.'))
        said.chop(1);
    return said.isEmpty() ? QStringLiteral("The connection to the Mac hub failed.")
                          : QStringLiteral("The connection to the Mac hub failed (%1).").arg(said);
}

QString KavroLANClientController::trackDeltaLabel(const MusicIndexApplyResult& result)
{
    // The tracks of the list, every one written again, not the ones added: a "+" before them would
    // say a removal came with additions that never were.
    const QString tracks =
        result.upsertedTracks == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(std::max(result.upsertedTracks, 0));
    // Uses the real minus sign, not a hyphen: 12 written and 3 removed give “12 tracks, −3”. With
    // none removed the label is the track count alone, and a negative track count shows as 0.
    if (result.removedTracks >= 1)
        return tracks + QStringLiteral(", \u2212%1").arg(result.removedTracks);
    return tracks;
}

QString KavroLANClientController::audioSummaryLabel(int downloaded, int audioOnDevice, int pendingAudio)
{
    // A run that stopped short or skipped files still counts what is left to fetch.
    const QString pending = pendingAudio < 1 ? QString() : QStringLiteral(", %1 pending").arg(pendingAudio);
    // audioOnDevice is used only when nothing was downloaded: 0 downloaded, 40 on the device and 2
    // pending give “40 audio on device, 2 pending”, while 3 downloaded give “downloaded 3 audio
    // files, 2 pending”.
    if (downloaded == 1)
        return QStringLiteral("downloaded 1 audio file") + pending;
    if (downloaded > 1)
        return QStringLiteral("downloaded %1 audio files").arg(downloaded) + pending;
    return QStringLiteral("%1 audio on device").arg(audioOnDevice) + pending;
}

QString KavroLANClientController::normalisedHubName(const QString& name)
{
    // Lowering comes first because remove() is case-sensitive, and trimming last because a space
    // may be left at the end: “Studio.LOCAL ” becomes “studio”. The suffix is dropped wherever it
    // stands, so the result is for comparing names, not for connecting.
    QString lowered = name.toLower();
    lowered.remove(QStringLiteral(".local"));
    return lowered.trimmed();
}

} // namespace kavro
