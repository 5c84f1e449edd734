// A symbol icon or picture in a colour read from the widget's palette, drawn again after each of its
// palette changes: a symbol is a picture in fixed colours, and drawn once it keeps the scheme it was
// made in, faint or glaring after a light/dark switch. Main thread.
#pragma once

#include "KavroApp/Support/PaletteRedraw.h"
#include "KavroTheme/ThemeAssets.h"

#include <functional>
#include <QAbstractButton>
#include <QLabel>
#include <QPalette>

namespace kavro::ThemedSymbol {

// The colour a symbol takes from the widget it is drawn on.
using Ink = std::function<QColor(const QWidget&)>;

inline Ink role(QPalette::ColorRole role)
{
    return [role](const QWidget& widget) { return widget.palette().color(QPalette::Active, role); };
}

inline void setIcon(QAbstractButton* button, const QString& symbol, Ink ink)
{
    PaletteRedraw::set(button, [button, symbol, ink = std::move(ink)] { button->setIcon(ThemeAssets::symbolIcon(symbol, ink(*button))); });
}

inline void setPixmap(QLabel* label, const QString& symbol, int side, Ink ink)
{
    PaletteRedraw::set(label, [label, symbol, side, ink = std::move(ink)] {
        label->setPixmap(ThemeAssets::symbolPixmap(symbol, side, ink(*label), label->devicePixelRatioF()));
    });
}

} // namespace kavro::ThemedSymbol
