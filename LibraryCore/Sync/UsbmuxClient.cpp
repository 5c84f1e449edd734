/*
 * Talks to usbmuxd in framed XML property lists over a blocking Unix socket. listDevices and
 * connect take the same path: open a socket, build a dictionary, frame and send it, then read a
 * header and the body whose length it gives. A listing closes its socket at the end, while an
 * accepted connect hands the descriptor to the caller, because the same socket then carries the
 * phone's stream. Failures of the exchange surface as UsbmuxError, and the guards release nodes
 * and descriptor on the way out.
 */
#include "LibraryCore/Sync/UsbmuxClient.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QtEndian>

#include <plist/plist.h>

namespace kavro::UsbmuxClient {

namespace {

// The code appears only in the text for connectRejected; the other kinds ignore it.
QString describe(UsbmuxError::Kind kind, qint64 code)
{
    switch (kind) {
    case UsbmuxError::Kind::connectRejected:
        return QStringLiteral("usbmuxd connect failed (code %1). Is Kavro open on the phone?").arg(code);
    case UsbmuxError::Kind::socketConnectFailed: return QStringLiteral("Could not talk to usbmuxd (is an iPhone plugged in?).");
    case UsbmuxError::Kind::unexpectedResponse: return QStringLiteral("Unexpected usbmuxd response.");
    case UsbmuxError::Kind::encodeFailed: return QStringLiteral("Failed to encode usbmuxd request.");
    case UsbmuxError::Kind::decodeFailed: return QStringLiteral("Failed to decode usbmuxd response.");
    }
    return {};
}

// Only root nodes go into a Plist. Freeing a root frees its children, so nodes got from a
// dictionary or array are borrowed: they must not be freed and must not outlive their root.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// Closes the descriptor unless released.
struct SocketGuard {
    int fd;
    ~SocketGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Leaves -1 behind, which the destructor skips, so the descriptor stays open for its new
    // owner.
    int release() { return std::exchange(fd, -1); }
};

QByteArray xmlOf(plist_t dictionary)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dictionary, &xml, &length);
    // Both variables start out empty, so a conversion that produced nothing shows here without a
    // look at the return value.
    if (!xml || length == 0)
        throw UsbmuxError::of(UsbmuxError::Kind::encodeFailed);
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
}

void sendPlist(int fd, quint32 tag, plist_t request)
{
    writeAll(fd, requestMessage(tag, xmlOf(request)));
}

Plist receivePlist(int fd)
{
    const QByteArray header = readExact(fd, 16);
    // The length counts the header itself: 116 means a body of 100 bytes. Exactly 16 passes the
    // check below with an empty body, which then ends as decodeFailed.
    const quint32 length = qFromLittleEndian<quint32>(header.constData());
    // A reply past the cap is not read: a daemon cannot make the hub hold more than a megabyte.
    if (length < 16 || length - 16 > maxReplyBytes)
        throw UsbmuxError::of(UsbmuxError::Kind::unexpectedResponse);
    const QByteArray body = readExact(fd, qsizetype(length - 16));
    plist_t parsed = nullptr;
    if (!body.isEmpty())
        plist_from_memory(body.constData(), uint32_t(body.size()), &parsed);
    // Takes ownership before the type check, so a root that is not a dictionary is freed when the
    // throw leaves.
    Plist reply(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        throw UsbmuxError::of(UsbmuxError::Kind::decodeFailed);
    return reply;
}

// A native or floating integer node.
std::optional<qint64> integerOf(plist_t node)
{
    // Lookups return null for a missing key, so callers can pass their result straight in.
    if (!node)
        return std::nullopt;
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        // A real counts only when it is whole: 5.0 gives 5, while 5.5 gives none.
        if (value == double(qint64(value)))
            return qint64(value);
    }
    return std::nullopt;
}

std::optional<QString> stringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    const QString text = QString::fromUtf8(value);
    // libplist hands out its own allocated copy, which must be freed once the QString has taken
    // the text.
    std::free(value);
    return text;
}

} // namespace

UsbmuxError::UsbmuxError(Kind kind, qint64 code) : Error(describe(kind, code)), m_kind(kind), m_code(code) {}

int openUsbmuxSocket(const QString& socketPath)
{
    // Zeroed, so the copied path is followed by a NUL; the length check below keeps one byte free
    // for it. With the 108 bytes Linux gives sun_path, the longest accepted path has 107.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toLocal8Bit();
    // A path that does not fit is refused rather than cut to another path.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        throw UsbmuxError::of(UsbmuxError::Kind::socketConnectFailed);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // SOCK_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy
    // would hold the connection open after it is closed here.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw UsbmuxError::of(UsbmuxError::Kind::socketConnectFailed);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw UsbmuxError::of(UsbmuxError::Kind::socketConnectFailed);
    }
    return fd;
}

QByteArray requestMessage(quint32 tag, const QByteArray& xmlPlist)
{
    // May start uninitialized because the four writes below fill all 16 bytes. An XML of 300 bytes
    // gets the length 316.
    QByteArray message(16, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(16 + xmlPlist.size()), message.data());
    qToLittleEndian<quint32>(1, message.data() + 4);
    qToLittleEndian<quint32>(8, message.data() + 8);
    qToLittleEndian<quint32>(tag, message.data() + 12);
    return message + xmlPlist;
}

void writeAll(int fd, const QByteArray& data)
{
    if (data.isEmpty())
        throw UsbmuxError::of(UsbmuxError::Kind::encodeFailed);
    qsizetype sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data: if 600 of 1000 bytes go, the next round sends 400
        // from offset 600. MSG_NOSIGNAL turns a closed peer into an error return; without it
        // SIGPIPE could end the process.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        // A signal came before anything was sent, so the same piece is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw UsbmuxError::of(UsbmuxError::Kind::socketConnectFailed);
        sent += n;
    }
}

QByteArray readExact(int fd, qsizetype count)
{
    QByteArray result;
    char buffer[65536];
    while (result.size() < count) {
        // Never asks for more than is still missing. After an accepted connect the phone's bytes
        // follow the reply on the same socket, and any read too far would be lost to the caller.
        // For 100000 bytes the first read asks for 65536 and, if that is filled, the second for
        // 34464.
        const size_t want = size_t(std::min<qsizetype>(qsizetype(sizeof buffer), count - result.size()));
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the daemon closed the connection before count bytes came; the partial data is
        // dropped.
        if (n <= 0)
            throw UsbmuxError::of(UsbmuxError::Kind::unexpectedResponse);
        result.append(buffer, n);
    }
    return result;
}

QList<Device> listDevices(const QString& socketPath)
{
    SocketGuard socket{openUsbmuxSocket(socketPath)};
    const Plist request(plist_new_dict());
    // The dictionary takes over the new node, so only the root needs a guard.
    plist_dict_set_item(request.get(), "MessageType", plist_new_string("ListDevices"));
    sendPlist(socket.fd, 1, request.get());
    const Plist reply = receivePlist(socket.fd);
    QList<Device> devices;
    const plist_t list = plist_dict_get_item(reply.get(), "DeviceList");
    // A reply without a device array gives an empty list, just as when no phone is attached, and
    // not an error.
    if (!list || plist_get_node_type(list) != PLIST_ARRAY)
        return devices;
    for (uint32_t i = 0; i < plist_array_get_size(list); ++i) {
        const plist_t entry = plist_array_get_item(list, i);
        if (!entry || plist_get_node_type(entry) != PLIST_DICT)
            continue;
        const std::optional<qint64> id = integerOf(plist_dict_get_item(entry, "DeviceID"));
        // An entry without a usable id is skipped alone; the others are still listed.
        if (!id)
            continue;
        plist_t properties = plist_dict_get_item(entry, "Properties");
        // Properties of another type count as missing. The device is still listed: with id 7 its
        // serial number becomes "7", and its product and location stay empty.
        if (properties && plist_get_node_type(properties) != PLIST_DICT)
            properties = nullptr;
        const auto property = [&](const char* key) { return properties ? plist_dict_get_item(properties, key) : nullptr; };
        devices.append(Device{
            *id,
            stringOf(property("SerialNumber")).value_or(QString::number(*id)),
            integerOf(property("ProductID")),
            integerOf(property("LocationID")),
        });
    }
    return devices;
}

int connect(qint64 deviceID, quint16 port, const QString& socketPath)
{
    SocketGuard socket{openUsbmuxSocket(socketPath)};
    const Plist request(plist_new_dict());
    plist_dict_set_item(request.get(), "MessageType", plist_new_string("Connect"));
    plist_dict_set_item(request.get(), "DeviceID", plist_new_uint(uint64_t(deviceID)));
    // Swaps the two bytes: port 80 (0x0050) goes out as 20480 (0x5000).
    plist_dict_set_item(request.get(), "PortNumber", plist_new_uint(qbswap(port)));
    sendPlist(socket.fd, 2, request.get());
    const Plist reply = receivePlist(socket.fd);
    const std::optional<qint64> number = integerOf(plist_dict_get_item(reply.get(), "Number"));
    // No number at all is a malformed reply; a nonzero one is the daemon's refusal, and its value
    // travels in the error as the code.
    if (!number)
        throw UsbmuxError::of(UsbmuxError::Kind::unexpectedResponse);
    if (*number != 0)
        throw UsbmuxError::connectRejected(*number);
    // Released only after the checks have passed; a throw before this point closes the socket
    // through the guard.
    return socket.release();
}

} // namespace kavro::UsbmuxClient
