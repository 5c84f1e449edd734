#include "LibraryCore/Support/CanonicalText.h"

namespace kavro::Text {

namespace {
// Every code point below U+0300 is its own NFC form and starts no composition, so texts made only
// of them are canonically equal exactly when equal.
bool belowCombiningMarks(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}
} // namespace

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    if (belowCombiningMarks(a) && belowCombiningMarks(b))
        return false;
    return a.toString().normalized(QString::NormalizationForm_C) == b.toString().normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || canonicallyEqual(QStringView(*a), QStringView(*b)));
}

QString canonicalForm(const QString& text)
{
    return belowCombiningMarks(text) ? text : text.normalized(QString::NormalizationForm_C);
}

std::optional<QString> canonicalForm(const std::optional<QString>& text)
{
    return text ? std::optional(canonicalForm(*text)) : std::nullopt;
}

} // namespace kavro::Text
