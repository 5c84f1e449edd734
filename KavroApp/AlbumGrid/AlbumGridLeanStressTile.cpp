/*
 * Draws a placeholder album tile: a faint rounded square, then a title line and an artist line,
 * each elided to the tile's width. The drawing sits in a static function that gets all its input
 * as arguments, so a caller with its own painter and the widget's paintEvent() produce the same
 * picture. The height calculation uses the same fonts and gaps as the drawing, and the two have to
 * change together.
 */
#include "KavroApp/AlbumGrid/AlbumGridLeanStressTile.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {
constexpr double kLeanSpacing = 6;

QFont leanTitleFont()
{
    QFont font(ThemeAssets::fontFamily);
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont leanArtistFont()
{
    QFont font(ThemeAssets::fontFamily);
    font.setPixelSize(9);
    return font;
}
} // namespace

// The album is copied, but the tokens are kept by reference and must outlive the widget.
AlbumGridLeanStressTile::AlbumGridLeanStressTile(const AlbumSummary& album, double tileSize, const ThemeTokens& tokens,
                                                 QWidget* parent)
    : QWidget(parent), m_album(album), m_tileSize(tileSize), m_tokens(tokens)
{
    setObjectName(QStringLiteral("albumGridLeanStressTile"));
    // Everything behind the tile gets the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rounded up so a fractional size is not clipped: 150.4 gives a widget 151 wide.
    setFixedSize(int(std::ceil(tileSize)), int(std::ceil(height(tileSize))));
}

double AlbumGridLeanStressTile::height(double tileSize)
{
    return tileSize + kLeanSpacing + QFontMetricsF(leanTitleFont()).height() + kLeanSpacing + QFontMetricsF(leanArtistFont()).height();
}

QRectF AlbumGridLeanStressTile::placeholderRect(QPointF origin, double tileSize) { return {origin, QSizeF(tileSize, tileSize)}; }

QString AlbumGridLeanStressTile::shownTitle(const AlbumSummary& album, double tileSize)
{
    return QFontMetricsF(leanTitleFont()).elidedText(album.album, Qt::ElideRight, tileSize);
}

void AlbumGridLeanStressTile::paint(QPainter& painter, QPointF origin, const AlbumSummary& album, double tileSize,
                                    const ThemeTokens& tokens)
{
    // Hint, font and pen are restored at the end, so a painter shared between tiles comes back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = placeholderRect(origin, tileSize);
    QPainterPath shape;
    shape.addRoundedRect(square, 6, 6);
    painter.fillPath(shape, withOpacity(tokens.foreground, 0.08));
    QPainterPath inner;
    // A 1-wide pen is centred on its path; moving the path in by 0.5 keeps the stroke inside the
    // square, and the radius drops from 6 to 5.5 to stay concentric with the fill.
    inner.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    painter.setPen(QPen(withOpacity(tokens.foreground, 0.12), 1));
    painter.drawPath(inner);
    const QFontMetricsF titleMetrics(leanTitleFont());
    double y = square.bottom() + kLeanSpacing;
    painter.setFont(leanTitleFont());
    painter.setPen(tokens.foreground);
    painter.drawText(QRectF(origin.x(), y, tileSize, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownTitle(album, tileSize));
    y += titleMetrics.height() + kLeanSpacing;
    const QFontMetricsF artistMetrics(leanArtistFont());
    painter.setFont(leanArtistFont());
    painter.setPen(tokens.muted);
    painter.drawText(QRectF(origin.x(), y, tileSize, artistMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     artistMetrics.elidedText(album.artist, Qt::ElideRight, tileSize));
    painter.restore();
}

void AlbumGridLeanStressTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0), m_album, m_tileSize, m_tokens);
}

} // namespace kavro
