// The colour scheme a surface is drawn in. Plain value; any thread.
#pragma once

namespace kavro {

enum class ColorScheme { Light, Dark };

} // namespace kavro
