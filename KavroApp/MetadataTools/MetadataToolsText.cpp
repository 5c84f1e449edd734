/*
 * Builds the small widgets, fonts and inks the metadata windows share. Sizes are factors of the
 * font a widget already has, and inks are the palette's WindowText at a reduced alpha, so both
 * follow the theme. An ink set by tone is registered to be drawn again after a palette change,
 * while one set by colour is fixed until someone sets it again. The builders give each widget the
 * parent passed in, which then owns it.
 */
#include "KavroApp/MetadataTools/MetadataToolsText.h"

#include "KavroApp/Support/DisabledOpacity.h"
#include "KavroApp/Support/ReadableLink.h"
#include "KavroApp/Support/ThemedSymbol.h"

#include <cmath>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "KavroTheme/ThemeAssets.h"

namespace kavro::MetadataToolsText {

// Scales the font the widget has now, so calling it again on a widget that already took its result
// shrinks or grows the text twice.
QFont roleFont(const QWidget* widget, Role role, QFont::Weight weight)
{
    // Indexed by the Role value, so the order must match the enum and a new role needs its factor
    // at the same place. With a 13 pixel font, caption gives 13 * 0.85 = 11.05, rounded to 11.
    static constexpr double factors[] = {1.4, 1.2, 1.0, 1.0, 0.93, 0.88, 0.85, 0.77};
    QFont font = widget->font();
    // The theme sizes its fonts in pixels; a font sized in points scales those.
    const double factor = factors[static_cast<int>(role)];
    // pointSizeF is -1 for a font sized in pixels, which sends it to the other branch; there the
    // floor of 1 keeps setPixelSize from getting 0.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    // A headline left at the default weight becomes semi-bold. Normal passed on purpose looks the
    // same as the default, so a headline cannot be had in Normal.
    font.setWeight(role == Role::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
    return font;
}

namespace {
QColor toneOf(const QPalette& palette, Tone tone)
{
    QColor color = palette.color(QPalette::WindowText);
    // The alpha is replaced, not multiplied: an ink that is already translucent still ends at 0.72
    // or 0.5. Primary keeps the palette's own alpha.
    if (tone == Tone::secondary)
        color.setAlphaF(0.72);
    else if (tone == Tone::tertiary)
        color.setAlphaF(0.5);
    return color;
}
} // namespace

QColor toneColor(const QWidget* widget, Tone tone)
{
    // Reads the widget's own palette, so pass a container and not a label whose ink was set here,
    // or that ink becomes the base of the tone.
    return toneOf(widget->palette(), tone);
}

namespace {
void paintTextColor(QWidget* widget, const QColor& color)
{
    // Disabled, the colour fades (the theme's muted ink can read stronger than a coloured one).
    QPalette palette = widget->palette();
    // Active and Inactive get the same colour, so the text does not change when its window loses
    // focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, withOpacity(color, kDisabledControlOpacity));
    widget->setPalette(palette);
}
} // namespace

void setTextColor(QWidget* widget, const QColor& color)
{
    // Labels built here carry a tone redraw; left in place, it would paint over this colour at the
    // next palette change.
    PaletteRedraw::clear(widget);
    paintTextColor(widget, color);
}

void setTextTone(QWidget* widget, Tone tone)
{
    // The tone is the parent's ink (the widget's own is the last drawing's).
    PaletteRedraw::set(widget, [widget, tone] {
        // The parent is looked up at each redraw, so a widget that was given a new parent takes
        // its ink from that one; without a parent the application's palette serves.
        paintTextColor(widget, toneOf(widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(), tone));
    });
}

QLabel* label(const QString& text, QWidget* parent, Role role, Tone tone, QFont::Weight weight, bool wraps)
{
    auto* label = new QLabel(text, parent);
    // Titles and tags may contain angle brackets or ampersands; as plain text they show as they
    // are and are not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(roleFont(label, role, weight));
    label->setWordWrap(wraps);
    setTextTone(label, tone);
    return label;
}

ClampedTextLabel* clampedLabel(const QString& text, QWidget* parent, Role role, int lines, Tone tone, QFont::Weight weight)
{
    auto* label = new ClampedTextLabel(parent);
    label->setFont(roleFont(label, role, weight));
    label->setMaximumLines(lines);
    label->setFullText(text);
    setTextTone(label, tone);
    return label;
}

void makeSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

QVBoxLayout* column(QWidget* widget, int spacing, const QMargins& margins)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QColor quaternaryFill(const QWidget* widget, double opacity)
{
    QColor fill = widget->palette().color(QPalette::WindowText);
    // Scaled so that the card opacity 0.35 gives an alpha of 0.1; the chips' 0.5 gives 0.1 * 0.5 /
    // 0.35, about 0.14.
    fill.setAlphaF(0.1 * opacity / 0.35);
    return fill;
}

QString cssColor(const QColor& color)
{
    // The alpha is written as an integer from 0 to 255, not as a fraction: an opacity of 0.5 comes
    // out as 128.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QLabel* symbol(const QString& name, const QColor& color, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const QPixmap pixmap = ThemeAssets::symbolPixmap(name, side, color, parent ? parent->devicePixelRatioF() : 1.0);
    label->setPixmap(pixmap);
    label->setFixedSize(side, side);
    // A symbol this build does not draw takes no room.
    if (pixmap.isNull())
        label->hide();
    return label;
}

QLabel* symbol(const QString& name, Tone tone, int side, QWidget* parent)
{
    // The first call settles the size and hides the label when there is no pixmap. Its invalid
    // colour is only a placeholder for the themed drawing set next.
    QLabel* label = symbol(name, QColor(), side, parent);
    ThemedSymbol::setPixmap(label, name, side, [tone](const QWidget& widget) { return toneColor(&widget, tone); });
    return label;
}

QPushButton* borderlessButton(const QString& text, QWidget* parent, bool accent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(roleFont(button, Role::caption, QFont::DemiBold));
    // The sheet has to be set before followParentInk, which copies it as the base for its own
    // rules.
    button->setStyleSheet(accent ? linkButtonStyleSheet() : QStringLiteral("QPushButton { border: none; padding: 0; }"));
    if (accent)
        ReadableLink::follow(button);
    else
        followParentInk(button, QStringLiteral("QPushButton"));
    return button;
}

void followParentInk(QAbstractButton* button, const QString& selector)
{
    if (!button)
        return;
    // The sheet is captured once and the colour rules are added to that copy each time, so they do
    // not pile up over scheme switches. A sheet set on the button later is lost at the next
    // redraw.
    ParentPaletteWatch::follow(button, [button, selector, sheet = button->styleSheet()] {
        const QWidget* from = button->parentWidget() ? button->parentWidget() : button;
        const QPalette& source = from->palette();
        button->setStyleSheet(sheet + QStringLiteral("%1 { color: %2; } %1:disabled { color: %3; }")
                                          .arg(selector, source.color(QPalette::Active, QPalette::ButtonText).name(QColor::HexArgb),
                                               source.color(QPalette::Disabled, QPalette::ButtonText).name(QColor::HexArgb)));
    });
}

QString linkButtonStyleSheet()
{
    return QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }");
}

QProgressBar* busyBar(QWidget* parent, int width)
{
    auto* bar = new QProgressBar(parent);
    // An empty range, 0 to 0, makes Qt show a moving busy indicator instead of a value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 6);
    return bar;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QWidget* emptyState(const QString& title, const QString& systemImage, const QString& description, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* layout = column(block, 6, {0, 24, 0, 24});
    auto* icon = new QLabel(block);
    icon->setObjectName(QStringLiteral("placeholderIcon"));
    ThemedSymbol::setPixmap(icon, systemImage, 36, ThemedSymbol::role(QPalette::PlaceholderText));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    auto* heading = new QLabel(title, block);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    QFont headingFont = heading->font();
    if (headingFont.pointSizeF() > 0)
        headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    else
        headingFont.setPixelSize(std::max(1, int(std::lround(headingFont.pixelSize() * 1.25))));
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    auto* text = new QLabel(description, block);
    text->setFont(roleFont(text, Role::subheadline));
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("placeholderDescription"));
    text->setForegroundRole(QPalette::PlaceholderText);
    text->setAlignment(Qt::AlignHCenter);
    // Hidden when empty, so that the column keeps neither a blank row nor the spacing before it.
    text->setVisible(!description.isEmpty());
    layout->addWidget(text);
    return block;
}

} // namespace kavro::MetadataToolsText
