// The tag editor's rule book: the limits of every field, the filter applied to typed text, the
// number parser and the checks that decide whether a changed draft may be saved. Stateless; any
// thread (the editor calls it on the main thread).
#pragma once

#include <optional>
#include <QString>
#include <QStringList>

namespace kavro {

struct TrackMetadataEditorInputPolicy {
    struct Range {
        qint64 lower;
        qint64 upper;
        bool contains(qint64 value) const noexcept { return value >= lower && value <= upper; }
    };

    // The input rule of one field. A limit below 1 means no limit.
    struct Rule {
        enum class Kind { plainText, digitsOnly, yearDigits, isoDate, multiset };
        Kind kind = Kind::plainText;
        int limit = 0; // maxLength of plainText, maxDigits of digitsOnly

        static Rule plainText(int maxLength) { return {Kind::plainText, maxLength}; }
        static Rule digitsOnly(int maxDigits) { return {Kind::digitsOnly, maxDigits}; }
        static Rule yearDigits() { return {Kind::yearDigits, 0}; }
        static Rule isoDate() { return {Kind::isoDate, 0}; }
        static Rule multiset() { return {Kind::multiset, 0}; }
        friend bool operator==(const Rule&, const Rule&) = default;
    };

    static constexpr int titleMaxLength = 500;
    static constexpr int artistMaxLength = 500;
    static constexpr int albumMaxLength = 500;
    static constexpr int genreMaxLength = 256;
    static constexpr int composerMaxLength = 256;
    static constexpr int sortFieldMaxLength = 256;
    static constexpr int multisetMaxLength = 2048;
    static constexpr int isoDateMaxLength = 32;
    static constexpr int labelMaxLength = 256;
    static constexpr int creditFieldMaxLength = 256;
    static constexpr int commentMaxLength = 2048;
    static constexpr int groupingMaxLength = 256;
    static constexpr Range trackNumberRange{1, 999};
    static constexpr Range discNumberRange{1, 99};
    static constexpr Range trackTotalRange{1, 999};
    static constexpr Range discTotalRange{1, 99};
    static constexpr Range yearRange{1000, 2099};
    static constexpr Range bpmRange{1, 999};
    static constexpr int trackNumberDigitLimit = 3;
    static constexpr int discNumberDigitLimit = 2;
    static constexpr int trackTotalDigitLimit = 3;
    static constexpr int discTotalDigitLimit = 2;
    static constexpr int yearDigitLimit = 4;
    static constexpr int bpmDigitLimit = 3;

    // The text to keep in the field after the user typed text. Lengths count user-perceived
    // characters; number characters are those with a Unicode numeric type.
    static QString applying(const Rule& rule, const QString& text);
    // The trimmed text as a signed decimal of ASCII digits inside the range; nothing otherwise.
    static std::optional<qint64> parseOptionalInt(const QString& text, Range range);

    struct DraftTexts {
        QString title, artist, album;
        QString trackNumberText, discNumberText, trackTotalText, discTotalText, yearText, bpmText;
        QString releaseDate, originalReleaseDate;
    };
    // The messages that keep the draft from being saved, in field order; empty when it may be.
    static QStringList validationErrors(const DraftTexts& draft);
};

} // namespace kavro
