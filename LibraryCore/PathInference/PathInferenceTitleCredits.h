// Title credit readers: the trailing bracket of a title ("Song (feat. B)", "Song [Artist B]"),
// credit name lists, and the tests that tell a performer credit from a remix or version
// descriptor, tempo, session or structural label, bit depth, dedication, genre word or junk.
// Part of the stateless PathMetadataInference namespace; pure, never throws, any thread.
#pragma once

#include <optional>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro::PathMetadataInference {

// A title split at its trailing bracket: the text before the opener and the text inside.
struct TitleBracketCredit {
    QString core;
    QString credit;
    friend bool operator==(const TitleBracketCredit&, const TitleBracketCredit&) = default;
};

// A title whose trailing bracket names a performer.
struct TitlePerformerCredit {
    QString coreTitle;
    QString performerCredit;
    friend bool operator==(const TitlePerformerCredit&, const TitlePerformerCredit&) = default;
};

// {8, 16, 24, 32}.
const QSet<int>& commonAudioBitDepths();

// "Song (feat. B)" -> ("Song", "feat. B"); opener and closer kinds are not paired.
std::optional<TitleBracketCredit> extractTrailingBracketCredit(QStringView text);
// Trims and drops leading "&"s.
QString stripLeadingCollaborationAmpersand(QStringView text);
// "A and B & C" -> A, B, C; only "&" and " and " separate; repeats (ignoring case) dropped.
QStringList parseFeaturedCollaborationNameList(QStringView text);
// "Song [Artist B]" -> ("Song", "Artist B"); none when the bracket is not a performer.
std::optional<TitlePerformerCredit> titleTrailingParentheticalPerformerCredit(QStringView title);

// A bracket's text names a version ("Original Mix", "Radio Edt", "Live at X"), so readers look past it.
bool isVersionDescriptorBracketText(QStringView credit);
// The bracket text is something other than a performer name.
bool looksLikeNonPerformerTitleCredit(QStringView text);
// "(… remix …)" anywhere in the text taken as one more bracket pair: "Remix", "A (B Rmx) C", "x) (re-mix".
bool containsRemixParenthetical(QStringView text);
// Empty, punctuation only, unbalanced brackets or only quotes.
bool looksLikeMalformedOrJunkTitleCredit(QStringView text);
bool looksLikeRemixerOrRemixMixCredit(QStringView text);
// "feat. X", "vs X", "with X", "A vs. B" ...
bool looksLikeTitleParentheticalCollaborationCredit(QStringView text);
// "Sunset @ 7pm", "11:30 pm".
bool looksLikeTitleSessionOrTimeLabel(QStringView text);
// "Intro", "Interlude", "Acapella", "Bonus Track" ...
bool looksLikeTitleStructuralOrDescriptiveLabel(QStringView text);
// "2", "Part 2", "Op. 27 No. 2", "Take 3", "Side B", "Alternate Take", "Sped Up", "From \u201CFrozen\u201D" ...
bool looksLikeTitleNumberingOrReleaseNote(QStringView text);
// "24 bit", "16-bit", "24b", "24".
bool looksLikeTitleAudioBitDepthLabel(QStringView text);
// "for Anna", "in memory of ...".
bool looksLikeTitleDedicationOrHonorCredit(QStringView text);
// "128 BPM" -> 128 (1 to 999); the whole text must be the annotation.
std::optional<int> parseBPMAnnotationValue(QStringView text);
bool looksLikeTitleBPMAnnotation(QStringView text);

// Folded, lower-cased, single-spaced, with a glued trailing descriptor split off ("extendedmix" -> "extended mix").
QString normalizeVersionDescriptorCandidate(QStringView text);
// Levenshtein distance of the UTF-8 bytes of a and b is at most max.
bool levenshteinWithin(QStringView a, QStringView b, int max);
// A normalised candidate reads like a (possibly misspelt) version descriptor.
bool fuzzyMatchesVersionDescriptorPhrase(QStringView normalisedCandidate);
// "Mixed by X", "Compiled and mixed by X" -> X.
std::optional<QString> compilerNameFromCompilationCreditInner(QStringView text);

} // namespace kavro::PathMetadataInference
