/*
 * Turns artwork bytes into one accent colour and keeps each colour found in a lock-guarded memo.
 * Both accentSync and accent turn down missing bytes first, then try the memo, and only on a miss
 * run extractAndRemember, which decodes the image and hands it to extract. The mutex is held for
 * memo and counter access but never while decoding, so a slow image doesn't block lookups. Two
 * callers that miss on the same key at once therefore both extract and store under that key.
 */
#include "KavroTheme/ArtworkAccentExtractor.h"

#include "KavroTheme/Oklch.h"

#include <array>
#include <cmath>
#include <memory>
#include <QImage>
#include <QMutexLocker>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

namespace kavro {

namespace {

constexpr int sampleSide = 48;
constexpr int hueBins = 24;
constexpr double minChroma = 0.05;     // below this a pixel reads as grey
constexpr double minVividShare = 0.03; // share of weighted pixels the winning hue needs

} // namespace

ArtworkAccentExtractor& ArtworkAccentExtractor::shared()
{
    static ArtworkAccentExtractor extractor;
    return extractor;
}

QString ArtworkAccentExtractor::memoKey(const QString& cacheKey, ColorScheme scheme)
{
    // The scheme is part of the key because the same artwork gets a different lightness in dark
    // and light: "cover1" becomes "cover1|d" or "cover1|l".
    return cacheKey + QLatin1Char('|') + QLatin1Char(scheme == ColorScheme::Dark ? 'd' : 'l');
}

std::optional<QColor> ArtworkAccentExtractor::cachedAccent(const QString& cacheKey, ColorScheme scheme) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_memo.constFind(memoKey(cacheKey, scheme));
    if (it == m_memo.constEnd())
        return std::nullopt;
    return *it;
}

int ArtworkAccentExtractor::extractionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_extractions;
}

std::optional<QColor> ArtworkAccentExtractor::extractAndRemember(const QByteArray& bytes, ColorScheme scheme,
                                                                 const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        // Counted before decoding, so bytes that turn out not to be an image count too.
        ++m_extractions;
    }
    const std::optional<QColor> found = extract(QImage::fromData(bytes), scheme);
    if (found) {
        QMutexLocker lock(&m_mutex);
        m_memo.insert(key, *found);
    }
    return found;
}

std::optional<QColor> ArtworkAccentExtractor::accentSync(const std::optional<QByteArray>& bytes, ColorScheme scheme,
                                                         const QString& cacheKey)
{
    // Tested ahead of the memo: without bytes the answer is none even when the key has a
    // remembered colour.
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    if (auto hit = cachedAccent(cacheKey, scheme))
        return hit;
    return extractAndRemember(*bytes, scheme, memoKey(cacheKey, scheme));
}

QFuture<std::optional<QColor>> ArtworkAccentExtractor::accent(const std::optional<QByteArray>& bytes,
                                                              ColorScheme scheme, const QString& cacheKey)
{
    // Shared: the pool takes only copyable tasks.
    auto promise = std::make_shared<QPromise<std::optional<QColor>>>();
    QFuture<std::optional<QColor>> future = promise->future();
    // Every path must add a result and finish after this, or whoever waits on the future would
    // wait forever.
    promise->start();
    const auto finish = [&promise](std::optional<QColor> result) {
        promise->addResult(result);
        promise->finish();
    };
    if (!bytes || bytes->isEmpty()) {
        finish(std::nullopt);
        return future;
    }
    if (auto hit = cachedAccent(cacheKey, scheme)) {
        finish(hit);
        return future;
    }
    // The task owns copies of the bytes and the key, but holds a plain pointer to the extractor,
    // which must outlive it. Priority -1 queues it behind pool work of the default priority 0.
    QThreadPool::globalInstance()->start(
        [this, promise, data = *bytes, scheme, key = memoKey(cacheKey, scheme)] {
            QThread::currentThread()->setPriority(QThread::LowPriority);
            promise->addResult(extractAndRemember(data, scheme, key));
            promise->finish();
        },
        -1);
    return future;
}

std::optional<QColor> ArtworkAccentExtractor::extract(const QImage& image, ColorScheme scheme)
{
    if (image.isNull())
        return std::nullopt;
    const QImage small = image.scaled(sampleSide, sampleSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);

    // Vivid pixels vote for their hue, weighted by chroma; the strongest hue wins.
    struct Bin {
        double weight = 0, a = 0, b = 0, chroma = 0;
        int count = 0;
    };
    std::array<Bin, hueBins> bins{};
    double total = 0;
    for (int y = 0; y < small.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < small.width(); ++x) {
            if (qAlpha(line[x]) < 128)
                continue;
            const Oklch::Lch lch = Oklch::fromColor(QColor(line[x]));
            total += 1;
            if (lch.c < minChroma || lch.l < 0.2 || lch.l > 0.97)
                continue;
            // Each bin spans 360 / 24 = 15 degrees, so hue 40 lands in bin 2. The modulo keeps a
            // hue rounded up to exactly 360 inside the array, in bin 0.
            Bin& bin = bins[std::size_t(lch.h / (360.0 / hueBins)) % hueBins];
            const double w = lch.c;
            const double hr = lch.h * M_PI / 180.0;
            bin.weight += w;
            // Hues are summed as vectors, so the winning bin's hue is a chroma-weighted mean
            // rather than the bin's centre.
            bin.a += w * std::cos(hr);
            bin.b += w * std::sin(hr);
            bin.chroma += w * lch.c;
            ++bin.count;
        }
    }
    if (total == 0)
        return std::nullopt;
    const Bin* best = &bins[0];
    for (const Bin& bin : bins)
        if (bin.weight > best->weight)
            best = &bin;
    // The share is of all sufficiently opaque pixels, grey ones included: with all 2304 opaque, 70
    // must fall in the winning bin. An empty bin also stops here, which keeps the division by its
    // weight below from being by zero.
    if (best->count < minVividShare * total)
        return std::nullopt;

    double hue = std::atan2(best->b, best->a) * 180.0 / M_PI;
    if (hue < 0)
        hue += 360.0;
    // Since the weight is chroma itself, strong pixels dominate: chromas 0.1 and 0.3 average to
    // 0.10 / 0.4 = 0.25, which is then limited to 0.20.
    const double chroma = std::clamp(best->chroma / best->weight, 0.10, 0.20);
    // Lightness suited to the scheme, so the accent reads on the theme's background.
    const double lightness = scheme == ColorScheme::Dark ? 0.74 : 0.55;
    return Oklch::toColor({lightness, chroma, hue});
}

} // namespace kavro
