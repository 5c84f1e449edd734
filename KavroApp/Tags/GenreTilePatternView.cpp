/*
 * Paints a genre's generated pattern, clipped to a rounded rectangle or a circle, as a widget or
 * straight into a caller's painter. A paint event passes the widget's state to the static paint,
 * which looks for a finished pixmap in the process-wide QPixmapCache and calls render only on a
 * miss. Widgets showing the same name at the same size, shape and colours therefore share one
 * drawing. The setters just store a value and schedule a repaint; no pixmap is kept in the widget.
 */
#include "KavroApp/Tags/GenreTilePatternView.h"

#include "KavroApp/Tags/GenrePatternArt.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace kavro {

GenreTilePatternView::GenreTilePatternView(QString genreName, double cornerRadius, bool clipCircle,
                                           bool usesColorWash, QWidget* parent)
    : QWidget(parent), m_genreName(std::move(genreName)), m_cornerRadius(cornerRadius), m_clipCircle(clipCircle),
      m_usesColorWash(usesColorWash)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GenreTilePatternView::setGenreName(const QString& genreName)
{
    if (genreName == m_genreName)
        return;
    m_genreName = genreName;
    update();
}

void GenreTilePatternView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

// Draws directly, with no cache. The clip is set in the painter's own coordinates before the
// origin moves to the frame's corner, where drawGenre expects it; swapping the two would shift the
// clip.
void GenreTilePatternView::render(QPainter& painter, const QRectF& frame, const QString& genreName,
                                  double cornerRadius, bool clipCircle, bool usesColorWash, const ThemeTokens& tokens)
{
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    if (clipCircle) {
        const double d = std::min(frame.width(), frame.height());
        clip.addEllipse(QRectF(frame.center().x() - d / 2, frame.center().y() - d / 2, d, d));
    } else {
        clip.addRoundedRect(frame, cornerRadius, cornerRadius);
    }
    // Intersecting keeps a clip the caller has already set in force.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.translate(frame.topLeft());
    GenreOrganicPattern::drawGenre(painter, genreName, frame.size(), usesColorWash, tokens.foreground);
    painter.restore();
}

// The key must cover whatever render's output depends on: of the tokens that is the foreground
// alone, so a new colour used there has to join the key.
void GenreTilePatternView::paint(QPainter& painter, const QRectF& frame, const QString& genreName,
                                 double cornerRadius, bool clipCircle, bool usesColorWash, const ThemeTokens& tokens)
{
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A 45-wide frame at ratio 1.25 gives 56.25, so 56 pixels; a sliver still gets one.
    const QSize pixels(std::max(1, int(std::lround(frame.width() * dpr))),
                       std::max(1, int(std::lround(frame.height() * dpr))));
    // The name last: every field before it has a fixed form, so no two keys collide.
    const QString key = QStringLiteral("kavro-genre-pattern/%1x%2/%3/%4/%5/%6/%7")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(dpr)
                            .arg(clipCircle ? -1.0 : cornerRadius)
                            .arg(int(usesColorWash))
                            .arg(tokens.foreground.rgba())
                            .arg(genreName);
    QPixmap art;
    if (!QPixmapCache::find(key, &art)) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter offscreen(&image);
            // Dividing back (56 / 1.25 = 44.8) makes the drawing match the rounded image, not the
            // frame.
            render(offscreen, QRectF(QPointF(0, 0), QSizeF(pixels) / dpr), genreName, cornerRadius, clipCircle,
                   usesColorWash, tokens);
        }
        art = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, art);
    }
    painter.drawPixmap(frame.topLeft(), art);
}

void GenreTilePatternView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_genreName, m_cornerRadius, m_clipCircle, m_usesColorWash, m_tokens);
}

} // namespace kavro
