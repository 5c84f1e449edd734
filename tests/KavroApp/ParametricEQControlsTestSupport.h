// Shared pieces of the equaliser control tests: pointer events as a widget receives them, pixel
// probes, and a real equaliser state over an in-memory store.
#pragma once

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQState.h"

namespace kavro::test {

inline void eqMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Alpha of the image's pixel at logical point (x, y).
inline int eqAlphaAt(const QImage& image, double x, double y)
{
    const double r = image.devicePixelRatio();
    return qAlpha(image.pixel(int(x * r), int(y * r)));
}

inline bool eqAnyOpaque(const QImage& image, QRectF logical)
{
    const double r = image.devicePixelRatio();
    for (int y = int(logical.top() * r); y < int(logical.bottom() * r) && y < image.height(); ++y)
        for (int x = int(logical.left() * r); x < int(logical.right() * r) && x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                return true;
    return false;
}

inline QAction* eqAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

struct EQStateRig {
    InMemorySettingsStore store;
    // Switched on once before: the default bands, not a fresh install's Warmth.
    bool switchedOnBefore = (store.setBool(ParametricEQPreferences::hasEverEnabledKey, true), true);
    ParametricEQState state{store};
};

} // namespace kavro::test
