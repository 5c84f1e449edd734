// Text utilities on ICU shared by every subsystem: trimming, blank tests, folding,
// grapheme counting and a compiled-once regular expression. Pure; any thread.
#pragma once

#include <memory>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro::Text {

// The white-space-and-newline set: Unicode space separators, tab, U+000A..U+000D, U+0085, U+2028, U+2029.
bool isWhitespaceOrNewline(char32_t c) noexcept;

// Removes leading and trailing white space and newlines (the set above).
QString trimmed(QStringView text);
// True when the text is empty after trimming.
bool isBlank(QStringView text);
inline bool isBlank(const QString& text) { return isBlank(QStringView(text)); }
inline bool isBlank(const std::optional<QString>& text) { return !text || isBlank(QStringView(*text)); }
// The trimmed text, or no value when blank.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text);

// Locale-independent case and diacritic folding ("Beyoncé" and "BEYONCE" fold alike).
QString foldCaseAndDiacritics(QStringView text);
// Locale-independent diacritic folding only: combining marks removed (NFD, drop non-spacing marks,
// NFC), so "Café" gives "Cafe"; case and width are kept.
QString foldDiacritics(QStringView text);
// Locale-independent case folding only.
QString foldCase(QStringView text);
// The fold by which search and the text rules of smart playlists compare: compatibility forms
// (ligatures, full-width letters) as their plain letters, Unicode's full case fold, and the marks
// over Latin and Greek letters dropped ("ﬁnale", "Tiếng", "İstanbul" and "Ἀθῆναι" as "finale",
// "tieng", "istanbul" and "αθηναι"); composed (NFC). Marks of other scripts are kept: there
// they make other letters.
QString searchFolded(QStringView text);
// Plain (locale-independent) lower-casing.
QString lowercased(QStringView text);
// Lower-casing in the user's locale (Turkish dotless i and the like). Each thread keeps the system
// locale it first asked for: building it takes a Qt-wide lock.
QString localeLowercased(QStringView text);

// SQLite's NOCASE folding: the ASCII capitals A-Z lower-cased, every other character kept.
QString asciiCaseFolded(QStringView text);

// A decimal 64-bit integer written as an optional leading "+" or "-" and ASCII digits only; no
// value for anything else (blanks, other characters, an empty text) or an overflow.
std::optional<qint64> decimalInt64(QStringView text);

// Number of user-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(QStringView text);
// The first count user-perceived characters (the whole text when it has no more).
QString graphemePrefix(QStringView text, qsizetype count);

// One match of a Regex: the whole match and each capture group (absent when the group did not take part).
struct RegexMatch {
    qsizetype start = -1;
    qsizetype end = -1;
    QList<std::optional<QString>> groups; // index 0 is the whole match
    QList<std::pair<qsizetype, qsizetype>> groupRanges; // (start, end) in UTF-16 units, (-1,-1) when absent

    QString captured(int group = 0) const { return group < groups.size() && groups[group] ? *groups[group] : QString(); }
    bool hasGroup(int group) const { return group < groups.size() && groups[group].has_value(); }
};

// An ICU regular expression compiled once and shareable across threads (each call matches on its own matcher).
class Regex {
public:
    enum Option : unsigned { None = 0, CaseInsensitive = 1, DotAll = 2, Multiline = 4, Comments = 8 };

    // Throws kavro::Error when the pattern does not compile: patterns are ours, so that is a programming fault.
    explicit Regex(QStringView pattern, unsigned options = None);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool matches(QStringView text) const;          // the whole text matches
    bool contains(QStringView text) const;         // a match anywhere
    std::optional<RegexMatch> firstMatch(QStringView text, qsizetype from = 0) const;
    QList<RegexMatch> allMatches(QStringView text) const;
    // Replaces every match; the replacement uses ICU's $1 syntax.
    QString replaceAll(QStringView text, QStringView replacement) const;
    QString replaceFirst(QStringView text, QStringView replacement) const;
    QStringList split(QStringView text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kavro::Text
