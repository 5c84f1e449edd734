// The phone side's folder of audio downloaded from the hub: one file per hub track, named by the
// hub's track id and a normalised extension ("audio/4211.m4a"), so a track's audio is found,
// replaced and deleted without an index of its own. A small value (its root folder) over
// file-system calls; no lock, no cache; any thread. The folder names are load-bearing: the library's
// browse filter and the applicator recognise "/DeviceLibraryMedia/audio/" in stored paths.
#pragma once

#include <optional>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Sync/DeviceLibraryFileMark.h"
#include "LibraryCore/Sync/DeviceLibraryStorage.h"

namespace kavro {

struct LibraryStorageRoots;
class DeviceLibraryMediaStore;

// The audio folder as one listing found it: each entry under the track id its name starts with
// (the id's decimal text and a dot), the regular files' sizes and their total. A sync run reads it
// once and makes its writes and removals through it, so a download costs no listing of the folder
// however many files it holds. A plain value for one thread; what changes the folder behind it is
// not seen.
class DeviceLibraryAudioInventory {
public:
    const QString& folder() const noexcept { return m_folder; }
    qint64 usedBytes() const noexcept { return m_usedBytes; }
    int fileCount() const noexcept { return m_fileCount; }
    // As the store's existingAudioURL and existingAudioURLs, from the listing.
    std::optional<QString> fileOf(qint64 macTrackId) const;
    QHash<qint64, QString> files() const;
    // The size of the existing file a clean path names in the listing; none when it names none.
    std::optional<qint64> sizeOf(const QString& cleanPath) const;
    // What the track's files count in usedBytes (0 when it has none).
    qint64 bytesOf(qint64 macTrackId) const;

private:
    friend class DeviceLibraryMediaStore;
    struct Entry {
        QString name;
        bool isFolder = false;
        bool counts = false; // a regular file, counted in the total
        bool exists = false; // there to read (a dangling link is not)
        qint64 size = 0;     // of what is there to read
    };
    void add(std::optional<qint64> owner, Entry entry);
    QList<Entry> take(qint64 owner);

    QString m_folder;
    QHash<qint64, QList<Entry>> m_owned; // by track id, in listing order
    qint64 m_usedBytes = 0;
    int m_fileCount = 0;
};

// A download under way: the bytes of one track's file received so far, in the "partial" folder
// beside the audio folder, named by the track, the hub's mark of the file, the bytes whose proof
// held and its extension ("partial/42.1048576.1700000000123.524288.flac.part"), so a cut download
// is taken up where it stopped while the hub's file is still the one its bytes came from. Bytes
// past the proven ones (a part set aside for its pace, a process killed in a part) are taken up
// only where the hub finds them its own by their hash, else cut off. Never counted as the track's
// audio.
struct DeviceLibraryPartialAudio {
    QString path;
    qint64 macTrackId = 0;
    DeviceLibraryFileMark mark;
    QString fileExtension; // normalised
    qint64 receivedBytes = 0; // proven
    QString version; // the hub's version of the file the bytes came from; empty when it sent none
    // A reply said the file changed as the hub read its stamp (its name's version reads
    // "unsettled-<version>"): a later write may have kept the stamp, so a later run takes the bytes
    // up only where the hub proves them its own by their hash.
    bool unsettled = false;

    friend bool operator==(const DeviceLibraryPartialAudio&, const DeviceLibraryPartialAudio&) = default;
};

// A part of a partial file whose reply's proof held, as the phone noted it when it came: its bytes
// [start, end), what tells them (DeviceLibraryBlobReceiver::checkKept reads it; no spaces), and
// whether the hub read them under a stamp no later write could keep (then they are the file's for
// as long as its version holds).
struct DeviceLibraryProvenPart {
    qint64 start = 0;
    qint64 end = 0;
    QString told;
    bool settled = false;

    friend bool operator==(const DeviceLibraryProvenPart&, const DeviceLibraryProvenPart&) = default;
};

class DeviceLibraryMediaStore {
public:
    // With createDirectories, makes the audio folder and what leads to it (an existing one is
    // fine); throws kavro::Error when that fails.
    DeviceLibraryMediaStore(QString rootURL, bool createDirectories);

    // The store whose root is "DeviceLibraryMedia" inside the folder.
    static DeviceLibraryMediaStore underApplicationSupport(const QString& applicationSupportDirectory, bool createDirectories);
    // The same inside the flavour folder of the storage roots.
    static DeviceLibraryMediaStore makeDeviceLibraryMediaStore(const LibraryStorageRoots& roots, bool createDirectories);

    const QString& rootURL() const noexcept { return m_root; }
    QString audioDirectoryURL() const;

    // A file extension as stored: dots trimmed from both ends and lower-cased, kept only when 1 to 8
    // ASCII letters and digits remain, else "bin"; nothing a peer sends can reach past the name.
    static QString normalizedExtension(QStringView extension);

    // The file of the track with the extension, inside the audio folder; touches no disk.
    QString audioURL(qint64 macTrackId, QStringView fileExtension) const;
    // A stored file of the track (the first in listing order), or none; an unreadable folder: none.
    std::optional<QString> existingAudioURL(qint64 macTrackId) const;
    bool hasAudio(qint64 macTrackId) const { return existingAudioURL(macTrackId).has_value(); }
    // existingAudioURL of every track that has a file, from one listing of the folder.
    QHash<qint64, QString> existingAudioURLs() const;
    // The bytes as the track's only file: written atomically over the file of its name (the old
    // copy stays whole until the new one is), then the track's other files are removed. Returns its
    // clean path. Throws kavro::Error; on a failed write the track keeps what it had.
    QString writeAudio(qint64 macTrackId, QStringView fileExtension, const QByteArray& data) const;
    // Deletes every file of the track (those named by its id and a dot, never 420's for 42), and its
    // partial file. A missing or unreadable folder, or a file that will not go, throws kavro::Error.
    void removeAudio(qint64 macTrackId) const;
    // Empties the audio and partial folders; nothing to do when they do not exist. Throws kavro::Error.
    void removeAllAudio() const;

    // --- Downloads under way ---
    QString partialDirectoryURL() const;
    QString partialAudioURL(qint64 macTrackId, const DeviceLibraryFileMark& mark, QStringView version, qint64 provenBytes,
                            QStringView fileExtension, bool unsettled = false) const;
    // A hub's file version that a partial file's name can carry (letters, digits and '-', at most
    // 64); an empty one otherwise.
    static QString storableVersion(QStringView version);
    // The track's partial file (the one holding most, when several); none when there is none.
    std::optional<DeviceLibraryPartialAudio> partialAudio(qint64 macTrackId) const;
    // partialAudio of every track that has one, from one listing of the folder (a run's).
    QHash<qint64, DeviceLibraryPartialAudio> partialAudios() const;
    // Deletes that one partial file (gone already is fine); one that will not go throws kavro::Error.
    static void discardPartialAudio(const DeviceLibraryPartialAudio& partial);
    // Deletes the track's partial files; one that will not go throws kavro::Error.
    void removePartialAudio(qint64 macTrackId) const;
    // The whole partial file becomes the track's only file: renamed over the file of its name (an
    // atomic replacement; nothing to rename when it has that name already), then the track's other
    // files are removed. Returns its clean path.
    QString commitPartialAudio(const DeviceLibraryPartialAudio& partial, DeviceLibraryAudioInventory& inventory) const;

    // The note of a track's proven parts beside its partial ("partial/<id>.parts"), kept with the
    // whole file while the hub has still to prove some of it: a later run checks the phone's bytes
    // against it, and asks the hub to read back only what came under an unsettled stamp.
    QString provenPartsURL(qint64 macTrackId) const;
    // Adds the parts to the note of the partial's file (begun anew by a part from the first byte);
    // with allSettled the parts noted before count as settled too. A note that is not written leaves
    // the bytes to the hub's proof; never throws.
    void noteProvenParts(const DeviceLibraryPartialAudio& partial, const QList<DeviceLibraryProvenPart>& parts, bool fromStart,
                         bool allSettled) const noexcept;
    // The noted parts of the partial's file, in order from its first byte to its proven ones, for its
    // mark and version; none when the note covers them otherwise, or the partial names no version.
    std::optional<QList<DeviceLibraryProvenPart>> provenParts(const DeviceLibraryPartialAudio& partial) const;
    void removeProvenParts(qint64 macTrackId) const noexcept;

    // One listing of the audio folder (none there: an empty one).
    DeviceLibraryAudioInventory inventory() const;
    // writeAudio and removeAudio with the track's files taken from the inventory, which follows.
    QString writeAudio(qint64 macTrackId, QStringView fileExtension, const QByteArray& data, DeviceLibraryAudioInventory& inventory) const;
    void removeAudio(qint64 macTrackId, DeviceLibraryAudioInventory& inventory) const;

    // Whether the clean path lies inside the audio folder.
    bool isManagedAudioPath(const QString& path) const;
    // Sizes and count of the regular files directly inside the audio folder; 0 when unreadable.
    qint64 usedAudioBytes() const;
    int audioFileCount() const;
    // Free space of the root's volume (0 when unknown) and the used bytes (of the inventory's total).
    DeviceLibraryStorageReport storageReport() const;
    DeviceLibraryStorageReport storageReport(const DeviceLibraryAudioInventory& inventory) const;

    // The hub track id a file name stands for: its stem as a decimal 64-bit integer (an optional
    // sign, digits only). The folder is not looked at.
    static std::optional<qint64> macTrackIdFromManagedAudioPath(const QString& path);

private:
    // The file now in place is the track's: its other files go, the inventory follows.
    void keepOnly(qint64 macTrackId, const QString& name, qint64 size, DeviceLibraryAudioInventory& inventory) const;

    QString m_root;
};

} // namespace kavro
