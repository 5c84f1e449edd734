#include "LibraryCore/Support/Collation.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <QLocale>
#include <unicode/ucol.h>

namespace kavro::Collation {

namespace {

QLocale sortLocale()
{
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

struct CollatorDeleter {
    void operator()(UCollator* collator) const noexcept { ucol_close(collator); }
};

// This thread's collator: secondary strength (case ignored, accents kept as a tie-break).
UCollator* threadCollator()
{
    thread_local std::unique_ptr<UCollator, CollatorDeleter> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* made = ucol_open(sortLocale().name().toUtf8().constData(), &status);
        if (U_FAILURE(status) || !made) {
            status = U_ZERO_ERROR;
            made = ucol_open("", &status); // the root collation
        }
        if (made)
            ucol_setStrength(made, UCOL_SECONDARY);
        return std::unique_ptr<UCollator, CollatorDeleter>(made);
    }();
    return collator.get();
}

// Letters, digits and spaces of ASCII: the collation orders them as their case-folded code units
// (space before digits before letters, case ignored), so texts of nothing else need no collator.
constexpr bool plainAsciiUnit(char16_t u) noexcept
{
    return u == u' ' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

constexpr char16_t folded(char16_t u) noexcept
{
    return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
}

// The units of a QStringView or of UTF-8 bytes, as char16_t.
char16_t unitAt(QStringView text, qsizetype i) noexcept { return text[i].unicode(); }
char16_t unitAt(std::string_view text, std::size_t i) noexcept { return char16_t(static_cast<unsigned char>(text[i])); }

// This thread's collator, and whether plain ASCII may skip it: not in a locale that tailors plain
// letters (Danish "aa", Swedish v and w).
struct ThreadCollation {
    UCollator* collator = nullptr;
    bool plainShortcut = false;
};

const ThreadCollation& threadCollation()
{
    thread_local const ThreadCollation collation = [] {
        ThreadCollation made;
        made.collator = threadCollator();
        if (made.collator) {
            int32_t length = 0;
            ucol_getRules(made.collator, &length);
            made.plainShortcut = length == 0;
        }
        return made;
    }();
    return collation;
}

// The order of two texts decided on their plain ASCII alone, in one pass: the first unit pair that
// differs once case-folded, while every unit up to it is plain (such units carry primary weights in
// code-unit order, so what follows cannot change it); none (the collator decides) as soon as a unit
// that is not plain takes part.
template <typename Text>
std::optional<int> comparePlainPrefix(Text a, Text b) noexcept
{
    const auto n = std::min(a.size(), b.size());
    for (decltype(a.size()) i = 0; i < n; ++i) {
        const char16_t x = unitAt(a, i);
        const char16_t y = unitAt(b, i);
        if (!plainAsciiUnit(x) || !plainAsciiUnit(y))
            return std::nullopt;
        if (folded(x) != folded(y))
            return folded(x) < folded(y) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // One is the other's start: shorter first, when what the longer goes on with is plain too.
    const bool aLonger = a.size() > b.size();
    if (!plainAsciiUnit(unitAt(aLonger ? a : b, n)))
        return std::nullopt;
    return aLonger ? 1 : -1;
}

template <typename Text>
int comparePlainAscii(Text a, Text b) noexcept
{
    const auto n = std::min(a.size(), b.size());
    for (decltype(a.size()) i = 0; i < n; ++i) {
        const char16_t x = folded(unitAt(a, i));
        const char16_t y = folded(unitAt(b, i));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int resultOf(UCollationResult result) noexcept
{
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace

QCollator localizedCaseInsensitive(bool numericDigits)
{
    QCollator collator(sortLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(numericDigits);
    return collator;
}

namespace {

// The plain shortcut, else the collator (collate gets it), the same for either form of text.
template <typename Text, typename Collate>
int compareWith(Text a, Text b, Collate collate)
{
    const ThreadCollation& collation = threadCollation();
    if (!collation.collator)
        return comparePlainAscii(a, b);
    if (collation.plainShortcut)
        if (const std::optional<int> plain = comparePlainPrefix(a, b))
            return *plain;
    return collate(collation.collator);
}

} // namespace

int compareSortText(QStringView a, QStringView b)
{
    return compareWith(a, b, [&](UCollator* collator) {
        return resultOf(ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                                     reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size())));
    });
}

int compareSortTextUtf8(std::string_view a, std::string_view b)
{
    return compareWith(a, b, [&](UCollator* collator) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = ucol_strcollUTF8(collator, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
        if (U_FAILURE(status))
            return compareSortText(QString::fromUtf8(a.data(), qsizetype(a.size())), QString::fromUtf8(b.data(), qsizetype(b.size())));
        return resultOf(result);
    });
}

} // namespace kavro::Collation
