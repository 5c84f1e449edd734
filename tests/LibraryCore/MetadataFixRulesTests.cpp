// The fix window's switchable suggestion families and the MusicBrainz rules as they are stored: the
// kinds an Analyze keeps, the sorted stored names, the JSON under "musicBrainzFixRules.v1" and the
// clamp of the look-up cap.
#include "LibraryCore/Metadata/MetadataFixSuggestionRule.h"
#include "LibraryCore/Metadata/MusicBrainzFixRules.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kavro;

namespace {

using Rule = MetadataFixSuggestionRule;
using K = MetadataFindingKind;

TEST(MetadataFixSuggestionRules, StoredSortedUnknownNamesSkippedAndAnalyzeKindsFollowTheFamiliesOff)
{
    InMemorySettingsStore settings;
    EXPECT_TRUE(MetadataFixSuggestionRulePreferences::loadDisabledRules(settings).isEmpty());
    EXPECT_FALSE(MetadataFixSuggestionRulePreferences::enabledFindingKindsForAnalyze(settings));

    MetadataFixSuggestionRulePreferences::saveDisabledRules(settings, {Rule::titleParentheticalPerformer, Rule::compilationAlbum});
    EXPECT_EQ(settings.stringListValue(MetadataFixSuggestionRulePreferences::disabledRulesKey),
              (QStringList{u"compilationAlbum"_qs, u"titleParentheticalPerformer"_qs}));
    const auto kinds = MetadataFixSuggestionRulePreferences::enabledFindingKindsForAnalyze(settings);
    ASSERT_TRUE(kinds);
    EXPECT_EQ(kinds->size(), allMetadataFindingKinds().size() - 9);
    for (K gone : {K::titleParentheticalPerformerSuggestion, K::artistAmpersandCollaborationStemSuggestion,
                   K::compilationAlbumCandidate, K::albumArtistAlbumConsensusConflict})
        EXPECT_FALSE(kinds->contains(gone)) << toText(gone).toStdString();
    // Featured performers are not a parenthesised credit.
    EXPECT_TRUE(kinds->contains(K::titleFeaturedPerformerArtistsSuggestion));

    settings.setStringList(MetadataFixSuggestionRulePreferences::disabledRulesKey,
                           {u"genreVocabulary"_qs, u"noSuchRule"_qs, u"GenreVocabulary"_qs});
    EXPECT_EQ(MetadataFixSuggestionRulePreferences::loadDisabledRules(settings), (QSet<Rule>{Rule::genreVocabulary}));

    // Every family off still leaves the kinds no family covers.
    MetadataFixSuggestionRulePreferences::saveDisabledRules(settings, QSet<Rule>(MetadataFixSuggestionRules::all().cbegin(),
                                                                                 MetadataFixSuggestionRules::all().cend()));
    const auto rest = MetadataFixSuggestionRulePreferences::enabledFindingKindsForAnalyze(settings);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->size(), allMetadataFindingKinds().size() - 13);
    EXPECT_TRUE(rest->contains(K::missingTrackNumberInAlbum));
    EXPECT_TRUE(rest->contains(K::musicBrainzFill));
    EXPECT_FALSE(rest->contains(K::pathAttributedCanonicalSuggestion));
}

TEST(MetadataFixSuggestionRules, KindsLeftForAnalyzeByFamilyOff)
{
    struct Case {
        QSet<Rule> off;
        qsizetype kinds;
    };
    const Case cases[] = {
        {{Rule::genreVocabulary}, 41},
        {{Rule::titleParentheticalPerformer}, 35},
        {{Rule::variousArtistsPath, Rule::compilationAlbum}, 38},
        {QSet<Rule>(MetadataFixSuggestionRules::all().cbegin(), MetadataFixSuggestionRules::all().cend()), 29},
    };
    ASSERT_EQ(allMetadataFindingKinds().size(), 42);
    for (const Case& c : cases) {
        InMemorySettingsStore settings;
        MetadataFixSuggestionRulePreferences::saveDisabledRules(settings, c.off);
        const auto kinds = MetadataFixSuggestionRulePreferences::enabledFindingKindsForAnalyze(settings);
        ASSERT_TRUE(kinds);
        EXPECT_EQ(kinds->size(), c.kinds);
        EXPECT_TRUE(kinds->contains(K::titleFeaturedPerformerArtistsSuggestion));
    }
    InMemorySettingsStore empty;
    MetadataFixSuggestionRulePreferences::saveDisabledRules(empty, {});
    EXPECT_EQ(empty.stringListValue(MetadataFixSuggestionRulePreferences::disabledRulesKey), QStringList());
    EXPECT_FALSE(MetadataFixSuggestionRulePreferences::enabledFindingKindsForAnalyze(empty)) << "an empty list restricts nothing";
}

TEST(MusicBrainzFixRules, DefaultsJsonKeysAndTheCapClampedOnLoadAndSave)
{
    InMemorySettingsStore settings;
    const MusicBrainzFixRules defaults = MusicBrainzFixRulesStore::load(settings);
    EXPECT_EQ(defaults, MusicBrainzFixRules::defaults());
    EXPECT_TRUE(defaults.fillEmpty);
    EXPECT_TRUE(defaults.fetchDetailedCredits);
    EXPECT_FALSE(defaults.correctISRC);
    EXPECT_EQ(defaults.lookupCap, 500);

    MusicBrainzFixRules rules;
    rules.correctGenre = true;
    rules.lookupCap = 9000;
    MusicBrainzFixRulesStore::save(rules, settings);
    const QJsonObject stored = QJsonDocument::fromJson(settings.bytesValue(MusicBrainzFixRulesStore::key).value()).object();
    EXPECT_EQ(stored.size(), 14);
    EXPECT_EQ(stored.value(u"correctGenre"_qs), QJsonValue(true));
    EXPECT_EQ(stored.value(u"fetchDetailedCredits"_qs), QJsonValue(true));
    EXPECT_EQ(stored.value(u"lookupCap"_qs), QJsonValue(5000));
    const MusicBrainzFixRules loaded = MusicBrainzFixRulesStore::load(settings);
    EXPECT_TRUE(loaded.correctGenre);
    EXPECT_EQ(loaded.lookupCap, 5000);
    EXPECT_NE(loaded.fingerprint(), defaults.fingerprint());

    struct Case {
        const char* json;
        int cap;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"lookupCap": 50})", 100, true},
        {R"({"lookupCap": 100})", 100, true},
        {R"({"lookupCap": 5001, "correctTitle": true})", 5000, true},
        {R"({})", 500, true},
        {R"({"lookupCap": "600"})", 500, false},
        {R"({"fillEmpty": 1})", 500, false},
        {R"([1, 2])", 500, false},
        {"not json", 500, false},
    };
    for (const Case& c : cases) {
        settings.setBytes(MusicBrainzFixRulesStore::key, QByteArray(c.json));
        const MusicBrainzFixRules read = MusicBrainzFixRulesStore::load(settings);
        EXPECT_EQ(read.lookupCap, c.cap) << c.json;
        EXPECT_EQ(MusicBrainzFixRules::fromJson(c.json).has_value(), c.decodes) << c.json;
    }
}

} // namespace
