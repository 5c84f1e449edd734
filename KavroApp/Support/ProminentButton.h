// The one prominent button look (a window's or page's main action): the accent filled, its label
// in white or black (whichever reads on it), paler while disabled. Every other QPushButton keeps the application style's plain
// bordered look. Main thread.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

#include "KavroApp/Support/DisabledOpacity.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "KavroTheme/Oklch.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro::ProminentButton {

inline const QString kPadding = QStringLiteral("5px 14px");

// The label on the accent: white, or black where white would not read (a pale accent).
inline QColor labelColour(const QColor& accent)
{
    return Oklch::contrastRatio(accent, Qt::white) >= Oklch::contrastRatio(accent, Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
}

// The disabled look every prominent button shares, whatever its size: the fill and its label paler.
inline QString disabledRule(const QColor& accent)
{
    return QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
        .arg(withOpacity(accent, 0.35).name(QColor::HexArgb),
             withOpacity(labelColour(accent), kDisabledControlOpacity).name(QColor::HexArgb));
}

inline QString styleSheet(const QColor& accent, const QString& padding = kPadding)
{
    const QColor onAccent = labelColour(accent);
    return QStringLiteral("QPushButton { padding: %4; border: none; border-radius: 8px; background: %1; color: %2; }"
                          "QPushButton:hover { background: %3; }")
               .arg(accent.name(QColor::HexArgb), onAccent.name(QColor::HexArgb), accent.lighter(110).name(QColor::HexArgb), padding)
        + disabledRule(accent);
}

// In the accent its parent's palette gives as its link colour (the theme's, or its window's own),
// and again after each palette change of the parent: each scheme has an accent of its own.
inline void style(QPushButton* button, const QString& padding = kPadding)
{
    ParentPaletteWatch::follow(button, [button, padding] {
        const QWidget* source = button->parentWidget() ? button->parentWidget() : button;
        button->setStyleSheet(styleSheet(source->palette().color(QPalette::Active, QPalette::Link), padding));
    });
}

} // namespace kavro::ProminentButton
