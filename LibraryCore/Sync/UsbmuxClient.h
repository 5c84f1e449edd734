// The hub's client of the USB multiplexing daemon (usbmuxd): it lists the phones attached by cable
// and turns a connection to the daemon into a byte stream to a TCP port on one of them. Every call
// opens its own connection to the daemon's Unix socket, sends one property-list request and reads
// one reply (at most maxReplyBytes), and blocks until then: call it on a worker, never the main
// thread. No shared state; any thread, in parallel.
#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro::UsbmuxClient {

struct Device {
    qint64 deviceID = 0;              // the daemon's number for the attachment
    QString serialNumber;             // the decimal deviceID when the daemon gives none
    std::optional<qint64> productID;
    std::optional<qint64> locationID;

    friend bool operator==(const Device&, const Device&) = default;
};

class UsbmuxError : public Error {
public:
    enum class Kind { connectRejected, socketConnectFailed, unexpectedResponse, encodeFailed, decodeFailed };

    static UsbmuxError connectRejected(qint64 code) { return {Kind::connectRejected, code}; }
    static UsbmuxError of(Kind kind) { return {kind, 0}; }

    Kind kind() const noexcept { return m_kind; }
    qint64 code() const noexcept { return m_code; }
    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    UsbmuxError(Kind kind, qint64 code);
    Kind m_kind;
    qint64 m_code;
};

inline constexpr quint32 maxReplyBytes = 1024 * 1024;
inline constexpr char defaultSocketPath[] = "/var/run/usbmuxd";

QList<Device> listDevices(const QString& socketPath = QString::fromLatin1(defaultSocketPath));
// The descriptor of a socket that now carries the device port's byte stream; the caller owns it.
// The port goes out in network byte order read as a native integer (51739 is sent as 7114).
int connect(qint64 deviceID, quint16 port, const QString& socketPath = QString::fromLatin1(defaultSocketPath));

// The steps, for the tests.
int openUsbmuxSocket(const QString& socketPath);
// The 16-byte little-endian header (length, version 1, type 8, tag) and the request as XML.
QByteArray requestMessage(quint32 tag, const QByteArray& xmlPlist);
void writeAll(int fd, const QByteArray& data);
QByteArray readExact(int fd, qsizetype count);

} // namespace kavro::UsbmuxClient
