/*
 * Draws a still picture of a search field. fieldRect places the capsule, and paintEvent builds it
 * from the back forwards: background, surface fill, tint, border, then icon and text, so the order
 * of the calls matters. setTheme only stores the colours and schedules a repaint.
 */
#include "KavroApp/Search/SearchOptimisticShellView.h"

#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroTheme/KavroGlassChromePalette.h"
#include "KavroTheme/ThemeAssets.h"

#include <algorithm>
#include <QFontMetricsF>
#include <QPainter>

namespace kavro {

namespace {
constexpr double kFieldHeight = 10 + 22 + 10; // 10 above and below the row
}

SearchOptimisticShellView::SearchOptimisticShellView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchOptimisticShell"));
    // Clicks reach whatever lies behind, as though the shell were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Loading search"));
}

void SearchOptimisticShellView::setTheme(const ThemeTokens& tokens, ColorScheme scheme)
{
    m_tokens = tokens;
    m_scheme = scheme;
    update();
}

// Centred in the full width: 1000 leaves 952 inside the padding, so the field is 560 wide at x
// 220, while 300 gives 252 at x 24. Below 48 the field's width is 0.
QRectF SearchOptimisticShellView::fieldRect(double width)
{
    const double block = std::min(width, blockMaxWidth);
    const double inner = std::max(block - 2 * sidePadding, 0.0);
    const double field = std::min(inner, fieldMaxWidth);
    return {(width - field) / 2, BrowseSkeleton::scrollTopInset, field, kFieldHeight};
}

void SearchOptimisticShellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_tokens.background);
    const QRectF field = fieldRect(width());
    const double radius = field.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tokens.surface);
    painter.drawRoundedRect(field, radius, radius);
    // A tint stands in for the ultra-thin material (widgets cannot blur what lies behind them).
    QColor material = m_scheme == ColorScheme::Dark ? QColor(40, 40, 44) : QColor(255, 255, 255);
    material.setAlphaF(float(materialOpacity(m_scheme)));
    painter.setBrush(material);
    painter.drawRoundedRect(field, radius, radius);
    QLinearGradient stroke = KavroGlassChromePalette::panelStroke(m_tokens, m_scheme);
    // Coordinates now run from 0 to 1 across the shape being drawn, so the gradient follows the
    // capsule's size.
    stroke.setCoordinateMode(QGradient::ObjectBoundingMode);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(stroke), 0.75));
    // A pen straddles its path, so moving the path in by half of 0.75 keeps the whole stroke
    // inside the capsule. The radius shrinks by as much to keep the curves parallel.
    const QRectF inside = field.adjusted(0.375, 0.375, -0.375, -0.375);
    painter.drawRoundedRect(inside, radius - 0.375, radius - 0.375);

    const double left = field.left() + 24;
    const QPixmap glass = ThemeAssets::symbolPixmap(QStringLiteral("magnifyingglass"), 15, m_tokens.muted, devicePixelRatioF());
    painter.drawPixmap(QPointF(left, field.center().y() - 7.5), glass);
    painter.setFont(ThemeAssets::uiFont(13));
    painter.setPen(m_tokens.muted);
    // Begins after the 15 wide icon and a gap of 10, and stops 24 short of the right edge: 487
    // wide in a 560 field, and 0 once the field is under 73.
    const QRectF text(left + 15 + 10, field.top(), std::max(field.right() - 24 - (left + 25), 0.0), field.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, tr("Search your library"));
}

} // namespace kavro
