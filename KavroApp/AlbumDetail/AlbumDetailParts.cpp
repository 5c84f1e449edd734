#include "KavroApp/AlbumDetail/AlbumDetailParts.h"

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Artwork/AlbumArtworkWithPlayOverlay.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

AlbumDetailCover::AlbumDetailCover(BrowseEnvironment* environment, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("AlbumDetailCover"));
    setEdge(m_edge);
}

void AlbumDetailCover::setEdge(double edge)
{
    m_edge = edge;
    const int side = int(std::lround(edge));
    setFixedSize(side, side);
}

void AlbumDetailCover::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void AlbumDetailCover::setShowsArtwork(bool shows, const AlbumSummary& album, const QList<Track>& playbackQueue)
{
    // Without the window's artwork services (tests, previews) the placeholder stays.
    if (!shows || !m_environment) {
        delete m_artwork;
        m_albumKey.clear();
        update();
        return;
    }
    if (m_artwork && m_albumKey == album.albumKey && m_artwork->inputs().tracks == playbackQueue)
        return;
    delete m_artwork;
    AlbumArtworkWithPlayOverlay::Inputs inputs;
    inputs.album = album;
    inputs.cornerRadius = kCornerRadius;
    inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
    inputs.displaySize = 0;
    inputs.tracks = playbackQueue;
    inputs.playButtonAlignment = Qt::AlignCenter;
    inputs.playButtonDiameter = 52;
    inputs.showsCornerScrim = false;
    inputs.prefetchOnHover = true;
    m_artwork = new AlbumArtworkWithPlayOverlay(m_environment->artworkLoader(), m_environment->chromeArtwork(),
                                                m_environment->model(),
                                                AlbumArtworkWithPlayOverlay::enginePlayer(m_environment->engine()),
                                                m_scheduler, std::move(inputs), this);
    m_artwork->setObjectName(QStringLiteral("AlbumDetailCoverArtwork"));
    m_artwork->setGeometry(rect());
    m_artwork->show();
    m_albumKey = album.albumKey;
    update();
}

void AlbumDetailCover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_artwork)
        m_artwork->setGeometry(rect());
}

void AlbumDetailCover::paintEvent(QPaintEvent*)
{
    if (m_artwork)
        return; // the artwork paints itself
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_tokens.foreground.isValid() ? m_tokens.foreground : QColor(Qt::black), 0.08));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

AlbumDetailMoreByRow::AlbumDetailMoreByRow(BrowseEnvironment* environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("AlbumDetailMoreByRow"));
    setCursor(Qt::PointingHandCursor);
}

AlbumDetailMoreByRow::~AlbumDetailMoreByRow() = default;

int AlbumDetailMoreByRow::columns(double availableWidth)
{
    return std::max(1, int(std::floor((availableWidth + kSpacing) / (kMinimumTile + kSpacing))));
}

double AlbumDetailMoreByRow::tileSize(double availableWidth)
{
    const int count = columns(availableWidth);
    const double fitted = (availableWidth - kSpacing * (count - 1)) / count;
    return std::clamp(fitted, std::min(kMinimumTile, std::max(availableWidth, 1.0)), kMaximumTile);
}

void AlbumDetailMoreByRow::setAlbums(const QList<AlbumSummary>& albums, double availableWidth)
{
    const QList<AlbumSummary> shown = albums.mid(0, columns(availableWidth));
    m_tile = tileSize(availableWidth);
    setFixedHeight(int(std::ceil(m_tile + kCaptionHeight)));
    if (shown != m_albums) {
        qDeleteAll(m_thumbs);
        m_thumbs.clear();
        m_albums = shown;
        if (m_environment) {
            for (const AlbumSummary& album : m_albums) {
                AlbumArtworkThumb::Inputs inputs;
                inputs.album = album;
                inputs.cornerRadius = 6;
                inputs.displaySize = kMaximumTile;
                auto* thumb = new AlbumArtworkThumb(m_environment->artworkLoader(), m_environment->chromeArtwork(), inputs, this);
                connect(thumb, &AlbumArtworkThumb::changed, this, qOverload<>(&QWidget::update));
                if (isVisible())
                    thumb->appear();
                m_thumbs.append(thumb);
            }
        }
    }
    update();
}

void AlbumDetailMoreByRow::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

QRectF AlbumDetailMoreByRow::tileRect(int index) const
{
    return QRectF(index * (m_tile + kSpacing), 0, m_tile, m_tile);
}

void AlbumDetailMoreByRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    for (AlbumArtworkThumb* thumb : std::as_const(m_thumbs))
        thumb->appear();
}

void AlbumDetailMoreByRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    for (AlbumArtworkThumb* thumb : std::as_const(m_thumbs))
        thumb->disappear();
}

void AlbumDetailMoreByRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = ThemeStyles::font(TextStyle::Subheadline, QFont::Medium);
    const QFont yearFont = ThemeStyles::font(TextStyle::Footnote);
    for (int i = 0; i < m_albums.size(); ++i) {
        const QRectF cover = tileRect(i);
        if (i < m_thumbs.size()) {
            m_thumbs[i]->paint(painter, cover, m_tokens);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(m_tokens.foreground, 0.08));
            painter.drawRoundedRect(cover, 6, 6);
        }
        const AlbumSummary& album = m_albums[i];
        QRectF caption(cover.left(), cover.bottom() + 6, cover.width(), 18);
        painter.setFont(titleFont);
        painter.setPen(m_tokens.foreground);
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(titleFont).elidedText(album.album, Qt::ElideRight, caption.width()));
        if (album.year) {
            caption.translate(0, 18);
            painter.setFont(yearFont);
            painter.setPen(m_tokens.muted);
            painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, QString::number(*album.year));
        }
    }
}

void AlbumDetailMoreByRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !onOpenAlbum)
        return;
    for (int i = 0; i < m_albums.size(); ++i) {
        const QRectF tile = tileRect(i).adjusted(0, 0, 0, kCaptionHeight);
        if (tile.contains(event->position())) {
            const AlbumSummary album = m_albums[i];
            onOpenAlbum(album); // may replace this page
            return;
        }
    }
}

} // namespace kavro
