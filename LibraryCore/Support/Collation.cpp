#include "LibraryCore/Support/Collation.h"

#include <memory>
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
bool plainAscii(QStringView text) noexcept
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!(u == u' ' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')))
            return false;
    }
    return true;
}

int comparePlainAscii(QStringView a, QStringView b) noexcept
{
    const auto fold = [](char16_t u) { return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u; };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = fold(a[i].unicode());
        const char16_t y = fold(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

QCollator localizedCaseInsensitive(bool numericDigits)
{
    QCollator collator(sortLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(numericDigits);
    return collator;
}

int compareSortText(QStringView a, QStringView b)
{
    UCollator* collator = threadCollator();
    if (!collator)
        return comparePlainAscii(a, b);
    // A locale that tailors plain letters (Danish "aa", Swedish v and w) gets no shortcut.
    thread_local const bool untailored = [collator] {
        int32_t length = 0;
        ucol_getRules(collator, &length);
        return length == 0;
    }();
    if (untailored && plainAscii(a) && plainAscii(b))
        return comparePlainAscii(a, b);
    const UCollationResult result = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                                                 reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()));
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace kavro::Collation
