// Remix credits and tempo annotations of titles: the remixer and the performers named in a trailing
// remix bracket ("Song (A & C - B Remix)"), removal of remix brackets, and the tempo of
// "Song (128 BPM)" or "Song - 128 BPM". Used by the track record builder at index time and by the
// analysis engine. Part of the stateless PathMetadataInference namespace; pure, never throws, any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro::PathMetadataInference {

// A title with its tempo annotation removed, and the tempo (1 to 999).
struct TempoAnnotation {
    QString coreTitle;
    int bpm = 0;
    friend bool operator==(const TempoAnnotation&, const TempoAnnotation&) = default;
};


// The trimmed title without trailing version descriptor brackets; stops at a remix bracket.
QString titleTailForRemixCreditParsing(QStringView title);
// "Song (A & C - B Remix) (Original Mix)" -> "A & C - B".
std::optional<QString> extractTrailingRemixerCreditRawBeforeRemixWord(QStringView title);
// "A & C - B" -> "B"; the whole trimmed credit unless performers ("&" or ",") stand before a top-level " - ".
QString remixerOnlyFromParenPerformerSeparator(QStringView rawCredit);
// The remixer of the title's trailing remix credit, leading "&" removed.
std::optional<QString> trailingRemixerCredit(QStringView title);
// "Song (A & C - B Remix)" -> "A & C": the performers before " - " in a remix bracket (must hold "&").
std::optional<QString> extractTrailingRemixPerformersRaw(QStringView title);
// The names of those performers, when there are at least two.
std::optional<QStringList> trailingRemixPerformerNames(QStringView title);
// A parenthesis anywhere in the title holds a remix word.
bool titleContainsRemixCreditParen(QStringView title);
// Removes trailing remix brackets: "Song (A Remix) (B Rmx)" -> "Song".
QString stripTrailingRemixSegments(QStringView title);

// Trims and drops trailing "-", en and em dashes: "Song -" -> "Song".
QString normalizeTitleCoreAfterBPMPeel(QStringView text);
// "Song - 128 BPM", "Song - (128 bpm)".
std::optional<TempoAnnotation> parseDashSeparatedBPMAnnotation(QStringView title);
// "Song (128 BPM)", "Song - (128bpm) (Original Mix)", "Song - 128 bpm"; the title keeps no annotation.
std::optional<TempoAnnotation> titleBPMAnnotation(QStringView title);

} // namespace kavro::PathMetadataInference
