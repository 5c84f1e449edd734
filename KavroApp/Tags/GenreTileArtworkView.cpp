#include "KavroApp/Tags/GenreTileArtworkView.h"

#include "KavroApp/Chrome/DisabledLook.h"
#include "KavroApp/Model/GenreCustomArtStore.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/GenreIconGlyph.h"
#include "KavroApp/Tags/GenrePatternArt.h"
#include "KavroTheme/ThemeAssets.h"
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
#include <QPointer>
#include <QCoreApplication>
#include <QThreadPool>

namespace kavro {

namespace {

constexpr int kStoredPictureSide = 512; // kept at most this large; tiles are far smaller
constexpr qsizetype kPictureCacheBytes = 48 * 1024 * 1024;
constexpr qsizetype kTileCacheBytes = 32 * 1024 * 1024;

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

// What a generated disc needs, copied so a worker can draw it.
struct PatternDisc {
    QString genreName;
    int pixels = 1;
    qreal dpr = 1;
    bool usesColorWash = false;
    QColor surface;
    QColor foreground;
};

// The surface disc with the pattern over it, clipped to the circle. Pure; any thread.
QImage drawPatternDisc(const PatternDisc& disc)
{
    QImage image(disc.pixels, disc.pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(disc.dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = disc.pixels / disc.dpr;
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    painter.fillPath(circle, disc.surface);
    GenreOrganicPattern::drawGenre(painter, disc.genreName, QSizeF(side, side), disc.usesColorWash, disc.foreground);
    return image;
}

// The tiles' finished discs by key, and the generated ones still being drawn. A pattern costs about
// a millisecond of antialiased stroking: a row of new genres scrolled in would take a frame's
// budget on the main thread, so they are drawn on a worker and each waiting tile repaints when
// its disc lands. Main thread (the worker only draws).
class TileDiscs {
public:
    static TileDiscs& shared()
    {
        static TileDiscs* discs = new TileDiscs; // lives as long as the process: workers post back to it
        return *discs;
    }

    const QPixmap* find(const QString& key) const { return m_discs.object(key); }
    void insert(const QString& key, QPixmap disc)
    {
        const qsizetype cost = std::max<qsizetype>(1, qsizetype(disc.width()) * disc.height() * 4);
        m_discs.insert(key, new QPixmap(std::move(disc)), cost);
    }
    // Draws the disc once however many tiles wait for it; each repaints when it lands.
    void request(const QString& key, const PatternDisc& disc, GenreTileArtworkView* waiter)
    {
        const bool running = m_waiting.contains(key);
        QList<QPointer<GenreTileArtworkView>>& waiters = m_waiting[key];
        if (!waiters.contains(waiter))
            waiters.append(waiter);
        if (running)
            return;
        m_pool.start([this, key, disc] {
            QImage image = drawPatternDisc(disc);
            QMetaObject::invokeMethod(
                &m_receiver,
                [this, key, image = std::move(image)]() mutable {
                    insert(key, QPixmap::fromImage(std::move(image)));
                    for (const QPointer<GenreTileArtworkView>& view : m_waiting.take(key))
                        if (view)
                            view->update();
                },
                Qt::QueuedConnection);
        });
    }

private:
    TileDiscs()
    {
        m_pool.setMaxThreadCount(2);
        // The discs outlive no application: a worker still drawing when it quits would post into a
        // torn-down event system and crash the exit, so the pool drains before the app goes.
        qAddPostRoutine([] {
            TileDiscs& discs = shared();
            discs.m_pool.clear();
            discs.m_pool.waitForDone();
            discs.m_waiting.clear();
            discs.m_discs.clear();
        });
    }

    QObject m_receiver; // made on the main thread: results are applied there
    QThreadPool m_pool;
    QCache<QString, QPixmap> m_discs{kTileCacheBytes};
    QHash<QString, QList<QPointer<GenreTileArtworkView>>> m_waiting;
};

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

GenreTileArtworkView::Art GenreTileArtworkView::currentArt() const
{
    const QRectF disc = discRect();
    Art art;
    art.dpr = devicePixelRatioF();
    art.pixels = std::max(1, int(std::lround(disc.width() * art.dpr)));
    // The name last in every key: the fields before it have fixed forms, so no two keys collide.
    const QString common = QStringLiteral("%1/%2/%3/%4").arg(art.pixels).arg(art.dpr).arg(m_tokens.surface.rgba()).arg(m_tokens.foreground.rgba());
    const int revision = m_model ? m_model->genreCustomArtRevision() : -1;
    if (revision >= 0 && customImage(m_genreName, revision)) {
        art.kind = Art::Kind::picture;
        art.key = QStringLiteral("picture/%1/%2/%3").arg(common).arg(revision).arg(m_genreName);
        art.revision = revision;
        return art;
    }
    if (artTheme() == GenreArtTheme::icons) {
        if (const std::optional<QString> symbol = iconSymbol(m_genreName);
            symbol && (GenreIconGlyph::isGuitar(*symbol) || ThemeAssets::symbolSvgPath(*symbol))) {
            art.kind = Art::Kind::icon;
            art.symbol = *symbol;
            art.key = QStringLiteral("icon/%1/%2").arg(common, *symbol);
            return art;
        }
    }
    art.kind = Art::Kind::pattern;
    art.key = QStringLiteral("pattern/%1/%2/%3").arg(common).arg(int(m_usesColorWash)).arg(m_genreName);
    return art;
}

bool GenreTileArtworkView::isArtReady() const
{
    return discRect().width() <= 0 || TileDiscs::shared().find(currentArt().key) != nullptr;
}

void GenreTileArtworkView::paintEvent(QPaintEvent*)
{
    const QRectF disc = discRect();
    if (disc.width() <= 0)
        return;
    // Drawn once per genre, kind of art, size and colours: clipped, antialiased circles and the
    // pattern's paths cost far more than a pixmap, and a grid scrolls dozens of them per frame.
    const Art art = currentArt();
    TileDiscs& discs = TileDiscs::shared();
    QPainter painter(this);
    // Its tile fades its name while disabled: the disc fades with it.
    painter.setOpacity(enabledOpacity(*this));
    if (const QPixmap* ready = discs.find(art.key)) {
        painter.drawPixmap(disc.topLeft(), *ready);
    } else if (art.kind == Art::Kind::pattern) {
        // The bare disc until the worker's drawing lands.
        discs.request(art.key, {m_genreName, art.pixels, art.dpr, m_usesColorWash, m_tokens.surface, m_tokens.foreground},
                      this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tokens.surface);
        painter.drawEllipse(disc);
    } else {
        QImage image(art.pixels, art.pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(art.dpr);
        image.fill(Qt::transparent);
        {
            QPainter offscreen(&image);
            paintArtwork(offscreen, QRectF(0, 0, art.pixels / art.dpr, art.pixels / art.dpr), art);
        }
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        painter.drawPixmap(disc.topLeft(), pixmap);
        discs.insert(art.key, std::move(pixmap));
    }
    if (m_isDropTarget) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_tokens.accent, kDropRingWidth));
        painter.setBrush(Qt::NoBrush);
        const double inset = kDropRingWidth / 2; // the ring lies inside the edge
        painter.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
    }
}

void GenreTileArtworkView::paintArtwork(QPainter& painter, const QRectF& disc, const Art& art) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.setClipPath(circle);
    painter.fillPath(circle, m_tokens.surface);
    if (art.kind == Art::Kind::picture) {
        if (const std::optional<QImage> picture = customImage(m_genreName, art.revision)) {
            // Scaled to fill, the overflow cropped.
            const QSizeF size = QSizeF(picture->size()).scaled(disc.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(disc.center().x() - size.width() / 2, disc.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter.drawImage(target, *picture);
        }
        return;
    }
    // The glyph takes neither the clip's shape nor the wash.
    GenreIconGlyph::paint(painter, disc, art.symbol, withOpacity(m_tokens.foreground, GenreIconGlyph::kOpacity));
}

} // namespace kavro
