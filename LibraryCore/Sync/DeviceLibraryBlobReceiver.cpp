#include "LibraryCore/Sync/DeviceLibraryBlobReceiver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <openssl/evp.h>
#include <QDir>
#include <QtEndian>

#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LanClient/LANClientError.h"
#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"

namespace kavro {

namespace {

// An error reply is a short sentence; a header a few fields.
constexpr quint32 kMaximumErrorReplyBytes = 1024 * 1024;
constexpr quint32 kMaximumHeaderBytes = 64 * 1024;

[[noreturn]] void writeFailed(const QString& path, const QString& reason)
{
    throw Error(QStringLiteral("Could not write \u201C%1\u201D: %2").arg(path, reason));
}

[[noreturn]] void writeFailed(const QFile& file)
{
    writeFailed(file.fileName(), file.errorString());
}

// Gives the open file with no name the path; false with errno set (EEXIST: the path is taken).
bool linkOpenFile(int fd, const QString& path)
{
    const QByteArray target = QFile::encodeName(path);
    if (::linkat(fd, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno != EPERM && errno != ENOENT)
        return false;
    // Without the right to link by descriptor, through its /proc entry.
    return ::linkat(AT_FDCWD, QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), AT_FDCWD, target.constData(),
                    AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

namespace {

// SHA-256 by libcrypto, which uses the processor's own instructions.
class DeviceLibrarySha256 {
public:
    DeviceLibrarySha256() : context(EVP_MD_CTX_new())
    {
        if (!context || !EVP_DigestInit_ex(context, EVP_sha256(), nullptr))
            throw Error(QStringLiteral("A part's hash could not be made (libcrypto has no SHA-256)."));
    }
    ~DeviceLibrarySha256() { EVP_MD_CTX_free(context); }
    DeviceLibrarySha256(const DeviceLibrarySha256&) = delete;
    DeviceLibrarySha256& operator=(const DeviceLibrarySha256&) = delete;
    void add(QByteArrayView bytes) { EVP_DigestUpdate(context, bytes.data(), size_t(bytes.size())); }
    QString hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }

private:
    EVP_MD_CTX* context;
};

} // namespace

DeviceLibraryBlobReceiver::DeviceLibraryBlobReceiver(const DeviceLibraryMediaStore& mediaStore, Request request, Admit admit)
    : m_store(mediaStore), m_request(std::move(request)), m_admit(std::move(admit))
{
}

DeviceLibraryBlobReceiver::~DeviceLibraryBlobReceiver()
{
    if (!m_kept)
        rollBack();
}

qint64 DeviceLibraryBlobReceiver::wanted() const
{
    switch (m_phase) {
    case Phase::length: return 4 - m_taken;
    case Phase::kind: return 1;
    case Phase::errorReply: return 4 + qint64(m_length) - m_taken;
    case Phase::headerLength: return 8 - m_taken;
    case Phase::header: return 8 + qint64(m_headerLength) - m_taken;
    case Phase::audio: return m_audioLeft;
    case Phase::proof: return LANReplyProof::size - m_gathered.size();
    case Phase::done: return 0;
    }
    return 0;
}

qint64 DeviceLibraryBlobReceiver::fileBytesHeld() const noexcept
{
    if (!m_meta)
        return m_request.offset;
    return *m_meta->offset + (m_meta->byteCount - m_audioLeft);
}

void DeviceLibraryBlobReceiver::take(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype n = qsizetype(std::min<qint64>(wanted(), bytes.size()));
        if (n <= 0)
            throw LANFramedTransportError::invalidLength(m_length); // more than the frame holds
        const QByteArrayView piece = bytes.first(n);
        bytes = bytes.sliced(n);
        m_taken += n;
        switch (m_phase) {
        case Phase::length:
            m_gathered += piece;
            if (m_taken == 4) {
                m_length = qFromBigEndian<quint32>(m_gathered.constData());
                m_gathered.clear();
                if (m_length - 1u >= LANFramedTransport::maxPayloadBytes)
                    throw LANFramedTransportError::invalidLength(m_length);
                m_phase = Phase::kind;
            }
            break;
        case Phase::kind:
            // A blob begins with its header's length, a few dozen bytes: never a "{".
            m_gathered += piece;
            if (piece.front() == '{') {
                if (m_length > kMaximumErrorReplyBytes)
                    throw LANFramedTransportError::invalidLength(m_length);
                m_phase = m_length == 1 ? Phase::done : Phase::errorReply;
            } else {
                // Room for the header's length and the proof at least.
                if (m_length < 4 + LANReplyProof::size)
                    throw LANFramedTransportError::invalidLength(m_length);
                m_phase = Phase::headerLength;
            }
            break;
        case Phase::errorReply:
            m_gathered += piece;
            if (wanted() == 0)
                m_phase = Phase::done;
            break;
        case Phase::headerLength:
            m_gathered += piece;
            if (m_taken == 8) {
                m_headerLength = qFromBigEndian<quint32>(m_gathered.constData());
                if (m_headerLength > kMaximumHeaderBytes || quint64(m_headerLength) + 4 + LANReplyProof::size > m_length)
                    throw LANFramedTransportError::invalidLength(m_headerLength);
                m_phase = m_headerLength == 0 ? Phase::audio : Phase::header;
                if (m_headerLength == 0)
                    readHeader();
            }
            break;
        case Phase::header:
            m_gathered += piece;
            if (wanted() == 0)
                readHeader();
            break;
        case Phase::audio:
            m_proof->add(piece);
            if (m_file.write(piece.data(), piece.size()) != piece.size())
                writeFailed(m_partial->path, m_file.errorString());
            m_audioLeft -= piece.size();
            if (m_audioLeft == 0)
                m_phase = Phase::proof;
            break;
        case Phase::proof:
            m_gathered += piece;
            if (m_gathered.size() == LANReplyProof::size)
                m_phase = Phase::done;
            break;
        case Phase::done:
            break;
        }
    }
}

void DeviceLibraryBlobReceiver::readHeader()
{
    const QByteArray header = m_gathered.sliced(4);
    m_proof.emplace(m_request.sharedSecret, m_request.requestProof);
    m_proof->add(m_gathered);
    m_proofHead = m_gathered;
    m_gathered.clear();
    DeviceLibraryBlobResponseMeta meta = DeviceLibraryBlobResponseMeta::fromJson(RecordJson::topLevelObject(header));
    const qint64 audio = qint64(m_length) - 4 - m_headerLength - LANReplyProof::size;
    // Its bytes run to the frame's end: a reply that carries no proof.
    if (meta.byteCount == audio + LANReplyProof::size)
        throw LANClientError::unprovenReply();
    // A part of the file asked for, or of its new state from the start; its size, mark and place agree.
    const bool fromStart = meta.offset == 0;
    // Resumed only onto bytes of the same version of the file: a rewrite that kept its mark is another file.
    // The held bytes past the offset are taken only where the hub named their hash, and the proof
    // over this header holds.
    const bool afterHeld = meta.heldSha256 && m_request.heldBytes > 0 && *meta.heldSha256 == m_request.heldSha256
        && meta.offset == m_request.offset + m_request.heldBytes;
    if (meta.heldSha256 && !afterHeld)
        throw LANClientError::badBlob();
    // A hub that checked the kept bytes names the hash it was offered; an older one names none.
    if (meta.keptSha256 && (m_request.keptSha256.isEmpty() || *meta.keptSha256 != m_request.keptSha256 || meta.offset == 0))
        throw LANClientError::badBlob();
    const bool resumed = (meta.offset == m_request.offset || afterHeld) && m_request.partial && meta.fileMark == m_request.partial->mark
        && DeviceLibraryMediaStore::storableVersion(meta.fileVersion.value_or(QString())) == m_request.partial->version;
    if (meta.macTrackId != m_request.macTrackId || meta.byteCount != audio || !meta.offset || !meta.totalBytes || !meta.fileMark
        || meta.fileMark->size != *meta.totalBytes || *meta.offset + meta.byteCount > *meta.totalBytes || (!fromStart && !resumed)
        || (meta.byteCount == 0 && *meta.offset != *meta.totalBytes))
        throw LANClientError::badBlob();
    // A hub offered the kept bytes' hash that resumes after them naming none never checked them
    // (an older hub ignores the key): bytes changed on the phone would stay. No start, then.
    if (resumed && *meta.offset > 0 && !m_request.keptSha256.isEmpty() && !meta.keptSha256)
        throw LANClientError::keptPartUnchecked();
    m_admit(meta);
    if (resumed) {
        m_partial = m_request.partial;
        // Once any part came under an unsettled stamp, the partial's name says so, until the hub
        // proves the kept bytes its own under a settled one: then no later write can be missing from them.
        m_partial->unsettled = meta.keptSha256 || m_request.keptSettled ? meta.markUnsettled : m_partial->unsettled || meta.markUnsettled;
    } else {
        const QString version = DeviceLibraryMediaStore::storableVersion(meta.fileVersion.value_or(QString()));
        m_partial = DeviceLibraryPartialAudio{m_store.partialAudioURL(meta.macTrackId, *meta.fileMark, version, 0, meta.fileExtension,
                                                                      meta.markUnsettled),
                                              meta.macTrackId, *meta.fileMark, DeviceLibraryMediaStore::normalizedExtension(meta.fileExtension),
                                              0, version, meta.markUnsettled};
    }
    m_partStart = *meta.offset;
    const bool discardOffered = m_request.partial && !m_request.partialIsTracksFile;
    if (!resumed && openUnnamed()) {
        // The bytes the request offered are no start for this file.
        if (discardOffered)
            DeviceLibraryMediaStore::discardPartialAudio(*m_request.partial);
    } else {
        // Those of another name are no start for it either; one of the same name is cut below.
        if (!resumed && discardOffered && m_request.partial->path != m_partial->path)
            DeviceLibraryMediaStore::discardPartialAudio(*m_request.partial);
        m_file.setFileName(m_partial->path);
        // The folder is made only when the file cannot be opened without it: a run's first file.
        bool opened = m_file.open(QIODevice::ReadWrite);
        if (!opened && !m_partStart) {
            makePartialDirectory();
            opened = m_file.open(QIODevice::ReadWrite);
        }
        if (!opened || !m_file.resize(m_partStart) || !m_file.seek(m_partStart))
            writeFailed(m_file);
    }
    m_audioLeft = meta.byteCount;
    m_meta = std::move(meta);
    m_phase = m_audioLeft == 0 ? Phase::proof : Phase::audio;
}

bool DeviceLibraryBlobReceiver::openUnnamed()
{
    // Named through /proc where linking by descriptor is not allowed: without /proc it is begun named.
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (!linkable)
        return false;
    // In the audio folder, as the file will end there; a volume without unnamed files takes the named way.
    const int fd = ::open(QFile::encodeName(m_store.audioDirectoryURL()).constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (!m_file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    m_unnamed = true;
    return true;
}

void DeviceLibraryBlobReceiver::makePartialDirectory() const
{
    if (!QDir().mkpath(m_store.partialDirectoryURL()))
        throw Error(QStringLiteral("Could not create the folder \u201C%1\u201D.").arg(m_store.partialDirectoryURL()));
}

QString DeviceLibraryBlobReceiver::nameUnnamed(qint64 proven, bool whole)
{
    // A whole file takes the track's audio name at once when no file holds it (as a saved file
    // would); else it waits under its partial name for the commit's rename over the old copy.
    if (whole) {
        const QString audio = m_store.audioURL(m_partial->macTrackId, m_partial->fileExtension);
        if (linkOpenFile(m_file.handle(), audio))
            return audio;
    }
    const QString named =
        m_store.partialAudioURL(m_partial->macTrackId, m_partial->mark, m_partial->version, proven, m_partial->fileExtension, m_partial->unsettled);
    bool linked = linkOpenFile(m_file.handle(), named);
    if (!linked && errno == ENOENT) {
        makePartialDirectory();
        linked = linkOpenFile(m_file.handle(), named);
    }
    // A stale partial under the same name (cut on the phone, so the listing passed it over) is
    // no part of this download: it is replaced, or it would block the track for good.
    if (!linked && errno == EEXIST && ::unlink(QFile::encodeName(named).constData()) == 0)
        linked = linkOpenFile(m_file.handle(), named);
    if (!linked)
        writeFailed(named, QString::fromLocal8Bit(std::strerror(errno)));
    return named;
}

void DeviceLibraryBlobReceiver::abandon() noexcept
{
    if (!m_kept)
        rollBack();
    m_kept = true;
}

std::optional<DeviceLibraryPartialAudio> DeviceLibraryBlobReceiver::setAside() noexcept
{
    if (m_kept || !m_partial || !m_file.isOpen() || !m_meta || partBytesTaken() == 0) {
        abandon();
        return std::nullopt;
    }
    try {
        if (!m_file.flush() || ::fdatasync(m_file.handle()) != 0)
            writeFailed(m_partial->path, m_file.errorString());
        // Named by the bytes proven before the part (none for a file begun with no name): the
        // rest are offered by their hash.
        if (m_unnamed)
            m_partial->path = nameUnnamed(0, false);
        m_file.close();
        m_kept = true;
        return m_partial;
    } catch (...) {
        abandon();
        return std::nullopt;
    }
}

namespace {

// The SHA-256 in hex of count bytes of the open file from where it stands; none when fewer can be read.
std::optional<QString> sha256Of(QFile& file, qint64 count)
{
    DeviceLibrarySha256 hash;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 left = count; left > 0;) {
        const qint64 n = file.read(buffer.data(), std::min<qint64>(left, buffer.size()));
        if (n <= 0)
            return std::nullopt;
        hash.add(QByteArrayView(buffer.constData(), n));
        left -= n;
    }
    return hash.hex();
}

} // namespace

std::optional<std::pair<qint64, QString>> DeviceLibraryBlobReceiver::heldPastProven(const DeviceLibraryPartialAudio& partial)
{
    QFile file(partial.path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most a part's: what lies past them is cut off when the reply begins after them.
    const qint64 held = std::min(file.size() - partial.receivedBytes, DeviceLibraryBlobWire::maxPartBytes);
    if (held <= 0 || partial.receivedBytes + held > partial.mark.size || !file.seek(partial.receivedBytes))
        return std::nullopt;
    const std::optional<QString> hash = sha256Of(file, held);
    return hash ? std::optional(std::pair(held, *hash)) : std::nullopt;
}

std::optional<QString> DeviceLibraryBlobReceiver::keptSha256Of(const DeviceLibraryPartialAudio& partial)
{
    QFile file(partial.path);
    if (partial.receivedBytes <= 0 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return sha256Of(file, partial.receivedBytes);
}

std::optional<DeviceLibraryBlobReceiver::KeptCheck> DeviceLibraryBlobReceiver::checkKept(const DeviceLibraryPartialAudio& partial,
                                                                                        const DeviceLibraryMediaStore& mediaStore,
                                                                                        const QByteArray& sharedSecret)
{
    const std::optional<QList<DeviceLibraryProvenPart>> parts = mediaStore.provenParts(partial);
    QFile file(partial.path);
    if (!parts || partial.receivedBytes <= 0 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Bytes read after a look that found the stamp settled are the file's while its version holds;
    // those before may have been rewritten under the same stamp since.
    KeptCheck check{true, partial.receivedBytes, {}};
    for (const DeviceLibraryProvenPart& part : *parts)
        if (part.settled) {
            check.unprovenBytes = part.start;
            break;
        }
    DeviceLibrarySha256 unproven;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const DeviceLibraryProvenPart& part : *parts) {
        // A part told by its SHA-256 ("s:<hex>"), or by the proof of the reply it came in
        // ("m:<request proof>:<the reply's bytes before it>:<proof>", base64, base64, hex).
        const QStringList told = part.told.split(u':');
        std::optional<DeviceLibrarySha256> hash;
        std::optional<LANReplyProof::Builder> proof;
        if (told.size() == 2 && told[0] == u"s") {
            hash.emplace();
        } else if (told.size() == 4 && told[0] == u"m" && !sharedSecret.isEmpty()) {
            proof.emplace(sharedSecret, QString::fromUtf8(QByteArray::fromBase64(told[1].toLatin1())));
            proof->add(QByteArray::fromBase64(told[2].toLatin1()));
        } else {
            return KeptCheck{};
        }
        for (qint64 at = part.start; at < part.end;) {
            const qint64 n = file.read(buffer.data(), std::min<qint64>(part.end - at, buffer.size()));
            if (n <= 0)
                return KeptCheck{};
            const QByteArrayView read(buffer.constData(), n);
            if (hash)
                hash->add(read);
            else
                proof->add(read);
            if (at < check.unprovenBytes)
                unproven.add(read.first(std::min<qint64>(n, check.unprovenBytes - at)));
            at += n;
        }
        if ((hash ? hash->hex() : QString::fromLatin1(proof->result().toHex())) != told.last())
            return KeptCheck{};
    }
    if (check.unprovenBytes > 0)
        check.unprovenSha256 = unproven.hex();
    return check;
}

void DeviceLibraryBlobReceiver::rollBack() noexcept
{
    if (!m_partial)
        return;
    m_file.close();
    // A file with no name goes with its descriptor.
    if (m_unnamed)
        return;
    // What came of an unproven part is not kept: the file goes back to the part's start.
    if (m_partStart == 0)
        QFile::remove(m_partial->path);
    else
        QFile::resize(m_partial->path, m_partStart);
}

DeviceLibraryPartialAudio DeviceLibraryBlobReceiver::finish()
{
    if (m_phase != Phase::done)
        throw LANFramedTransportError::connectionClosed();
    if (!m_meta) {
        // The hub's error reply, proven or not: it is only shown, and a refusal changes no file.
        if (const std::optional<QByteArrayView> proven = LANReplyProof::verifiedBody(m_gathered, m_request.sharedSecret, m_request.requestProof)) {
            if (const std::optional<QString> message = LANWireErrorResponse::messageOf(proven->toByteArray()))
                throw LANClientError::hubRejected(*message);
        } else if (const std::optional<QString> message = LANWireErrorResponse::messageOf(m_gathered)) {
            throw LANClientError::unprovenRefusal(*message);
        }
        throw LANClientError::badBlob();
    }
    if (!LANRequestProof::constantTimeEquals(m_proof->result(), m_gathered))
        throw LANClientError::unprovenReply();
    // On the disk first, then named proven: the name never says more than the disk holds.
    if (!m_file.flush() || ::fdatasync(m_file.handle()) != 0)
        writeFailed(m_partial->path, m_file.errorString());
    const qint64 proven = *m_meta->offset + m_meta->byteCount;
    QString named;
    if (m_unnamed) {
        named = nameUnnamed(proven, proven == *m_meta->totalBytes);
        m_file.close();
    } else {
        m_file.close();
        // A whole file is committed from the name it has; a part's count goes into the name.
        named = proven == *m_meta->totalBytes
            ? m_partial->path
            : m_store.partialAudioURL(m_partial->macTrackId, m_partial->mark, m_partial->version, proven, m_partial->fileExtension,
                                      m_partial->unsettled);
        if (named != m_partial->path && ::rename(QFile::encodeName(m_partial->path).constData(), QFile::encodeName(named).constData()) != 0)
            writeFailed(named, QString::fromLocal8Bit(std::strerror(errno)));
    }
    m_kept = true;
    m_partial->path = named;
    m_partial->receivedBytes = proven;
    // A file in parts notes each as it comes, for a later run to take up without the hub reading
    // back what it read under a settled stamp; a file whole in one reply needs no note.
    if (m_partStart > 0 || proven < *m_meta->totalBytes) {
        const bool settled = !m_meta->markUnsettled;
        QList<DeviceLibraryProvenPart> parts;
        if (m_meta->heldSha256)
            parts.append({m_request.offset, m_partStart, u"s:"_qs + *m_meta->heldSha256, settled});
        // The part is told by the reply's proof, which its bytes must make again with the secret.
        if (m_meta->byteCount > 0)
            parts.append({m_partStart, proven,
                          QStringLiteral("m:%1:%2:%3")
                              .arg(QString::fromLatin1(m_request.requestProof.toUtf8().toBase64()),
                                   QString::fromLatin1(m_proofHead.toBase64()), QString::fromLatin1(m_gathered.toHex())),
                          settled});
        // Kept bytes the hub proved under a settled stamp are its file's too.
        const bool allSettled = settled && m_meta->keptSha256;
        if (!parts.isEmpty() || allSettled)
            m_store.noteProvenParts(*m_partial, parts, (m_meta->heldSha256 ? m_request.offset : m_partStart) == 0, allSettled);
    }
    return *m_partial;
}

QString DeviceLibraryBlobReceiver::commit(const DeviceLibraryPartialAudio& whole, const DeviceLibraryBlobResponseMeta& meta,
                                          const DeviceLibraryMediaStore& mediaStore, DeviceLibraryAudioInventory& inventory,
                                          const std::shared_ptr<LibraryDatabase>& database)
{
    const QString path = mediaStore.commitPartialAudio(whole, inventory);
    MusicIndexLibraryApplicator::bindLocalAudioFile(whole.macTrackId, path, database, meta.fileMark, meta.fileVersion);
    return path;
}

} // namespace kavro
