/*
 * Text is measured here in user-perceived characters rather than UTF-16 units, and paths are cut
 * apart as plain strings without touching the disk. characterBoundaries is the base of the
 * character functions: characters slices the text between neighbouring offsets, and characterCount
 * counts the gaps between them. Text below U+0300 takes a short cut, and other text goes through
 * an ICU break iterator that is reused by later calls on the same thread. The path functions first
 * drop trailing slashes, so "/a/b/" and "/a/b" give the same parts, and fileStem builds on
 * lastPathComponent.
 */
#include "LibraryCore/PathInference/PathInferenceCommon.h"

#include "LibraryCore/Support/Text.h"

#include <limits>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace kavro::PathMetadataInference {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const noexcept { ubrk_close(iterator); }
};

// One character break iterator per thread: opening one is costly, resetting its text is not.
UBreakIterator* threadCharacterIterator()
{
    // The initialiser runs once per thread, so a failed open leaves null for the rest of that
    // thread's life. Callers must check for null; characterBoundaries then falls back to code
    // points.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            if (opened)
                ubrk_close(opened);
            opened = nullptr;
        }
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(opened);
    }();
    return iterator.get();
}

// Below U+0300 nothing combines or joins: every code unit is a character of its own, except CR LF.
// Most names are such text, so the break iterator is skipped for them.
bool eachCodeUnitIsACharacter(QStringView text) noexcept
{
    char16_t previous = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x300 || (unit == u'\n' && previous == u'\r'))
            return false;
        // Remembering the previous unit lets CR LF be caught as a pair, while a lone CR or LF
        // stays on the fast path.
        previous = unit;
    }
    return true;
}

} // namespace

QList<qsizetype> characterBoundaries(QStringView text)
{
    QList<qsizetype> boundaries;
    const qsizetype length = text.size();
    if (eachCodeUnitIsACharacter(text)) {
        // One entry more than there are units, since the end offset is part of the result: "abc"
        // gives 0, 1, 2, 3 and the empty text gives just 0.
        boundaries.resize(length + 1);
        for (qsizetype at = 0; at <= length; ++at)
            boundaries[at] = at;
        return boundaries;
    }
    UBreakIterator* iterator = threadCharacterIterator();
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes 32-bit lengths, so longer text goes to the fallback instead of being cut by the
    // cast.
    if (iterator && length <= std::numeric_limits<int32_t>::max()) {
        ubrk_setText(iterator, reinterpret_cast<const UChar*>(text.utf16()), int32_t(length), &status);
        if (U_SUCCESS(status)) {
            boundaries.reserve(length + 1);
            for (int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator))
                boundaries.append(at);
            // The iterator outlives this call and refers to the caller's buffer without owning it,
            // so it is detached before that buffer can go away.
            ubrk_setText(iterator, nullptr, 0, &status);
            // Callers rely on the last offset being the text's length, as it closes the final
            // character.
            if (boundaries.isEmpty() || boundaries.constLast() != length)
                boundaries.append(length);
            return boundaries;
        }
    }
    // Fallback without ICU: code points.
    for (qsizetype at = 0; at < length;) {
        boundaries.append(at);
        // A surrogate pair advances by two so it is never split; an unpaired surrogate counts as
        // one character.
        at += (text[at].isHighSurrogate() && at + 1 < length && text[at + 1].isLowSurrogate()) ? 2 : 1;
    }
    boundaries.append(length);
    return boundaries;
}

QList<QStringView> characters(QStringView text)
{
    const QList<qsizetype> boundaries = characterBoundaries(text);
    QList<QStringView> result;
    result.reserve(boundaries.size());
    // The slices are views into the caller's text and are valid only as long as it is.
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i)
        result.append(text.mid(boundaries[i], boundaries[i + 1] - boundaries[i]));
    return result;
}

qsizetype characterCount(QStringView text)
{
    if (eachCodeUnitIsACharacter(text))
        return text.size();
    // The boundary list holds at least the end offset, so the result cannot be negative.
    return characterBoundaries(text).size() - 1;
}

bool isWhitespaceCharacter(QStringView character)
{
    if (character.isEmpty())
        return false;
    char32_t first = character[0].unicode();
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        first = QChar::surrogateToUcs4(character[0], character[1]);
    return Text::isWhitespaceOrNewline(first);
}

bool startsWithAsciiOtherThan(QStringView text, QStringView possible) noexcept
{
    return !text.isEmpty() && text.front().unicode() < 0x80 && !possible.contains(text.front());
}

bool endsWithAsciiOtherThan(QStringView text, QStringView possible) noexcept
{
    return !text.isEmpty() && text.back().unicode() < 0x80 && !possible.contains(text.back());
}

std::optional<qint64> integerValue(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    // Accumulate negatively so that the minimum 64-bit value also fits.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checked before multiplying, because signed overflow is undefined. Division truncates
        // towards zero: with value -922337203685477580, digit 8 gives a limit of
        // -922337203685477580 and passes, while digit 9 gives -922337203685477579 and is refused.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" is refused while the
        // same digits after "-" are accepted.
        if (value == minimum)
            return std::nullopt;
        value = -value;
    }
    return value;
}

bool obeysTrackIndexRule(QStringView digits)
{
    // "7" and "07" qualify; "12" does not, as it may be part of a name.
    return !digits.isEmpty() && (characterCount(digits) == 1 || digits.startsWith(u'0'));
}

QString whitespaceNormalised(QStringView text)
{
    // One pass instead of a "\\s+" replacement: ICU's \\s is the White_Space property, which has no
    // character outside the BMP, so testing code units is exact.
    QString normalised;
    normalised.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'_' || u_isUWhiteSpace(unit)) {
            // Underscores and white space share one run, so "A _ B" becomes "A B".
            if (!inRun)
                normalised.append(u' ');
            inRun = true;
        } else {
            normalised.append(c);
            inRun = false;
        }
    }
    return Text::trimmed(normalised);
}

namespace {

QStringView withoutTrailingSlashes(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

QString lastPathComponent(QStringView path)
{
    path = withoutTrailingSlashes(path);
    if (path == u"/")
        return {};
    const qsizetype slash = path.lastIndexOf(u'/');
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and the whole name is
    // returned.
    return path.mid(slash + 1).toString();
}

QString pathByDeletingLastComponent(QStringView path)
{
    path = withoutTrailingSlashes(path);
    if (path.isEmpty() || path == u"/")
        return {};
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    QStringView parent = path.left(slash);
    while (parent.size() > 1 && parent.endsWith(u'/'))
        parent.chop(1);
    // For "/a" the part before the slash is empty, which means the root; a bare "a" has already
    // returned empty above.
    return parent.isEmpty() ? QStringLiteral("/") : parent.toString();
}

QString fileStem(QStringView path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 marks a hidden file, not an extension: ".cover" stays whole, while "01.
    // Song.mp3" gives "01. Song".
    return dot > 0 ? name.left(dot) : name;
}

bool sameIgnoringCase(QStringView a, QStringView b)
{
    return Text::foldCase(a) == Text::foldCase(b);
}

} // namespace kavro::PathMetadataInference
