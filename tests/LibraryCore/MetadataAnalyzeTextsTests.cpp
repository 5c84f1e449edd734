/*
 * Pins the texts, limits and estimates that surround a metadata analysis, as exact values. Most
 * checks call a helper directly and compare its result, so rewording a message or moving a
 * threshold shows up here. Texts with grouped digits depend on the default locale, which the tests
 * that need it fix first through a scoped guard. The duration checks build on one another: local
 * seconds feed the look-up seconds, and both pass through the same rounding and timing classes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <QLocale>

#include "LibraryCore/Metadata/MetadataAnalyzeProgressTick.h"
#include "LibraryCore/Metadata/MetadataAuditLimits.h"
#include "LibraryCore/Metadata/MetadataFixAnalyzeDurationEstimate.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using namespace MetadataFixAnalyzeDurationEstimate;

// The default locale for one test, put back afterwards.
class EnglishLocale {
public:
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(m_previous); }

private:
    // A default-constructed QLocale copies the current default, and members are initialised before
    // the constructor body runs. This therefore holds the locale from before setDefault, which the
    // destructor needs.
    QLocale m_previous;
};

TEST(MetadataAnalyzeProgressTick, ClampsTheFractionAndFormatsUnits)
{
    const EnglishLocale english;
    EXPECT_EQ(MetadataAnalyzeProgressTick(1.7, "Albums").fractionInAnalyze, 1.0);
    EXPECT_EQ(MetadataAnalyzeProgressTick(-0.2, "Albums").fractionInAnalyze, 0.0);
    // NaN compares false with both bounds, so a plain clamp would let it through; it has to become
    // 0.
    EXPECT_EQ(MetadataAnalyzeProgressTick(std::nan(""), "Albums").fractionInAnalyze, 0.0);
    EXPECT_EQ(MetadataAnalyzeProgressTick(0.25, "Albums").fractionInAnalyze, 0.25);

    EXPECT_EQ(MetadataAnalyzeProgressTick(0.5, "Tracks", 12000, 40000).unitDetail("tracks"), QStringLiteral("(12,000 / 40,000 tracks)"));
    // A count above the total is shown as it is, not cut to 3. Only a missing count, a missing
    // total or a total of 0 suppresses the text.
    EXPECT_EQ(MetadataAnalyzeProgressTick(0.5, "Tracks", 5, 3).unitDetail("albums"), QStringLiteral("(5 / 3 albums)"));
    EXPECT_EQ(MetadataAnalyzeProgressTick(0.5, "Tracks", 3, 0).unitDetail("tracks"), std::nullopt);
    EXPECT_EQ(MetadataAnalyzeProgressTick(0.5, "Tracks", std::nullopt, 9).unitDetail("tracks"), std::nullopt);
    EXPECT_EQ(MetadataAnalyzeProgressTick(0.5, "Tracks", 9).unitDetail("tracks"), std::nullopt);
}

TEST(MetadataAuditEmptyScope, DisabledReasonsInRuleOrder)
{
    const EnglishLocale english;
    using MetadataAuditEmptyScope::analyzeDisabledReason;
    const qint64 cap = MetadataAuditLimits::hardTrackCap;
    // Several rules would match here, and the first one wins: the fifth argument being false
    // outranks both the empty selection and the count of 0.
    EXPECT_EQ(analyzeDisabledReason(true, false, 0, false, false, cap), QStringLiteral("Library is not ready yet."));
    EXPECT_EQ(analyzeDisabledReason(true, false, 10, false, true, cap),
              QStringLiteral("Select at least one folder, or enable Include unassigned."));
    // An unknown count is neither empty nor over the cap, so it does not block the run.
    EXPECT_EQ(analyzeDisabledReason(true, true, std::nullopt, false, true, cap), std::nullopt);
    EXPECT_EQ(analyzeDisabledReason(false, false, 40001, false, true, cap),
              QStringLiteral("Scope has 40,001 tracks (limit 40,000). Deselect hidden or duplicate folders."));
    // The cap itself is allowed, 40,001 is the first count refused. The fourth argument is true
    // here and still gives no reason, because it matters only when the count is 0, as the next
    // check shows.
    EXPECT_EQ(analyzeDisabledReason(false, false, 40000, true, true, cap), std::nullopt);
    EXPECT_EQ(analyzeDisabledReason(false, false, 0, true, true, cap),
              QStringLiteral("Indexing is still running. Wait until it finishes, then Analyze."));
    EXPECT_EQ(analyzeDisabledReason(false, false, 0, false, true, cap),
              QStringLiteral("No indexed tracks in this scope. Rescan the folder from Settings \u2192 Library if it contains music."));
    EXPECT_EQ(MetadataAuditEmptyScope::postAnalyzeEmptyHeadline(0), QStringLiteral("No indexed music"));
    EXPECT_EQ(MetadataAuditEmptyScope::postAnalyzeEmptySystemImage(0), QStringLiteral("music.note.list"));
    EXPECT_EQ(MetadataAuditEmptyScope::postAnalyzeEmptyHeadline(3), QStringLiteral("No issues found"));
    EXPECT_EQ(MetadataAuditEmptyScope::postAnalyzeEmptyDetail(3), QStringLiteral("Indexed metadata passes the current checks."));
    EXPECT_EQ(MetadataAuditEmptyScope::postAnalyzeEmptySystemImage(3), QStringLiteral("checkmark.circle"));
    // With both texts empty, the key is four characters of separators. One letter for each of
    // artist and album brings it to the 6 checked below.
    EXPECT_EQ(MetadataAuditAlbumGrouping::albumKey({}, {}), QStringLiteral("\u001F|\u00B7|"));
    EXPECT_EQ(MetadataAuditAlbumGrouping::albumKey("A", "B").size(), 6);
}

TEST(MetadataAuditKindGroup, GroupsAreDisjointAndCoverEveryKindButTheAggregate)
{
    // The sum of the group sizes counts a kind twice if two groups hold it, while the united set
    // counts it once. Both reaching 41 proves that no kind is shared.
    QSet<MetadataFindingKind> seen;
    qsizetype total = 0;
    for (const MetadataAuditKindGroup group : allMetadataAuditKindGroups()) {
        EXPECT_EQ(fromText<MetadataAuditKindGroup>(toText(group)), group);
        EXPECT_FALSE(title(group).isEmpty());
        total += kinds(group).size();
        seen.unite(kinds(group));
    }
    EXPECT_EQ(allMetadataAuditKindGroups().size(), 7);
    EXPECT_EQ(total, 41);
    EXPECT_EQ(seen.size(), 41);
    EXPECT_FALSE(seen.contains(MetadataFindingKind::uiAggregatedTrackRepair));
    EXPECT_EQ(title(MetadataAuditKindGroup::tagsWhitespaceAndYear), QStringLiteral("Tags, whitespace, and year consistency"));
    EXPECT_EQ(fromText<MetadataAuditKindGroup>(u"artwork"), std::nullopt);
}

TEST(MetadataFixAnalyzeDurationEstimate, EstimatesAndTheirPhrases)
{
    EXPECT_NEAR(localSeconds(1), 0.7006 + 0.08 / 6, 1e-9);
    EXPECT_EQ(localPhrase(1), QStringLiteral("Under 2 seconds"));
    // Zero, negative and absent counts all mean that there is nothing to estimate, so no phrase is
    // given rather than "Under 2 seconds".
    for (const std::optional<qint64> none : {std::optional<qint64>(0), std::optional<qint64>(-4), std::optional<qint64>()}) {
        EXPECT_EQ(localPhrase(none), std::nullopt);
        EXPECT_EQ(localTimingStatus(none), std::nullopt);
    }
    EXPECT_EQ(localSeconds(0), 0.0);
    // The sum is 0.7 + 1000 * 0.0006 = 1.3, plus an artwork share for 1000 / 12 = 83 whole units,
    // about 2.41 seconds together. For a single track that share counts one unit, not zero.
    EXPECT_NEAR(localSeconds(1000), 1.3 + 83 * 0.08 / 6, 1e-9);
    EXPECT_EQ(localPhrase(1000), QStringLiteral("About 2 seconds"));
    EXPECT_EQ(localTimingStatus(1000), MetadataFixAnalyzeTimingStatus::short_);
    EXPECT_NEAR(localSeconds(7999), 14.379, 0.001);
    EXPECT_EQ(localPhrase(7999), QStringLiteral("About 15 seconds"));
    // The estimate falls from about 14.4 to 5.5 seconds at this count because the artwork share
    // ends: 0.7 + 8000 * 0.0006. More tracks do not always mean a longer estimate.
    EXPECT_NEAR(localSeconds(8000), 5.5, 1e-9);
    EXPECT_EQ(localPhrase(8000), QStringLiteral("About 6 seconds"));
    EXPECT_EQ(localPhrase(40000), QStringLiteral("About 25 seconds"));

    EXPECT_EQ(estimatedLookupCount(1000, 500), 500);
    // 500 look-ups at 1.1 seconds make 550, and the local 2.4 seconds are added.
    EXPECT_NEAR(musicBrainzSeconds(1000, 500), 552.4, 0.05);
    EXPECT_EQ(musicBrainzPhrase(1000, 500), QStringLiteral("Up to about 9 minutes"));
    EXPECT_EQ(musicBrainzTimingStatus(1000, 500), MetadataFixAnalyzeTimingStatus::medium);
    // Taking off the local 24.7 seconds leaves 5500, which is 5000 look-ups at 1.1 seconds: the
    // requested 20,000 is held down.
    EXPECT_NEAR(musicBrainzSeconds(40000, 20000), 5524.7, 0.05);
    EXPECT_EQ(musicBrainzPhrase(40000, 20000), QStringLiteral("Up to about 2 hours"));
    EXPECT_EQ(musicBrainzTimingStatus(40000, 20000), MetadataFixAnalyzeTimingStatus::long_);
    // A limit of 20 still yields 50 look-ups, so very low limits are raised.
    EXPECT_EQ(estimatedLookupCount(50, 20), 50);
    EXPECT_NEAR(musicBrainzSeconds(50, 20), 55.8, 0.05);
    EXPECT_EQ(musicBrainzPhrase(50, 20), QStringLiteral("Up to about 55 seconds"));
    EXPECT_EQ(estimatedLookupCount(-1, 500), 0);
    // 10,000 tracks: no artwork share above 7,999; the default cap of 500 look-ups.
    EXPECT_EQ(localPhrase(10000), QStringLiteral("About 7 seconds"));
    EXPECT_EQ(musicBrainzPhrase(10000, 500), QStringLiteral("Up to about 9 minutes"));
    EXPECT_EQ(musicBrainzTimingStatus(10000, 500), MetadataFixAnalyzeTimingStatus::medium);
    EXPECT_EQ(musicBrainzSeconds(0, 500), 0.0);

    struct Case {
        double seconds;
        const char* phrase;
    };
    // The pairs sit on both sides of each change of unit or step. From 12.5 seconds the phrase
    // moves in fives, from 90 seconds it counts minutes and from 5400 hours, with halves going up:
    // 9000 seconds are 2.5 hours and read as 3.
    const QList<Case> cases{
        {1.49, "Under 2 seconds"},   {1.5, "About 2 seconds"},    {9.5, "About 10 seconds"},  {12.4, "About 10 seconds"},
        {12.5, "About 15 seconds"},  {89.9, "About 90 seconds"},  {90, "About 2 minutes"},    {100, "About 2 minutes"},
        {5399, "About 90 minutes"},  {5400, "About 2 hours"},     {9000, "About 3 hours"},    {-3, "Under 2 seconds"},
        {std::nan(""), "Under 2 seconds"},
        {87, "About 85 seconds"},    {89, "About 90 seconds"},    {4000, "About 67 minutes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundedPhrase(c.seconds, false), QLatin1String(c.phrase)) << c.seconds;
    // The upper-bound form has no "Under 2 seconds"; short values are lifted to 2.
    EXPECT_EQ(roundedPhrase(0.2, true), QStringLiteral("Up to about 2 seconds"));
    EXPECT_EQ(roundedPhrase(80, true), QStringLiteral("Up to about 80 seconds"));
    EXPECT_EQ(timingStatus(119.99), MetadataFixAnalyzeTimingStatus::short_);
    EXPECT_EQ(timingStatus(120), MetadataFixAnalyzeTimingStatus::medium);
    EXPECT_EQ(timingStatus(900), MetadataFixAnalyzeTimingStatus::long_);
    // A NaN lands in the longest class, although roundedPhrase gives it the shortest phrase.
    EXPECT_EQ(timingStatus(std::nan("")), MetadataFixAnalyzeTimingStatus::long_);
    EXPECT_EQ(fromText<MetadataFixAnalyzeTimingStatus>(u"short"), MetadataFixAnalyzeTimingStatus::short_);
    EXPECT_EQ(fromText<MetadataFixAnalyzeTimingStatus>(u"Short"), std::nullopt);
}

TEST(MetadataAuditLimits, TheHardCapAndItsMessage)
{
    EXPECT_NO_THROW(MetadataAuditLimits::requireWithinHardTrackCap(40000));
    // The caught error is inspected field by field, which EXPECT_THROW would not allow, so
    // ADD_FAILURE has to report a call that returns normally. The message prints 40001 without
    // grouping, hence no locale guard.
    try {
        MetadataAuditLimits::requireWithinHardTrackCap(40001);
        ADD_FAILURE() << "40001 tracks passed the cap";
    } catch (const MetadataAuditScopeError& error) {
        EXPECT_EQ(error.userFacingDescription(),
                  QStringLiteral("Metadata audit scope has 40001 tracks (limit 40000). Deselect hidden or duplicate library "
                                 "folders and try again."));
        EXPECT_EQ(error.trackCount(), 40001);
        EXPECT_EQ(error.cap(), 40000);
    }
}

} // namespace
} // namespace kavro
