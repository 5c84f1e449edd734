#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/ShownSpelling.h"

#include "LibraryCore/Support/Text.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace kavro::MetadataUnicodeNormalization {

QString canonicalDisplay(QStringView text)
{
    return Text::trimmed(text).normalized(QString::NormalizationForm_C);
}

QString nameTrimmed(QStringView text)
{
    // Only the BMP is read, so a surrogate (an emoji's tag sequence) is never cut.
    const auto edge = [](char16_t c) { return Text::isWhitespaceOrNewline(c) || u_charType(UChar32(c)) == U_FORMAT_CHAR; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && edge(text[begin].unicode()))
        ++begin;
    while (end > begin && edge(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

// A name pasted from a web page or typed on another keyboard carries these where the tags it sits
// beside do not.
bool invisibleInName(char16_t c)
{
    switch (c) {
    case 0x00AD: // soft hyphen
    case 0x200B: // zero-width space
    case 0x200E: case 0x200F: // left-to-right and right-to-left marks
    case 0x2060: // word joiner
    case 0xFE0E: case 0xFE0F: // text and emoji presentation: "❤" typed on a phone carries U+FE0F
    case 0xFEFF: // zero-width no-break space
        return true;
    default:
        return false;
    }
}

namespace {

// Runs of blanks (a no-break space, a tab, two spaces) as one space, invisible characters gone,
// full-width ASCII forms as ASCII and half-width katakana as the usual kana: "Daft\u00a0Punk",
// "Daft  Punk" and "ＤＡＦＴ ＰＵＮＫ" read as one name on screen, as "ｶﾞﾗｽ" and "ガラス" do.
// Joiners (ZWJ, ZWNJ) stay: they change how a script or an emoji is drawn.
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
        if (invisibleInName(c))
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
        // Its compatibility form; a half-width sound mark becomes the combining one, composed later.
        if (c >= 0xFF61 && c <= 0xFF9F)
            out += QString(QChar(c)).normalized(QString::NormalizationForm_KC);
        else
            out += QChar(c);
    }
    return out;
}

bool greekLetter(char32_t c)
{
    return (c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF);
}

// The marks the case fold leaves that one name in capitals and in small letters does not carry:
// "İ" folds to "i" and a dot above, the small letter having its own dot; Greek capitals are written
// without their accents and breathings (the dialytika stays, as capitals keep it: "ΑΪ" is not "ΑΙ").
QString withoutMarksCapitalsDrop(const QString& folded)
{
    // Most names hold neither: no decomposing them.
    if (std::none_of(folded.cbegin(), folded.cend(), [](QChar c) { return c.unicode() == 0x0307 || greekLetter(c.unicode()); }))
        return folded;
    const QString decomposed = folded.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    char32_t base = 0;
    bool changed = false;
    for (qsizetype i = 0; i < decomposed.size();) {
        const char32_t c = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
            ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
            : decomposed.at(i).unicode();
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        const bool mark = QChar::category(c) == QChar::Mark_NonSpacing;
        if (mark && ((base == u'i' && c == 0x0307) || (greekLetter(base) && c != 0x0308))) {
            changed = true;
        } else {
            out.append(decomposed.mid(i, width));
            if (!mark)
                base = c;
        }
        i += width;
    }
    return changed ? out : folded;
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
    return withoutMarksCapitalsDrop(QString(reinterpret_cast<const QChar*>(folded.getBuffer()), folded.length()))
        .normalized(QString::NormalizationForm_C);
}

} // namespace

QString browseAlbumCompareKey(QStringView text)
{
    // Marks go before the fold, so "Å" and "a" meet whatever their case. The edges trimmed as a
    // name tag is kept, so a name read from elsewhere (a compiler, a phone's shelf) meets the tag.
    return caseFolded(Text::foldDiacritics(foldSpacingAndWidth(canonicalDisplay(nameTrimmed(text)))));
}

QString browseArtistCompareKey(QStringView text)
{
    return caseFolded(foldSpacingAndWidth(canonicalDisplay(nameTrimmed(text))));
}

int spellingRank(QStringView spelling)
{
    bool upper = false;
    bool lower = false;
    for (const QChar c : spelling) {
        if (c.category() == QChar::Other_Control)
            return 2;
        upper = upper || c.isUpper() || c.isTitleCase();
        lower = lower || c.isLower();
    }
    return upper && lower ? 0 : 1;
}

QString shownSpelling(const QHash<QString, qint64>& tracksBySpelling)
{
    const QString* chosen = nullptr;
    qint64 most = 0;
    int chosenRank = 0;
    QByteArray chosenBytes;
    for (auto spelling = tracksBySpelling.cbegin(); spelling != tracksBySpelling.cend(); ++spelling) {
        QByteArray bytes = spelling.key().toUtf8();
        const int rank = spellingRank(spelling.key());
        if (!chosen || spelling.value() > most
            || (spelling.value() == most && (rank < chosenRank || (rank == chosenRank && bytes < chosenBytes)))) {
            chosen = &spelling.key();
            most = spelling.value();
            chosenRank = rank;
            chosenBytes = std::move(bytes);
        }
    }
    return chosen ? *chosen : QString();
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
