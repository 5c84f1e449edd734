/*
 * Keeps a painted badge in step with the coordinator's warming flag and progress. The constructor
 * and both change signals lead to refresh, which derives text, accessible name, position and
 * visibility from the coordinator's current state, so the order in which the two signals arrive
 * does not matter. The parent's resize and child events come in through an event filter and
 * re-place or raise the badge while it is visible. Painting uses only the stored text and tokens.
 */
#include "KavroApp/AlbumGrid/AlbumGridArtworkWarmOverlay.h"

#include "KavroApp/Model/IndexingCoordinator.h"
#include "KavroTheme/ThemeStyles.h"

#include <cmath>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

AlbumGridArtworkWarmOverlay::AlbumGridArtworkWarmOverlay(IndexingCoordinator& indexing, QWidget* area)
    : QWidget(area), m_indexing(indexing)
{
    setObjectName(QStringLiteral("albumGridArtworkWarmOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // A child widget gets no event of its own when its parent resizes, so this filter is what lets
    // the badge follow the area.
    area->installEventFilter(this);
    connect(&indexing, &IndexingCoordinator::isWarmingArtworkChanged, this, &AlbumGridArtworkWarmOverlay::refresh);
    connect(&indexing, &IndexingCoordinator::artworkWarmProgressChanged, this, &AlbumGridArtworkWarmOverlay::refresh);
    refresh();
}

QString AlbumGridArtworkWarmOverlay::text(qint64 done, qint64 total)
{
    return QStringLiteral("Caching artwork %1/%2\u2026").arg(done).arg(total);
}

void AlbumGridArtworkWarmOverlay::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void AlbumGridArtworkWarmOverlay::refresh()
{
    // Both are needed: warming with no progress yet, or progress left over after warming, shows nothing.
    const auto& progress = m_indexing.artworkWarmProgress();
    const bool shows = m_indexing.isWarmingArtwork() && progress.has_value();
    m_text = shows ? text(progress->done, progress->total) : QString();
    setAccessibleName(m_text);
    if (shows) {
        // Placed on each progress, since a longer text (10/250 after 9/250) widens the badge, and
        // before showing, since the filter ignores resizes while the badge is hidden.
        place();
        raise();
        update();
    }
    setVisible(shows);
}

QSize AlbumGridArtworkWarmOverlay::sizeHint() const
{
    const QFontMetricsF metrics(ThemeStyles::font(TextStyle::Caption));
    // Rounded up so no fraction of a pixel is cut off: a text 120.3 wide gives 121 + 12 = 133. The
    // font must stay the one paintEvent draws with.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * kInnerPadding,
                 int(std::ceil(metrics.height())) + 2 * kInnerPadding);
}

void AlbumGridArtworkWarmOverlay::place()
{
    const QWidget* area = parentWidget();
    const QSize size = sizeHint();
    resize(size);
    // An 800 x 600 area and a 133 x 28 badge give x = 667 / 2 = 333 and y = 600 - 16 - 28 = 556.
    move((area->width() - size.width()) / 2, area->height() - kOuterPadding - size.height());
}

bool AlbumGridArtworkWarmOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    // The bottom scroll fade raises itself over every new child: the badge goes back on top after it.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible())
        QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
    // The base filter returns false, so the area still handles its own events.
    return QWidget::eventFilter(watched, event);
}

void AlbumGridArtworkWarmOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    // The scheme is read off the background colour: lightness 0.2 gives Dark, exactly 0.5 gives
    // Light.
    const ColorScheme scheme = m_tokens.background.lightnessF() < 0.5 ? ColorScheme::Dark : ColorScheme::Light;
    painter.fillPath(shape, ThemeStyles::tint(Material::Thin, m_tokens, scheme));
    painter.setFont(ThemeStyles::font(TextStyle::Caption));
    painter.setPen(m_tokens.foreground);
    painter.drawText(QRectF(rect()).adjusted(kInnerPadding, kInnerPadding, -kInnerPadding, -kInnerPadding),
                     Qt::AlignCenter, m_text);
}

} // namespace kavro
