/*
 * Paints a two-line text readout from a stored copy of the format stats. setContent alone changes
 * the stats, colours and visibility, then asks for a repaint; paintEvent draws from those members.
 * The fixed height, the line positions and the drawing all take their fonts from valueFont and
 * captionFont, so a font change moves them together.
 */
#include "KavroApp/NowPlayingBar/NowPlayingFormatReadout.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <cmath>
#include <QAccessible>
#include <QPainter>

namespace kavro {

namespace {

QFont readoutValueFont() { return NowPlayingFormatReadout::valueFont(); }
QFont readoutCaptionFont() { return NowPlayingFormatReadout::captionFont(); }

int readoutValueHeight() { return QFontMetrics(readoutValueFont()).height(); }
int readoutCaptionHeight() { return QFontMetrics(readoutCaptionFont()).height(); }

// Shrinks a font down to minimum × its size until the text fits, then cuts it.
void drawReadoutFitted(QPainter& painter, const QRectF& rect, QFont font, const QString& text, double minimum)
{
    // Needs a font sized in pixels: pixelSize() is -1 for one sized in points.
    const double full = font.pixelSize();
    // Sizes are rounded to whole pixels, halves up. The value (11, minimum 0.75) ends its steps at
    // 8.5, drawn at 9; the caption (8, minimum 0.8) ends at 6.5, drawn at 7.
    for (double size = full; size >= full * minimum - 0.01; size -= 0.5) {
        font.setPixelSize(std::max(1, int(std::lround(size))));
        if (QFontMetricsF(font).horizontalAdvance(text) <= rect.width())
            break;
    }
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
}

} // namespace

QFont NowPlayingFormatReadout::valueFont()
{
    QFont font(ThemeAssets::fontFamily);
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont NowPlayingFormatReadout::captionFont()
{
    QFont font(ThemeAssets::fontFamily);
    font.setPixelSize(8);
    font.setWeight(QFont::DemiBold);
    // Absolute, so the gaps stay 0.9 wide while drawReadoutFitted shrinks the letters.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

NowPlayingFormatReadout::NowPlayingFormatReadout(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formatReadout"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(lineHeight());
}

int NowPlayingFormatReadout::lineHeight() { return readoutValueHeight() + 1 + readoutCaptionHeight(); }

QSize NowPlayingFormatReadout::sizeHint() const { return {64, lineHeight()}; }

void NowPlayingFormatReadout::setContent(const NowPlayingHiFiStats& stats, bool chromeActive, const QColor& foreground,
                                         const QColor& muted)
{
    m_stats = stats;
    // A caption without a value shows nothing.
    m_visible = chromeActive && stats.formatValue.has_value();
    m_foreground = foreground;
    m_muted = muted;
    setAccessibleName(stats.accessibilityFormat().value_or(QString()));
    // Placed by geometry, so hiding moves nothing; a hidden readout is out of the accessibility tree.
    setVisible(m_visible);
    // setVisible repaints nothing when the visibility stays the same, so new text or colours need
    // this.
    update();
}

int NowPlayingFormatReadout::valueLineTop() const
{
    const bool caption = m_stats.formatCaption && !m_stats.formatCaption->isEmpty();
    // With lines of 14 and 10 the widget is 25 high, and a lone value starts at (25 - 14) / 2 = 5.
    return caption ? 0 : (height() - readoutValueHeight()) / 2;
}

void NowPlayingFormatReadout::paintEvent(QPaintEvent*)
{
    if (!m_visible)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int top = valueLineTop();
    painter.setPen(withOpacity(m_foreground, 0.88));
    drawReadoutFitted(painter, QRectF(0, top, width(), readoutValueHeight()), readoutValueFont(), m_stats.formatValue.value_or(u" "_qs), 0.75);
    if (m_stats.formatCaption && !m_stats.formatCaption->isEmpty()) {
        painter.setPen(m_muted);
        // The caption test matches the one in valueLineTop, so top is 0 here and the two lines
        // fill the height exactly.
        drawReadoutFitted(painter, QRectF(0, top + readoutValueHeight() + 1, width(), readoutCaptionHeight()), readoutCaptionFont(), *m_stats.formatCaption, 0.8);
    }
}

} // namespace kavro
