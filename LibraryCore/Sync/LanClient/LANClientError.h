// What can go wrong on the phone's way to the hub, each with the sentence of its own: the client's
// errors (LANClientError) and the network's (LANNetworkError: a socket's, Avahi's or the system's,
// keeping the raw form a log shows). Plain exception values; the controller's static helpers turn
// any error into the user's line. Any thread.
#pragma once

#include <optional>
#include <QAbstractSocket>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

class LANClientError : public Error {
public:
    enum class Kind {
        hubRejected,        // the hub's own message
        badSecret,          // the pair reply's secret is no Base64
        badBlob,            // a blob reply that is not the file asked for
        connectionTimedOut, // no endpoint, or no connection within the exchange's limit
        wrongHub,           // a scanned code named another hub than the one that answered
        hubStoppedAnswering, // connected, but no byte came for the progress deadline
        linkTooSlow,        // bytes came, but fewer over a whole deadline than the floor a song needs
        connectionLost,     // the connection ended (closed or reset) before the reply was whole
        unprovenReply,      // a reply without the hub's proof: another host may have answered
        notEnoughSpace,     // the phone's volume cannot hold a track's file (the sentence says which)
        unprovenRefusal,    // an error reply without the hub's proof: said, never taken as the hub's word
        fileTooSlow,        // a file that comes too slowly for the files behind it to wait (the sentence says how slowly)
        fileStillChanging,  // the hub's file changed under the run too often to be sent whole
        keptPartUnchecked,  // a part resumed after kept bytes the hub was offered to check and did not (an older hub)
    };

    static LANClientError hubRejected(const QString& message) { return {Kind::hubRejected, message}; }
    // A refusal no proof vouches for: one of the hub's own sentences reads as it is; any other
    // text is quoted, cut short and said to come from a host that did not prove it is the hub.
    // Its message is the text as it came.
    static LANClientError unprovenRefusal(const QString& message) { return {Kind::unprovenRefusal, message}; }
    static LANClientError badSecret() { return {Kind::badSecret, {}}; }
    static LANClientError badBlob() { return {Kind::badBlob, {}}; }
    static LANClientError connectionTimedOut() { return {Kind::connectionTimedOut, {}}; }
    static LANClientError wrongHub() { return {Kind::wrongHub, {}}; }
    static LANClientError hubStoppedAnswering(int seconds) { return {Kind::hubStoppedAnswering, QString::number(seconds)}; }
    static LANClientError linkTooSlow(int seconds, qint64 floorBytes)
    {
        return {Kind::linkTooSlow, QStringLiteral("%1 KB came in %2 s").arg(floorBytes / 1024).arg(seconds)};
    }
    static LANClientError connectionLost() { return {Kind::connectionLost, {}}; }
    static LANClientError unprovenReply() { return {Kind::unprovenReply, {}}; }
    static LANClientError notEnoughSpace(const QString& sentence) { return {Kind::notEnoughSpace, sentence}; }
    static LANClientError fileTooSlow(const QString& sentence) { return {Kind::fileTooSlow, sentence}; }
    static LANClientError fileStillChanging() { return {Kind::fileStillChanging, {}}; }
    static LANClientError keptPartUnchecked() { return {Kind::keptPartUnchecked, {}}; }

    Kind kind() const noexcept { return m_kind; }
    // The hub's message of hubRejected (the text of unprovenRefusal, the seconds of hubStoppedAnswering, the floor of
    // linkTooSlow, the sentence of notEnoughSpace and fileTooSlow); empty otherwise.
    const QString& message() const noexcept { return m_message; }
    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    LANClientError(Kind kind, QString message);
    static QString describe(Kind kind, const QString& message);

    Kind m_kind;
    QString m_message;
};

// A failure below the protocol. description() is the system's sentence ("Connection refused");
// printedForm() the raw text a log would print ("QAbstractSocket::ConnectionRefusedError:
// Connection refused", "AVAHI_ERR_DISCONNECTED (-…): Daemon connection failed").
class LANNetworkError : public Error {
public:
    enum class Domain { socket, avahi, posix };

    static LANNetworkError socket(QAbstractSocket::SocketError error, const QString& text);
    static LANNetworkError avahi(int code);
    static LANNetworkError posix(int code);

    Domain domain() const noexcept { return m_domain; }
    int code() const noexcept { return m_code; }
    const QString& printedForm() const noexcept { return m_printed; }
    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    LANNetworkError(Domain domain, int code, QString description, QString printed);

    Domain m_domain;
    int m_code;
    QString m_printed;
};

// Where an error happened, which picks its wording.
enum class NetworkErrorContext { browse, pairing, sync, usbTunnel };

} // namespace kavro
