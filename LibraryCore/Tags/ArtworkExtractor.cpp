#include "LibraryCore/Tags/ArtworkExtractor.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>

#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/MetadataItemSource.h"
#include "LibraryCore/Tags/CoverImageDecoder.h"
#include "LibraryCore/Tags/ShrinkingPngReader.h"

namespace kavro::ArtworkExtractor {

namespace {

// Items of the full list smaller than this are not worth decoding as pictures.
constexpr qsizetype kFullListMinimumBytes = 1001;
// Cover files this small cannot be real images.
constexpr qint64 kCoverFileMinimumBytes = 33;

std::atomic<quint64> g_coverFolderListings{0};
std::atomic<quint64> g_coverDecodes{0};
// The cache of the indexing run this thread reads for, if any.
thread_local CoverFolderCache* t_coverFolderCache = nullptr;

// The last folder this thread asked about under its cache, and the answer: a scan reads a folder's
// files one after another, and they all share it.
struct LastSiblingCover {
    QString parentDirectory;
    std::optional<QString> cover;
    bool known = false;
};
thread_local LastSiblingCover t_lastSiblingCover;

struct Cand {
    QString url;
    int score = 0;
    qint64 pixels = 0;
    qint64 size = 0;
};

bool isNumeric(char32_t c)
{
    return QChar::isDigit(c) || QChar::isNumber(c);
}

bool allNumeric(QStringView text)
{
    for (char32_t c : text.toUcs4()) {
        if (!isNumeric(c))
            return false;
    }
    return true;
}

QList<MetadataItem> loadOrEmpty(MetadataAsset& asset, bool commonOnly)
{
    try {
        return commonOnly ? asset.loadCommonMetadata() : asset.loadMetadata();
    } catch (const Error&) {
        return {};
    }
}

QString standardisedFolder(const QString& directory)
{
    return QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
}

// The folder itself, then the one above it unless the folder is the root.
QStringList coverFolders(const QString& directory)
{
    const QString folder = standardisedFolder(directory);
    const QString above = QDir::cleanPath(folder + QStringLiteral("/.."));
    return above == folder ? QStringList{folder} : QStringList{folder, above};
}

std::optional<QByteArray> squareJPEG(const std::optional<QImage>& decoded);

// Decoded from the file, which is not read whole first where its format allows (a BMP's, a PNG's,
// a GIF's or a TIFF's rows are read as they are averaged).
std::optional<QByteArray> coverFileJPEG(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kCoverFileMinimumBytes)
        return std::nullopt;
    ++g_coverDecodes;
    return squareJPEG(CoverImageDecoder::decodeNear(file, kThumbnailSide));
}

// The readable cover candidates of the folder, best first.
QStringList rankedDiskCovers(const QString& directory)
{
    ++g_coverFolderListings;
    const QDir folder(directory);
    if (!folder.exists())
        return {};
    // The names with an image's extension, hidden files left out, sorted by name to fix the tie
    // order. Listed by name alone: a folder of a scan holds many audio files, and a file info each
    // made listing it cost more than reading its one cover.
    QStringList names;
    if (DIR* listing = ::opendir(QFile::encodeName(folder.path()).constData())) {
        while (const dirent* found = ::readdir(listing)) {
            const QString name = QFile::decodeName(found->d_name);
            if (name.startsWith(u'.'))
                continue;
            const qsizetype dot = name.lastIndexOf(u'.');
            if (dot >= 0 && imageExtensions().contains(Text::lowercased(QStringView(name).sliced(dot + 1))))
                names.append(name);
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    QList<Cand> candidates;
    for (const QString& name : std::as_const(names)) {
        const QFileInfo entry(folder.filePath(name));
        if (entry.isSymLink() || !entry.isFile()) // regular files only
            continue;
        Cand candidate;
        candidate.url = entry.absoluteFilePath();
        candidate.pixels = pixelArea(candidate.url);
        if (candidate.pixels <= 0) // not an image, or a format without a reader here: try the next
            continue;
        candidate.score = coverStemScore(Text::lowercased(entry.completeBaseName()));
        candidate.size = entry.size();
        candidates.append(std::move(candidate));
    }
    // Stable, so that ties keep the listing order.
    const auto rank = [](const Cand& c) { return std::tuple(c.score, c.pixels, c.size); };
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Cand& a, const Cand& b) { return rank(a) > rank(b); });
    QStringList ranked;
    ranked.reserve(candidates.size());
    for (const Cand& candidate : candidates)
        ranked.append(candidate.url);
    return ranked;
}

} // namespace

quint64 coverFolderListingCount() noexcept
{
    return g_coverFolderListings.load();
}

quint64 coverDecodeCount() noexcept
{
    return g_coverDecodes.load();
}

std::optional<QString> CoverFolderCache::bestCover(const QString& directory)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (const std::optional<QString>* known = m_known.object(directory))
            return *known;
        if (!m_listing.contains(directory))
            break;
        m_listed.wait(lock);
    }
    m_listing.insert(directory);
    lock.unlock();
    // Whatever happens, the waiters wake up (and list the folder themselves if it went unrecorded).
    const auto finish = qScopeGuard([&] {
        if (!lock.owns_lock())
            lock.lock();
        m_listing.remove(directory);
        m_listed.notify_all();
    });
    std::optional<QString> best;
    if (const QStringList ranked = rankedDiskCovers(directory); !ranked.isEmpty())
        best = ranked.first();
    lock.lock();
    m_known.insert(directory, new std::optional<QString>(best));
    return best;
}

CoverFolderCacheScope::CoverFolderCacheScope(CoverFolderCache& cache) noexcept : m_previous(t_coverFolderCache)
{
    t_coverFolderCache = &cache;
    t_lastSiblingCover.known = false;
}

CoverFolderCacheScope::~CoverFolderCacheScope()
{
    t_coverFolderCache = m_previous;
    t_lastSiblingCover.known = false;
}

const QSet<QString>& imageExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                          QStringLiteral("webp")};
    return extensions;
}

const QHash<QString, int>& rankedWhitelistStem()
{
    static const QHash<QString, int> ranks{{QStringLiteral("cover"), 0},
                                           {QStringLiteral("folder"), 1},
                                           {QStringLiteral("front"), 2},
                                           {QStringLiteral("album"), 3},
                                           {QStringLiteral("albumcover"), 4}};
    return ranks;
}

bool matchesDiscOrCdStem(QStringView stem)
{
    if (stem == u"cd" || stem == u"disc")
        return true;
    if (stem.startsWith(u"cd") && allNumeric(stem.sliced(2)))
        return true;
    return stem.startsWith(u"disc") && Text::graphemeCount(stem) >= 5 && allNumeric(stem.sliced(4));
}

int coverStemScore(QStringView stem)
{
    int score = 0;
    if (const auto rank = rankedWhitelistStem().constFind(stem.toString()); rank != rankedWhitelistStem().constEnd())
        score += 10000 - 25 * rank.value();
    if (stem.contains(u"cover"))
        score += 220;
    if (stem.contains(u"folder"))
        score += 200;
    if (stem.contains(u"front"))
        score += 190;
    if (stem.contains(u"albumcover"))
        score += 180;
    if (stem.contains(u"artwork"))
        score += 170;
    if (stem.contains(u"thumbnail"))
        score += 160;
    if (stem.contains(u"thumb"))
        score += 120;
    if (stem.contains(u"booklet"))
        score -= 900;
    if (stem.contains(u"matrix"))
        score -= 700;
    if (stem.contains(u"tray") || stem.contains(u"inlay") || stem.contains(u"inside"))
        score -= 650;
    if (stem.contains(u"label") && stem != u"label")
        score -= 500;
    if (stem.endsWith(u"back") || stem.contains(u"-back") || stem.contains(u"_back"))
        score -= 550;
    if (matchesDiscOrCdStem(stem))
        score -= 450;
    return score;
}

qint64 pixelArea(const QString& imagePath)
{
    {
        QFile file(imagePath);
        if (file.open(QIODevice::ReadOnly) && ShrinkingPngReader::claimsMoreThanItHolds(file, ShrinkingPngReader::Reach::UpToThePixels))
            return 0;
    }
    QImageReader reader(imagePath);
    if (!reader.canRead())
        return 0;
    QSize size = reader.size();
    if (!size.isValid()) {
        const QImage image = reader.read();
        if (image.isNull())
            return 0;
        size = image.size();
    }
    return qint64(size.width()) * size.height();
}

std::optional<QString> pickBestDiskCover(const QString& directory)
{
    if (t_coverFolderCache)
        return t_coverFolderCache->bestCover(directory);
    const QStringList ranked = rankedDiskCovers(directory);
    if (ranked.isEmpty())
        return std::nullopt;
    return ranked.first();
}

std::optional<QString> siblingCoverURLIfPresent(const QString& parentDirectory)
{
    LastSiblingCover& last = t_lastSiblingCover;
    if (t_coverFolderCache && last.known && last.parentDirectory == parentDirectory)
        return last.cover;
    std::optional<QString> cover;
    for (const QString& folder : coverFolders(parentDirectory)) {
        if ((cover = pickBestDiskCover(folder)))
            break;
    }
    if (t_coverFolderCache) {
        last.parentDirectory = parentDirectory;
        last.cover = cover;
        last.known = true;
    }
    return cover;
}

bool hasSiblingCoverCandidate(const QString& audioPath)
{
    return siblingCoverURLIfPresent(QFileInfo(audioPath).absolutePath()).has_value();
}

QString preferredCoverPickerDirectory(const QString& audioPath)
{
    const QString audioFolder = QFileInfo(audioPath).absolutePath();
    if (const std::optional<QString> found = siblingCoverURLIfPresent(audioFolder))
        return QFileInfo(*found).absolutePath();
    return audioFolder;
}

std::optional<QByteArray> resizeToJPEG(const QByteArray& imageData)
{
    // A large cover is decoded at about the thumbnail size where its format allows, which is most of
    // the cost of warming a library's artwork; the smooth scale after it blends as over the whole.
    ++g_coverDecodes;
    return squareJPEG(CoverImageDecoder::decodeNear(imageData, kThumbnailSide));
}

namespace {

std::optional<QByteArray> squareJPEG(const std::optional<QImage>& decoded)
{
    if (!decoded)
        return std::nullopt;
    const QImage& source = *decoded;
    // Stretched, not letterboxed: the whole image fills the whole square. Only a picture with alpha
    // needs the premultiplied form to scale; an opaque one scales as the RGB32 it is written from,
    // to the same pixels, without two conversions of the whole square.
    const QImage::Format scaling = source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage canvas = source.convertToFormat(scaling)
                              .scaled(kThumbnailSide, kThumbnailSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    if (canvas.isNull())
        return std::nullopt;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(canvas) || jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

} // namespace

std::optional<QByteArray> extractEmbeddedArtworkJPEG(const QString& audioPath, const MetadataItemSource& source)
{
    const std::unique_ptr<MetadataAsset> asset = source.openAsset(audioPath);
    for (const MetadataItem& item : loadOrEmpty(*asset, true)) {
        if (!item.commonKey || *item.commonKey != MetadataCommonKeys::kArtwork)
            continue;
        // Decoded where the tag reader holds it: a large cover is not copied first.
        bool found = false;
        std::optional<QByteArray> jpeg;
        item.useDataValue([&](const QByteArray& data) {
            found = !data.isEmpty();
            if (found)
                jpeg = resizeToJPEG(data);
        });
        if (found)
            return jpeg; // the first picture decides, even when it does not decode
    }
    for (const MetadataItem& item : loadOrEmpty(*asset, false)) {
        std::optional<QByteArray> jpeg;
        item.useDataValue([&](const QByteArray& data) {
            if (data.size() >= kFullListMinimumBytes)
                jpeg = resizeToJPEG(data);
        });
        if (jpeg)
            return jpeg;
    }
    return std::nullopt;
}

std::optional<QByteArray> extractJPEG(const QString& audioPath, const MetadataItemSource& source)
{
    if (std::optional<QByteArray> embedded = extractEmbeddedArtworkJPEG(audioPath, source))
        return embedded;
    return siblingCoverJPEG(audioPath);
}

std::optional<QByteArray> siblingCoverJPEG(const QString& audioPath)
{
    // A reader can accept a file's header and still fail on its body: then the next file is tried.
    for (const QString& folder : coverFolders(QFileInfo(audioPath).absolutePath())) {
        for (const QString& cover : rankedDiskCovers(folder)) {
            if (std::optional<QByteArray> jpeg = coverFileJPEG(cover))
                return jpeg;
        }
    }
    return std::nullopt;
}

} // namespace kavro::ArtworkExtractor
