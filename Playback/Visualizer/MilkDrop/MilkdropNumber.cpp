/*
 * Converts text to numbers and floats to integers with each range check made before the step that
 * could overflow. The text readers check the grammar themselves, so partial matches and the extra
 * forms strtof accepts never get through.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropNumber.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <QByteArray>

namespace kavro::MilkdropNumber {

namespace {

// QChar::isDigit would also accept digits of other scripts, which the arithmetic in integer()
// cannot handle.
bool isDigit(QChar c) noexcept { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// strtof follows the process locale (Qt sets it from the environment), so it gets the C locale.
locale_t cLocale()
{
    // Created once on first use, which the language makes thread-safe, and kept for the life of
    // the process.
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

// The negated comparison also catches NaN, which compares false with everything. It must precede
// the cast, which is undefined for values out of range.
int64_t truncated(float value) noexcept
{
    // -2^63 itself would fit, but one fixed bound for both signs keeps the rule simple.
    if (!(std::fabs(value) < 0x1p63f))
        return 0;
    return int64_t(value);
}

// 1e10 saturates to 2147483647, but 1e30 gives 0 because truncated() has already turned it into 0.
int truncatedInt(float value) noexcept
{
    const int64_t whole = truncated(value);
    if (whole > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (whole < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(whole);
}

std::optional<float> decimal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Accepts "5." and ".5" but not a lone "." or sign.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        int exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    // Only ASCII is left at this point, so nothing is lost, and the byte array supplies the
    // terminating zero strtof_l needs.
    const QByteArray latin = text.toLatin1();
    return strtof_l(latin.constData(), nullptr, cLocale());
}

std::optional<int64_t> integer(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate toward the negative side: its range is one larger.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        const int digit = text[i].unicode() - '0';
        // Tests before multiplying, as signed overflow is undefined. With -922337203685477580 so
        // far, digit 8 passes and reaches exactly -2^63, while digit 9 raises the limit to
        // -922337203685477579 and is refused.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // 2^63 has no positive counterpart in 64 bits, so negating it would overflow.
        if (value == std::numeric_limits<int64_t>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace kavro::MilkdropNumber
