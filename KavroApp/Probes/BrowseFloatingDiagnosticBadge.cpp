/*
 * Draws a fixed label over its parent's top left corner and keeps it above the siblings. The
 * constructor sizes and places it once and reads the artwork switch once, so a later change of the
 * switch does not show or hide it. From then on the event filter on the parent restores the
 * stacking order.
 */
#include "KavroApp/Probes/BrowseFloatingDiagnosticBadge.h"

#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroTheme/ThemeAssets.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {
QFont badgeFont() { return ThemeAssets::uiFont(11, QFont::DemiBold); }
constexpr int kLeading = 16, kTop = 12, kPadX = 10, kPadY = 8;
} // namespace

const QString BrowseFloatingDiagnosticBadge::text = QStringLiteral("No artwork (diagnostic)");

BrowseFloatingDiagnosticBadge::BrowseFloatingDiagnosticBadge(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("browseFloatingDiagnosticBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
    move(kLeading, kTop);
    // The parent must not be null: it is used here directly.
    parent->installEventFilter(this);
    setVisible(BrowseArtworkPolicy::isBrowseArtworkDisabled());
    raise();
}

QSize BrowseFloatingDiagnosticBadge::sizeHint() const
{
    const QFontMetrics metrics(badgeFont());
    return QSize(metrics.horizontalAdvance(text) + 2 * kPadX, metrics.height() + 2 * kPadY);
}

bool BrowseFloatingDiagnosticBadge::eventFilter(QObject* watched, QEvent* event)
{
    // A newly added child is stacked on top of its siblings and would cover the badge. A resize
    // needs no move, as the offset counts from the top left corner. The event is passed on, so the
    // parent still handles it.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded) && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}

void BrowseFloatingDiagnosticBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point in on each side, so that the 1-point outline lies wholly within the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, 8, 8);
    // The thin material: the surface below shows through a light veil.
    const QColor text = palette().color(QPalette::WindowText);
    // The theme is told from its text colour: light text means a dark background, and so a dark
    // veil.
    const bool dark = text.lightnessF() > 0.5;
    painter.fillPath(shape, dark ? QColor(40, 40, 44, 200) : QColor(250, 250, 252, 205));
    QColor orange(255, 149, 0);
    orange.setAlphaF(0.55f);
    painter.setPen(QPen(orange, 1));
    painter.drawPath(shape);
    painter.setFont(badgeFont());
    painter.setPen(text);
    // Qualified because the local colour named text hides the label's member.
    painter.drawText(rect(), Qt::AlignCenter, BrowseFloatingDiagnosticBadge::text);
}

} // namespace kavro
