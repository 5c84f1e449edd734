// Finds a cover image for an audio file (embedded in its tags, or an image file beside it or one
// folder up, chosen by name score, pixel area and size) and turns it into a 256 by 256 JPEG.
// Stateless functions; any thread (QImage only, no GUI objects). An indexing run may route its
// reader threads' folder look-ups through a CoverFolderCache of its own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

namespace kavro {

class MetadataItemSource;

namespace ArtworkExtractor {

inline constexpr int kThumbnailSide = 256;
inline constexpr int kJpegQuality = 82;

// Accepted image extensions, lower-cased: jpg, jpeg, png, webp.
const QSet<QString>& imageExtensions();
// Exact lower-cased stems that name a cover outright, with their rank (cover 0 ... albumcover 4).
const QHash<QString, int>& rankedWhitelistStem();

// Embedded artwork first, then the cover files beside the audio file (or one folder up), best
// first: a file that does not decode gives way to the next one.
std::optional<QByteArray> extractJPEG(const QString& audioPath, const MetadataItemSource& source);
// The cover files beside the audio file (or one folder up) as a thumbnail, best first: a file that
// does not decode gives way to the next one. What the indexer, the artwork cache and the tag
// writers embed all come from here.
std::optional<QByteArray> siblingCoverJPEG(const QString& audioPath);
// Embedded artwork only: the first common artwork item with data, else the first item of the
// full list with more than 1000 bytes that decodes as an image.
std::optional<QByteArray> extractEmbeddedArtworkJPEG(const QString& audioPath, const MetadataItemSource& source);

// The best cover in the folder, else in the folder above (none at the root). Never fails.
std::optional<QString> siblingCoverURLIfPresent(const QString& parentDirectory);
// The best cover image file directly in this folder, or none. Files the image reader cannot read
// (no plugin for the format, or no image at all) are passed over for the next best.
std::optional<QString> pickBestDiskCover(const QString& directory);
bool hasSiblingCoverCandidate(const QString& audioPath);
// The folder holding the cover found for this audio file, else the audio file's folder.
QString preferredCoverPickerDirectory(const QString& audioPath);

// The image stretched onto a 256 by 256 canvas, as JPEG at quality 82; none when the bytes are no
// image or encoding fails.
std::optional<QByteArray> resizeToJPEG(const QByteArray& imageData);

// The name score of a lower-cased file stem (higher is a likelier cover).
int coverStemScore(QStringView lowercasedStem);
// "cd", "disc", "cd" + digits, "disc" + digits: the face of a disc, not its cover.
bool matchesDiscOrCdStem(QStringView lowercasedStem);
// Pixel width times height of the image file; 0 when it cannot be read.
qint64 pixelArea(const QString& imagePath);

// Folders listed while looking for cover files, since the process started: a probe of the listing
// cost for tests and benches.
quint64 coverFolderListingCount() noexcept;
// Pictures decoded by resizeToJPEG since the process started, for the same use.
quint64 coverDecodeCount() noexcept;

// The best cover of each folder for the length of one indexing run, so that the run lists an album
// folder (and the one above it) once instead of once per audio file. Shared by the run's reader
// threads; when several ask for the same folder at once, one lists it and the others wait for its
// answer. Keeps only the most recently used folders, so its size does not grow with the library;
// the run drops it at its end, so the next run sees covers added in between.
class CoverFolderCache {
public:
    static constexpr int kDefaultMaxFolders = 4096;

    explicit CoverFolderCache(int maxFolders = kDefaultMaxFolders) : m_known(maxFolders) {}
    CoverFolderCache(const CoverFolderCache&) = delete;
    CoverFolderCache& operator=(const CoverFolderCache&) = delete;

    // pickBestDiskCover of the folder, listed on the first ask.
    std::optional<QString> bestCover(const QString& directory);

private:
    std::mutex m_mutex;
    std::condition_variable m_listed;
    QCache<QString, std::optional<QString>> m_known; // guarded by m_mutex
    QSet<QString> m_listing;                         // folders being listed; guarded by m_mutex
};

// While alive, the cover look-ups of the current thread go through the cache.
class CoverFolderCacheScope {
public:
    explicit CoverFolderCacheScope(CoverFolderCache& cache) noexcept;
    ~CoverFolderCacheScope();
    CoverFolderCacheScope(const CoverFolderCacheScope&) = delete;
    CoverFolderCacheScope& operator=(const CoverFolderCacheScope&) = delete;

private:
    CoverFolderCache* const m_previous;
};

} // namespace ArtworkExtractor
} // namespace kavro
