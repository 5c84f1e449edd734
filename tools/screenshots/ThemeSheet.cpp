/*
 * Draws the whole sheet afresh at each paint event, from values derived on the spot, so nothing is
 * kept between paints. A running y carries the layout downwards: the preset cards first, then the
 * line of weights, then the grid of symbols, each block starting where the last one left y. The
 * page's own colours come from the default preset in the light scheme, while a card derives its
 * own tokens. Nothing here sizes the widget, so whoever shows it must make it tall enough, or the
 * lower rows are clipped.
 */
#include "ThemeSheet.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeDerivation.h"
#include "KavroTheme/ThemePreferences.h"
#include "KavroTheme/ThemeStyles.h"

#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

constexpr int kMargin = 24;
constexpr int kCardHeight = 62;
constexpr int kCardGap = 8;

// Listed in drawing order, left to right. The background is not among them because the card itself
// is filled with it. paintCard works out the row's start from the list's size, so a longer list
// reaches further left, towards the preset's name.
QList<std::pair<QString, QColor>> swatches(const ThemeTokens& t)
{
    return {{QStringLiteral("surface"), t.surface},
            {QStringLiteral("foreground"), t.foreground},
            {QStringLiteral("muted"), t.muted},
            {QStringLiteral("accent"), t.accent},
            {QStringLiteral("border"), t.border},
            {QStringLiteral("selection"), t.accentSelectionBackground},
            {QStringLiteral("playing"), t.playingRowBackground},
            {QStringLiteral("destructive"), t.destructive},
            {QStringLiteral("destr. bg"), t.destructiveBackground}};
}

// One preset in one scheme: its background, its name in the foreground and muted colours, and a
// row of the other tokens as swatches.
void paintCard(QPainter& p, const QRect& card, ThemePreset preset, ColorScheme scheme)
{
    const ThemeTokens t = ThemeDerivation::derive(preset, scheme, ThemeTuning::defaults());
    QPainterPath outline;
    // The half-pixel inset centres the 1 px border on whole pixels; on the bare rectangle it would
    // straddle two and blur.
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(outline, t.background);
    p.setPen(QPen(t.border, 1));
    p.drawPath(outline);

    p.setFont(ThemeStyles::font(TextStyle::Headline));
    p.setPen(t.foreground);
    p.drawText(card.adjusted(14, 10, 0, 0), Qt::AlignLeft | Qt::AlignTop, ThemePresets::rawValue(preset));
    p.setFont(ThemeStyles::font(TextStyle::Caption));
    p.setPen(t.muted);
    p.drawText(card.adjusted(14, 32, 0, 0), Qt::AlignLeft | Qt::AlignTop,
               scheme == ColorScheme::Dark ? QStringLiteral("dark") : QStringLiteral("light"));

    const auto list = swatches(t);
    const int swatch = 34;
    // Right-aligns the row: nine swatches of 34 with eight gaps of 6 take 354, which is 9 * 40 -
    // 6, so the + 6 gives back the gap after the last one.
    int x = card.right() - 14 - int(list.size()) * (swatch + 6) + 6;
    for (const auto& [name, colour] : list) {
        const QRect box(x, card.top() + 14, swatch, swatch);
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 7, 7);
        p.fillPath(path, colour);
        p.setPen(QPen(t.border, 1));
        p.drawPath(path);
        x += swatch + 6;
    }
}

} // namespace

void ThemeSheet::paintEvent(QPaintEvent*)
{
    // Must come before the first font is asked for, here and in paintCard.
    ThemeAssets::ensureFontsLoaded();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens page = ThemeDerivation::derive(ThemePresets::defaultPreset, ColorScheme::Light, ThemeTuning::defaults());
    p.fillRect(rect(), page.background);

    // Presets: light on the left, dark on the right.
    const int columnWidth = (width() - 2 * kMargin - kCardGap) / 2;
    int y = kMargin;
    for (const ThemePreset preset : ThemePresets::allCases) {
        paintCard(p, QRect(kMargin, y, columnWidth, kCardHeight), preset, ColorScheme::Light);
        paintCard(p, QRect(kMargin + columnWidth + kCardGap, y, columnWidth, kCardHeight), preset, ColorScheme::Dark);
        y += kCardHeight + kCardGap;
    }

    // Geist in its four weights.
    y += 6;
    int x = kMargin;
    p.setPen(page.foreground);
    for (const auto& [name, weight] : {std::pair{QStringLiteral("Geist Regular"), QFont::Normal},
                                       std::pair{QStringLiteral("Medium"), QFont::Medium},
                                       std::pair{QStringLiteral("SemiBold"), QFont::DemiBold},
                                       std::pair{QStringLiteral("Bold"), QFont::Bold}}) {
        const QFont font = ThemeStyles::font(22, weight);
        p.setFont(font);
        // The point is the text's baseline, not its top, hence the 22 added to y.
        p.drawText(QPoint(x, y + 22), name);
        x += QFontMetrics(font).horizontalAdvance(name) + 28;
    }
    y += 40;

    // Every tabled symbol, in the muted colour, in rows.
    const int side = 20;
    const int step = 30;
    x = kMargin;
    for (const QString& name : ThemeAssets::symbolNames()) {
        // Wraps before drawing, so no symbol crosses the right margin: in a 300 px sheet the
        // eighth starts at 234 and ends at 254, while a ninth would end at 284, past 276.
        if (x + side > width() - kMargin) {
            x = kMargin;
            y += step;
        }
        p.drawPixmap(x, y, ThemeAssets::symbolPixmap(name, side, page.foreground, devicePixelRatioF()));
        x += step;
    }
}

} // namespace kavro
