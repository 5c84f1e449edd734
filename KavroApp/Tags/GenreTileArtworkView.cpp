#include "KavroApp/Tags/GenreTileArtworkView.h"

#include "KavroApp/Model/GenreCustomArtStore.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/GenreTilePatternView.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Browse/GenreIconPack.h"
#include "LibraryCore/Browse/GenreVocabulary.h"

#include <algorithm>
#include <cmath>
#include <QCache>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace kavro {

namespace {

constexpr int kStoredPictureSide = 512; // kept at most this large; tiles are far smaller
constexpr qsizetype kPictureCacheBytes = 48 * 1024 * 1024;

struct PictureCache {
    int revision = -1;
    QCache<QString, std::optional<QImage>> pictures{kPictureCacheBytes};
};

PictureCache& pictureCache()
{
    static PictureCache cache;
    return cache;
}

} // namespace

GenreTileArtworkView::GenreTileArtworkView(QString genreName, bool usesColorWash, LibraryModel* model, QWidget* parent)
    : QWidget(parent), m_genreName(std::move(genreName)), m_usesColorWash(usesColorWash), m_model(model)
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks and hovers belong to the tile
    if (m_model)
        connect(m_model, &LibraryModel::genreCustomArtRevisionChanged, this, qOverload<>(&QWidget::update));
}

void GenreTileArtworkView::setGenreName(const QString& genreName)
{
    if (genreName == m_genreName)
        return;
    m_genreName = genreName;
    update();
}

void GenreTileArtworkView::setUsesColorWash(bool usesColorWash)
{
    if (usesColorWash == m_usesColorWash)
        return;
    m_usesColorWash = usesColorWash;
    update();
}

void GenreTileArtworkView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

GenreArtPresentation GenreTileArtworkView::presentation(const QString& genreName)
{
    static QHash<QString, GenreArtPresentation> known;
    if (auto found = known.constFind(genreName); found != known.cend())
        return *found;
    const GenreArtPresentation art =
        GenreArtResolver::presentation(genreName, true, GenreVocabulary::shared(), GenreIconPack::shared());
    known.insert(genreName, art);
    return art;
}

std::optional<QImage> GenreTileArtworkView::customImage(const QString& genreName, int revision)
{
    PictureCache& cache = pictureCache();
    if (cache.revision != revision) {
        cache.pictures.clear();
        cache.revision = revision;
    }
    if (const std::optional<QImage>* found = cache.pictures.object(genreName))
        return *found;
    std::optional<QImage> picture;
    if (const std::optional<QByteArray> data = GenreCustomArtStore::loadData(genreName)) {
        QImage image = QImage::fromData(*data);
        if (!image.isNull()) {
            if (std::max(image.width(), image.height()) > kStoredPictureSide)
                image = image.scaled(kStoredPictureSide, kStoredPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            picture = std::move(image);
        }
    }
    const qsizetype cost = picture ? std::max<qsizetype>(1, picture->sizeInBytes()) : 1;
    cache.pictures.insert(genreName, new std::optional<QImage>(picture), cost);
    return picture;
}

void GenreTileArtworkView::paintEvent(QPaintEvent*)
{
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    // Drawn once per genre, size, theme and picture revision: clipped, antialiased circles cost far
    // more than a pixmap, and a grid scrolls dozens of them per frame.
    const qreal dpr = devicePixelRatioF();
    const int pixels = std::max(1, int(std::lround(side * dpr)));
    const int revision = m_model ? m_model->genreCustomArtRevision() : -1;
    const QString key = QStringLiteral("kavro-genre-art/%1/%2/%3/%4/%5/%6/%7/%8")
                            .arg(m_genreName)
                            .arg(pixels)
                            .arg(dpr)
                            .arg(revision)
                            .arg(int(m_usesColorWash))
                            .arg(m_tokens.surface.rgba())
                            .arg(m_tokens.border.rgba())
                            .arg(m_tokens.foreground.rgba());
    QPixmap art;
    if (!QPixmapCache::find(key, &art)) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintArtwork(painter, QRectF(0, 0, pixels / dpr, pixels / dpr), revision);
        }
        art = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, art);
    }
    QPainter painter(this);
    painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2), art);
}

void GenreTileArtworkView::paintArtwork(QPainter& painter, const QRectF& disc, int revision) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double side = disc.width();
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.setClipPath(circle);
    painter.fillPath(circle, m_tokens.surface);

    if (revision >= 0) {
        if (const std::optional<QImage> picture = customImage(m_genreName, revision)) {
            // Scaled to fill, the overflow cropped.
            const QSizeF size = QSizeF(picture->size()).scaled(disc.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(disc.center().x() - size.width() / 2, disc.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter.drawImage(target, *picture);
            return;
        }
    }
    const GenreArtPresentation art = presentation(m_genreName);
    if (art.symbol) {
        const int glyph = int(std::lround(std::max(kGlyphFraction * side, kMinimumGlyph)));
        const QPixmap pixmap = ThemeAssets::symbolPixmap(*art.symbol, glyph,
                                                         withOpacity(m_tokens.foreground, kGlyphOpacity),
                                                         painter.device()->devicePixelRatioF());
        if (!pixmap.isNull()) {
            painter.fillPath(circle, withOpacity(m_tokens.border, m_tokens.border.alphaF() * kDiscOpacity));
            painter.drawPixmap(QRectF(disc.center().x() - glyph / 2.0, disc.center().y() - glyph / 2.0, glyph, glyph),
                               pixmap, QRectF(pixmap.rect()));
            return;
        }
    }
    GenreTilePatternView::paint(painter, disc, m_genreName, 8, true, m_usesColorWash, m_tokens);
}

} // namespace kavro
