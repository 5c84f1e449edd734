/*
 * Elides one line of text to a given width and paints it in one of five fixed styles. configure
 * comes first: it stores the inputs, the font and the cut text that size and paint then use. Until
 * then size is invalid and paint draws nothing. Heights come from the style's font alone, so a
 * change of text does not move the layout.
 */
#include "KavroApp/TrackList/TruncatingLineText.h"

#include <array>
#include <cmath>
#include <QFontMetricsF>
#include <QPainter>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

QFont TruncatingLineText::font(Style style)
{
    // No family is set, so the line uses the application's default font in the style's size and
    // weight.
    QFont font;
    switch (style) {
    case Style::albumTitle:
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        break;
    case Style::artist:
        font.setPixelSize(11);
        break;
    case Style::genreCaption:
        font.setPixelSize(10);
        break;
    case Style::panelTitle:
        font.setPixelSize(15);
        font.setWeight(QFont::Bold);
        break;
    case Style::panelArtist:
        font.setPixelSize(13);
        break;
    }
    return font;
}

QColor TruncatingLineText::color(Style style, const ThemeTokens& tokens)
{
    switch (style) {
    case Style::albumTitle:
    case Style::panelTitle:
        return tokens.foreground;
    case Style::artist:
    case Style::panelArtist:
        return tokens.muted;
    case Style::genreCaption:
        return withOpacity(tokens.muted, 0.75);
    }
    return tokens.foreground;
}

namespace {

double measuredHeight(TruncatingLineText::Style style)
{
    using Style = TruncatingLineText::Style;
    const QFontMetricsF metrics(TruncatingLineText::font(style));
    switch (style) {
    case Style::panelTitle:
    case Style::panelArtist: {
        // The box of the tallest marks the face draws: accents above, descenders below.
        const QRectF box = metrics.boundingRect(QStringLiteral("\u00C5\u00C9gjpqy|"));
        // Rounded up before the 2 is added: a box of 18.2 gives 19 + 2 = 21.
        return std::ceil(std::max(box.height(), metrics.height())) + 2;
    }
    default:
        // The sum is rounded, not each part: 10.3 + 2.4 gives 13, where rounding both would give
        // 14.
        return std::ceil(metrics.ascent() + metrics.descent());
    }
}

} // namespace

double TruncatingLineText::height(Style style)
{
    // One fixed font per style: measured once.
    static const std::array<double, 5> heights{measuredHeight(Style::albumTitle), measuredHeight(Style::artist),
                                               measuredHeight(Style::genreCaption), measuredHeight(Style::panelTitle),
                                               measuredHeight(Style::panelArtist)};
    // The style is the index, so the list above must keep the order of the Style enum and grow
    // with it.
    return heights[size_t(style)];
}

bool TruncatingLineText::configure(const QString& text, double width, Style style, Qt::Alignment alignment)
{
    const bool textChanged = text != m_lastText;
    if (textChanged)
        m_lastText = text;
    // An empty m_lastStyle marks the first call, which applies the style even when the text is
    // empty and so equals the initial m_lastText.
    const bool restyle = !m_lastStyle || *m_lastStyle != style || m_lastWidth != width || !m_lastAlignment
        || *m_lastAlignment != alignment;
    if (restyle) {
        m_font = font(style);
        m_lastStyle = style;
        m_lastWidth = width;
        m_lastAlignment = alignment;
        ++m_appearanceApplications;
    }
    // The font must be set by now, since the cut is measured with it. A negative width counts as
    // 0.
    if (textChanged || restyle)
        m_shown = QFontMetricsF(m_font).elidedText(m_lastText, Qt::ElideRight, std::max(0.0, width));
    // A new text alone returns false, although the shown line was made again.
    return restyle;
}

QSizeF TruncatingLineText::size() const
{
    // A default QSizeF is invalid (-1 by -1), which tells an unconfigured line from one of zero
    // width.
    if (!m_lastStyle)
        return {};
    return QSizeF(std::max(0.0, m_lastWidth), height(*m_lastStyle));
}

void TruncatingLineText::paint(QPainter& painter, const QPointF& topLeft, const ThemeTokens& tokens,
                               std::optional<QColor> colorOverride) const
{
    if (!m_lastStyle || m_shown.isEmpty())
        return;
    painter.save();
    painter.setFont(m_font);
    painter.setPen(colorOverride.value_or(color(*m_lastStyle, tokens)));
    // Vertical flags of the caller are dropped: the line is centred in its height whatever
    // alignment was given.
    const Qt::Alignment horizontal = m_lastAlignment.value_or(Qt::AlignLeading) & Qt::AlignHorizontal_Mask;
    painter.drawText(QRectF(topLeft, size()), horizontal | Qt::AlignVCenter | Qt::TextSingleLine, m_shown);
    painter.restore();
}

} // namespace kavro
