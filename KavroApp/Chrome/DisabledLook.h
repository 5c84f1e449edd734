// How much a control that draws itself fades while disabled (on its own or with its page): the
// style's own controls fade alike, so a disabled one never reads as one that answers a click.
#pragma once

#include "KavroApp/Support/DisabledOpacity.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace kavro {

inline double enabledOpacity(const QWidget& widget) { return widget.isEnabled() ? 1.0 : kDisabledControlOpacity; }

namespace detail {
class WholeFade final : public QObject {
public:
    using QObject::QObject;
    static void apply(QWidget* widget)
    {
        if (widget->isEnabled()) {
            widget->setGraphicsEffect(nullptr);
            return;
        }
        auto* fade = new QGraphicsOpacityEffect(widget);
        fade->setOpacity(kDisabledControlOpacity);
        widget->setGraphicsEffect(fade);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            apply(static_cast<QWidget*>(watched));
        return false;
    }
};
} // namespace detail

// For a control drawn by parts that keep their own colours (a stock slider's accent fill, a row's
// cover and names): while disabled it fades whole, through an opacity effect of its own.
inline void fadeWholeWhileDisabled(QWidget* widget)
{
    widget->installEventFilter(new detail::WholeFade(widget));
    detail::WholeFade::apply(widget);
}

} // namespace kavro
