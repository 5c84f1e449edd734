// The ten colours of the current theme, as every view reads them. Plain value; any thread.
#pragma once

#include "KavroTheme/ColorScheme.h"

#include <QColor>

namespace kavro {

struct ThemeTokens {
    QColor background;                // window and page background
    QColor surface;                   // raised fills: panels, cards, sidebars
    QColor foreground;                // primary text and live controls
    QColor muted;                     // secondary text, idle symbols
    QColor accent;                    // selection, toggled states, highlights
    QColor border;                    // outlines, separators, hover fills
    QColor accentSelectionBackground; // fill of a selected row or tile
    QColor playingRowBackground;      // background of the current track's row
    QColor destructive;               // destructive actions and alerts
    QColor destructiveBackground;     // wash behind a destructive control

    // The tokens with the accent taken from artwork: the two accent washes follow it.
    ThemeTokens withDerivedArtworkAccent(const QColor& color, ColorScheme scheme) const;
    // The tokens while an artwork accent is still being found: the accent roles go muted.
    ThemeTokens withPendingArtworkAccentChrome(ColorScheme scheme) const;

    bool operator==(const ThemeTokens&) const = default;
};

// The colour at the given opacity (replacing its own).
QColor withOpacity(QColor color, double opacity);

} // namespace kavro
