// A text link's colour: the accent its parent's palette gives (the link colour), made lighter on a
// dark background or darker on a light one until it reads there at 4.5:1. It follows the parent's
// palette, so a change of scheme reaches a link already shown. Main thread.
#pragma once

#include <algorithm>

#include <QAbstractButton>

#include "KavroApp/Support/ParentPaletteWatch.h"
#include "KavroTheme/Oklch.h"

namespace kavro::ReadableLink {

// top laid over an opaque base at `amount` (0 the base, 1 top itself).
inline QColor blended(const QColor& top, const QColor& base, double amount)
{
    return QColor::fromRgbF(float(base.redF() + (top.redF() - base.redF()) * amount),
                            float(base.greenF() + (top.greenF() - base.greenF()) * amount),
                            float(base.blueF() + (top.blueF() - base.blueF()) * amount));
}

// top laid over an opaque base (top's alpha blends the two).
inline QColor composited(const QColor& top, const QColor& base) { return blended(top, base, top.alphaF()); }

// The accent moved in lightness (hue kept) until it reaches `ratio` on the background and on the
// faint fills (the ink at up to 12 %) that banners and cards lay over it.
inline QColor readableOn(const QColor& accent, const QColor& background, const QColor& ink, double ratio = 4.6)
{
    Oklch::Lch lch = Oklch::fromColor(accent);
    const bool lighten = Oklch::relativeLuminance(background) < 0.18;
    const QColor tinted = blended(ink, background, 0.12);
    const auto reads = [&](const QColor& c) { return std::min(Oklch::contrastRatio(c, background), Oklch::contrastRatio(c, tinted)) >= ratio; };
    QColor made = accent;
    for (int step = 0; step < 50 && !reads(made); ++step) {
        lch.l = std::clamp(lch.l + (lighten ? 0.02 : -0.02), 0.0, 1.0);
        made = Oklch::toColor(lch);
    }
    return made;
}


// Draws the button's label in that colour (the border colour while disabled), added to the style
// sheet it has now, which sets no colour of its own.
inline void follow(QAbstractButton* button)
{
    if (!button)
        return;
    ParentPaletteWatch::follow(button, [button, sheet = button->styleSheet()] {
        const QWidget* from = button->parentWidget() ? button->parentWidget() : button;
        const QPalette source = from->palette();
        const QColor ink = readableOn(source.color(QPalette::Active, QPalette::Link), source.color(QPalette::Active, QPalette::Window),
                                      source.color(QPalette::Active, QPalette::WindowText));
        button->setStyleSheet(sheet + QStringLiteral("QPushButton { color: %1; } QPushButton:disabled { color: %2; }")
                                          .arg(ink.name(QColor::HexArgb), source.color(QPalette::Active, QPalette::Mid).name(QColor::HexArgb)));
    });
}

} // namespace kavro::ReadableLink
