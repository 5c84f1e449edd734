// How much a control that draws itself fades while disabled: the style's own controls fade alike.
#pragma once

namespace kavro {

inline constexpr double kDisabledControlOpacity = 0.4;

} // namespace kavro
