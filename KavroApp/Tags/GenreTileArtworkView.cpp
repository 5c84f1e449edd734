#include "KavroApp/Tags/GenreTileArtworkView.h"

#include "KavroApp/Model/GenreCustomArtStore.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/GenreIconGlyph.h"
#include "KavroApp/Tags/GenreTilePatternView.h"
#include "LibraryCore/Browse/GenreIconPack.h"
#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <QCache>
#include <QDropEvent>
#include <QHash>
#include <QMimeData>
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

// An image, a local file, or a link (the model says why a web picture cannot be taken).
bool offersPicture(const QMimeData* drop)
{
    return drop && (LibraryModel::canImportCustomArtDrop(*drop) || drop->hasUrls());
}

} // namespace

GenreTileArtworkView::GenreTileArtworkView(QString genreName, bool usesColorWash, LibraryModel* model,
                                           SettingsStore* settings, QWidget* parent)
    : QWidget(parent), m_genreName(std::move(genreName)), m_usesColorWash(usesColorWash), m_model(model),
      m_settings(settings ? settings : &SettingsStore::standard())
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks and hovers belong to the tile
    if (m_model) {
        setToolTip(helpText);
        // Any genre's new picture bumps the one revision: every tile reloads its own file.
        connect(m_model, &LibraryModel::genreCustomArtRevisionChanged, this, qOverload<>(&QWidget::update));
    }
    GenreArtThemeSetting::observe(*m_settings, this, [this](GenreArtTheme) { update(); });
}

void GenreTileArtworkView::setGenreName(const QString& genreName)
{
    if (genreName == m_genreName)
        return;
    m_genreName = genreName;
    setDropTarget(false);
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

GenreArtTheme GenreTileArtworkView::artTheme() const { return GenreArtThemeSetting::current(*m_settings); }

std::optional<QString> GenreTileArtworkView::iconSymbol(const QString& genreName)
{
    static QHash<QString, std::optional<QString>> known;
    if (auto found = known.constFind(genreName); found != known.cend())
        return *found;
    const std::optional<QString> symbol = GenreIconPack::shared().symbolName(genreName, GenreVocabulary::shared());
    known.insert(genreName, symbol);
    return symbol;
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

QRectF GenreTileArtworkView::discRect() const
{
    const double side = std::min(width(), height());
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

bool GenreTileArtworkView::hitsDisc(QPointF position) const
{
    const QRectF disc = discRect();
    const double radius = disc.width() / 2;
    const QPointF offset = position - disc.center();
    return radius > 0 && offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void GenreTileArtworkView::setDropTarget(bool isTarget)
{
    if (isTarget == m_isDropTarget)
        return;
    m_isDropTarget = isTarget;
    update();
}

void GenreTileArtworkView::handleDragMove(QDragMoveEvent* event)
{
    const bool takes = m_model && hitsDisc(event->position()) && offersPicture(event->mimeData());
    setDropTarget(takes);
    if (takes)
        event->acceptProposedAction();
    else
        event->ignore();
}

void GenreTileArtworkView::handleDragLeave() { setDropTarget(false); }

void GenreTileArtworkView::handleDrop(QDropEvent* event)
{
    setDropTarget(false);
    if (!m_model || !hitsDisc(event->position()) || !offersPicture(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The revision bump that ends the import repaints this tile and every other of the genre.
    m_model->importGenreCustomArt(*event->mimeData(), m_genreName);
}

void GenreTileArtworkView::paintEvent(QPaintEvent*)
{
    const QRectF disc = discRect();
    if (disc.width() <= 0)
        return;
    // Drawn once per genre, size, theme and picture revision: clipped, antialiased circles and the
    // pattern's paths cost far more than a pixmap, and a grid scrolls dozens of them per frame.
    const qreal dpr = devicePixelRatioF();
    const int pixels = std::max(1, int(std::lround(disc.width() * dpr)));
    const int revision = m_model ? m_model->genreCustomArtRevision() : -1;
    const GenreArtTheme theme = artTheme();
    // The name last: every field before it has a fixed form, so no two keys collide.
    const QString key = QStringLiteral("kavro-genre-art/%1/%2/%3/%4/%5/%6/%7/%8")
                            .arg(pixels)
                            .arg(dpr)
                            .arg(revision)
                            .arg(int(m_usesColorWash))
                            .arg(int(theme))
                            .arg(m_tokens.surface.rgba())
                            .arg(m_tokens.foreground.rgba())
                            .arg(m_genreName);
    QPixmap art;
    if (!QPixmapCache::find(key, &art)) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintArtwork(painter, QRectF(0, 0, pixels / dpr, pixels / dpr), revision, theme);
        }
        art = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, art);
    }
    QPainter painter(this);
    painter.drawPixmap(disc.topLeft(), art);
    if (m_isDropTarget) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_tokens.accent, kDropRingWidth));
        painter.setBrush(Qt::NoBrush);
        const double inset = kDropRingWidth / 2; // the ring lies inside the edge
        painter.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
    }
}

void GenreTileArtworkView::paintArtwork(QPainter& painter, const QRectF& disc, int revision, GenreArtTheme theme) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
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
    if (theme == GenreArtTheme::icons) {
        // The glyph takes neither the clip's shape nor the wash.
        if (const std::optional<QString> symbol = iconSymbol(m_genreName)) {
            if (GenreIconGlyph::paint(painter, disc, *symbol, withOpacity(m_tokens.foreground, GenreIconGlyph::kOpacity)))
                return;
        }
    }
    GenreTilePatternView::render(painter, disc, m_genreName, kPatternCornerRadius, true, m_usesColorWash, m_tokens);
}

} // namespace kavro
