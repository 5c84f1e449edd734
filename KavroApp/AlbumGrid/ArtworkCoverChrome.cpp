/*
 * Draws cover shadows and corner scrims, looks up one preference and publishes a surface's
 * playback offer to the dock. A shadow is two layers; paintLayer renders each, blurs it through
 * blurAlpha and keeps it in a static cache, so later repaints only draw an image.
 * BrowseDockPlaybackSync marks the offer it sets with its own address, which later tells it
 * whether the current offer is still its own.
 */
#include "KavroApp/AlbumGrid/ArtworkCoverChrome.h"

#include "KavroApp/Browse/BrowseDockPlayback.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <cmath>
#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kavro {

namespace {

// Three box blurs of the alpha channel approximate a Gaussian of the given radius.
void blurAlpha(QImage& image, double radius)
{
    // The half width of the averaging window: radius 16 gives 8, so each output is the mean of 2 *
    // 8 + 1 = 17 samples. The minimum of 1 keeps a tiny radius blurring.
    const int box = std::max(1, int(std::round(radius / 2)));
    const int w = image.width(), h = image.height();
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uchar& {
                const int x = horizontal ? i : o, y = horizontal ? o : i;
                return image.scanLine(y)[x * 4 + 3];
            };
            // The pass writes in place, so the sums must read this copy and not values already
            // blurred.
            for (int i = 0; i < inner; ++i)
                line[i] = at(i);
            int sum = 0;
            // Samples beyond the ends repeat the edge pixel. After this first sum each step adds
            // one sample and drops one, so the cost per pixel does not grow with the radius.
            for (int i = -box; i <= box; ++i)
                sum += line[std::clamp(i, 0, inner - 1)];
            for (int i = 0; i < inner; ++i) {
                at(i) = uchar(sum / (2 * box + 1));
                sum += line[std::min(i + box + 1, inner - 1)] - line[std::max(i - box, 0)];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// One shadow layer: black at opacity, blurred by radius, for a cover of size `side`.
void paintLayer(QPainter& painter, const QRectF& cover, double cornerRadius, double opacity, double radius, double yOffset)
{
    if (opacity <= 0)
        return;
    // Three passes with a half width of radius / 2 spread the alpha by about 1.5 * radius, so
    // twice the radius leaves room before the image edge.
    const double margin = std::ceil(radius * 2);
    const QSize size(int(std::ceil(cover.width() + 2 * margin)), int(std::ceil(cover.height() + 2 * margin)));
    // yOffset stays out of the key because it only moves the finished image.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5").arg(size.width()).arg(size.height()).arg(cornerRadius).arg(opacity).arg(radius);
    static QCache<QString, QImage> cache(64);
    QImage* image = cache.object(key);
    if (!image) {
        image = new QImage(size, QImage::Format_ARGB32);
        image->fill(Qt::transparent);
        {
            QPainter p(image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(0, 0, 0, float(opacity)));
            p.drawRoundedRect(QRectF(margin, margin, cover.width(), cover.height()), cornerRadius, cornerRadius);
        }
        blurAlpha(*image, radius);
        *image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The cache owns the image from here. Its cost defaults to 1 against a limit of 64, so
        // this insert cannot delete it before the draw below.
        cache.insert(key, image);
    }
    painter.drawImage(QPointF(cover.left() - margin, cover.top() - margin + yOffset), *image);
}

} // namespace

double ArtworkCoverSoftLiftShadow::margin() const
{
    // The larger need of the two layers, the same on all sides; abs covers an offset in either
    // direction. A radius of 16 with an offset of 7 needs 32 + 7 = 39.
    return std::ceil(std::max(primaryRadius * 2 + std::abs(primaryYOffset), secondaryRadius * 2 + std::abs(secondaryYOffset)));
}

void ArtworkCoverSoftLiftShadow::paint(QPainter& painter, const QRectF& cover) const
{
    paintLayer(painter, cover, cornerRadius, primaryOpacity, primaryRadius, primaryYOffset);
    paintLayer(painter, cover, cornerRadius, secondaryOpacity, secondaryRadius, secondaryYOffset);
}

double ArtworkHoverCornerScrim::radius(const QRectF& artwork) const
{
    return extentFraction * std::min(artwork.width(), artwork.height());
}

void ArtworkHoverCornerScrim::paint(QPainter& painter, const QRectF& artwork) const
{
    const double r = radius(artwork);
    if (!isVisible || peakOpacity <= 0 || r <= 0)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const QPointF& corner : {artwork.bottomLeft(), artwork.bottomRight()}) {
        QRadialGradient gradient(corner, r);
        gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, float(peakOpacity)));
        gradient.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, float(peakOpacity * 0.22)));
        gradient.setColorAt(1, Qt::transparent);
        painter.setBrush(gradient);
        // Past r the gradient is transparent, so filling the square around the corner, cut to the
        // artwork, is enough.
        painter.drawRect(artwork.intersected(QRectF(corner - QPointF(r, r), QSizeF(2 * r, 2 * r))));
    }
    painter.restore();
}

bool BrowseAlbumPresentationPreferences::resolvedAbbreviateVariousArtistsArtistLabel(const SettingsStore& settings)
{
    return settings.boolValue(kAbbreviateVariousArtistsKey).value_or(false);
}

BrowseDockPlaybackSync::~BrowseDockPlaybackSync()
{
    // The offer holds this object's address and its callbacks, so it must not outlive the object.
    withdraw();
}

void BrowseDockPlaybackSync::update(bool isActive, bool canPlay, const QString& subject, std::function<void()> play,
                                    std::function<void()> shuffle)
{
    if (!isActive) {
        withdraw();
        return;
    }
    BrowseDockPlayback::setOffer({this, subject, canPlay, std::move(play), std::move(shuffle)});
    m_published = true;
}

void BrowseDockPlaybackSync::withdraw()
{
    // Another owner may have published since; without this test its offer would be cleared.
    if (m_published && BrowseDockPlayback::current().owner == this)
        BrowseDockPlayback::clear();
    m_published = false;
}

} // namespace kavro
