/*
 * Draws an artist's round picture from a cached pixmap that is composed again only when the key of
 * its contents or its pixel size changes. Model signals lead to refresh, which matches the
 * thumbnails to the chosen albums, runs the loads whose tokens changed and schedules a repaint.
 * paintEvent then compares pictureKey, calls paintPicture if needed and lays the scrim and rings
 * over the result. Custom images return from the artwork pool under a generation number, so an
 * overtaken read is dropped. Hiding forgets the tokens, and showing starts the loads again.
 */
#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Artwork/ArtistCustomArtStore.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <cmath>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

namespace kavro {

namespace {

void importAvatarDrop(LibraryModel& model, const QMimeData& drop, const QString& artistName,
                      std::optional<qint64> browseArtistId)
{
    // The model decodes on its worker, stores, and moves the custom-art revision, which reloads
    // every avatar of the artist; its failures go to lastError.
    model.importArtistCustomArt(drop, artistName, browseArtistId);
}

// The job captures copies of the name and id and never touches the widget, which may be gone
// before it runs. Absent data and bytes that do not decode both end as nullopt, so the caller sees
// one kind of "no image".
QFuture<std::optional<QImage>> readAvatarCustomImageOnArtworkPool(const QString& artistName, std::optional<qint64> browseArtistId)
{
    return runOnPool(ArtworkBrowseLoader::artworkPool(), [artistName, browseArtistId]() -> std::optional<QImage> {
        const std::optional<QByteArray> data = ArtistCustomArtStore::loadData(artistName, browseArtistId);
        if (!data)
            return std::nullopt;
        QImage image = QImage::fromData(*data);
        if (image.isNull())
            return std::nullopt;
        return image;
    });
}

QString avatarIdText(std::optional<qint64> id)
{
    return id ? QString::number(*id) : QString();
}

// The part of the image that fills `target` with its aspect kept, centred.
QRectF avatarImageFillSource(const QSizeF& image, const QSizeF& target)
{
    if (image.isEmpty() || target.isEmpty())
        return QRectF(QPointF(), image);
    // The larger ratio makes the image cover the target on both axes. A 400x200 image for a
    // 100x100 target has ratios 0.25 and 0.5; 0.5 wins, so a 200x200 part starting at x 100, y 0
    // is drawn.
    const double scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
}

} // namespace

ArtistBrowseAvatar::ArtistBrowseAvatar(BrowseEnvironment& environment, Inputs inputs, QWidget* parent)
    : ArtistBrowseAvatar(environment, environment.chromeArtwork(), std::move(inputs), parent)
{
}

ArtistBrowseAvatar::ArtistBrowseAvatar(BrowseEnvironment& environment, BrowseArtworkEnvironment& artwork, Inputs inputs,
                                       QWidget* parent)
    : QWidget(parent), m_environment(environment), m_artwork(artwork), m_inputs(std::move(inputs)),
      m_reader(&readAvatarCustomImageOnArtworkPool)
{
    setObjectName(QStringLiteral("artistBrowseAvatar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Registered whatever acceptsImageDrop says: the ring shows while a usable drag hovers.
    setAcceptDrops(true);
    // Moves pass on to the host (whose hover scrim follows them); clicks and menus pass on anyway.
    setMouseTracking(true);
    // Rounded up so a fractional disc fits: size 40.5 makes a 41-point widget. A negative size
    // becomes 0.
    const int side = std::max(0, int(std::ceil(m_inputs.size)));
    setFixedSize(side, side);
    setToolTip(m_inputs.acceptsImageDrop ? kDropToolTip : QString());
    setAccessibleName(m_inputs.artistName);

    LibraryModel& model = environment.model();
    connect(&model, &LibraryModel::artistCoverAlbumsByArtistNameChanged, this, &ArtistBrowseAvatar::refresh);
    connect(&model, &LibraryModel::artistCoverAlbumsByBrowseArtistIdChanged, this, &ArtistBrowseAvatar::refresh);
    connect(&model, &LibraryModel::artistAlbumsChanged, this, &ArtistBrowseAvatar::refresh);
    connect(&model.navigation, &MainSurfaceNavigationStore::drillChanged, this, &ArtistBrowseAvatar::refresh);
    connect(&model, &LibraryModel::artworkCacheChanged, this, &ArtistBrowseAvatar::refresh);
    connect(&model.indexing, &IndexingCoordinator::artworkRevisionChanged, this, &ArtistBrowseAvatar::refresh);
    connect(&model, &LibraryModel::artistCustomArtRevisionChanged, this, &ArtistBrowseAvatar::refresh);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, [this] {
        // The key holds no colours, only this counter. Without the step, a theme change would find
        // an equal key and keep the picture in the old colours.
        ++m_themeGeneration;
        invalidatePicture();
    });
    // The widget is not visible yet, so this creates the thumbnails only; the token loads wait for
    // showEvent.
    refresh();
}

ArtistBrowseAvatar::~ArtistBrowseAvatar() = default;

void ArtistBrowseAvatar::setInputs(Inputs inputs)
{
    // Equal inputs stop here, so a host may pass them repeatedly without a refresh or a new
    // layout.
    if (inputs == m_inputs)
        return;
    const bool resized = inputs.size != m_inputs.size;
    m_inputs = std::move(inputs);
    if (resized) {
        const int side = std::max(0, int(std::ceil(m_inputs.size)));
        setFixedSize(side, side);
    }
    setToolTip(m_inputs.acceptsImageDrop ? kDropToolTip : QString());
    setAccessibleName(m_inputs.artistName);
    refresh();
}

void ArtistBrowseAvatar::setArtist(const QString& artistName, std::optional<qint64> browseArtistId)
{
    // Starts from a copy of the current inputs so that size, layout and flags survive, and leaves
    // the comparison and refresh to setInputs.
    Inputs next = m_inputs;
    next.artistName = artistName;
    next.browseArtistId = browseArtistId;
    setInputs(std::move(next));
}

void ArtistBrowseAvatar::setAvatarSize(double size)
{
    Inputs next = m_inputs;
    next.size = size;
    setInputs(std::move(next));
}

void ArtistBrowseAvatar::setHoverScrimVisible(bool visible)
{
    if (visible == m_hoverScrimVisible)
        return;
    // The scrim lies over the cached picture and is not part of its key, so hovering repaints
    // without composing.
    m_hoverScrimVisible = visible;
    update();
}

QString ArtistBrowseAvatar::loadToken() const
{
    // Name Band, id 7 and revision 3 give "Band|7|3", and without an id "Band||3". A moved
    // revision alone therefore makes runTokenTasks read the image again.
    return m_inputs.artistName + u'|' + avatarIdText(m_inputs.browseArtistId) + u'|'
           + QString::number(m_environment.model().artistCustomArtRevision());
}

QString ArtistBrowseAvatar::coverPrefetchToken() const
{
    const LibraryModel& model = m_environment.model();
    QStringList keys;
    for (const AlbumSummary& album : model.resolvedArtistCoverAlbums(m_inputs.artistName, m_inputs.browseArtistId))
        keys.append(album.albumKey);
    return m_inputs.artistName + u'|' + avatarIdText(m_inputs.browseArtistId) + u'|' + keys.join(u',') + u'|'
           + QString::number(model.artistAlbums().size());
}

QList<AlbumSummary> ArtistBrowseAvatar::chosenAlbums(const QList<AlbumSummary>& resolved,
                                                     const std::function<bool(const AlbumSummary&)>& hasCachedArtwork)
{
    // Keeps the resolved order. With five albums of which the second and fourth have cached
    // artwork, those two are returned; with none cached all five are, so their thumbnails can
    // still be shown.
    QList<AlbumSummary> cached;
    for (const AlbumSummary& album : resolved)
        if (hasCachedArtwork(album))
            cached.append(album);
    return cached.isEmpty() ? resolved : cached;
}

QList<AlbumSummary> ArtistBrowseAvatar::shownCovers(const QList<AlbumSummary>& resolved,
                                                    const std::function<bool(const AlbumSummary&)>& hasCachedArtwork)
{
    return chosenAlbums(resolved, hasCachedArtwork).mid(0, kMaximumCovers);
}

QList<AlbumSummary> ArtistBrowseAvatar::chosenAlbums() const
{
    const LibraryModel& model = m_environment.model();
    return chosenAlbums(model.resolvedArtistCoverAlbums(m_inputs.artistName, m_inputs.browseArtistId),
                        [&model](const AlbumSummary& album) { return model.albumHasCachedArtwork(album); });
}

QList<QRectF> ArtistBrowseAvatar::slices(int count, const QRectF& rect)
{
    // For three covers in 100x80 the left slice is 50x80 and the right ones are 50x40 at y 0 and y
    // 40. Only a single slice keeps the rect's origin, so callers should pass a rect at 0,0, as
    // disc() does.
    const double w = rect.width();
    const double h = rect.height();
    switch (count) {
    case 1:
        return {rect};
    case 2:
        return {QRectF(0, 0, w / 2, h), QRectF(w / 2, 0, w / 2, h)};
    case 3:
        return {QRectF(0, 0, w / 2, h), QRectF(w / 2, 0, w / 2, h / 2), QRectF(w / 2, h / 2, w / 2, h / 2)};
    default:
        return {QRectF(0, 0, w / 2, h / 2), QRectF(w / 2, 0, w / 2, h / 2), QRectF(0, h / 2, w / 2, h / 2),
                QRectF(w / 2, h / 2, w / 2, h / 2)};
    }
}

ArtistBrowseAvatar::Content ArtistBrowseAvatar::content() const
{
    // The same precedence as in paintPicture; change both together, or this reports something
    // other than what is drawn.
    if (m_customImage)
        return Content::customImage;
    return m_coverThumbs.empty() ? Content::placeholder : Content::covers;
}

QList<AlbumSummary> ArtistBrowseAvatar::shownCoverAlbums() const
{
    // Read from the thumbnails rather than the model, so it tells what the avatar holds now even
    // if the model has moved on.
    QList<AlbumSummary> albums;
    for (const auto& thumb : m_coverThumbs)
        albums.append(thumb->inputs().album);
    return albums;
}

bool ArtistBrowseAvatar::carriesUsableImage(const QMimeData& mime)
{
    // Asked on every drag move: the formats only, no image data fetched from the drag's source.
    if (mime.hasImage())
        return true;
    // One local file among several URLs is enough; remote URLs alone do not count.
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile())
            return true;
    return false;
}

void ArtistBrowseAvatar::setCustomImageReaderForTesting(CustomImageReader reader)
{
    m_reader = std::move(reader);
}

QSize ArtistBrowseAvatar::sizeHint() const
{
    const int side = std::max(0, int(std::ceil(m_inputs.size)));
    return {side, side};
}

QRectF ArtistBrowseAvatar::disc() const
{
    // The avatar is exactly size x size; a fractional size leaves the widget's last pixel empty.
    return QRectF(0, 0, m_inputs.size, m_inputs.size);
}

bool ArtistBrowseAvatar::insideDisc(const QPointF& point) const
{
    const QRectF circle = disc();
    const double radius = circle.width() / 2;
    const QPointF delta = point - circle.center();
    // Compares squared lengths, so no root is needed. At size 100 the point 10,10 gives 3200
    // against 2500 and is outside, while 20,20 gives 1800 and is inside. The radius test keeps an
    // empty disc from accepting its own centre.
    return radius > 0 && delta.x() * delta.x() + delta.y() * delta.y() <= radius * radius;
}

void ArtistBrowseAvatar::refresh()
{
    // Many signals end here, often with nothing new for this artist. Repeats stay cheap because
    // thumbnails are reused, equal tokens start no load and an equal key composes nothing.
    syncCoverThumbs(chosenAlbums().mid(0, kMaximumCovers));
    runTokenTasks();
    invalidatePicture();
}

void ArtistBrowseAvatar::invalidatePicture()
{
    // A thumbnail that appears again reports a change while drawing what it drew: the key decides.
    update();
}

QList<qint64> ArtistBrowseAvatar::pictureKey(qreal dpr) const
{
    // Size and pixel ratio are stored in steps of 1/64, so size 40.5 becomes 2592 and tiny
    // rounding noise does not force a new picture.
    QList<qint64> key{m_themeGeneration, qint64(m_inputs.layout), qint64(std::llround(m_inputs.size * 64)),
                      qint64(std::llround(dpr * 64))};
    if (m_customImage) {
        // The -1 stands where the cover count would be. A count is never negative, so a custom
        // image and a mosaic cannot produce equal keys.
        key << -1 << m_customImage->cacheKey();
        return key;
    }
    key << qint64(m_coverThumbs.size());
    // Whatever a thumbnail can change in its drawing has to appear here, or the old picture stays.
    // The transition opacity counts in steps of 1/4096, so a running fade composes anew as it
    // advances.
    for (const auto& thumb : m_coverThumbs)
        key << qint64(thumb->artworkLoadsDisabled()) << qint64(thumb->resolvedPresence()) << thumb->image().cacheKey()
            << thumb->transitionImage().cacheKey() << qint64(std::llround(thumb->transitionOpacity() * 4096));
    return key;
}

void ArtistBrowseAvatar::syncCoverThumbs(const QList<AlbumSummary>& albums)
{
    // A slice keeps its thumbnail while its album stays, so a cover already shown does not reload.
    std::vector<std::unique_ptr<AlbumArtworkThumb>> next;
    next.reserve(albums.size());
    for (int i = 0; i < albums.size(); ++i) {
        AlbumArtworkThumb::Inputs inputs;
        inputs.album = albums[i];
        inputs.cornerRadius = 6;
        inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
        // The full diameter rather than the slice's size, because paintPicture draws each cover
        // across the whole disc and then cuts it.
        inputs.displaySize = m_inputs.size;
        inputs.decodesFullOffMain = true;
        std::unique_ptr<AlbumArtworkThumb> thumb;
        // Thumbnails are reused by position, not by album. Going from three albums to the first
        // and third, slot 0 stays as it was, slot 1 receives the third album and the old slot 2 is
        // destroyed when the vector is replaced below.
        if (i < int(m_coverThumbs.size()) && m_coverThumbs[i]) {
            thumb = std::move(m_coverThumbs[i]);
            thumb->setInputs(inputs);
        } else {
            thumb = std::make_unique<AlbumArtworkThumb>(m_environment.artworkLoader(), m_artwork, inputs);
            // Connected only on creation, so a reused thumbnail does not gain a second connection.
            // The slot merely schedules a repaint; a call to refresh from here could enter this
            // loop again while some slots are already moved out.
            connect(thumb.get(), &AlbumArtworkThumb::changed, this, &ArtistBrowseAvatar::invalidatePicture);
            // showEvent has already passed for a visible avatar, so a new thumbnail must be told
            // here. One made while hidden is told by showEvent.
            if (isVisible())
                thumb->appear();
        }
        next.push_back(std::move(thumb));
    }
    m_coverThumbs = std::move(next);
}

void ArtistBrowseAvatar::runTokenTasks()
{
    // Both run while shown, once per token value; hiding forgets them so showing again reruns them.
    if (!isVisible())
        return;
    if (const QString token = loadToken(); token != m_loadedToken) {
        // Stored before the load starts, so a refresh arriving during the call sees the token as
        // handled and does not start a second load.
        m_loadedToken = token;
        loadCustomImage();
    }
    if (const QString token = coverPrefetchToken(); token != m_prefetchedToken) {
        m_prefetchedToken = token;
        LibraryModel& model = m_environment.model();
        // Albums are requested only while none resolve. When some arrive, their keys change the
        // token, the check runs once more, finds them and asks for nothing.
        if (model.resolvedArtistCoverAlbums(m_inputs.artistName, m_inputs.browseArtistId).isEmpty())
            model.ensureArtistCoverAlbumsLoaded(m_inputs.artistName, m_inputs.browseArtistId);
    }
}

void ArtistBrowseAvatar::loadCustomImage()
{
    // Raised even when there is no reader, so a read begun earlier can no longer land.
    const quint64 generation = ++m_customLoadGeneration;
    if (!m_reader)
        return;
    // The read can outlive the widget; the guarded pointer turns null then, and the callback
    // returns without touching it.
    QPointer<ArtistBrowseAvatar> self(this);
    landWhenFinished(m_reader(m_inputs.artistName, m_inputs.browseArtistId), mainThreadContext(),
        [self, generation](std::optional<QImage> image) {
            if (!self || self->m_customLoadGeneration != generation)
                return; // gone, hidden or overtaken by a newer load
            // A null image is stored as nullopt, which lets content() and paintPicture fall back
            // to covers or the placeholder. The signal follows last, so its receivers see the new
            // state.
            self->m_customImage = image && !image->isNull() ? std::move(image) : std::nullopt;
            self->invalidatePicture();
            Q_EMIT self->customImageLoaded();
        });
}

void ArtistBrowseAvatar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Must precede nothing in particular among the thumbnails, but every one held is told,
    // including those that refresh made while the avatar was hidden.
    for (const auto& thumb : m_coverThumbs)
        thumb->appear();
    runTokenTasks();
}

void ArtistBrowseAvatar::hideEvent(QHideEvent* event)
{
    for (const auto& thumb : m_coverThumbs)
        thumb->disappear();
    // Works together with the token reset below: the running read is dropped here, and without the
    // reset the unchanged token would keep showEvent from starting it again. An image already
    // applied stays and is drawn until the next read lands.
    ++m_customLoadGeneration; // a read still running no longer applies
    m_loadedToken.reset();
    m_prefetchedToken.reset();
    // Clears the ring so that it does not reappear with the avatar when it is shown again.
    setDropTarget(false);
    QWidget::hideEvent(event);
}

void ArtistBrowseAvatar::paintPicture(QPainter& painter, const QRectF& circle)
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    // Set before any drawing, so the square slices and images below are all cut to the circle.
    painter.setClipPath(clip);

    if (m_customImage) {
        painter.drawImage(circle, *m_customImage, avatarImageFillSource(m_customImage->size(), circle.size()));
    } else if (!m_coverThumbs.empty()) {
        const QList<QRectF> parts = slices(int(m_coverThumbs.size()), circle);
        // Laid under every slice first, so a faint grey shows wherever a cover leaves pixels
        // unpainted.
        const QColor underlay = QColor::fromRgbF(0.5, 0.5, 0.5, 0.2);
        for (const QRectF& part : parts)
            painter.fillRect(part, underlay);
        // Each cover is drawn at full size and cut to its slice: with two, the left half of the
        // first and the right half of the second.
        for (int i = 0; i < int(m_coverThumbs.size()) && i < parts.size(); ++i) {
            // Slice clips intersect the current clip. Without the restore, the second slice would
            // be intersected with the first and nothing of it would show.
            painter.save();
            painter.setClipRect(parts[i], Qt::IntersectClip);
            m_coverThumbs[size_t(i)]->paint(painter, circle, tokens);
            painter.restore();
        }
    } else {
        ArtistAvatarPlaceholder::paint(painter, circle, m_inputs.layout, tokens);
    }
}

void ArtistBrowseAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Applied while drawing the finished pixmap, not while composing it, so enabling or disabling
    // the avatar reuses the cached picture.
    painter.setOpacity(enabledOpacity(*this));
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const QRectF circle = disc();
    if (circle.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // In device pixels, rounded up: size 40.5 at a ratio of 1.5 is 60.75 and takes 61 pixels, so
    // the edge is not cut off.
    const QSize pixels(int(std::ceil(circle.width() * dpr)), int(std::ceil(circle.height() * dpr)));
    if (QList<qint64> key = pictureKey(dpr); key != m_pictureKey || m_picture.size() != pixels) {
        m_picture = QPixmap(pixels);
        // Set before the composer opens, so paintPicture works in points at every ratio.
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        // Lives only in this block: it has to finish painting on the pixmap before the pixmap is
        // drawn on the widget.
        QPainter composer(&m_picture);
        paintPicture(composer, circle);
        m_pictureKey = std::move(key);
        ++m_compositions;
    }
    painter.drawPixmap(QPointF(0, 0), m_picture);

    if (m_hoverScrimVisible) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        ArtworkHoverCornerScrim{true, 0.54, 0.5}.paint(painter, circle);
        painter.setClipping(false);
    }
    if (m_inputs.showsStrokeBorder) {
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.15), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its outline, so moving the 1-point ring in by 0.5 keeps it within
        // the disc. The 2-point drop ring moves in by 1 for the same reason.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (m_isDropTarget) {
        painter.setPen(QPen(tokens.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

void ArtistBrowseAvatar::setDropTarget(bool target)
{
    // Drag moves call this continually; only a real change schedules a repaint.
    if (target == m_isDropTarget)
        return;
    m_isDropTarget = target;
    update();
}

void ArtistBrowseAvatar::dragEnterEvent(QDragEnterEvent* event)
{
    // acceptsImageDrop is not asked here; it only decides in dropEvent whether the image is taken.
    if (!event->mimeData() || !carriesUsableImage(*event->mimeData()) || !insideDisc(event->position())) {
        event->ignore();
        return;
    }
    setDropTarget(true);
    event->acceptProposedAction();
}

void ArtistBrowseAvatar::dragMoveEvent(QDragMoveEvent* event)
{
    // The circle is the target: the square's corners pass the drag on.
    const bool inside = event->mimeData() && carriesUsableImage(*event->mimeData()) && insideDisc(event->position());
    setDropTarget(inside);
    if (inside)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ArtistBrowseAvatar::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTarget(false);
    QWidget::dragLeaveEvent(event);
}

void ArtistBrowseAvatar::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the ring has to be cleared here, before the
    // checks that may turn the drop away.
    setDropTarget(false);
    const QMimeData* mime = event->mimeData();
    // The checks are repeated for the release point, and an avatar that showed its ring but takes
    // no images ignores the drop here, before the model is involved.
    if (!m_inputs.acceptsImageDrop || !mime || !carriesUsableImage(*mime) || !insideDisc(event->position())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The model decodes on a worker and moves the custom-art revision, which reloads every avatar.
    importAvatarDrop(m_environment.model(), *mime, m_inputs.artistName, m_inputs.browseArtistId);
}

} // namespace kavro
