// The memory and time of one large cover turned into its thumbnail, per format:
//   bench_cover_decode [side]   (default 4000)
// Writes a side by side cover in each format to a temporary folder, then decodes each in a child
// process of its own, so each peak is that decode's alone: "cover_<format>_peak_mb" is the child's
// peak RSS less what it held with the file read (the peak before it no higher), "cover_<format>_ms" the decode. The "_whole"
// figures decode the same file as Qt's reader alone does: asked for the thumbnail's size, which a
// reader that cannot scale while it decodes meets by scaling the whole picture after it. The
// "_file" figures take the cover as a scan does, from its folder (cover.jpg), the file's reading in
// the peak. "tiff_turned" is a TIFF of one strip to be turned half round, "png_interlaced" an Adam7
// PNG. "tiff_wide" names one row of the budget's pixels in 200 bytes: it gives no thumbnail.
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "../tests/Fuzz/InterlacedPngWriter.h"
#include "../tests/Fuzz/MinimalGifWriter.h"
#include "../tests/Fuzz/MinimalTiffWriter.h"

using namespace kavro;

namespace {

// A field of /proc/self/status in KB (VmRSS now, VmHWM the peak since the last reset).
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// The peak from here on is measured from what is resident now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The decode of one file in this process: "<peak growth MB> <ms> <1 when it gave a thumbnail>".
int decodeOne(const QString& path, bool whole)
{
    if (QFileInfo(path).isDir()) { // the folder's cover, as a scan finds it beside an audio file
        resetPeak();
        const long before = statusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const bool made = ArtworkExtractor::siblingCoverJPEG(path + QStringLiteral("/01.flac")).has_value();
        std::printf("%.1f %.1f %d\n", double(statusKb("VmHWM:") - before) / 1024.0, double(timer.nsecsElapsed()) / 1e6, made ? 1 : 0);
        return 0;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // Read into a buffer of its size, so that no grown and freed buffer sets the peak before the decode.
    QByteArray bytes(file.size(), Qt::Uninitialized);
    if (file.read(bytes.data(), bytes.size()) != bytes.size())
        return 1;
    resetPeak();
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    bool made = false;
    if (whole) {
        QBuffer input;
        input.setData(bytes);
        QImageReader reader(&input);
        const QSize size = reader.size();
        if (size.width() >= ArtworkExtractor::kThumbnailSide && size.height() >= ArtworkExtractor::kThumbnailSide)
            reader.setScaledSize(QSize(ArtworkExtractor::kThumbnailSide, ArtworkExtractor::kThumbnailSide));
        const QImage read = reader.read();
        const QImage thumb = read.convertToFormat(read.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
                                 .scaled(ArtworkExtractor::kThumbnailSide, ArtworkExtractor::kThumbnailSide,
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        made = !thumb.isNull();
    } else {
        made = ArtworkExtractor::resizeToJPEG(bytes).has_value();
    }
    std::printf("%.1f %.1f %d\n", double(statusKb("VmHWM:") - before) / 1024.0, double(timer.nsecsElapsed()) / 1e6, made ? 1 : 0);
    return 0;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    if (argc > 2 && (std::strcmp(argv[1], "--decode") == 0 || std::strcmp(argv[1], "--decode-whole") == 0))
        return decodeOne(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[1], "--decode-whole") == 0);
    const int side = argc > 1 ? std::max(64, QString::fromLocal8Bit(argv[1]).toInt()) : 4000;
    QTemporaryDir dir;
    {
        QImage cover(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            auto* line = reinterpret_cast<QRgb*>(cover.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = qRgb((x * 255) / side, (y * 255) / side, ((x ^ y) >> 3) & 0xff);
        }
        const QImage palette = cover.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        // Noise, which no PNG compresses: its file is about as large as its pixels.
        QImage noisy(side, side, QImage::Format_RGB32);
        QRandomGenerator random(134);
        for (int y = 0; y < side; ++y)
            random.fillRange(reinterpret_cast<quint32*>(noisy.scanLine(y)), side);
        const QImage mono = cover.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        const std::pair<const char*, QByteArray> files[] = {
            {"bmp24", encoded(cover, "bmp")},
            {"bmp8", encoded(palette, "bmp")},
            {"bmp1", encoded(mono, "bmp")},
            {"tiff", encoded(cover, "tiff")},
            {"tiff1", encoded(mono, "tiff")},
            {"tiff_strip", minimalTiff::written(cover)},
            {"tiff_tiled", minimalTiff::written(cover, {0, 256})},
            {"tiff_turned", minimalTiff::written(cover, {0, 0, 0, false, 3})},
            {"tiff_wide", minimalTiff::written(cover.copy(0, 0, 40, 1), {1, 0}, QSize(32 << 20, 1))},
            {"gif", minimalGif::written(palette)},
            {"gif_interlaced", minimalGif::written(palette, {}, false, true)},
            {"png", encoded(cover, "png")},
            {"png_noisy", encoded(noisy, "png")},
            {"png_interlaced", interlacedPng::written(cover)},
            {"jpeg", encoded(cover, "jpeg")},
        };
        for (const auto& [name, bytes] : files) {
            QFile out(dir.filePath(QString::fromLatin1(name)));
            QDir().mkpath(dir.filePath(QString::fromLatin1(name) + QStringLiteral("_file")));
            QFile inFolder(dir.filePath(QString::fromLatin1(name) + QStringLiteral("_file/cover.jpg")));
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !inFolder.open(QIODevice::WriteOnly)
                || inFolder.write(bytes) != bytes.size())
                return 1;
        }
    }
    std::printf("cover_side: %d\n", side);
    for (const char* name : {"bmp24", "bmp8", "bmp1", "tiff", "tiff1", "tiff_strip", "tiff_tiled", "tiff_turned", "tiff_wide", "gif", "gif_interlaced", "png", "png_noisy", "png_interlaced", "jpeg"}) {
        const bool refused = std::strcmp(name, "tiff_wide") == 0;
        for (const char* way : {"", "_whole", "_file"}) {
            if (refused && std::strcmp(way, "_whole") == 0)
                continue;
            const QString file = dir.filePath(QString::fromLatin1(name) + (std::strcmp(way, "_file") == 0 ? QStringLiteral("_file") : QString()));
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(std::strcmp(way, "_whole") == 0 ? "--decode-whole" : "--decode"), file});
            if (!child.waitForFinished(300000) || child.exitCode() != 0) {
                std::fprintf(stderr, "bench_cover_decode: the decode of %s%s did not finish\n", name, way);
                return 1;
            }
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            if (figures.size() != 3 || figures.at(2) != (refused ? "0" : "1")) {
                std::fprintf(stderr, "bench_cover_decode: %s%s %s\n", name, way, refused ? "gave a thumbnail" : "gave no thumbnail");
                return 1;
            }
            std::printf("cover_%s%s_peak_mb: %s\n", name, way, figures.at(0).constData());
            std::printf("cover_%s%s_ms: %s\n", name, way, figures.at(1).constData());
        }
    }
    return 0;
}
