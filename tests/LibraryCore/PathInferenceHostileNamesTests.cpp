// Every public path-inference function must return (no crash, no runaway backtracking) on
// names no tagger would write but a file system happily holds.
#include "LibraryCore/PathInference/PathInferenceBrackets.h"
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdio>
#include <functional>

using namespace kavro;
namespace P = kavro::PathMetadataInference;

namespace {

// Long inputs come from repeating short patterns up to 10000 characters, because the cost of a
// backtracking pattern grows with length and would not show on short names. The short entries
// cover unbalanced or empty structure instead.
QStringList hostileNames()
{
    QStringList names;
    // Null text and texts of blanks only: after trimming nothing is left, so code that reads a
    // first or last character without checking the length would fail here.
    names << QString() << QStringLiteral(" ") << QStringLiteral("\n\t");
    // One long run without any separator, so a search for one has to go through the whole text and
    // fail.
    names << QString(10000, QLatin1Char('a'));
    // 2000 track-index prefixes in a row make 10000 characters in which each repeat offers another
    // place to split.
    names << QStringLiteral("01 - ").repeated(2000);
    // 10000 openers and no closer. Handling that recursed once per bracket would go just as deep.
    names << QString(5000, QLatin1Char('(')) + QString(5000, QLatin1Char('['));
    // Here the closers come before any opener, so a depth counter is pushed below zero from the
    // first character unless it is clamped or stops.
    names << QString(3000, QLatin1Char(')')) + QStringLiteral("x") + QString(3000, QLatin1Char(']'));
    // Brackets that never close, close first or nest in mixed kinds around otherwise ordinary
    // separators.
    names << QStringLiteral("((((Artist - Title [[[") << QStringLiteral("]]]) feat. (") << QStringLiteral("a - (b - [c - {d");
    // Lone surrogates as a tolerant decoder leaves them: replaced by U+FFFD.
    names << QString::fromUtf8("\xed\xa0\x80 - \xed\xb0\x80 (feat. \xed\xa0\x80)");
    // A run made only of the replacement character, which is neither letter, digit nor blank.
    names << QString(10000, QChar(0xFFFD));
    names << QStringLiteral("-_.,;:!?()[]{}&+/\\'\"#@%*").repeated(300);
    // Separators and brackets with no names between them, so splitting produces empty parts on
    // both sides.
    names << QStringLiteral(" - - - - ") << QStringLiteral("&&&&&&") << QStringLiteral("(((( ))))") << QStringLiteral("....");
    // The first text is a number far beyond the range of any built-in integer type, so converting
    // it has to cope with overflow. The second offers a year-like start at every other digit.
    names << QStringLiteral("1").repeated(10000) << QStringLiteral("19").repeated(5000);
    // Volume, disc and part markers 300 times over, so a function that expects one annotation
    // meets hundreds of candidates.
    names << QStringLiteral("vol. 1 vol. 2 cd1 disc 2 part 3 ").repeated(300);
    // The same idea for collaboration words and name separators, which makes name splitting
    // produce very many short pieces.
    names << QStringLiteral("feat. a, b & c x d vs. e with f ").repeated(300);
    // The first text is slashes only, so a path split finds no named component. In the second,
    // repeating "/a/b/c/" puts two slashes at each join, which adds empty components among a few
    // thousand real ones. The + binds tighter than <<, so the file name ends that long path and is
    // not an entry of its own.
    names << QStringLiteral("/").repeated(3000) << QStringLiteral("/a/b/c/").repeated(1000) + QStringLiteral("01 - x.mp3");
    return names;
}

using Probe = std::function<void(QStringView)>;

// One entry per public function taking text; the result is only read so the call is not elided.
QList<std::pair<const char*, Probe>> probes()
{
    // Lambdas bring functions with different results and parameters to one signature. Extra
    // arguments are fixed here: bracketDepth gets the middle of the text, the stem split gets the
    // text as both artist and title with the tight flag on, and levenshteinWithin compares against
    // at most the first 20 characters with a limit of 2. The names are string literals, so the
    // pointers stay valid after the list is gone. A name also becomes part of a test name, so it
    // must be unique and use only letters, digits and underscores.
    return {
        {"bracketDepth", [](QStringView s) { (void)P::bracketDepth(s, s.size() / 2); }},
        {"bracketDepthImbalance", [](QStringView s) { (void)P::bracketDepthImbalance(s); }},
        {"firstHyphenIndexOutsideBalancedParentheses", [](QStringView s) { (void)P::firstHyphenIndexOutsideBalancedParentheses(s); }},
        {"containsArtistTitleSpacedSeparator", [](QStringView s) { (void)P::containsArtistTitleSpacedSeparator(s); }},
        {"stripTrailingSceneTag", [](QStringView s) { (void)P::stripTrailingSceneTag(s); }},
        {"looksLikeBareTrackIndexArtistSlot", [](QStringView s) { (void)P::looksLikeBareTrackIndexArtistSlot(s); }},
        {"looksLikeVinylSideOrDiscTrackIndex", [](QStringView s) { (void)P::looksLikeVinylSideOrDiscTrackIndex(s); }},
        {"looksLikeRomanNumeralOrAlbumPartTitle", [](QStringView s) { (void)P::looksLikeRomanNumeralOrAlbumPartTitle(s); }},
        {"isPlausibleArtistTitleStemSplit", [](QStringView s) { (void)P::isPlausibleArtistTitleStemSplit(s, s, true); }},
        {"looksLikeFormatOrQualityBracket", [](QStringView s) { (void)P::looksLikeFormatOrQualityBracket(s); }},
        {"isFormatOrQualityTagOnly", [](QStringView s) { (void)P::isFormatOrQualityTagOnly(s); }},
        {"stripMalformedLeadingBracketGarbage", [](QStringView s) { (void)P::stripMalformedLeadingBracketGarbage(s); }},
        {"looksLikeGenreSceneBracketPrefix", [](QStringView s) { (void)P::looksLikeGenreSceneBracketPrefix(s); }},
        {"stripLeadingGenreBracketPrefixes", [](QStringView s) { (void)P::stripLeadingGenreBracketPrefixes(s); }},
        {"albumCoreNameStrippingCommonFormatAnnotations", [](QStringView s) { (void)P::albumCoreNameStrippingCommonFormatAnnotations(s); }},
        {"leadingIndex", [](QStringView s) { (void)P::leadingIndex(s); }},
        {"indexerLeadingStemTrackNumberIfEligible", [](QStringView s) { (void)P::indexerLeadingStemTrackNumberIfEligible(s); }},
        {"ordinalWordToInt", [](QStringView s) { (void)P::ordinalWordToInt(s); }},
        {"indexedTitleTailAfterSpacedHyphenTrackIndex", [](QStringView s) { (void)P::indexedTitleTailAfterSpacedHyphenTrackIndex(s); }},
        {"stemTailAfterLeadingTrackIndexPrefix", [](QStringView s) { (void)P::stemTailAfterLeadingTrackIndexPrefix(s); }},
        {"titledStripLeadingIndex", [](QStringView s) { (void)P::titledStripLeadingIndex(s); }},
        {"artistSlotAfterLeadingTrackIndexPrefix", [](QStringView s) { (void)P::artistSlotAfterLeadingTrackIndexPrefix(s); }},
        {"parseLeadingTrackIndexTitleTail", [](QStringView s) { (void)P::parseLeadingTrackIndexTitleTail(s); }},
        {"leadingTrackIndexStemBodies", [](QStringView s) { (void)P::leadingTrackIndexStemBodies(s); }},
        {"normalizedArtistSlotFromPathStem", [](QStringView s) { (void)P::normalizedArtistSlotFromPathStem(s); }},
        {"splitArtistTitleTail", [](QStringView s) { (void)P::splitArtistTitleTail(s); }},
        {"parseIndexedArtistTitleStemWithSpaceSeparator", [](QStringView s) { (void)P::parseIndexedArtistTitleStemWithSpaceSeparator(s); }},
        {"orientedIndexedStemForVAStyleMerge", [](QStringView s) { (void)P::orientedIndexedStemForVAStyleMerge(s); }},
        {"orientedUnindexedStemForVAStyleMerge", [](QStringView s) { (void)P::orientedUnindexedStemForVAStyleMerge(s); }},
        {"indexedStemArtistThenTitleHypothesis", [](QStringView s) { (void)P::indexedStemArtistThenTitleHypothesis(s); }},
        {"splitArtistTitleStem", [](QStringView s) { (void)P::splitArtistTitleStem(s); }},
        {"hasIndexedTrackArtistTitleStemPrefix", [](QStringView s) { (void)P::hasIndexedTrackArtistTitleStemPrefix(s); }},
        {"parseArtistAlbumTrackTitleStem", [](QStringView s) { (void)P::parseArtistAlbumTrackTitleStem(s); }},
        {"parseVinylSideIndexedTitleStem", [](QStringView s) { (void)P::parseVinylSideIndexedTitleStem(s); }},
        {"looksLikeAlbumPrefixedSuitePartTitle", [](QStringView s) { (void)P::looksLikeAlbumPrefixedSuitePartTitle(s, s); }},
        {"releaseFolderContextForPathInference", [](QStringView s) { (void)P::releaseFolderContextForPathInference(s); }},
        {"looksLikeMediaDiscSubfolder", [](QStringView s) { (void)P::looksLikeMediaDiscSubfolder(s); }},
        {"discNumberFromMediaSubfolderName", [](QStringView s) { (void)P::discNumberFromMediaSubfolderName(s); }},
        {"extractCatalogueYearFromFolder", [](QStringView s) { (void)P::extractCatalogueYearFromFolder(s); }},
        {"extractDualSlashParenYear", [](QStringView s) { (void)P::extractDualSlashParenYear(s); }},
        {"extractTrailingBareYear", [](QStringView s) { (void)P::extractTrailingBareYear(s); }},
        {"matchesParenYears", [](QStringView s) { (void)P::matchesParenYears(s); }},
        {"extractDiscAnnotation", [](QStringView s) { (void)P::extractDiscAnnotation(s); }},
        {"splitArtistAlbumFolder", [](QStringView s) { (void)P::splitArtistAlbumFolder(s); }},
        {"isCalendarYearOnly", [](QStringView s) { (void)P::isCalendarYearOnly(s); }},
        {"looksLikeLibraryRootFolderSegment", [](QStringView s) { (void)P::looksLikeLibraryRootFolderSegment(s); }},
        {"nestedArtistAlbumPathContext", [](QStringView s) { (void)P::nestedArtistAlbumPathContext(s); }},
        {"stripLeadingParenYearPrefix", [](QStringView s) { (void)P::stripLeadingParenYearPrefix(s); }},
        {"stripLeadingAlbumYearHyphenPrefix", [](QStringView s) { (void)P::stripLeadingAlbumYearHyphenPrefix(s); }},
        {"leadingAlbumYearHyphenPrefixYear", [](QStringView s) { (void)P::leadingAlbumYearHyphenPrefixYear(s); }},
        {"stripTrailingParenYear", [](QStringView s) { (void)P::stripTrailingParenYear(s, 1999, true); }},
        {"isParenInnerAlbumYear", [](QStringView s) { (void)P::isParenInnerAlbumYear(s); }},
        {"albumStemWithoutTerminalParenthetical", [](QStringView s) { (void)P::albumStemWithoutTerminalParenthetical(s); }},
        {"extractTrailingBracketCredit", [](QStringView s) { (void)P::extractTrailingBracketCredit(s); }},
        {"stripLeadingCollaborationAmpersand", [](QStringView s) { (void)P::stripLeadingCollaborationAmpersand(s); }},
        {"parseFeaturedCollaborationNameList", [](QStringView s) { (void)P::parseFeaturedCollaborationNameList(s); }},
        {"titleTrailingParentheticalPerformerCredit", [](QStringView s) { (void)P::titleTrailingParentheticalPerformerCredit(s); }},
        {"looksLikeNonPerformerTitleCredit", [](QStringView s) { (void)P::looksLikeNonPerformerTitleCredit(s); }},
        {"containsRemixParenthetical", [](QStringView s) { (void)P::containsRemixParenthetical(s); }},
        {"looksLikeMalformedOrJunkTitleCredit", [](QStringView s) { (void)P::looksLikeMalformedOrJunkTitleCredit(s); }},
        {"looksLikeRemixerOrRemixMixCredit", [](QStringView s) { (void)P::looksLikeRemixerOrRemixMixCredit(s); }},
        {"looksLikeTitleParentheticalCollaborationCredit", [](QStringView s) { (void)P::looksLikeTitleParentheticalCollaborationCredit(s); }},
        {"looksLikeTitleSessionOrTimeLabel", [](QStringView s) { (void)P::looksLikeTitleSessionOrTimeLabel(s); }},
        {"looksLikeTitleStructuralOrDescriptiveLabel", [](QStringView s) { (void)P::looksLikeTitleStructuralOrDescriptiveLabel(s); }},
        {"looksLikeTitleAudioBitDepthLabel", [](QStringView s) { (void)P::looksLikeTitleAudioBitDepthLabel(s); }},
        {"looksLikeTitleDedicationOrHonorCredit", [](QStringView s) { (void)P::looksLikeTitleDedicationOrHonorCredit(s); }},
        {"parseBPMAnnotationValue", [](QStringView s) { (void)P::parseBPMAnnotationValue(s); }},
        {"looksLikeTitleBPMAnnotation", [](QStringView s) { (void)P::looksLikeTitleBPMAnnotation(s); }},
        {"normalizeVersionDescriptorCandidate", [](QStringView s) { (void)P::normalizeVersionDescriptorCandidate(s); }},
        {"levenshteinWithin", [](QStringView s) { (void)P::levenshteinWithin(s, s.left(20), 2); }},
        {"fuzzyMatchesVersionDescriptorPhrase", [](QStringView s) { (void)P::fuzzyMatchesVersionDescriptorPhrase(s); }},
        {"compilerNameFromCompilationCreditInner", [](QStringView s) { (void)P::compilerNameFromCompilationCreditInner(s); }},
    };
}

} // namespace

// One test per function: each runs on its own, so the slow ones spread over the cores.
class PathInferenceHostileNames : public ::testing::TestWithParam<std::pair<const char*, Probe>> {};

// Calls one probe on each text twice, first bare and then as both folder and file name of a path.
// A 10000-character text becomes a path of 20012, and slashes inside a text add further
// components. No result is compared: the test passes when the calls return without throwing.
TEST_P(PathInferenceHostileNames, ReturnsOnHostileText)
{
    // Built on first use and then shared by the tests that run in the same process, so the long
    // strings are not made again for each function. Being const, the list reaches the next test
    // unchanged.
    static const QStringList names = hostileNames();
    // Binds by reference to the parameter that the test framework holds for the duration of the
    // test, so the std::function is not copied.
    const auto& [name, probe] = GetParam();
    QElapsedTimer timer;
    timer.start();
    for (const QString& text : names) {
        // Added to any failure reported inside this loop pass. It gives the length in place of the
        // text, which may be thousands of characters long or unprintable; size() counts UTF-16
        // units.
        SCOPED_TRACE(std::string(name) + " on " + std::to_string(text.size()) + " chars");
        // A throw is recorded as a non-fatal failure, so the remaining texts still run. The probe
        // receives a view of the text and must not keep it after returning.
        EXPECT_NO_THROW(probe(text));
        // The same text as a path component, as the file-path functions see it.
        EXPECT_NO_THROW(probe(QStringLiteral("/Music/") + text + QStringLiteral("/") + text + QStringLiteral(".mp3")));
    }
    // Only the presence of the variable matters, so even an empty value turns the timing on. The
    // line goes to stderr, apart from the normal test report on stdout, and covers all texts for
    // one function. The cast makes the argument match %lld on platforms where qint64 is a
    // different type.
    if (qEnvironmentVariableIsSet("KAVRO_HOSTILE_TIMES"))
        std::fprintf(stderr, "%s %lld ms\n", name, (long long)timer.elapsed());
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, PathInferenceHostileNames, ::testing::ValuesIn(probes()),
                         [](const ::testing::TestParamInfo<std::pair<const char*, Probe>>& info) {
                             // Without this generator the tests would end in a running number,
                             // which shifts when an entry is inserted. GoogleTest rejects
                             // duplicate names and names with other characters when the tests are
                             // registered, so a second probe for the same function needs its own
                             // label.
                             return std::string(info.param.first);
                         });
