#include "LibraryCore/Artwork/ArtworkCache.h"

#include <cstdlib>
#include <sys/stat.h>

#include "LibraryCore/Support/FileReplacement.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "LibraryCore/Browse/LibraryReading.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Support/ProcessMemory.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/StorageError.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"

namespace kavro {

namespace {

double currentThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString ensuredArtworkDirectory(const std::optional<QString>& requested)
{
    const QString folder = requested ? *requested
                                     : QDir(KavroAppStorage::applicationSupportDirectory(true)).filePath(QStringLiteral("Artwork"));
    // mkpath accepts an existing folder but must not accept a plain file standing in its place.
    const QFileInfo info(folder);
    if ((info.exists() && !info.isDir()) || !QDir().mkpath(folder))
        throw StorageError(StorageError::Kind::CannotCreateFolder, QStringLiteral("The folder “%1” couldn’t be created.").arg(folder));
    return folder;
}

const QString kSelectCachePath = QStringLiteral("SELECT cache_path FROM artwork_cache WHERE album_key = ?");
const QString kUpsertRecord = QStringLiteral(
    "INSERT INTO artwork_cache (album_key, artist, album, cache_path, source_track_path, updated_at) VALUES (?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(album_key) DO UPDATE SET artist = excluded.artist, album = excluded.album, cache_path = excluded.cache_path, "
    "source_track_path = excluded.source_track_path, updated_at = excluded.updated_at");

// A batched warm row: a row written meanwhile (the user's own artwork, a tile's extraction) is newer.
const QString kInsertWarmedRecord = QStringLiteral(
    "INSERT INTO artwork_cache (album_key, artist, album, cache_path, source_track_path, updated_at) VALUES (?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(album_key) DO NOTHING");

std::optional<QString> selectCachePath(Connection& db, const QString& albumKey)
{
    std::optional<QString> path;
    db.fetchAll(kSelectCachePath, albumKey, [&path](const Statement& row) { path = row.text(0); });
    return path;
}

QImage premultiplied(QImage image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
}

} // namespace

namespace ArtworkImageDecoding {

std::optional<QImage> decodeFullImage(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return premultiplied(std::move(image));
}

std::optional<QImage> decodePreviewImage(const QByteArray& data, int maxPixelSize)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The JPEG reader decodes straight at the scaled size, so a preview never costs a full decode.
    if (size.isValid() && (size.width() > maxPixelSize || size.height() > maxPixelSize))
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return premultiplied(std::move(image));
}

} // namespace ArtworkImageDecoding

namespace {

QByteArray realFolder(const QByteArray& folder)
{
    char* real = ::realpath(folder.constData(), nullptr);
    if (real == nullptr)
        return {};
    QByteArray result(real);
    ::free(real);
    return result;
}

} // namespace

ArtworkCache::ArtworkCache(std::shared_ptr<LibraryDatabase> db, const std::optional<QString>& artworkDirectory)
    : m_db(std::move(db))
    , m_artworkDirectory(ensuredArtworkDirectory(artworkDirectory))
{
}

QString ArtworkCache::resolveAlbumKey(const QString& albumKey)
{
    if (!albumKey.contains(u"###"))
        return albumKey;
    const QStringList parts = albumKey.split(QStringLiteral("###"));
    return parts.size() == 2 ? ArtworkKey::storageKey(parts[0], parts[1]) : albumKey;
}

QString ArtworkCache::diskURL(const ArtworkKey& key) const
{
    return diskURL(key.storageKey());
}

QString ArtworkCache::diskURL(const QString& albumKey) const
{
    return m_artworkDirectory + u'/' + ArtworkKey::artworkFileName(albumKey);
}

// Memory ------------------------------------------------------------------------------------------

namespace {

// An entry's cost in a cache of byteBudget bytes and countLimit entries: its size in KiB, but at
// least the budget's share of one entry.
qsizetype costKiB(qint64 bytes, qint64 byteBudget, int countLimit)
{
    return qsizetype(std::max((bytes + 1023) >> 10, (byteBudget >> 10) / countLimit));
}

} // namespace

void ArtworkCache::storeInMemory(const QString& albumKey, const QByteArray& data) const
{
    const QMutexLocker locker(&m_lock);
    m_jpegData.insert(albumKey, new QByteArray(data), costKiB(data.size(), kJpegDataCacheBytes, kJpegDataCacheLimit));
}

void ArtworkCache::storeDecodedInMemory(const QString& albumKey, const QImage& image) const
{
    const QMutexLocker locker(&m_lock);
    m_images.insert(albumKey, new QImage(image), costKiB(image.sizeInBytes(), kImageCacheBytes, kImageCacheLimit));
}

void ArtworkCache::storePreviewDecodedInMemory(const QString& albumKey, const QImage& image) const
{
    const QMutexLocker locker(&m_lock);
    m_previewImages.insert(albumKey, new QImage(image),
                           costKiB(image.sizeInBytes(), kPreviewImageCacheBytes, kPreviewImageCacheLimit));
}

void ArtworkCache::removeFromMemory(const QString& albumKey) const
{
    const QMutexLocker locker(&m_lock);
    m_jpegData.remove(albumKey);
    m_images.remove(albumKey);
    m_previewImages.remove(albumKey);
}

void ArtworkCache::clearPreviewDecodedMemory()
{
    const QMutexLocker locker(&m_lock);
    m_previewImages.clear();
}

ArtworkCache::MemoryCounts ArtworkCache::memoryCounts() const
{
    const QMutexLocker locker(&m_lock);
    return {int(m_jpegData.size()), int(m_images.size()), int(m_previewImages.size())};
}

std::optional<QImage> ArtworkCache::cachedArtworkImageIfReady(const QString& albumKey) const
{
    const QString key = resolveAlbumKey(albumKey);
    const QMutexLocker locker(&m_lock);
    if (const QImage* image = m_images.object(key))
        return *image;
    return std::nullopt;
}

std::optional<QImage> ArtworkCache::cachedPreviewImageIfReady(const QString& albumKey) const
{
    const QString key = resolveAlbumKey(albumKey);
    QByteArray bytes;
    {
        const QMutexLocker locker(&m_lock);
        if (const QImage* preview = m_previewImages.object(key))
            return *preview;
        const QByteArray* data = m_jpegData.object(key);
        if (!data)
            return std::nullopt;
        bytes = *data;
    }
    std::optional<QImage> preview = ArtworkImageDecoding::decodePreviewImage(bytes);
    if (preview)
        storePreviewDecodedInMemory(key, *preview);
    return preview;
}

// Disk and database -------------------------------------------------------------------------------

std::optional<QString> ArtworkCache::rowCachePath(const QString& albumKey) const
{
    try {
        return ownCacheFile(m_db->dbWriter->read([&](Connection& db) { return selectCachePath(db, albumKey); }));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> ArtworkCache::ownCacheFile(const std::optional<QString>& rowPath) const
{
    // The row is the library file's word: only a name directly inside the cache's own folder is
    // read or deleted through it, never a file elsewhere or a folder.
    // Both folders as the kernel walks them, on bytes: text cleaning takes a ".." back before the
    // link it follows ("link/../Artwork") and names a folder the cache does not write to.
    if (!rowPath || rowPath->isEmpty() || !QDir::isAbsolutePath(*rowPath))
        return std::nullopt;
    const QByteArray row = QFile::encodeName(*rowPath);
    const qsizetype slash = row.lastIndexOf('/');
    const QByteArray name = row.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return std::nullopt;
    const QByteArray folder = realFolder(QFile::encodeName(m_artworkDirectory));
    if (folder.isEmpty() || realFolder(slash == 0 ? QByteArray("/") : row.left(slash)) != folder)
        return std::nullopt;
    const QByteArray inFolder = folder + '/' + name;
    struct stat info {};
    if (::lstat(inFolder.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return std::nullopt;
    // A folder whose real name text cannot hold: the row's own words, which reach the same file.
    const QString named = QFile::decodeName(inFolder);
    return QFile::encodeName(named) == inFolder ? named : *rowPath;
}

bool ArtworkCache::removeOwnFile(const QString& path) const
{
    // Every deletion passes here. The folder may be a link into the user's pictures and a row's path
    // or key is the library file's word: only a regular file directly inside the folder whose name
    // the cache gives its own keys (or a cut-off write of one) is ever removed.
    const std::optional<QString> inFolder = ownCacheFile(path);
    if (!inFolder)
        return false;
    const QString name = QFileInfo(*inFolder).fileName();
    const qsizetype partial = name.indexOf(QLatin1StringView(".jpg.partial"));
    if (!ArtworkKey::isArtworkFileName(partial < 0 ? QStringView(name) : QStringView(name).left(partial + 4)))
        return false;
    return QFile::remove(*inFolder);
}

std::optional<QByteArray> ArtworkCache::readFile(const QString& path) const
{
    if (ArtworkCachePerfHooks::onDiskRead)
        ArtworkCachePerfHooks::onDiskRead(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

std::optional<QByteArray> ArtworkCache::cachedImageData(const QString& albumKey) const
{
    const QString key = resolveAlbumKey(albumKey);
    {
        const QMutexLocker locker(&m_lock);
        if (const QByteArray* data = m_jpegData.object(key))
            return *data;
    }
    // A row whose file went missing falls back to the album's own file in the folder.
    for (const std::optional<QString>& path : {rowCachePath(key), std::optional<QString>(diskURL(key))}) {
        if (!path || !QFileInfo::exists(*path))
            continue;
        if (std::optional<QByteArray> data = readFile(*path)) {
            storeInMemory(key, *data);
            return data;
        }
    }
    return std::nullopt;
}

std::optional<QString> ArtworkCache::cachedArtworkFilePath(const QString& albumKey) const
{
    const QString key = resolveAlbumKey(albumKey);
    if (const std::optional<QString> row = rowCachePath(key); row && QFileInfo::exists(*row))
        return row;
    const QString own = diskURL(key);
    return QFileInfo::exists(own) ? std::optional<QString>(own) : std::nullopt;
}

std::optional<QImage> ArtworkCache::cachedArtworkImage(const QString& albumKey) const
{
    const QString key = resolveAlbumKey(albumKey);
    if (std::optional<QImage> ready = cachedArtworkImageIfReady(key))
        return ready;
    const std::optional<QByteArray> data = cachedImageData(key);
    if (!data)
        return std::nullopt;
    std::optional<QImage> image = ArtworkImageDecoding::decodeFullImage(*data);
    if (image)
        storeDecodedInMemory(key, *image);
    return image;
}

std::optional<QImage> ArtworkCache::cachedPreviewImage(const QString& albumKey) const
{
    const QString key = resolveAlbumKey(albumKey);
    if (std::optional<QImage> ready = cachedPreviewImageIfReady(key))
        return ready;
    const std::optional<QByteArray> data = cachedImageData(key);
    if (!data)
        return std::nullopt;
    std::optional<QImage> preview = ArtworkImageDecoding::decodePreviewImage(*data);
    if (preview)
        storePreviewDecodedInMemory(key, *preview);
    return preview;
}

// Writes ------------------------------------------------------------------------------------------

bool ArtworkCache::writeFileAndRecord(const QByteArray& jpeg, const ArtworkKey& key, const QString& sourceTrackPath)
{
    const QString albumKey = key.storageKey();
    const QString path = diskURL(albumKey);
    // A cache file: it can always be extracted again, so it is not synced to disk.
    if (!replaceFileContents(path, jpeg))
        return false;
    try {
        m_db->dbWriter->write([&](Connection& db) {
            db.run(kUpsertRecord, albumKey, key.artist, key.album, path, sourceTrackPath,
                   DateText::databaseText(QDateTime::currentDateTimeUtc()));
        });
    } catch (const std::exception&) {
        // Without its row the file would come back through the folder fallback after a reported failure.
        removeOwnFile(path);
        return false;
    }
    return true;
}

bool ArtworkCache::storeJPEG(const QByteArray& jpeg, const ArtworkKey& key, const QString& sourceTrackPath)
{
    if (jpeg.isEmpty())
        return false;
    const QString albumKey = key.storageKey();
    try {
        evictAlbumKeys({albumKey});
    } catch (const std::exception&) {
        // The new file and row replace whatever is left.
    }
    if (!writeFileAndRecord(jpeg, key, sourceTrackPath))
        return false;
    storeInMemory(albumKey, jpeg);
    return true;
}

bool ArtworkCache::cacheIsStaleForSource(const QString& storageKey, const QString& sourceTrackPath) const
{
    const std::optional<QString> cover = ArtworkExtractor::siblingCoverURLIfPresent(QFileInfo(sourceTrackPath).absolutePath());
    if (!cover)
        return false;
    const QFileInfo cached(diskURL(resolveAlbumKey(storageKey)));
    if (!cached.exists())
        return false;
    const QDateTime coverDate = QFileInfo(*cover).lastModified();
    const QDateTime cachedDate = cached.lastModified();
    return coverDate.isValid() && cachedDate.isValid() && coverDate > cachedDate;
}

namespace {

const MetadataItemSource& fileMetadataSource()
{
    static const FileMetadataItemSource source;
    return source;
}

} // namespace

// What one thread extracts for an album, kept for the threads that waited for it.
struct ArtworkCache::Extraction {
    QString sourceTrackPath;
    std::optional<std::optional<QByteArray>> jpeg; // guarded by m_extractingLock
};

class ArtworkCache::ExtractionClaim {
public:
    // Waits while another thread extracts the album. A thread holds one claim at a time and no
    // claim waits on anything but the decode under it, so the wait always ends.
    ExtractionClaim(const ArtworkCache& cache, const QString& albumKey)
        : m_cache(cache), m_albumKey(albumKey), m_own(std::make_shared<Extraction>())
    {
        std::unique_lock lock(m_cache.m_extractingLock);
        for (auto found = m_cache.m_extracting.constFind(m_albumKey); found != m_cache.m_extracting.constEnd();
             found = m_cache.m_extracting.constFind(m_albumKey)) {
            m_before = found.value();
            m_cache.m_extractingEnded.wait(lock);
        }
        m_cache.m_extracting.insert(m_albumKey, m_own);
    }
    ~ExtractionClaim()
    {
        {
            const std::lock_guard lock(m_cache.m_extractingLock);
            m_cache.m_extracting.remove(m_albumKey);
        }
        m_cache.m_extractingEnded.notify_all();
    }
    ExtractionClaim(const ExtractionClaim&) = delete;
    ExtractionClaim& operator=(const ExtractionClaim&) = delete;

    // What the thread waited for extracted from the same file, if it did: a read-ahead of the warm
    // keeps its result to itself, and the cache would not show it.
    std::optional<std::optional<QByteArray>> extractedBefore(const QString& sourceTrackPath) const
    {
        const std::lock_guard lock(m_cache.m_extractingLock);
        if (!m_before || m_before->sourceTrackPath != sourceTrackPath)
            return std::nullopt;
        return m_before->jpeg;
    }
    void keep(const QString& sourceTrackPath, const std::optional<QByteArray>& jpeg)
    {
        const std::lock_guard lock(m_cache.m_extractingLock);
        m_own->sourceTrackPath = sourceTrackPath;
        m_own->jpeg = jpeg;
    }

private:
    const ArtworkCache& m_cache;
    const QString m_albumKey;
    const std::shared_ptr<Extraction> m_own;
    std::shared_ptr<const Extraction> m_before;
};

int ArtworkCache::extractionsInFlight() const
{
    const std::lock_guard lock(m_extractingLock);
    return int(m_extracting.size());
}

ArtworkCache::EnsureOutcome ArtworkCache::ensureCachedInstrumented(const ArtworkKey& key, const QString& sourceTrackPath,
                                                                    const QString& source, PendingRecord* deferred,
                                                                    PreparedExtractions* prepared)
{
    const QString albumKey = key.storageKey();
    // Until the cover is stored (its file written, with or without its row): one that another thread
    // extracted meanwhile is found below and not decoded again.
    ExtractionClaim claim(*this, albumKey);
    // Without bytes there is no readable cached file, so nothing can be stale: skip the cover search.
    const bool cached = cachedImageData(albumKey).has_value();
    const bool stale = cached && cacheIsStaleForSource(albumKey, sourceTrackPath);
    if (cached && !stale)
        return {true, false};
    if (stale) {
        try {
            evictAlbumKeys({albumKey});
        } catch (const std::exception&) {
            // Extraction below overwrites the file and the row.
        }
    }
    std::optional<std::optional<QByteArray>> ready = prepared ? prepared->take(sourceTrackPath) : std::nullopt;
    if (!ready)
        ready = claim.extractedBefore(sourceTrackPath);
    if (!ready && source == ArtworkCachePerfHooks::kSourceWarm)
        LibraryIOStressHooks::applyArtworkExtractDelay();
    std::optional<QByteArray> jpeg = ready ? std::move(*ready) : ArtworkExtractor::extractJPEG(sourceTrackPath, fileMetadataSource());
    claim.keep(sourceTrackPath, jpeg);
    if (!jpeg)
        return {false, true};
    if (deferred) {
        // Memory waits for the row: a batch that fails takes the file back.
        if (!replaceFileContents(diskURL(albumKey), *jpeg))
            return {false, true};
        *deferred = PendingRecord{deferred->albumIndex, true, key, sourceTrackPath, std::move(*jpeg)};
        return {true, true};
    }
    if (!writeFileAndRecord(*jpeg, key, sourceTrackPath))
        return {false, true};
    storeInMemory(albumKey, *jpeg);
    return {true, true};
}

bool ArtworkCache::ensureCachedWithHooks(const ArtworkKey& key, const QString& sourceTrackPath, const QString& source,
                                         PendingRecord* deferred, PreparedExtractions* prepared)
{
    if (ArtworkCachePerfHooks::onBeginEnsureCached)
        ArtworkCachePerfHooks::onBeginEnsureCached(source);
    const auto start = std::chrono::steady_clock::now();
    const EnsureOutcome outcome = ensureCachedInstrumented(key, sourceTrackPath, source, deferred, prepared);
    if (ArtworkCachePerfHooks::onEndEnsureCached) {
        const double elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ArtworkCachePerfHooks::onEndEnsureCached(source, elapsedMs, outcome.ok, outcome.didExtract);
    }
    return outcome.ok;
}

bool ArtworkCache::ensureCached(const ArtworkKey& key, const QString& sourceTrackPath, const QString& source)
{
    return ensureCachedWithHooks(key, sourceTrackPath, source, nullptr);
}

// Eviction ----------------------------------------------------------------------------------------

void ArtworkCache::evictAlbumKeys(const QStringList& albumKeys)
{
    for (const QString& given : albumKeys) {
        const QString key = resolveAlbumKey(given);
        removeFromMemory(key);
        const std::optional<QString> rowPath = ownCacheFile(m_db->dbWriter->write([&](Connection& db) {
            std::optional<QString> path = selectCachePath(db, key);
            if (path)
                db.run(QStringLiteral("DELETE FROM artwork_cache WHERE album_key = ?"), key);
            return path;
        }));
        // The album's own file goes too, row or not: lookups fall back to it, so leaving it would
        // bring the evicted artwork back.
        if (rowPath)
            removeOwnFile(*rowPath);
        removeOwnFile(diskURL(key));
    }
}

void ArtworkCache::evictAlbum(const ArtworkKey& album)
{
    evictAlbumKeys({album.storageKey()});
}

void ArtworkCache::evictAlbums(const QString& forArtist)
{
    QStringList keys;
    m_db->dbWriter->read([&](Connection& db) {
        db.fetchAll(QStringLiteral("SELECT album_key FROM artwork_cache WHERE artist = ?"), forArtist,
                    [&keys](const Statement& row) { keys.append(row.text(0)); });
    });
    evictAlbumKeys(keys);
}

void ArtworkCache::clearEntireArtworkDiskAndDatabase()
{
    QStringList keys;
    m_db->dbWriter->read([&](Connection& db) {
        db.fetchAll(QStringLiteral("SELECT album_key FROM artwork_cache"), [&keys](const Statement& row) { keys.append(row.text(0)); });
    });
    evictAlbumKeys(keys);
    {
        const QMutexLocker locker(&m_lock);
        m_jpegData.clear();
        m_images.clear();
        m_previewImages.clear();
    }
    // Files without a row (a store whose row never landed, an older build's leftovers) go as well,
    // but only those named as the cache names its own: the folder may be a link into the user's
    // pictures.
    const QDir folder(m_artworkDirectory);
    for (const QString& name : folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpg.partial*")}, QDir::Files | QDir::Hidden))
        removeOwnFile(folder.filePath(name));
}

// Warming -----------------------------------------------------------------------------------------

bool ArtworkCache::warmAlbum(const ArtworkKey& key, const QStringList& paths, PendingRecord* deferred,
                             PreparedExtractions* prepared)
{
    const qsizetype tries = std::min<qsizetype>(paths.size(), artworkWarmMaxPathsPerAlbum);
    for (qsizetype i = 0; i < tries; ++i) {
        if (ensureCachedWithHooks(key, paths.at(i), ArtworkCachePerfHooks::kSourceWarm, deferred, prepared))
            return true;
    }
    return false;
}

void ArtworkCache::flushPendingRecords(PendingRecords& pending, const AlbumArtworkPaths& albums)
{
    if (pending.empty())
        return;
    const PendingRecords batch = std::exchange(pending, {});
    std::vector<bool> landed(batch.size(), false);
    try {
        const QString now = DateText::databaseText(QDateTime::currentDateTimeUtc());
        m_db->dbWriter->write([&](Connection& db) {
            for (size_t i = 0; i < batch.size(); ++i) {
                const PendingRecord& record = batch[i];
                const QString albumKey = record.key.storageKey();
                landed[i] = db.run(kInsertWarmedRecord, albumKey, record.key.artist, record.key.album, diskURL(albumKey),
                                   record.sourceTrackPath, now) > 0;
            }
        });
    } catch (const std::exception&) {
        for (const PendingRecord& record : batch)
            removeOwnFile(diskURL(record.key.storageKey()));
        for (const PendingRecord& record : batch)
            warmAlbum(record.key, albums.at(record.albumIndex).second, nullptr);
        return;
    }
    for (size_t i = 0; i < batch.size(); ++i)
        if (landed[i])
            storeInMemory(batch[i].key.storageKey(), batch[i].jpeg);
}

namespace {

// The warm's second thread: a cover's decode and encode are most of an album's cost, and a pass on
// one thread left a core idle for seconds after a first scan.
QThreadPool& warmHelperPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("ArtworkWarmHelper"));
        made->setMaxThreadCount(1);
        made->setThreadPriority(QThread::LowPriority);
        return made;
    }();
    return *pool;
}

} // namespace

void ArtworkCache::warmAllAlbums(LibraryReading& repository, const WarmProgress& progress)
{
    warmAlbums([&repository] { return repository.sortedAlbumArtworkPathsPerAlbum(); }, progress);
}

bool ArtworkCache::PreparedExtractions::put(const QString& path, std::optional<QByteArray> jpeg)
{
    const QMutexLocker locker(&m_lock);
    m_bytes += jpeg ? jpeg->size() : 0;
    m_entries.insert(path, std::move(jpeg));
    return m_bytes < kPreparedBytesLimit;
}

std::optional<std::optional<QByteArray>> ArtworkCache::PreparedExtractions::take(const QString& path)
{
    const QMutexLocker locker(&m_lock);
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return std::nullopt;
    std::optional<QByteArray> jpeg = std::move(found.value());
    m_entries.erase(found);
    m_bytes -= jpeg ? jpeg->size() : 0;
    return jpeg;
}

qsizetype ArtworkCache::PreparedExtractions::size() const
{
    const QMutexLocker locker(&m_lock);
    return m_entries.size();
}

void ArtworkCache::prepareWarm(const std::function<AlbumFirstPaths()>& listAlbums, PreparedExtractions& into,
                               double leaveToPassCpuSeconds) const
{
    // Only the first paths: most albums are cached by theirs, and the pass tries the others itself.
    // Albums stored while it works come in the next round, until a round finds nothing new: the
    // scan's finish and the reload after it leave a core free that the pass would otherwise wait for.
    QSet<QString> tried;
    // Thread CPU time, not wall time: beside the scan's readers this thread waits far longer than it works.
    double extractionCpuSeconds = 0;
    int extractions = 0;
    const auto restFitsThePass = [&](qsizetype listed) {
        if (leaveToPassCpuSeconds <= 0 || extractions < kPreparedCostSample)
            return false;
        const double expectedLeft = std::max(0.0, double(listed) / into.storedShare() - double(tried.size()));
        return expectedLeft * (extractionCpuSeconds / extractions) <= leaveToPassCpuSeconds;
    };
    for (;;) {
        AlbumFirstPaths albums;
        try {
            albums = listAlbums();
        } catch (const std::exception&) {
            return; // the pass reads the list again and says so
        }
        bool found = false;
        for (const auto& [key, path] : std::as_const(albums)) {
            if (into.isStopped())
                return;
            if (tried.contains(path))
                continue;
            if (restFitsThePass(albums.size())) {
                KavroPerf::info(QStringLiteral("artwork warm: read ahead %1 albums, left the rest to the pass (%2 ms each)")
                                    .arg(extractions)
                                    .arg(extractionCpuSeconds * 1e3 / extractions, 0, 'f', 2));
                return;
            }
            tried.insert(path);
            found = true;
            try {
                ExtractionClaim claim(*this, key.storageKey());
                if (cachedImageData(key.storageKey()))
                    continue;
                LibraryIOStressHooks::applyArtworkExtractDelay();
                const double startedCpu = currentThreadCpuSeconds();
                std::optional<QByteArray> jpeg = ArtworkExtractor::extractJPEG(path, fileMetadataSource());
                claim.keep(path, jpeg);
                extractionCpuSeconds += currentThreadCpuSeconds() - startedCpu;
                ++extractions;
                if (!into.put(path, std::move(jpeg)))
                    return;
            } catch (const std::exception&) {
                // Left to the pass, which reads the file again.
            }
        }
        if (!found)
            return;
    }
}

void ArtworkCache::warmAlbums(const std::function<AlbumArtworkPaths()>& listAlbums, const WarmProgress& progress,
                              PreparedExtractions* prepared)
{
    // The pass starts beside what the reload before it freed on other threads, which this thread's
    // allocations cannot reuse: that goes back first, and so does the list query's own scratch.
    ProcessMemory::returnFreedMemory();
    AlbumArtworkPaths albums;
    try {
        albums = listAlbums();
    } catch (const std::exception&) {
        KavroPerf::info(QStringLiteral("artwork warm: failed to load album list"));
        return;
    }
    ProcessMemory::returnFreedMemory();
    const int total = int(albums.size());
    KavroPerf::info(QStringLiteral("artwork warm: %1 albums").arg(total));

    // Albums are taken in list order by this thread and the helper, each album one path at a time;
    // this thread lands them in list order, so rows, progress and the yield come as from one thread.
    std::vector<PendingRecord> extracted(static_cast<size_t>(total));
    std::vector<char> finished(static_cast<size_t>(total), 0); // guarded by mutex
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable landed;
    const auto warmNext = [&] {
        const int position = next++;
        if (position >= total)
            return false;
        PendingRecord& slot = extracted[size_t(position)];
        slot.albumIndex = position;
        try {
            const auto& [key, paths] = albums.at(position);
            warmAlbum(key, paths, &slot, prepared);
        } catch (const std::exception&) {
            slot.queued = false; // a failed album stays uncached, as any other failure of one album
        }
        {
            const std::lock_guard lock(mutex);
            finished[size_t(position)] = 1;
        }
        landed.notify_all();
        return true;
    };
    QFuture<void> helper;
    if (total > 1 && QThread::idealThreadCount() > 1)
        helper = QtConcurrent::run(&warmHelperPool(), [&] {
            while (warmNext()) {
            }
        });
    PendingRecords pending;
    int reported = 0;
    const auto landInOrder = [&] {
        for (;;) {
            {
                const std::lock_guard lock(mutex);
                if (reported == total || !finished[size_t(reported)])
                    return;
            }
            if (PendingRecord& slot = extracted[size_t(reported)]; slot.queued)
                pending.push_back(std::move(slot));
            const int done = ++reported;
            if (done % kWarmProgressStride == 0) {
                flushPendingRecords(pending, albums);
                if (progress)
                    progress(done, total);
                QThread::yieldCurrentThread();
            }
        }
    };
    while (warmNext())
        landInOrder();
    while (reported < total) {
        {
            std::unique_lock lock(mutex);
            landed.wait(lock, [&] { return finished[size_t(reported)] != 0; });
        }
        landInOrder();
    }
    helper.waitForFinished();
    flushPendingRecords(pending, albums);
    KavroPerf::info(QStringLiteral("artwork warm: finished %1 albums").arg(total));
}

} // namespace kavro
