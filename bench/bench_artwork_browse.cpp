// Times the browse artwork decodes on the artwork pool (2 threads) over 2,000 generated album
// covers (256 x 256 JPEG files, as the artwork cache keeps them), and the browse memory cache's
// accounted peak and resident growth when every full image is stored:
//   bench_artwork_browse
// Prints one "name: value" line per figure.
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Model/BrowseArtworkMemoryCache.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>

using namespace kavro;

namespace {

constexpr int kAlbums = 2000;
constexpr int kCoverSide = 256;
constexpr int kPreviewMaxPixelSize = 128;

// Reads the cover file of a key and decodes it as the artwork cache does.
class FileArtworkSource final : public BrowseArtworkSource {
public:
    explicit FileArtworkSource(QString folder) : m_folder(std::move(folder)) {}
    std::optional<QImage> cachedArtworkImageIfReady(const QString&) const override { return std::nullopt; }
    std::optional<QImage> cachedPreviewImageIfReady(const QString&) const override { return std::nullopt; }
    std::optional<QImage> cachedArtworkImage(const QString& key) const override { return decode(key, false); }
    std::optional<QImage> cachedPreviewImage(const QString& key) const override { return decode(key, true); }
    bool ensureCached(const ArtworkKey&, const QString&, const QString&) override { return false; }

private:
    std::optional<QImage> decode(const QString& key, bool preview) const
    {
        QImageReader reader(m_folder + u'/' + key + u".jpg"_qs, "jpeg");
        reader.setAutoTransform(true);
        if (preview) {
            const QSize size = reader.size();
            if (size.isValid())
                reader.setScaledSize(size.scaled(kPreviewMaxPixelSize, kPreviewMaxPixelSize, Qt::KeepAspectRatio));
        }
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QString m_folder;
};

bool writeCovers(const QString& folder)
{
    for (int i = 0; i < kAlbums; ++i) {
        QImage cover(kCoverSide, kCoverSide, QImage::Format_RGB32);
        QPainter painter(&cover);
        QLinearGradient gradient(0, 0, kCoverSide, kCoverSide);
        gradient.setColorAt(0, QColor::fromHsv(i * 37 % 360, 180, 220));
        gradient.setColorAt(1, QColor::fromHsv(i * 91 % 360, 200, 90));
        painter.fillRect(cover.rect(), gradient);
        painter.drawText(cover.rect(), Qt::AlignCenter, QString::number(i));
        painter.end();
        QImageWriter writer(folder + u'/' + QString::number(i) + u".jpg"_qs, "jpeg");
        writer.setQuality(85);
        if (!writer.write(cover))
            return false;
    }
    return true;
}

double residentMegabytes()
{
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Decodes every cover on the pool; returns decodes per second, or 0 when one failed.
double decodesPerSecond(ArtworkBrowseLoader& loader, bool preview)
{
    QList<QFuture<ArtworkBrowseLoader::OptionalImage>> futures;
    futures.reserve(kAlbums);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kAlbums; ++i)
        futures.append(preview ? loader.cachedPreviewImage(QString::number(i)) : loader.cachedArtworkImage(QString::number(i)));
    for (auto& future : futures) {
        if (!future.result())
            return 0;
    }
    return kAlbums / (timer.nsecsElapsed() / 1e9);
}

} // namespace

// The browse figures of bench_artwork: decode rates through the loader and the memory cache's peak.
int browseArtworkFigures()
{
    QTemporaryDir folder;
    if (!folder.isValid() || !writeCovers(folder.path())) {
        std::fprintf(stderr, "bench_artwork: could not write the covers\n");
        return 1;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    auto source = std::make_shared<FileArtworkSource>(folder.path());
    ArtworkBrowseLoader loader({[source] { return source; }, {}, {}}, &pool);

    decodesPerSecond(loader, true); // warm the file cache and the decoder
    const double previews = decodesPerSecond(loader, true);
    const double fulls = decodesPerSecond(loader, false);
    std::printf("preview_decode_per_s: %.0f\n", previews);
    std::printf("full_decode_per_s: %.0f\n", fulls);

    // Every full image stored, as tiles would while scrolling through the whole library.
    const double before = residentMegabytes();
    qint64 peak = 0;
    for (int i = 0; i < kAlbums; ++i) {
        auto image = source->cachedArtworkImage(QString::number(i));
        if (!image)
            return 1;
        BrowseArtworkMemoryCache::store(*image, QString::number(i), BrowseArtworkMemoryCache::Quality::full);
        peak = std::max(peak, BrowseArtworkMemoryCache::accountedBytes());
    }
    const double after = residentMegabytes();
    std::printf("browse_cache_peak_mb: %.1f\n", peak / (1024.0 * 1024.0));
    std::printf("browse_cache_rss_growth_mb: %.1f\n", after - before);
    BrowseArtworkMemoryCache::removeAll();
    return previews > 0 && fulls > 0 ? 0 : 1;
}
