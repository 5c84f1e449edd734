// How much a control that draws itself fades while disabled (on its own or with its page): the
// style's own controls fade alike, so a disabled one never reads as one that answers a click.
#pragma once

#include "KavroApp/Support/DisabledOpacity.h"

#include <QWidget>

namespace kavro {

inline double enabledOpacity(const QWidget& widget) { return widget.isEnabled() ? 1.0 : kDisabledControlOpacity; }

} // namespace kavro
