/*
 * Trims, folds, counts, cuts and matches text through ICU, with Qt strings at the edges. Input
 * views are mostly aliased rather than copied, so an ICU object that reads them must be finished
 * before the view goes. The foldings try a plain ASCII path first and go to ICU's normalizers only
 * for other text. Objects that are costly to make and not shareable are reused: one break iterator
 * per thread for graphemes, and a locked pool of matchers per compiled pattern. ICU failures
 * mostly surface as a thrown Error.
 */
#include "LibraryCore/Support/Text.h"

#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/TextGraphemes.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <QLocale>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace kavro::Text {

namespace {

// QChar and UChar are both UTF-16 code units, so views convert by pointer.
const UChar* uchars(QStringView text) noexcept
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// A read-only ICU string that aliases the view's storage (no copy); the view must outlive it.
icu::UnicodeString alias(QStringView text)
{
    // An empty view may hold a null pointer, so it becomes an ordinary empty string.
    if (text.isEmpty())
        return icu::UnicodeString();
    // The false says that the text has no terminating zero; the length alone bounds it.
    return icu::UnicodeString(false, uchars(text), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString icuErrorText(UErrorCode status)
{
    return QString::fromLatin1(u_errorName(status));
}

} // namespace

bool isWhitespaceOrNewline(char32_t c) noexcept
{
    // These are controls and line or paragraph separators, which the space category tested below
    // does not include.
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
    }
}

QString trimmed(QStringView text)
{
    // Every member of the set lies in the BMP, so a surrogate is never trimmed.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhitespaceOrNewline(text[begin].unicode()))
        ++begin;
    while (end > begin && isWhitespaceOrNewline(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

// True for an empty text as well.
bool isBlank(QStringView text)
{
    for (QChar c : text) {
        if (!isWhitespaceOrNewline(c.unicode()))
            return false;
    }
    return true;
}

// No text and text of whitespace alone both give none, so a returned string has at least one
// character.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString result = trimmed(*text);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

namespace {

// Lower-cases plain ASCII text, as every locale but Turkish and Azeri does; none when the text is not ASCII.
std::optional<QString> asciiLowercased(QStringView text)
{
    // Sized for the whole text at once, as ASCII lower-casing keeps the length. The first
    // non-ASCII character abandons it.
    QString lowered(text.size(), Qt::Uninitialized);
    QChar* out = lowered.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return std::nullopt;
        *out++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u);
    }
    return lowered;
}

// NFD, nonspacing marks dropped, optionally case-folded, then NFC: the effect of the transliteration
// "NFD; [:Nonspacing Mark:] Remove; NFC", with immutable, thread-safe normalizer instances.
QString stripNonspacingMarks(QStringView text, bool foldCase)
{
    // ASCII holds no marks and is its own NFD and NFC; its default case folding is plain lower-casing.
    // Most library texts are ASCII, and the analysis folds every artist and album of a scan.
    if (std::optional<QString> ascii = asciiLowercased(text))
        return foldCase ? *std::move(ascii) : text.toString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        throw Error(QStringLiteral("Unicode normalisation is unavailable (%1).").arg(icuErrorText(status)));

    icu::UnicodeString decomposed = nfd->normalize(alias(text), status);
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // Decomposed "ö" is "o" and U+0308, and only the mark goes, so "Björk" becomes "Bjork".
        // Letters that have no decomposition, such as "ø", stay.
        if (u_charType(c) != U_NON_SPACING_MARK)
            stripped.append(c);
        // Steps by one or two code units, so a surrogate pair is read as one character.
        i += U16_LENGTH(c);
    }
    // Folding can expose new decomposable letters (e.g. U+1E9E), so fold before recomposing.
    if (foldCase)
        stripped.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString result = nfc->normalize(stripped, status);
    if (U_FAILURE(status))
        throw Error(QStringLiteral("Unicode normalisation failed (%1).").arg(icuErrorText(status)));
    return toQString(result);
}

} // namespace

QString foldCaseAndDiacritics(QStringView text)
{
    return stripNonspacingMarks(text, true);
}

QString foldDiacritics(QStringView text)
{
    return stripNonspacingMarks(text, false);
}

// Full folding, which can lengthen the text: "ß" becomes "ss". Diacritics stay, and the result is
// not normalised.
QString foldCase(QStringView text)
{
    icu::UnicodeString copy(uchars(text), int32_t(text.size()));
    copy.foldCase(U_FOLD_CASE_DEFAULT);
    return toQString(copy);
}

// Folds width and compatibility forms, case, and the marks over Latin and Greek letters. Marks in
// other scripts stay, because there they make different letters: "é" is searched as "e", but
// Cyrillic "й" does not become "и".
QString searchFolded(QStringView text)
{
    if (std::optional<QString> ascii = asciiLowercased(text))
        return *std::move(ascii);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        throw Error(QStringLiteral("Unicode normalisation is unavailable (%1).").arg(icuErrorText(status)));
    // What draws nothing inside a word is no part of it, as the name keys take it: "Sig\u200bur"
    // and "Ágæ\u00adtis" are searched as "Sigur" and "Ágætis".
    QString visible;
    // Looks before copying, so text without such characters is not rebuilt.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return MetadataUnicodeNormalization::invisibleInName(c.unicode()); })) {
        visible.reserve(text.size());
        for (const QChar c : text)
            if (!MetadataUnicodeNormalization::invisibleInName(c.unicode()))
                visible += c;
        // The view now points into the local string, which therefore has to live until the
        // normalizer below has read it.
        text = visible;
    }
    // Compatibility composition makes a ligature such as "ﬁ" the two letters "fi" and full-width
    // letters ordinary ones.
    icu::UnicodeString folded = nfkc->normalize(alias(text), status);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString decomposed = nfd->normalize(folded, status);
    icu::UnicodeString kept;
    // A mark belongs to the letter before it (its own script is "inherited").
    bool overLatinOrGreek = false;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        // A mark leaves the flag alone, so several marks on one letter all share that letter's
        // fate. A mark at the very start has no letter and is kept.
        if (u_charType(c) == U_NON_SPACING_MARK) {
            if (!overLatinOrGreek)
                kept.append(c);
            continue;
        }
        UErrorCode scriptStatus = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &scriptStatus);
        // Spaces, digits and punctuation belong to neither script, so they clear the flag too.
        overLatinOrGreek = script == USCRIPT_LATIN || script == USCRIPT_GREEK;
        kept.append(c);
    }
    // Joins the kept marks to their letters again: "и" and U+0306 become one "й".
    icu::UnicodeString result = nfc->normalize(kept, status);
    if (U_FAILURE(status))
        throw Error(QStringLiteral("Unicode normalisation failed (%1).").arg(icuErrorText(status)));
    return toQString(result);
}

// Uses the root locale, so "I" gives "i" whatever language the user's system is set to.
QString lowercased(QStringView text)
{
    if (std::optional<QString> ascii = asciiLowercased(text))
        return *std::move(ascii);
    icu::UnicodeString copy(uchars(text), int32_t(text.size()));
    copy.toLower(icu::Locale::getRoot());
    return toQString(copy);
}

// Changes A to Z alone: "BJÖRK" becomes "bjÖrk".
QString asciiCaseFolded(QStringView text)
{
    QString folded = text.toString();
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(char16_t(c.unicode() + (u'a' - u'A')));
    return folded;
}

// Stricter than toLongLong by itself, which would let surrounding spaces through. "+12" gives 12;
// "", "-", " 12" and "1.5" give none.
std::optional<qint64> decimalInt64(QStringView text)
{
    const qsizetype digitsFrom = !text.isEmpty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (digitsFrom >= text.size())
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    bool ok = false;
    // The shape is known to be right by now, so this fails only on overflow, as for
    // 9223372036854775808.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString localeLowercased(QStringView text)
{
    // Read once per thread; a system locale changed later is not noticed by that thread.
    thread_local const QLocale locale = QLocale::system();
    thread_local const bool dotlessI = locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
    // In Turkish and Azeri a capital "I" lowers to dotless "ı", so even ASCII text must take the
    // locale's own path.
    if (!dotlessI) {
        if (std::optional<QString> ascii = asciiLowercased(text))
            return *std::move(ascii);
    }
    return locale.toLower(text.toString());
}

namespace {

// Walks the grapheme boundaries after the start of the text, in order, until visit returns false.
// Returns how many boundaries were visited.
template <typename Visit>
qsizetype forEachGraphemeEnd(QStringView text, Visit visit)
{
    // Returns before the iterator is needed. The visitor must not start another walk on the same
    // thread, since both would move the one iterator.
    if (text.isEmpty())
        return 0;
    // Break iterators are not thread-safe; one per thread, made on first use.
    thread_local std::unique_ptr<icu::BreakIterator> iterator;
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !iterator) {
            // Leaves the slot empty after a failure, so the next call tries again.
            iterator.reset();
            throw Error(QStringLiteral("Character boundaries are unavailable (%1).").arg(icuErrorText(status)));
        }
    }
    UText utext = UTEXT_INITIALIZER;
    // Opens the view's code units in place, which makes the boundaries below UTF-16 offsets into
    // the caller's text.
    utext_openUChars(&utext, uchars(text), int64_t(text.size()), &status);
    iterator->setText(&utext, status);
    qsizetype count = 0;
    if (U_SUCCESS(status)) {
        iterator->first();
        for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
            ++count;
            // Each offset is the end of one grapheme and the start of the next; the last one is
            // the text's length.
            if (!visit(qsizetype(end)))
                break;
        }
    }
    // Detach the iterator from the view's storage before it goes away.
    iterator->setText(icu::UnicodeString());
    utext_close(&utext);
    if (U_FAILURE(status))
        throw Error(QStringLiteral("Character boundaries failed (%1).").arg(icuErrorText(status)));
    return count;
}

} // namespace

// Counts what a reader sees as characters: "e" followed by U+0301 is two code units but one
// grapheme.
qsizetype graphemeCount(QStringView text)
{
    return forEachGraphemeEnd(text, [](qsizetype) { return true; });
}

QString graphemePrefix(QStringView text, qsizetype count)
{
    // Each grapheme holds at least one code unit, so a short text cannot need cutting.
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text.toString();
    // Stays at the full length when the text has fewer graphemes than asked for.
    qsizetype cut = text.size();
    forEachGraphemeEnd(text, [&](qsizetype end) {
        // Counts down the parameter itself. For "abcd" and 2, the end at 1 leaves 1 and goes on;
        // the end at 2 leaves 0 and becomes the cut, giving "ab".
        if (--count > 0)
            return true;
        cut = end;
        return false;
    });
    return text.left(cut).toString();
}

// Wider than the decimal digits: "½" and "Ⅳ" have a numeric type too.
bool hasNumericType(char32_t c) noexcept
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Keeps or drops whole graphemes, judged by their first code point, so a letter takes its marks
// along. A maxCount below 1 sets no limit.
QString graphemesKeeping(QStringView text, bool (*keep)(char32_t), qsizetype maxCount)
{
    QString kept;
    kept.reserve(text.size());
    qsizetype start = 0;
    qsizetype count = 0;
    forEachGraphemeEnd(text, [&](qsizetype end) {
        const QStringView grapheme = text.mid(start, end - start);
        start = end;
        char32_t first = grapheme.front().unicode();
        // Joins a surrogate pair into its code point before keep sees it. An unpaired surrogate is
        // passed on as it is.
        if (grapheme.size() > 1 && QChar::isSurrogate(first) && grapheme.front().isHighSurrogate())
            first = QChar::surrogateToUcs4(grapheme.at(0), grapheme.at(1));
        if (!keep(first))
            return true;
        kept.append(grapheme);
        // Stops the walk right after the last wanted grapheme was added; dropped ones do not
        // count.
        return maxCount < 1 || ++count < maxCount;
    });
    return kept;
}

// ---- Regex ----

struct Regex::Impl {
    // Immutable after construction; ICU documents compiled patterns as safe to share between threads.
    std::unique_ptr<icu::RegexPattern> pattern;
    QString source;

    // Matchers are costly to create, so finished ones wait here for the next call (any thread).
    mutable std::mutex poolMutex;
    // Declared after the pattern its matchers refer to, so it is destroyed before it.
    mutable std::vector<std::unique_ptr<icu::RegexMatcher>> pool; // guarded by poolMutex

    // A matcher lent to one call; it goes back to the pool when the call ends.
    struct Lease {
        const Impl* owner = nullptr;
        std::unique_ptr<icu::RegexMatcher> matcher;
        // Copying is deleted, so a matcher goes back once. Returning a lease by value still works,
        // because it is built directly in the caller's variable.
        Lease(const Impl* o, std::unique_ptr<icu::RegexMatcher> m) : owner(o), matcher(std::move(m)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease()
        {
            // Runs also when the call ends in an exception. At most 16 matchers wait; one above
            // that is destroyed with the lease.
            const std::lock_guard lock(owner->poolMutex);
            if (owner->pool.size() < 16)
                owner->pool.push_back(std::move(matcher));
        }
        icu::RegexMatcher* operator->() const noexcept { return matcher.get(); }
        icu::RegexMatcher& operator*() const noexcept { return *matcher; }
    };

    // A matcher of its own for one call, reading the text held by `input` (which must outlive it).
    Lease matcher(const icu::UnicodeString& input) const
    {
        // The lock covers only the taking from the pool, so resetting or creating a matcher holds
        // up no other thread.
        std::unique_ptr<icu::RegexMatcher> reused;
        {
            const std::lock_guard lock(poolMutex);
            if (!pool.empty()) {
                reused = std::move(pool.back());
                pool.pop_back();
            }
        }
        if (reused) {
            // A pooled matcher still refers to the text of its last call, so it must be pointed at
            // the new one before anything else.
            reused->reset(input);
            return Lease(this, std::move(reused));
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> result(pattern->matcher(input, status));
        if (U_FAILURE(status) || !result)
            throw Error(QStringLiteral("The regular expression “%1” could not be used (%2).")
                            .arg(source, icuErrorText(status)));
        return Lease(this, std::move(result));
    }

    // The replacement follows ICU's syntax: "$1" inserts a group and a backslash makes the next
    // character literal. Naming a group the pattern lacks ends in the Error below.
    QString replace(QStringView text, QStringView replacement, bool all) const
    {
        const icu::UnicodeString input = alias(text);
        auto found = matcher(input);
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString result = all ? found->replaceAll(alias(replacement), status)
                                              : found->replaceFirst(alias(replacement), status);
        if (U_FAILURE(status))
            throw Error(QStringLiteral("The replacement “%1” is not valid for “%2” (%3).")
                            .arg(replacement.toString(), source, icuErrorText(status)));
        return toQString(result);
    }
};

namespace {

// Call only after a successful match or find. Group 0 is the whole match, and the ranges are
// UTF-16 offsets with an exclusive end. For (a)|(b) on "b", group 1 is none with {-1, -1} and
// group 2 is "b" with {0, 1}.
RegexMatch matchFrom(const icu::RegexMatcher& matcher, const icu::UnicodeString& input)
{
    UErrorCode status = U_ZERO_ERROR;
    RegexMatch match;
    const int32_t groups = matcher.groupCount();
    match.groups.reserve(groups + 1);
    match.groupRanges.reserve(groups + 1);
    for (int32_t group = 0; group <= groups; ++group) {
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        if (U_FAILURE(status) || start < 0) {
            // ICU calls do nothing once the status holds a failure, so it is cleared for the
            // groups that follow.
            status = U_ZERO_ERROR;
            match.groups.append(std::nullopt);
            match.groupRanges.append({-1, -1});
            continue;
        }
        match.groups.append(QString(reinterpret_cast<const QChar*>(input.getBuffer()) + start, end - start));
        match.groupRanges.append({start, end});
    }
    match.start = match.groupRanges[0].first;
    match.end = match.groupRanges[0].second;
    return match;
}

} // namespace

Regex::Regex(QStringView pattern, unsigned options) : d(std::make_unique<Impl>())
{
    // Translates this class's option bits to ICU's flags; they combine freely.
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & DotAll)
        flags |= UREGEX_DOTALL;
    if (options & Multiline)
        flags |= UREGEX_MULTILINE;
    if (options & Comments)
        flags |= UREGEX_COMMENTS;
    // Set before compiling, as the error texts quote it.
    d->source = pattern.toString();
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    d->pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(uchars(pattern), int32_t(pattern.size())),
                                                flags, parseError, status));
    if (U_FAILURE(status) || !d->pattern)
        throw Error(QStringLiteral("The regular expression “%1” does not compile at offset %2 (%3).")
                        .arg(d->source)
                        .arg(parseError.offset)
                        .arg(icuErrorText(status)));
}

// Defaulted here and not in a header, as Impl is complete only in this place. A Regex that was
// moved from has no Impl and may only be assigned to or destroyed.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

// The pattern must cover the entire text, unlike contains: "b" is contained in "abc" but does not
// match it. An ICU failure while matching reads as false.
bool Regex::matches(QStringView text) const
{
    // Declared before the matcher, here and in the methods below, so the text outlives the lease
    // that reads it.
    const icu::UnicodeString input = alias(text);
    auto matcher = d->matcher(input);
    UErrorCode status = U_ZERO_ERROR;
    const bool result = matcher->matches(status);
    return U_SUCCESS(status) && result;
}

bool Regex::contains(QStringView text) const
{
    const icu::UnicodeString input = alias(text);
    auto matcher = d->matcher(input);
    return matcher->find();
}

std::optional<RegexMatch> Regex::firstMatch(QStringView text, qsizetype from) const
{
    // An offset equal to the length is allowed, since an empty match can still lie at the end.
    if (from < 0 || from > text.size())
        return std::nullopt;
    const icu::UnicodeString input = alias(text);
    auto matcher = d->matcher(input);
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(int64_t(from), status) || U_FAILURE(status))
        return std::nullopt;
    return matchFrom(*matcher, input);
}

QList<RegexMatch> Regex::allMatches(QStringView text) const
{
    const icu::UnicodeString input = alias(text);
    auto matcher = d->matcher(input);
    QList<RegexMatch> result;
    // Each find goes on from the end of the last match, so matches do not overlap: "aa" in "aaaa"
    // is found at 0 and 2.
    while (matcher->find())
        result.append(matchFrom(*matcher, input));
    return result;
}

QString Regex::replaceAll(QStringView text, QStringView replacement) const
{
    return d->replace(text, replacement, true);
}

QString Regex::replaceFirst(QStringView text, QStringView replacement) const
{
    return d->replace(text, replacement, false);
}

QStringList Regex::split(QStringView text) const
{
    // The pieces between matches, empty ones kept; an empty match splits nothing.
    const icu::UnicodeString input = alias(text);
    auto matcher = d->matcher(input);
    QStringList result;
    qsizetype pieceStart = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find()) {
        const qsizetype start = matcher->start(status);
        const qsizetype end = matcher->end(status);
        // Leaves pieceStart where it was, so the text around an empty match stays in one piece.
        if (start == end)
            continue;
        result.append(text.mid(pieceStart, start - pieceStart).toString());
        pieceStart = end;
    }
    // The rest after the last match is added even when empty, so the list has at least one piece:
    // "," splits "a,,b," into "a", "", "b" and "", and a text without a match comes back whole.
    result.append(text.mid(pieceStart).toString());
    return result;
}

} // namespace kavro::Text
