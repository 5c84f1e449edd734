// The phone's end of one reply to a request for a part of a track's file: it reads the reply as it
// arrives and writes the audio straight into the track's partial file in the media store, so a file
// of any size costs a few buffers of memory. The reply must end in its proof (LANReplyProof); the
// part's bytes are kept only once the proof holds, otherwise the partial file goes back to where the
// part began. The header is held to the request (the track, the offset asked for or 0, a mark and a
// size that agree; a part after the first only of the version of the file the partial holds) and
// offered to admit before the first audio byte is written.
//
// A reply that is JSON (the hub's error reply) is gathered whole: finish() throws the hub's message
// as LANClientError::hubRejected. One exchange's object on the main thread; blocking file writes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QFile>

#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"
#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"
#include "LibraryCore/Sync/LANReplySink.h"
#include "LibraryCore/Sync/LANRequestProof.h"

namespace kavro {

struct LibraryDatabase;

class DeviceLibraryBlobReceiver final : public LANReplySink {
public:
    struct Request {
        qint64 macTrackId = 0;
        qint64 offset = 0;                              // asked for: the partial's bytes
        std::optional<DeviceLibraryPartialAudio> partial; // what the track's partial file holds
        QByteArray sharedSecret;
        QString requestProof;
        // Bytes the partial file holds past the offset, unproven, offered to the hub by their
        // count and hash: a reply that names the same hash begins after them.
        qint64 heldBytes = 0;
        QString heldSha256;
        // The hash of the partial's bytes before the offset offered to the hub (keptSha256Of), when
        // it was: a reply that names a hash names this one.
        QString keptSha256;
        // The partial's bytes came as noted, all under a settled stamp: none are the hub's to prove.
        bool keptSettled = false;
        // The partial is the track's own file, fetched whole under an unsettled stamp and offered for
        // the hub to prove: a reply from the first byte leaves it as it is, for the new one to replace.
        bool partialIsTracksFile = false;
    };
    // Called with the header before any byte is written; throws to refuse the part (the storage cap,
    // the phone's free space).
    using Admit = std::function<void(const DeviceLibraryBlobResponseMeta& meta)>;

    DeviceLibraryBlobReceiver(const DeviceLibraryMediaStore& mediaStore, Request request, Admit admit);
    // A reply cut off before it was whole takes its part's bytes back out of the partial file.
    ~DeviceLibraryBlobReceiver() override;

    qint64 wanted() const override;
    void take(QByteArrayView bytes) override;
    qint64 receivedBytes() const override { return m_taken; }
    qint64 expectedBytes() const override { return m_taken < 4 ? 0 : 4 + qint64(m_length); }

    // A reply given up on (to ask again at once): the part's bytes go back out of the partial file
    // now, not when the last holder lets go.
    void abandon() noexcept;
    // A reply given up on for its pace: the bytes of the part that came stay on the disk past the
    // partial's proven ones, for the next request to offer by their hash (heldSha256Of). Returns
    // the partial file that holds them, or none when nothing was written (then as abandon()).
    std::optional<DeviceLibraryPartialAudio> setAside() noexcept;
    // The SHA-256 in hex of the bytes the partial file holds past its proven ones, and how many,
    // (at most one part's), when there are some; none otherwise.
    static std::optional<std::pair<qint64, QString>> heldPastProven(const DeviceLibraryPartialAudio& partial);
    // The SHA-256 in hex of the partial file's proven bytes; none when it has none or they cannot be read.
    static std::optional<QString> keptSha256Of(const DeviceLibraryPartialAudio& partial);
    // The partial file's proven bytes held to the note of its parts: whether they are as they came,
    // and how many from the first byte the hub must still prove (those before the first part it read
    // under a settled stamp), with their SHA-256 in hex. None without a note that covers them.
    struct KeptCheck {
        bool intact = false;
        qint64 unprovenBytes = 0;
        QString unprovenSha256;
    };
    static std::optional<KeptCheck> checkKept(const DeviceLibraryPartialAudio& partial, const DeviceLibraryMediaStore& mediaStore,
                                              const QByteArray& sharedSecret);
    // The audio bytes of the part that came, proven or not.
    qint64 partBytesTaken() const noexcept { return m_meta ? m_meta->byteCount - m_audioLeft : 0; }

    // The header, once it was read and held to the request.
    const std::optional<DeviceLibraryBlobResponseMeta>& meta() const noexcept { return m_meta; }
    // The file's bytes the phone holds now: the partial's before the part and what came of it.
    qint64 fileBytesHeld() const noexcept;

    // After the whole reply: the partial file with the part in it (its receivedBytes the file's
    // bytes held; the file is whole when they reach the header's totalBytes, and then may have the
    // track's audio name already). Throws the hub's refusal, unprovenReply, or badBlob; the part is
    // then taken back.
    DeviceLibraryPartialAudio finish();

    // A whole file received: it takes the place of the track's old copy in one rename, the track's
    // other files go, and only then is the track's row pointed at it, with the header's mark as the
    // fetched file's. Returns the file's path.
    static QString commit(const DeviceLibraryPartialAudio& whole, const DeviceLibraryBlobResponseMeta& meta,
                          const DeviceLibraryMediaStore& mediaStore, DeviceLibraryAudioInventory& inventory,
                          const std::shared_ptr<LibraryDatabase>& database);

private:
    enum class Phase { length, kind, errorReply, headerLength, header, audio, proof, done };
    void readHeader();
    // A file from its start is written with no name on the disk, named once its part is proven and
    // synced: a cut or a killed process leaves nothing behind. False where the volume has no such files.
    bool openUnnamed();
    QString nameUnnamed(qint64 proven, bool whole);
    void makePartialDirectory() const;
    void rollBack() noexcept;

    const DeviceLibraryMediaStore& m_store;
    Request m_request;
    Admit m_admit;
    Phase m_phase = Phase::length;
    qint64 m_taken = 0;
    quint32 m_length = 0;
    QByteArray m_gathered; // the length fields, the header, an error reply or the proof as they come
    quint32 m_headerLength = 0;
    std::optional<DeviceLibraryBlobResponseMeta> m_meta;
    qint64 m_audioLeft = 0;
    std::optional<LANReplyProof::Builder> m_proof;
    QByteArray m_proofHead; // the reply's bytes before the audio, as its proof took them
    std::optional<DeviceLibraryPartialAudio> m_partial; // the file the part goes to
    QFile m_file;
    qint64 m_partStart = 0;
    bool m_unnamed = false; // m_file has no name yet (m_partial->path is the one it would take)
    bool m_kept = false;
};

} // namespace kavro
