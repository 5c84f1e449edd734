// The preferred genre spellings (stored form, registration, label expansion), the genre tile rules
// and projection, and the Various Artists navigation anchor. Pure apart from the settings store.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "LibraryCore/Browse/BrowseGenrePolicy.h"
#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using Labels = QHash<QString, QString>;

// Family "hiphop" (Hip Hop, Hip-Hop, HipHop), family "rock" (Rock, Rock Music), family "soul".
GenreVocabulary policyVocabulary()
{
    // A family key is the canonical spelling cut down to lower-case letters and digits. "Hip-Hop"
    // and "HipHop" therefore share the token "hiphop" with their canonical, while "Rock Music"
    // gives "rockmusic" and reaches family "rock" only through its alias entry.
    return GenreVocabulary({
        {QStringLiteral("Hip Hop"), {QStringLiteral("Hip-Hop"), QStringLiteral("HipHop")}, std::nullopt},
        {QStringLiteral("Rock"), {QStringLiteral("Rock Music")}, std::nullopt},
        {QStringLiteral("Soul"), {}, std::nullopt},
    });
}

// Writes each tile as name|track count|highest track id, so that one list comparison checks the
// order and all three values, and a failure prints readable text.
QStringList tileLines(const QList<BrowseTagSummary>& tiles)
{
    QStringList lines;
    for (const BrowseTagSummary& tile : tiles)
        lines.append(QStringLiteral("%1|%2|%3").arg(tile.name).arg(tile.trackCount).arg(tile.maxTrackId));
    return lines;
}

TEST(PreferredGenreStore, LoadsOnlyTheStoredFormAndSaveReplacesAnythingElse)
{
    const QString key = PreferredGenreStore::userDefaultsKey;
    // Saved preferences are found by this exact text. If the constant changed, labels stored under
    // the old key would load as if nothing had been saved.
    EXPECT_EQ(key, QStringLiteral("preferredGenreLabelsByFamilyKey"));
    // Loading is all or nothing: the number under "rock" also discards the valid "Hip-Hop" beside
    // it. Labels that do load are kept as written, so "ROCK!" is neither trimmed nor normalised.
    const struct {
        const char* name;
        std::optional<QByteArray> stored;
        Labels expected;
    } cases[] = {
        {"nothing stored", std::nullopt, {}},
        {"not JSON", QByteArray("not json"), {}},
        {"wrong top-level key", QByteArray(R"({"labels":{"hiphop":"Hip-Hop"}})"), {}},
        {"a label that is no string", QByteArray(R"({"preferredLabelByFamilyKey":{"hiphop":"Hip-Hop","rock":1}})"), {}},
        {"stored form", QByteArray(R"({"preferredLabelByFamilyKey":{"hiphop":"Hip-Hop","rock":"ROCK!"}})"),
         {{QStringLiteral("hiphop"), QStringLiteral("Hip-Hop")}, {QStringLiteral("rock"), QStringLiteral("ROCK!")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemorySettingsStore settings;
        // With nothing stored the key stays unset, which is a different starting state from a key
        // holding unreadable bytes.
        if (c.stored)
            settings.setBytes(key, *c.stored);
        EXPECT_EQ(PreferredGenreStore::load(settings).preferredLabelByFamilyKey, c.expected);
        EXPECT_EQ(settings.bytesValue(key), c.stored); // loading never rewrites

        // The quotes in the label make the save prove its JSON escaping. The save runs over
        // whatever the row stored, and the result must hold the new labels alone.
        PreferredGenreStore store({{QStringLiteral("soul"), QStringLiteral("Soul \"Classics\"")}});
        store.save(settings);
        // Parsed with Qt directly rather than through load, so that a mistake made alike in save
        // and load cannot cancel itself out. The dereference relies on save having written the
        // key.
        const QJsonObject saved = QJsonDocument::fromJson(*settings.bytesValue(key)).object();
        EXPECT_EQ(saved.value(QStringLiteral("preferredLabelByFamilyKey")).toObject().value(QStringLiteral("soul")).toString(),
                  QStringLiteral("Soul \"Classics\""));
        EXPECT_EQ(PreferredGenreStore::load(settings), store);
    }
}

TEST(PreferredGenreStore, RegisterStoresUnderTheMembersFamily)
{
    const GenreVocabulary vocabulary = policyVocabulary();
    // The member picks the family and the spelling is what gets kept: "Hip-Hop" registered for
    // member "HipHop" is stored under "hiphop". The result says whether the spelling was accepted,
    // not whether anything changed, so repeating "Rock" still returns true. A refused call leaves
    // the labels as they were.
    const struct {
        const char* name;
        QString spelling;
        QString member;
        bool stored;
        Labels after;
    } cases[] = {
        {"blank spelling", QStringLiteral(" \n\t"), QStringLiteral("Rock"), false, {{QStringLiteral("rock"), QStringLiteral("Rock")}}},
        {"member outside the vocabulary", QStringLiteral("Polka"), QStringLiteral("Polka"), false, {{QStringLiteral("rock"), QStringLiteral("Rock")}}},
        {"member without letters", QStringLiteral("Rock"), QStringLiteral("--"), false, {{QStringLiteral("rock"), QStringLiteral("Rock")}}},
        {"same spelling again", QStringLiteral("Rock"), QStringLiteral("rock music"), true, {{QStringLiteral("rock"), QStringLiteral("Rock")}}},
        {"another spelling replaces, trimmed", QStringLiteral("  ROCK \n"), QStringLiteral("Rock"), true, {{QStringLiteral("rock"), QStringLiteral("ROCK")}}},
        {"alias as member", QStringLiteral("Hip-Hop"), QStringLiteral("HipHop"), true,
         {{QStringLiteral("rock"), QStringLiteral("Rock")}, {QStringLiteral("hiphop"), QStringLiteral("Hip-Hop")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each row, so that a replaced label does not carry over into the next
        // one.
        PreferredGenreStore store({{QStringLiteral("rock"), QStringLiteral("Rock")}});
        EXPECT_EQ(store.registerPreferredSpelling(c.spelling, c.member, vocabulary), c.stored);
        EXPECT_EQ(store.preferredLabelByFamilyKey, c.after);
    }
    // An empty vocabulary (one that failed to load) knows no family.
    PreferredGenreStore store;
    EXPECT_FALSE(store.registerPreferredSpelling(QStringLiteral("Rock"), QStringLiteral("Rock"), GenreVocabulary()));
}

TEST(PreferredGenreStore, LookupsAndLabelExpansion)
{
    const GenreVocabulary vocabulary = policyVocabulary();
    // "gone" stands for a preference whose family the vocabulary does not contain; its label must
    // still be usable further down.
    const PreferredGenreStore store({{QStringLiteral("hiphop"), QStringLiteral("Hip-Hop")},
                                     {QStringLiteral("gone"), QStringLiteral("Vaporwave")}});
    EXPECT_EQ(store.preferredLabel(QStringLiteral("hiphop")), QStringLiteral("Hip-Hop"));
    EXPECT_EQ(store.preferredLabel(QStringLiteral("rock")), std::nullopt);
    // The lookup goes from tag to family key through the vocabulary, then from key to label: "hip
    // hop" gives "hiphop", which gives "Hip-Hop".
    EXPECT_EQ(store.preferredLabelForIndexedGenre(u"hip hop", vocabulary), QStringLiteral("Hip-Hop"));
    EXPECT_EQ(store.preferredLabelForIndexedGenre(u"Rock", vocabulary), std::nullopt);
    // This compares the tag with the kept label itself, not with the family. Case and outer blanks
    // are ignored but punctuation counts, so " hip-hop" matches "Hip-Hop" while "Hip Hop" does
    // not, although both belong to "hiphop". A family without a preference matches nothing.
    EXPECT_TRUE(store.matchesPreferredIndexedGenre(u" hip-hop", QStringLiteral("hiphop")));
    EXPECT_FALSE(store.matchesPreferredIndexedGenre(u"Hip Hop", QStringLiteral("hiphop")));
    EXPECT_FALSE(store.matchesPreferredIndexedGenre(u"Rock", QStringLiteral("rock")));

    // List comparison is sensitive to order. The tags are expected sorted by character code: the
    // space comes before the hyphen, and the hyphen before letters.
    const QStringList hipHop{QStringLiteral("Hip Hop"), QStringLiteral("Hip-Hop"), QStringLiteral("HipHop")};
    // An empty optional means that no stored preference answers to the label, which the caller
    // must tell apart from a list of tags. "?!" has no letters or digits, so its key is empty and
    // matches no preference.
    const struct {
        QString label;
        std::optional<QStringList> expected;
    } cases[] = {
        {QStringLiteral("Hip-Hop"), hipHop},
        {QStringLiteral("hip hop!"), hipHop},                                 // matched by normalised key
        {QStringLiteral("Hip Hop "), hipHop},
        {QStringLiteral("Rock"), std::nullopt},                              // canonical, but no preference
        {QStringLiteral("Vaporwave"), QStringList{QStringLiteral("Vaporwave")}}, // family the vocabulary lacks
        {QStringLiteral("?!"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.indexedGenreTags(c.label, vocabulary), c.expected) << c.label.toStdString();
    // With an empty vocabulary there are no family spellings to add, so the kept label comes back
    // alone.
    EXPECT_EQ(store.indexedGenreTags(QStringLiteral("Hip-Hop"), GenreVocabulary()), QStringList{QStringLiteral("Hip-Hop")});
    // A kept spelling the vocabulary does not list is one of its family's tags too.
    const PreferredGenreStore shouted({{QStringLiteral("hiphop"), QStringLiteral("HIP HOP")}});
    // Upper case sorts before lower case, which puts the added "HIP HOP" ahead of "Hip Hop".
    EXPECT_EQ(shouted.indexedGenreTags(QStringLiteral("HIP HOP"), vocabulary),
              (QStringList{QStringLiteral("HIP HOP"), QStringLiteral("Hip Hop"), QStringLiteral("Hip-Hop"), QStringLiteral("HipHop")}));

    // Two families storing spellings with one key: the smallest family key decides, every time.
    const PreferredGenreStore clash({{QStringLiteral("rock"), QStringLiteral("Soul")}, {QStringLiteral("soul"), QStringLiteral("SOUL")}});
    // Both labels normalise to "soul", and "rock" sorts before "soul", so the label expands to the
    // tags of the rock family. Taking the first hit while walking a QHash would not do, because
    // its iteration order is not fixed.
    EXPECT_EQ(clash.indexedGenreTags(QStringLiteral("soul"), vocabulary), (QStringList{QStringLiteral("Rock"), QStringLiteral("Rock Music")}));
}

TEST(BrowseGenrePolicy, BucketNamesAndMissingGenreSql)
{
    // "Unknown" is used unless an existing genre has that name, and then "Untagged". When both are
    // taken the answer is still "Untagged", so the result is not guaranteed to be unique. Case is
    // ignored, so "UNKNOWN" blocks the name, but blanks count, so "Unknown " does not.
    const struct {
        QStringList existing;
        QString bucket;
    } cases[] = {
        {{}, QStringLiteral("Unknown")},
        {{QStringLiteral("rock"), QStringLiteral("UNKNOWN")}, QStringLiteral("Untagged")},
        {{QStringLiteral("Rock"), QStringLiteral("Untagged")}, QStringLiteral("Unknown")},
        {{QStringLiteral("Unknown"), QStringLiteral("Untagged")}, QStringLiteral("Untagged")},
        {{QStringLiteral("Unknown ")}, QStringLiteral("Unknown")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowseGenrePolicy::resolvedUnknownGenreBucketName(c.existing), c.bucket) << c.existing.join(u'|').toStdString();

    // Both possible names are recognised, whichever one was chosen. Unlike the check for taken
    // names, this one is exact about case: "unknown" is an ordinary genre.
    EXPECT_TRUE(BrowseGenrePolicy::isUnknownGenreBucket(u"Unknown"));
    EXPECT_TRUE(BrowseGenrePolicy::isUnknownGenreBucket(u"Untagged"));
    EXPECT_FALSE(BrowseGenrePolicy::isUnknownGenreBucket(u"unknown"));
    // A missing genre is either NULL or text that is blank after trimming, so both have to be
    // tested. The second argument qualifies the column and may be left out.
    EXPECT_EQ(BrowseGenrePolicy::missingGenreSQL(u"genre", QStringLiteral("t")), QStringLiteral("(t.genre IS NULL OR TRIM(t.genre) = '')"));
    EXPECT_EQ(BrowseGenrePolicy::missingGenreSQL(u"genre"), QStringLiteral("(genre IS NULL OR TRIM(genre) = '')"));
    // The column name becomes part of the SQL text, so a name with other syntax in it has to throw
    // instead of producing a condition.
    EXPECT_ANY_THROW(BrowseGenrePolicy::missingGenreSQL(u"genre) OR (1"));

    // The bucket never consults the preferences; other names without one expand to themselves.
    const PreferredGenreStore store({{QStringLiteral("hiphop"), QStringLiteral("Unknown")}});
    const GenreVocabulary vocabulary = policyVocabulary();
    // The store keeps "Unknown" as the label of "hiphop". Had the preferences been asked, the
    // bucket would have expanded to the hip hop tags.
    EXPECT_EQ(BrowseGenrePolicy::indexedGenreTags(QStringLiteral("Unknown"), store, vocabulary), QStringList{QStringLiteral("Unknown")});
    EXPECT_EQ(BrowseGenrePolicy::indexedGenreTags(QStringLiteral("Hip Hop"), PreferredGenreStore(), vocabulary),
              QStringList{QStringLiteral("Hip Hop")});
}

TEST(BrowseGenreProjection, MergesAFamilyUnderItsPreferredSpelling)
{
    const GenreVocabulary vocabulary = policyVocabulary();
    // Each tag is a name, a track count and a highest track id. The list is deliberately out of
    // order, so that the sorted and the untouched results differ.
    const QList<BrowseTagSummary> tags{{QStringLiteral("Zydeco"), 2, 3},
                                       {QStringLiteral("Hip-Hop"), 10, 50},
                                       {QStringLiteral("hip-hop"), 1, 99}, // not a display spelling of the family
                                       {QStringLiteral("Hip Hop"), 5, 80},
                                       {QStringLiteral("ambient"), 4, 7}};
    // Merging adds the counts and keeps the highest id. Preferring "Hip-Hop" joins 10|50 and 5|80
    // into 15|80 and leaves "hip-hop" as its own tile. Preferring "hip-hop" takes in that tag as
    // well: 10 + 1 + 5 = 16, with highest id 99.
    const struct {
        const char* name;
        Labels preferences;
        // Order depends on the preferences too. With none, the tags come back exactly as given;
        // with at least one, they are sorted without regard to case, even when that preference
        // merges nothing.
        QStringList expected;
    } cases[] = {
        {"no preference: as given", {}, {"Zydeco|2|3", "Hip-Hop|10|50", "hip-hop|1|99", "Hip Hop|5|80", "ambient|4|7"}},
        {"merged tile first among equal names", {{QStringLiteral("hiphop"), QStringLiteral("Hip-Hop")}},
         {"ambient|4|7", "Hip-Hop|15|80", "hip-hop|1|99", "Zydeco|2|3"}},
        {"preference without matching tags adds nothing", {{QStringLiteral("rock"), QStringLiteral("Rock")}},
         {"ambient|4|7", "Hip Hop|5|80", "Hip-Hop|10|50", "hip-hop|1|99", "Zydeco|2|3"}},
        {"a kept spelling the vocabulary does not list joins its family", {{QStringLiteral("hiphop"), QStringLiteral("hip-hop")}},
         {"ambient|4|7", "hip-hop|16|99", "Zydeco|2|3"}},
        {"family the vocabulary lacks is skipped", {{QStringLiteral("polka"), QStringLiteral("Polka")}},
         {"ambient|4|7", "Hip Hop|5|80", "Hip-Hop|10|50", "hip-hop|1|99", "Zydeco|2|3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tileLines(BrowseGenreProjection::projectedTags(tags, PreferredGenreStore(c.preferences), vocabulary)), c.expected);
    }
}

TEST(BrowseArtistNavigationAnchor, FindsTheArtistAfterAVariousArtistsPrefix)
{
    // A candidate needs the prefix, then a separator, then a name. Case and extra blanks in the
    // prefix do not matter, and the separator needs no blanks around it, as in "VA-Moby". "VA & "
    // has no name after the separator, and "Vangelis - Live" merely begins with the same two
    // letters.
    const struct {
        QString headliner;
        std::optional<QString> candidate;
    } cases[] = {
        {QStringLiteral("Various Artists & Daft Punk"), QStringLiteral("Daft Punk")},
        {QStringLiteral("  various   artists \u2013 Air "), QStringLiteral("Air")},
        {QStringLiteral("Various Artists\u2014Moby"), QStringLiteral("Moby")},
        {QStringLiteral("VA-Moby"), QStringLiteral("Moby")},
        {QStringLiteral("va & Justice"), QStringLiteral("Justice")},
        {QStringLiteral("VA & "), std::nullopt},
        {QStringLiteral("Various Artists"), std::nullopt},
        {QStringLiteral("V.A \u00B7 Now That's Music"), std::nullopt},
        {QStringLiteral("Vangelis - Live"), std::nullopt},
        {QStringLiteral("  "), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowseArtistNavigationAnchor::extractedCandidate(c.headliner), c.candidate) << c.headliner.toStdString();

    // Stands in for the library lookup and knows a single artist. The extracted name is used only
    // if the lookup confirms it; otherwise the headliner comes back unchanged, including its
    // leading blank.
    const auto knows = [](const QString& name) { return name == QStringLiteral("Air"); };
    EXPECT_EQ(BrowseArtistNavigationAnchor::resolvedNavigationFacet(QStringLiteral("VA - Air"), knows), QStringLiteral("Air"));
    EXPECT_EQ(BrowseArtistNavigationAnchor::resolvedNavigationFacet(QStringLiteral(" VA - Moby"), knows), QStringLiteral(" VA - Moby"));
    // A failing lookup must reach the caller and not pass for an unknown artist. The lambda spells
    // out its bool result because a body that only throws would be deduced as void.
    EXPECT_THROW(BrowseArtistNavigationAnchor::resolvedNavigationFacet(
                     QStringLiteral("VA - Air"), [](const QString&) -> bool { throw std::runtime_error("db"); }),
                 std::runtime_error);
}

} // namespace
} // namespace kavro
