// Grapheme filters of the text utilities (Text.cpp, on ICU): which characters are numbers, and a
// text reduced to the characters a rule keeps. Pure; any thread.
#pragma once

#include <QString>
#include <QStringView>

namespace kavro::Text {

// True when the code point has a Unicode numeric type (decimal, digit or numeric): digits of any
// script, superscripts, fractions, Roman numerals, CJK numerals such as 三.
bool hasNumericType(char32_t c) noexcept;
// The user-perceived characters whose first code point passes keep, in order, at most maxCount of
// them (no limit below 1).
QString graphemesKeeping(QStringView text, bool (*keep)(char32_t firstCodePoint), qsizetype maxCount);

} // namespace kavro::Text
