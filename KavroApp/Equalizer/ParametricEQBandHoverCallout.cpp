/*
 * Paints a small card with four text lines between two icon buttons, and passes clicks on the
 * buttons to the owner's callbacks. setBand and setChrome store their input and run restyle, which
 * pushes icon, tooltip and colours into the buttons; setBand also rebuilds the text. Painting has
 * two layers: a cached pixmap with shadow, fill and border, redrawn only when its key changes, and
 * the text, drawn on every paint. A power click only reports the wanted state, and the card
 * changes its look when setBand is called again.
 */
#include "KavroApp/Equalizer/ParametricEQBandHoverCallout.h"

#include "KavroApp/Chrome/DisabledLook.h"

#include <cmath>
#include <cstdio>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "KavroTheme/ThemeAssets.h"

namespace kavro {

namespace {

constexpr int calloutLineHeight = 14;
constexpr int calloutLineSpacing = 3;
constexpr int calloutInsetX = 7;
constexpr int calloutInsetY = 6;
constexpr int calloutSpacing = 6;
constexpr int calloutPowerColumn = 18;
constexpr int calloutCloseColumn = 16;

// Formats one number with a printf pattern; output longer than 63 characters is cut, since
// snprintf never writes past the buffer.
QString eqCalloutFormatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

// Rounds to whole pixels, so 10.5 still gives an 11 pixel font and 7.5 gives 8. The lower bound of
// 1 is there because Qt rejects a pixel size of zero or less.
QFont calloutLineFont(double pixels)
{
    QFont font(ThemeAssets::monospacedFontFamily);
    font.setPixelSize(std::max(1, int(std::round(pixels))));
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

CalloutHoverIconButton::CalloutHoverIconButton(int hitSize, QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(hitSize, hitSize);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void CalloutHoverIconButton::setSymbol(const QString& symbolName, int points)
{
    m_symbol = symbolName;
    m_points = points;
    update();
}

void CalloutHoverIconButton::setColors(const QColor& hoverFill, const QColor& idle, const QColor& hovered)
{
    m_hoverFill = hoverFill;
    m_idle = idle;
    m_hovered = hovered;
    update();
}

void CalloutHoverIconButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CalloutHoverIconButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CalloutHoverIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Faded when disabled, as the style fades other controls.
    p.setOpacity(enabledOpacity(*this));
    if (m_hovering) {
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(square, m_hoverFill);
    }
    // The pixmap is rendered for the screen's pixel ratio, then its full pixel area is mapped onto
    // a centred square in logical units. A 14 point icon in an 18 wide button gets a margin of 2
    // on each side.
    const QPixmap icon = ThemeAssets::symbolPixmap(m_symbol, m_points, iconColor(), devicePixelRatioF());
    const QRectF at((width() - m_points) / 2.0, (height() - m_points) / 2.0, m_points, m_points);
    p.drawPixmap(at, icon, QRectF(icon.rect()));
}

ParametricEQBandHoverCallout::ParametricEQBandHoverCallout(QWidget* parent)
    : QWidget(parent), m_power(new CalloutHoverIconButton(calloutPowerColumn, this)),
      m_close(new CalloutHoverIconButton(calloutCloseColumn, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setSymbol(QStringLiteral("xmark"), 9);
    // The band is read at click time, so the request is the opposite of what the card shows then.
    // m_band itself stays as it is until the owner calls setBand.
    connect(m_power, &QAbstractButton::clicked, this, [this] {
        if (onToggleEnabled)
            onToggleEnabled(!m_band.isEnabled);
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    m_lines = valueLines(m_bandIndex, m_band);
    restyle();
    resize(sizeHint());
}

QStringList ParametricEQBandHoverCallout::valueLines(int bandIndex, const ParametricEQBand& band)
{
    QString gain;
    if (gainKnobEnabled(band.filterType))
        gain = QString::fromLatin1(band.gainDB >= 0 ? "+ " : "- ") + eqCalloutFormatted("%.2f dB", std::abs(band.gainDB));
    else
        gain = QStringLiteral("\u2014 dB");
    return {QStringLiteral("Band %1").arg(bandIndex + 1), eqCalloutFormatted("%.1f Hz", band.frequencyHz), gain,
            eqCalloutFormatted("%.2f", band.q)};
}

void ParametricEQBandHoverCallout::setBand(int bandIndex, const ParametricEQBand& band, const QColor& accent)
{
    m_bandIndex = bandIndex;
    m_band = band;
    m_accent = accent;
    m_lines = valueLines(bandIndex, band);
    restyle();
    update();
}

void ParametricEQBandHoverCallout::setChrome(const ThemeTokens& chrome)
{
    m_chrome = chrome;
    restyle();
    update();
}

// Reads the band, the accent and the chrome, so it has to run after a change to any of them. An
// off band keeps the accent only in its hover fill; the icon turns to the muted colour.
void ParametricEQBandHoverCallout::restyle()
{
    const bool on = m_band.isEnabled;
    const QString help = on ? QStringLiteral("Turn band off") : QStringLiteral("Turn band on");
    m_power->setToolTip(help);
    m_power->setAccessibleName(help);
    m_power->setSymbol(on ? QStringLiteral("power.circle.fill") : QStringLiteral("power.circle"), 14);
    if (on)
        m_power->setColors(withOpacity(m_accent, 0.18), withOpacity(m_accent, 0.88), m_accent);
    else
        m_power->setColors(withOpacity(m_accent, 0.18), withOpacity(m_chrome.muted, 0.55), withOpacity(m_chrome.muted, 0.95));
    m_close->setColors(withOpacity(m_chrome.foreground, 0.1), withOpacity(m_chrome.foreground, 0.45),
                       withOpacity(m_chrome.foreground, 0.75));
}

// Depends on constants alone: 100 + 14 = 114 wide and 56 + 9 + 12 = 77 high, whatever the text.
QSize ParametricEQBandHoverCallout::sizeHint() const
{
    const int column = 4 * calloutLineHeight + 3 * calloutLineSpacing;
    return {maxRowWidth + 2 * calloutInsetX, column + 2 * calloutInsetY};
}

void ParametricEQBandHoverCallout::resizeEvent(QResizeEvent*)
{
    m_power->move(calloutInsetX, calloutInsetY);
    m_close->move(width() - calloutInsetX - calloutCloseColumn, calloutInsetY);
}

void ParametricEQBandHoverCallout::refreshFrame()
{
    // The key must hold everything the drawing below reads. A new input that is left out of it
    // would keep showing the old frame until something else changed.
    const FrameKey key{size(), devicePixelRatioF(), m_accent, m_chrome};
    if (key == m_frameKey && !m_frame.isNull())
        return;
    m_frameKey = key;
    // The pixmap is sized in device pixels; setting its ratio before the painter opens lets the
    // drawing below use logical coordinates.
    m_frame = QPixmap(size() * key.dpr);
    m_frame.setDevicePixelRatio(key.dpr);
    m_frame.fill(Qt::transparent);
    QPainter p(&m_frame);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 pixel border on whole pixels. The extra 1 at the bottom
    // leaves room for the shadow: at height 77 the card ends at 75.5 and the shadow at 76.5.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 6, 6);
    // A soft drop shadow 1 point down; the material is a translucent tint of the background.
    p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, int(255 * 0.12 * 0.5)));
    p.fillPath(shape, withOpacity(m_chrome.surface, 0.72 * 0.9));
    p.fillPath(shape, withOpacity(m_chrome.background, 0.22));
    p.setPen(QPen(withOpacity(m_accent, 0.38), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

void ParametricEQBandHoverCallout::paintEvent(QPaintEvent*)
{
    refreshFrame();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(QPointF(), m_frame);

    // The text column lies between the two buttons. At the hinted width of 114 it starts at 7 + 18
    // + 6 = 31 and is 114 - 31 - 6 - 16 - 7 = 60 wide.
    const double left = calloutInsetX + calloutPowerColumn + calloutSpacing;
    const double columnWidth = width() - left - calloutSpacing - calloutCloseColumn - calloutInsetX;
    p.setPen(withOpacity(m_chrome.foreground, 0.62));
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        // Shrinks as far as 70 % before the line is cut.
        double px = 11;
        QFont font = calloutLineFont(px);
        // Each line shrinks by itself, so a long frequency does not make the other lines smaller.
        // The last step is from 8 to 7.5, which rounds back to an 8 pixel font.
        while (px > 11 * 0.7 && QFontMetricsF(font).horizontalAdvance(m_lines[i]) > columnWidth) {
            px -= 0.5;
            font = calloutLineFont(px);
        }
        p.setFont(font);
        const QRectF line(left, calloutInsetY + i * (calloutLineHeight + calloutLineSpacing), columnWidth, calloutLineHeight);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(m_lines[i], Qt::ElideRight, int(columnWidth)));
    }
}

// The whole card is its hit area: clicks between its parts stop here instead of reaching the graph.
void ParametricEQBandHoverCallout::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ParametricEQBandHoverCallout::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void ParametricEQBandHoverCallout::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

} // namespace kavro
