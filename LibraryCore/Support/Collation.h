// Collators that sort names the way the user's desktop does. Make one per sort: a QCollator is not
// shared between threads.
#pragma once

#include <QCollator>

namespace kavro::Collation {

// Case-insensitive and accent-aware in the user's locale; digit runs compare by value when
// `numericDigits`. The C locale compares code units only, so US English stands in for it.
QCollator localizedCaseInsensitive(bool numericDigits = false);

} // namespace kavro::Collation
