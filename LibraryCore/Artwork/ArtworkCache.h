// The album artwork cache: one JPEG per album in the artwork folder (named by
// ArtworkKey::artworkFileName), its artwork_cache row, and three small in-memory caches in front of
// them (JPEG bytes, full images, previews). One per open library, owned by the LibrarySession and
// shared by every thread. The "IfReady" lookups only take m_lock and never touch disk or database,
// so the GUI thread may call them while it builds a view; every other operation may read or write
// disk and database and belongs on a background thread. No lock is held while disk or database work.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/LibraryDatabase.h"

namespace kavro {

class LibraryReading;

// Process-wide diagnostics hooks; with nothing set they change nothing. Set them before the work
// they observe starts (they are read without a lock) and clear them after it ends.
struct ArtworkCachePerfHooks {
    // The caller label of ensureCached: "warm" for warming, "tile" for browse tiles, else "other".
    static inline const QString kSourceOther = QStringLiteral("other");
    static inline const QString kSourceWarm = QStringLiteral("warm");
    static inline const QString kSourceTile = QStringLiteral("tile");

    // At the start of every ensureCached, with its source label.
    static inline std::function<void(const QString& source)> onBeginEnsureCached;
    // At its end: label, elapsed milliseconds, whether it succeeded and whether it extracted.
    static inline std::function<void(const QString& source, double elapsedMs, bool ok, bool didExtract)> onEndEnsureCached;
    // Before each read of an artwork file from disk, on the reading thread.
    static inline std::function<void(const QString& path)> onDiskRead;
};

class ArtworkCache {
public:
    // Each memory cache holds at most so many entries and so many bytes (large covers decode to
    // tens of megabytes: a count alone would let 256 of them hold gigabytes).
    static constexpr int kJpegDataCacheLimit = 256;
    static constexpr int kImageCacheLimit = 256;
    static constexpr int kPreviewImageCacheLimit = 384;
    static constexpr qint64 kJpegDataCacheBytes = qint64(32) << 20;
    static constexpr qint64 kImageCacheBytes = qint64(64) << 20;
    static constexpr qint64 kPreviewImageCacheBytes = qint64(24) << 20; // 384 previews of 128 x 128
    static constexpr int artworkWarmMaxPathsPerAlbum = 16;
    static constexpr int previewMaxPixelSize = 128;
    // Warming reports progress and lets other work run after every this many albums.
    static constexpr int kWarmProgressStride = 25;

    // The folder is artworkDirectory, or Artwork inside the flavour folder when absent; it is created
    // with its parents when missing. Throws StorageError when it cannot be.
    ArtworkCache(std::shared_ptr<LibraryDatabase> db, const std::optional<QString>& artworkDirectory = std::nullopt);
    ArtworkCache(const ArtworkCache&) = delete;
    ArtworkCache& operator=(const ArtworkCache&) = delete;

    const QString& artworkDirectory() const noexcept { return m_artworkDirectory; }
    const std::shared_ptr<LibraryDatabase>& database() const noexcept { return m_db; }

    // "<artist>###<album>" names an album by its texts and gives its album key; any other string
    // (a real album key never holds "#") is returned unchanged.
    static QString resolveAlbumKey(const QString& albumKey);
    // <folder>/<ArtworkKey::artworkFileName of the key>. Pure; the file need not exist.
    QString diskURL(const ArtworkKey& key) const;
    QString diskURL(const QString& albumKey) const;

    // Memory only (any thread, the GUI thread included): the full image in memory, else nothing.
    std::optional<QImage> cachedArtworkImageIfReady(const QString& albumKey) const;
    // Memory only: the preview in memory, else one decoded from JPEG bytes already in memory.
    std::optional<QImage> cachedPreviewImageIfReady(const QString& albumKey) const;

    // May read disk and database (background threads): the bytes in memory, else the file the row
    // names, else the album's own file in the folder. Bytes read from disk go into memory.
    std::optional<QByteArray> cachedImageData(const QString& albumKey) const;
    // The full image in memory, else the bytes of cachedImageData decoded full size (kept in memory).
    std::optional<QImage> cachedArtworkImage(const QString& albumKey) const;
    // cachedPreviewImageIfReady, else the bytes of cachedImageData decoded as a preview (kept).
    std::optional<QImage> cachedPreviewImage(const QString& albumKey) const;
    // The artwork file the album's lookups would read (the row's file, else the album's own file),
    // when it exists. Reads the database and stats files.
    std::optional<QString> cachedArtworkFilePath(const QString& albumKey) const;

    void clearPreviewDecodedMemory();

    // Replaces the album's artwork with these bytes, unchanged. False for empty bytes (the old
    // artwork stays) or when the file or the row cannot be written (then neither is left behind).
    bool storeJPEG(const QByteArray& jpeg, const ArtworkKey& key, const QString& sourceTrackPath);
    // Makes sure the album has fresh artwork: cached bytes whose file is not older than the cover
    // beside the audio file are kept; otherwise the artwork is extracted from the audio file (its
    // embedded picture, else the best cover beside it) and stored. False when nothing could be
    // extracted or stored. source is the caller label the perf hooks see (ArtworkCachePerfHooks).
    bool ensureCached(const ArtworkKey& key, const QString& sourceTrackPath,
                      const QString& source = ArtworkCachePerfHooks::kSourceOther);

    // Drop albums: memory entries, row, the row's file and the album's own file. Throw DatabaseError;
    // albums dropped before the error stay dropped.
    void evictAlbum(const ArtworkKey& album);
    void evictAlbums(const QString& forArtist);
    void evictAlbumKeys(const QStringList& albumKeys);
    // Every row with its files, every memory entry and every .jpg file of the folder.
    void clearEntireArtworkDiskAndDatabase();

    // One album with its candidate audio files, in the order they are tried.
    using AlbumArtworkPaths = QList<std::pair<ArtworkKey, QStringList>>;
    // (albums done, albums in total), on the warming thread.
    using WarmProgress = std::function<void(int done, int total)>;
    // Fills the cache for every album of the library from the calling thread (a background one)
    // and one low-priority helper, each album one path at a time, trying at most
    // artworkWarmMaxPathsPerAlbum paths per album. Albums are landed in list order on the calling
    // thread: progress comes after every kWarmProgressStride albums, whose rows are written in one
    // transaction first (one commit, one sync, per album made most of a first scan's tail).
    // Never throws: a failing album list ends the pass with a log line.
    void warmAllAlbums(LibraryReading& repository, const WarmProgress& progress = {});
    class PreparedExtractions;
    // With prepared, an album path extracted there ahead of the pass is taken instead of read again.
    void warmAlbums(const std::function<AlbumArtworkPaths()>& listAlbums, const WarmProgress& progress = {},
                    PreparedExtractions* prepared = nullptr);

    // What a warm pass would extract, read ahead of it: the first path of each album not cached yet,
    // in list order, while the last of a scan is still being written (the album list of that moment
    // may differ from the pass's: entries go by file path, and the pass re-checks every album). Then
    // the list again, for the albums stored meanwhile. Ends when stopped, when a list brings no new
    // album or when the bytes held reach kPreparedBytesLimit. Never throws.
    // With a positive leaveToPassCpuSeconds it also ends once the albums it expects still to come
    // (those listed over the scan's stored share, less those it went through) would cost the pass no
    // more CPU than that, at the mean of its own extractions: what the pass does quickly after the
    // scan is not taken from the scan's readers. It measures kPreparedCostSample albums first.
    static constexpr qint64 kPreparedBytesLimit = qint64(16) << 20;
    static constexpr int kPreparedCostSample = 4;
    using AlbumFirstPaths = QList<std::pair<ArtworkKey, QString>>;
    void prepareWarm(const std::function<AlbumFirstPaths()>& listAlbums, PreparedExtractions& into,
                     double leaveToPassCpuSeconds = 0) const;

    // Entries held by the three memory caches, for diagnostics and tests.
    struct MemoryCounts {
        int jpegData = 0;
        int images = 0;
        int previews = 0;
        friend bool operator==(const MemoryCounts&, const MemoryCounts&) = default;
    };
    MemoryCounts memoryCounts() const;
    // Albums whose cover is being extracted at this moment, for diagnostics and tests.
    int extractionsInFlight() const;

private:
    // Holds an album's extraction for one thread: a tile and the warm asking for the same album at
    // once decode its cover once, the later one waiting and then finding what the first stored.
    class ExtractionClaim;
    struct EnsureOutcome {
        bool ok = false;
        bool didExtract = false;
    };
    // A warmed album whose file is written and whose row waits for the batch's one transaction.
    struct PendingRecord {
        qsizetype albumIndex = 0; // in the warm's album list
        bool queued = false;      // set when the album was extracted and its file written
        ArtworkKey key;
        QString sourceTrackPath;
        QByteArray jpeg;
    };
    using PendingRecords = std::vector<PendingRecord>;
    // With deferred, an extracted album's row is queued there instead of written (its file is).
    EnsureOutcome ensureCachedInstrumented(const ArtworkKey& key, const QString& sourceTrackPath, const QString& source,
                                           PendingRecord* deferred = nullptr, PreparedExtractions* prepared = nullptr);
    bool ensureCachedWithHooks(const ArtworkKey& key, const QString& sourceTrackPath, const QString& source,
                               PendingRecord* deferred, PreparedExtractions* prepared = nullptr);
    // The album's paths in order until one caches it; true when one did. With deferred, as above.
    bool warmAlbum(const ArtworkKey& key, const QStringList& paths, PendingRecord* deferred,
                   PreparedExtractions* prepared = nullptr);
    // The queued rows in one transaction; when it fails their files go and each album is warmed
    // again on its own, as it would have been without the batch.
    void flushPendingRecords(PendingRecords& pending, const AlbumArtworkPaths& albums);
    bool cacheIsStaleForSource(const QString& storageKey, const QString& sourceTrackPath) const;
    // Writes the file and the row; on a failed row save the file is removed again.
    bool writeFileAndRecord(const QByteArray& jpeg, const ArtworkKey& key, const QString& sourceTrackPath);
    // The row's file when it is a regular file (or none yet) directly inside the cache's folder.
    std::optional<QString> rowCachePath(const QString& albumKey) const;
    std::optional<QString> ownCacheFile(const std::optional<QString>& rowPath) const;
    bool removeOwnFile(const QString& path) const;
    std::optional<QByteArray> readFile(const QString& path) const;

    void storeInMemory(const QString& albumKey, const QByteArray& data) const;
    void storeDecodedInMemory(const QString& albumKey, const QImage& image) const;
    void storePreviewDecodedInMemory(const QString& albumKey, const QImage& image) const;
    void removeFromMemory(const QString& albumKey) const;

    const std::shared_ptr<LibraryDatabase> m_db;
    const QString m_artworkDirectory;

    mutable QMutex m_lock;
    // Costs are KiB against the byte budget; no entry costs less than budget / count limit, so the
    // count limit holds too (see costKiB).
    mutable QCache<QString, QByteArray> m_jpegData{kJpegDataCacheBytes >> 10};      // guarded by m_lock
    mutable QCache<QString, QImage> m_images{kImageCacheBytes >> 10};               // guarded by m_lock
    mutable QCache<QString, QImage> m_previewImages{kPreviewImageCacheBytes >> 10}; // guarded by m_lock

    mutable std::mutex m_extractingLock;
    mutable std::condition_variable m_extractingEnded;
    struct Extraction;
    mutable QHash<QString, std::shared_ptr<Extraction>> m_extracting; // by album key, guarded by m_extractingLock
};

// Extractions read ahead of a warm pass, by audio file path: the JPEG, or none when the file gave
// nothing. Any thread.
class ArtworkCache::PreparedExtractions {
public:
    // The preparation ends after the album it is on.
    void stop() noexcept { m_stopped = true; }
    bool isStopped() const noexcept { return m_stopped; }
    // The share of the scan's tracks stored (0 to 1; 1 until noted): the albums listed are about
    // that share of the library's.
    void noteStoredShare(double share) noexcept { m_storedShare = std::clamp(share, 0.01, 1.0); }
    double storedShare() const noexcept { return m_storedShare; }
    // False once the bytes held reach the limit (the entry is kept).
    bool put(const QString& path, std::optional<QByteArray> jpeg);
    // The entry for the path, removed; none when the path was not prepared.
    std::optional<std::optional<QByteArray>> take(const QString& path);
    qsizetype size() const;

private:
    std::atomic<bool> m_stopped{false};
    std::atomic<double> m_storedShare{1.0};
    mutable QMutex m_lock;
    QHash<QString, std::optional<QByteArray>> m_entries; // guarded by m_lock
    qint64 m_bytes = 0;                                  // guarded by m_lock
};

// Image decoding of cached JPEGs: premultiplied images, orientation applied. Stateless; any thread.
namespace ArtworkImageDecoding {
std::optional<QImage> decodeFullImage(const QByteArray& data);
// At most maxPixelSize on the longer side, decoded at that size rather than scaled after.
std::optional<QImage> decodePreviewImage(const QByteArray& data, int maxPixelSize = ArtworkCache::previewMaxPixelSize);
} // namespace ArtworkImageDecoding

} // namespace kavro
