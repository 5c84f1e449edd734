#include "LibraryCore/Support/MetadataUnicodeNormalization.h"

#include "LibraryCore/Support/Text.h"

#include <algorithm>

#include <unicode/unistr.h>

namespace kavro::MetadataUnicodeNormalization {

QString canonicalDisplay(QStringView text)
{
    return Text::trimmed(text).normalized(QString::NormalizationForm_C);
}

namespace {

// Characters that draw nothing between letters: a name pasted from a web page or typed on
// another keyboard carries them where the tags it sits beside do not.
bool invisible(char16_t c)
{
    switch (c) {
    case 0x00AD: // soft hyphen
    case 0x200B: // zero-width space
    case 0x200E: case 0x200F: // left-to-right and right-to-left marks
    case 0x2060: // word joiner
    case 0xFEFF: // zero-width no-break space
        return true;
    default:
        return false;
    }
}

// Runs of blanks (a no-break space, a tab, two spaces) as one space, invisible characters gone,
// full-width ASCII forms as ASCII: "Daft\u00a0Punk", "Daft  Punk" and "ＤＡＦＴ ＰＵＮＫ" read as one
// name on screen. Joiners (ZWJ, ZWNJ) stay: they change how a script or an emoji is drawn.
QString foldSpacingAndWidth(const QString& text)
{
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() > u' ' && c.unicode() < 0x7f;
    });
    if (plain)
        return text;
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar ch : text) {
        char16_t c = ch.unicode();
        if (invisible(c))
            continue;
        if (Text::isWhitespaceOrNewline(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (c >= 0xFF01 && c <= 0xFF5E)
            c = char16_t(c - 0xFF01 + 0x21);
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += QChar(c);
    }
    return out;
}

// Unicode's full default case fold, composed again. Not a lower-casing: that spells a closing capital
// sigma as the final form and leaves a micro sign apart from a mu, so one name in capitals and in
// small letters would key apart. The fold can leave a letter decomposed ("ΐ" folds to ι and two
// marks), and canonically equal names must key alike. Kept here, apart from the search folds: a
// change to it changes every stored grouping and needs a migration.
QString caseFolded(const QString& text)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return Text::asciiCaseFolded(text);
    icu::UnicodeString folded(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    return QString(reinterpret_cast<const QChar*>(folded.getBuffer()), folded.length()).normalized(QString::NormalizationForm_C);
}

} // namespace

QString browseAlbumCompareKey(QStringView text)
{
    // Marks go before the fold, so "Å" and "a" meet whatever their case.
    return caseFolded(Text::foldDiacritics(foldSpacingAndWidth(canonicalDisplay(text))));
}

QString browseArtistCompareKey(QStringView text)
{
    return caseFolded(foldSpacingAndWidth(canonicalDisplay(text)));
}

bool compareKeyIsAsciiLowerCase(QStringView text)
{
    // Single spaces between printable ASCII; the edges may be blank, as trimming takes them.
    const QStringView inner = QStringView(Text::trimmed(text));
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const char16_t c = inner[i].unicode();
        if (c >= 0x7f || c < u' ' || (c == u' ' && inner[i - 1] == u' '))
            return false;
    }
    return true;
}

} // namespace kavro::MetadataUnicodeNormalization
