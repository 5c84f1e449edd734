// The listening presets: their rules, display order by match count, and the Listen and Explore groups.
#include "LibraryCore/Playlists/ListeningContextPresets.h"

#include <gtest/gtest.h>

#include "Support/QtPrinting.h"

using namespace kavro;

namespace {

// Reduces presets to their ids, keeping the order, so a failed comparison prints a short readable
// list.
QStringList ids(const QList<ListeningContextPreset>& presets)
{
    QStringList out;
    for (const auto& preset : presets)
        out << preset.id;
    return out;
}

TEST(ListeningContextPresets, DisplayOrderPutsMatchingPresetsFirst)
{
    using Counts = ListeningContextPresets::MatchCounts;
    // Presets with matches come first, highest count leading: workout with 40 goes before party
    // with 12. Presets without an entry follow in catalog order, and a count of 0 ranks the same
    // as no entry. Equal counts also fall back to catalog order, so with 5 each workout stays
    // ahead of party.
    const struct {
        Counts counts;
        QStringList order;
    } cases[] = {
        {{}, {u"deep-focus"_qs, u"workout"_qs, u"chill-evening"_qs, u"party"_qs, u"rediscover"_qs}},
        {{{u"party"_qs, 12}, {u"workout"_qs, 40}},
         {u"workout"_qs, u"party"_qs, u"deep-focus"_qs, u"chill-evening"_qs, u"rediscover"_qs}},
        {{{u"deep-focus"_qs, 0}, {u"rediscover"_qs, 3}},
         {u"rediscover"_qs, u"deep-focus"_qs, u"workout"_qs, u"chill-evening"_qs, u"party"_qs}},
        // A negative count is no match, and below a zero count.
        {{{u"deep-focus"_qs, -1}, {u"party"_qs, 5}, {u"workout"_qs, 5}},
         {u"workout"_qs, u"party"_qs, u"chill-evening"_qs, u"rediscover"_qs, u"deep-focus"_qs}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(ListeningContextPresets::displayOrder(c.counts)), c.order);
}

TEST(ListeningContextPresets, GroupsAndRules)
{
    const auto& catalog = ListeningContextPresets::catalog();
    EXPECT_EQ(ids(ListeningContextPresets::listenPresets(catalog)),
              (QStringList{u"deep-focus"_qs, u"workout"_qs, u"chill-evening"_qs, u"party"_qs}));
    EXPECT_EQ(ids(ListeningContextPresets::explorePresets(catalog)), QStringList{u"rediscover"_qs});
    // The first four entries are the Listen presets. An empty result shows that the grouping
    // filters the list it is given instead of going back to the full catalog.
    EXPECT_TRUE(ListeningContextPresets::explorePresets(catalog.mid(0, 4)).isEmpty());
    for (const auto& preset : catalog) {
        // Ties the two flags together: a preset either has rules on track analysis or is a
        // discovery preset, never both and never neither.
        EXPECT_EQ(preset.referencesTrackAnalysis(), !preset.isDiscoveryPreset()) << preset.id.toStdString();
        EXPECT_EQ(preset.rules.limit, 200);
        EXPECT_TRUE(preset.playShuffle);
    }
    // Built once: the rule ids stay the same while the program runs.
    EXPECT_EQ(catalog.first(), ListeningContextPresets::deepFocus());
    const SmartPlaylistRules& workout = ListeningContextPresets::workout().rules;
    EXPECT_EQ(workout.match, SmartPlaylistMatch::any);
    EXPECT_EQ(workout.sort, (SmartPlaylistSort{SmartPlaylistRuleField::bpmAnalyzed, false}));
    // Stops the test if the count is wrong, because the next lines index the second rule.
    ASSERT_EQ(workout.rules.size(), 2);
    EXPECT_EQ(workout.rules[1].op, SmartPlaylistRuleOperator::gte);
    EXPECT_EQ(workout.rules[1].value, SmartPlaylistRuleValue::integer(128));
    EXPECT_EQ(ListeningContextPresets::deepFocus().rules.rules[2].value, SmartPlaylistRuleValue::intRange(65, 105));
}

} // namespace
