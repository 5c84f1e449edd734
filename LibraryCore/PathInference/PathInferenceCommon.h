// Small text and path helpers shared by the path-inference files: user-perceived characters,
// strict integer values, whitespace normalisation, and POSIX path components of a file path.
// Pure; callable from any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringView>

namespace kavro::PathMetadataInference {

// UTF-16 offsets where each user-perceived character starts, followed by the text's length.
QList<qsizetype> characterBoundaries(QStringView text);
// The user-perceived characters of a text, in order.
QList<QStringView> characters(QStringView text);
// Number of user-perceived characters.
qsizetype characterCount(QStringView text);
// True when the character (one user-perceived character) starts with white space or a newline.
bool isWhitespaceCharacter(QStringView character);

// Cheap exact pre-tests before a pattern that needs one of `possible` as the first (last) character: true
// when that code unit is ASCII and not one of them, so the pattern cannot match. Other characters (and the
// empty text) answer false: case-insensitive patterns fold some non-ASCII letters, \\d takes any digit.
bool startsWithAsciiOtherThan(QStringView text, QStringView possible) noexcept;
bool endsWithAsciiOtherThan(QStringView text, QStringView possible) noexcept;
// The ASCII digits, for those pre-tests.
inline constexpr QStringView asciiDigits = u"0123456789";

// Base-10 value of an optional "+"/"-" and ASCII digits only, when it fits in 64 bits.
std::optional<qint64> integerValue(QStringView text);

// A run of digits counts as a track index only when it is one digit long or begins with "0".
bool obeysTrackIndexRule(QStringView digits);

// "_" becomes a space, each run of white space one space, then trimmed.
QString whitespaceNormalised(QStringView text);

// Last component of a POSIX path ("" for the root or an empty path); trailing slashes are ignored.
QString lastPathComponent(QStringView path);
// Equal after locale-independent case folding ("Beyoncé" and "BEYONCÉ").
bool sameIgnoringCase(QStringView a, QStringView b);
// The path without its last component ("" when nothing is left, "/" for a child of the root).
QString pathByDeletingLastComponent(QStringView path);
// The last component without its extension (the text after its last dot, when the dot is not the first character).
QString fileStem(QStringView path);

} // namespace kavro::PathMetadataInference
