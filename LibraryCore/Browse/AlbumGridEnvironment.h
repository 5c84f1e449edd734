// Strict readers for the album grid's tuning environment variables: a value counts only when its whole
// text is a number, so a typo falls back to the default instead of half-applying. Pure; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::AlbumGridEnvironment {

// C-locale strtod syntax (sign, decimal or exponent form) over the whole text; empty text, leading white
// space, trailing characters and non-finite results (inf, nan, overflow) give no value.
std::optional<double> wholeDouble(QStringView text);

// Base-10 integer over the whole text: one optional "+" or "-", then only ASCII digits, within qint64.
std::optional<qint64> wholeInteger(QStringView text);

// The current value of a process environment variable, or no value when it is unset.
std::optional<QString> processValue(const char* name);

} // namespace kavro::AlbumGridEnvironment
