// Number conversions of the MilkDrop engine: reading numbers from preset and equation text, and
// turning floats into integers. Equations and presets can produce any float (log, pow, 1e39), so no
// conversion here has undefined behaviour for NaN, infinities or huge values. Stateless; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <QStringView>

namespace kavro::MilkdropNumber {

// The value truncated toward zero; NaN, ±infinity and |value| >= 2^63 give 0.
int64_t truncated(float value) noexcept;

// As truncated(), then saturated to the range of int (the engine's counts and modes are ints).
int truncatedInt(float value) noexcept;

// A single-precision decimal number in the C locale whatever the process locale: an optional sign,
// digits with at most one full stop (at least one digit), an optional exponent ("e", optional sign,
// digits). The whole text must match; anything else (whitespace, "inf", "nan", hex, "1.2.3", "2e")
// gives none. Values beyond the float range become ±infinity, tiny ones 0, as strtof reads them.
std::optional<float> decimal(QStringView text);

// A decimal integer: optional sign, then ASCII digits only. Overflowing 64 bits gives none.
std::optional<int64_t> integer(QStringView text);

} // namespace kavro::MilkdropNumber
