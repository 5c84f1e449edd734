// The MusicBrainz step's pure rules: names, eligibility and batches, release scores, the search text
// and which hit is accepted, and the merges of the value records.
#include "LibraryCore/MusicBrainz/MusicBrainzEnrichment.h"

#include <gtest/gtest.h>

using namespace kavro;
namespace E = MusicBrainzEnrichment;

namespace {

// Leaves the track number and duration unset; tests that need them assign them afterwards.
Track track(qint64 id, QString title, QString artist, QString album, std::optional<int> year = {})
{
    Track t;
    t.id = id;
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.year = year;
    return t;
}

MusicBrainzReleaseHint release(QString title, std::optional<qint64> year = {})
{
    MusicBrainzReleaseHint r;
    r.title = std::move(title);
    r.year = year;
    return r;
}

// The title is the same for each hit, so the tests using it differ only by artist, score, length
// and releases.
MusicBrainzRecordingHit hit(QString mbid, QString artist, qint64 score, QList<MusicBrainzReleaseHint> releases = {})
{
    MusicBrainzRecordingHit h;
    h.recordingMBID = std::move(mbid);
    h.recordingTitle = u"Morning"_qs;
    h.artistName = std::move(artist);
    h.score = score;
    h.releases = std::move(releases);
    return h;
}

TEST(MusicBrainzNames, CanonicalFormAndMatches)
{
    // One leading "The" is dropped, and only as a whole word: "The The" keeps its second word and
    // "Theatre" stays. Case, accents and the curly apostrophe are evened out, but other
    // punctuation counts.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"  The  Lanterns ", u"lanterns"}, {u"Renée", u"renee"}, {u"RENEE", u"renee"},
        {u"Rock N\u2019 Roll Band", u"rock n' roll band"}, {u"The The", u"the"}, {u"Theatre", u"theatre"},
        {u"AB/CD", u"ab/cd"}, {u"   ", u""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(E::canonicalName(QStringView(in)), QString::fromUtf16(out)) << QString::fromUtf16(in).toStdString();
    EXPECT_TRUE(E::namesMatch(u"AB/CD", u"ab/cd"));
    EXPECT_FALSE(E::namesMatch(u"AB-CD", u"AB CD"));
    // Two blank names are equal in canonical form, so they match; a caller that needs a real name
    // has to check for that itself.
    EXPECT_TRUE(E::namesMatch(u"", u"  "));
}

TEST(MusicBrainzBatches, EligibilityPriorityCapsAndScopes)
{
    MusicBrainzFixRules rules;
    // A blank title rules a track out. So does having neither a real artist nor a real album,
    // since the title alone is too little to search by.
    EXPECT_FALSE(E::isEligible(track(1, u"   "_qs, u"Unknown Artist"_qs, u"Unknown Album"_qs), rules));
    EXPECT_FALSE(E::isEligible(track(1, u"Song"_qs, u" Unknown Artist "_qs, u"Unknown Album "_qs), rules));
    // The placeholder is compared with its case, so "unknown artist" counts as a real name.
    EXPECT_TRUE(E::isEligible(track(1, u"Song"_qs, u"unknown artist"_qs, u"Unknown Album"_qs), rules));
    // Unicode spaces and line separators are trimmed as well before the comparison.
    EXPECT_FALSE(E::isEligible(track(1, u"Song"_qs, u"\u2003Unknown Artist\n"_qs, u"\tUnknown Album\u2028"_qs), rules));
    EXPECT_TRUE(E::isPlaceholderArtist(u"\u3000"));
    EXPECT_FALSE(E::isPlaceholderAlbum(u"Unknown Album 2"));
    // Artist, album and year are all there, so these rules find nothing to fill. Without the year,
    // or with genre correction switched on as below, the same track is eligible.
    EXPECT_FALSE(E::isEligible(track(1, u"Song"_qs, u"A"_qs, u"B"_qs, 2001), rules));
    EXPECT_TRUE(E::isEligible(track(1, u"Song"_qs, u"A"_qs, u"B"_qs), rules));
    MusicBrainzFixRules genre;
    genre.fillEmpty = false;
    genre.correctGenre = true;
    EXPECT_TRUE(E::isEligible(track(1, u"Song"_qs, u"A"_qs, u"B"_qs, 2001), genre));

    const QList<Track> tracks{track(1, u"a"_qs, u"X"_qs, u"B"_qs), track(2, u"b"_qs, u"X"_qs, u"Unknown Album"_qs, 1999),
                              track(3, u"c"_qs, u"Unknown Artist"_qs, u"B"_qs), track(4, u"d"_qs, u"X"_qs, u"C"_qs)};
    QList<qint64> order;
    for (const Track& t : E::eligibleTracksPrioritized(tracks, rules))
        order.append(t.id);
    // The unknown artist comes first, then the unknown album; tracks 1 and 4, which lack only a
    // year, keep their input order.
    EXPECT_EQ(order, (QList<qint64>{3, 2, 1, 4}));

    // Groups of 3, 4 and 1 under a cap of 5: the first group only.
    QList<Track> grouped;
    // Ids 0 to 2 are the first album, 3 to 6 the second and 7 the third.
    for (int i = 0; i < 8; ++i)
        grouped.append(track(i, u"t"_qs, i < 3 ? u"The Lanterns"_qs : u"Mira"_qs, i < 3 ? u"Wake"_qs : i < 7 ? u"Dawn"_qs : u"Dusk"_qs));
    grouped[1].artist = u"lanterns"_qs; // same album by canonical name
    const E::AlbumAwareBatch batch = E::albumAwareBatch(grouped, 5, {});
    // 3 + 4 would pass the cap, and the walk stops there: the single track of the third album
    // would still fit but is not pulled forward. The other 5 are reported as remaining.
    EXPECT_EQ(batch.batch.size(), 3);
    EXPECT_EQ(batch.remainingEligible, 5);
    EXPECT_EQ(E::albumAwareBatch(grouped, 2, {}).batch.size(), 2); // the first group cut at the cap
    // A cap of 0 still gives one track, so a batch comes out empty only when nothing is left to
    // do.
    EXPECT_EQ(E::albumAwareBatch(grouped, 0, {}).batch.size(), 1);
    EXPECT_EQ(E::albumAwareBatch(grouped, 5, {0, 1, 2}).batch.size(), 5); // Dawn (4) and Dusk (1)
    // Ids in the last argument are left out of the batch and also of the remaining count, which
    // therefore reaches 0.
    const E::AlbumAwareBatch none = E::albumAwareBatch(grouped, 5, {0, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_TRUE(none.batch.isEmpty());
    EXPECT_EQ(none.remainingEligible, 0);

    EXPECT_EQ(E::scopeFingerprint(true, {4}, true), u"full"_qs);
    // The folder ids are put in numeric order, 3 before 12, so the same choice gives the same text
    // whatever order it came in. A full scope ignores the folders.
    EXPECT_EQ(E::scopeFingerprint(false, {12, 3}, false), u"folders:3,12|orphans:0"_qs);
    EXPECT_EQ(E::scopeFingerprint(false, {}, true), u"folders:|orphans:1"_qs);
}

TEST(MusicBrainzReleases, ScoresAndChoice)
{
    MusicBrainzFixRules rules;
    Track t = track(1, u"Morning"_qs, u"Lanterns"_qs, u"Wake Up!"_qs);
    t.trackNumber = 4;
    MusicBrainzReleaseHint album = release(u"Wake Up!"_qs, 1975);
    album.status = u"Official"_qs;
    album.primaryType = u"Album"_qs;
    album.trackNumber = 4;
    MusicBrainzReleaseHint compilation = album;
    compilation.secondaryTypes = {u"Compilation"_qs};
    MusicBrainzReleaseHint bootleg = album;
    bootleg.status = u"Bootleg"_qs;
    MusicBrainzReleaseHint best = album;
    best.title = u"The Best of Someone"_qs;
    // The later scores are read against this 91: being a compilation costs 90, a bootleg 135, and
    // a title that merely sounds like a compilation 80.
    EXPECT_EQ(E::scoreRelease(album, t, rules), 91);
    EXPECT_EQ(E::scoreRelease(compilation, t, rules), 1);
    EXPECT_EQ(E::scoreRelease(bootleg, t, rules), -44);
    EXPECT_EQ(E::scoreRelease(best, t, rules), 91 - 80);
    // A release without a year loses 5 points. One dated 2045 is spared that but earns nothing for
    // its year.
    EXPECT_EQ(E::scoreRelease(release(u"x"_qs), t, rules), -5);
    EXPECT_EQ(E::scoreRelease(release(u"x"_qs, 2045), t, rules), 0);
    t.year = 1990;
    EXPECT_EQ(E::scoreRelease(release(u"x"_qs, 1990), t, rules), 25 + 25);
    rules.correctYear = true;
    // Half of the 50 points came from agreeing with the track's own year. Once the year may be
    // corrected, that agreement no longer counts.
    EXPECT_EQ(E::scoreRelease(release(u"x"_qs, 1990), t, rules), 25);
    rules.correctYear = false;
    for (const char16_t* title : {u"vol. 2", u"volume one", u"vol 3", u"hits collection"})
        EXPECT_TRUE(E::looksLikeCompilationOrMiscTitle(title));
    // "vol" has to stand as a word of its own; inside "involve" it means nothing.
    EXPECT_FALSE(E::looksLikeCompilationOrMiscTitle(u"involve"));

    // A compilation named like the kept album wins over a better album release.
    MusicBrainzReleaseHint namedCompilation = compilation;
    MusicBrainzReleaseHint other = album;
    other.title = u"Other"_qs;
    const MusicBrainzRecordingHit h = hit(u"m"_qs, u"Lanterns"_qs, 100, {other, namedCompilation});
    EXPECT_EQ(E::chosenRelease(t, h, rules)->title, u"Wake Up!"_qs);
    // Once the album itself may be corrected, its present name no longer protects a release, and
    // the better scored one is taken.
    rules.correctAlbum = true;
    EXPECT_EQ(E::chosenRelease(t, h, rules)->title, u"Other"_qs);
    EXPECT_FALSE(E::chosenRelease(t, hit(u"m"_qs, u"L"_qs, 100), rules));
    // The lowest possible number puts a hit without releases behind one that has a scored release.
    EXPECT_EQ(E::releasePreferenceScore(t, hit(u"m"_qs, u"L"_qs, 100), rules), std::numeric_limits<qint64>::min());
}

TEST(MusicBrainzSearch, QueriesEscapesAndNearMatches)
{
    MusicBrainzFixRules rules;
    Track t = track(1, u" Morning "_qs, u"The Lanterns"_qs, u"Wake Up!"_qs);
    // The title is trimmed, and the exclamation mark is escaped because it is an operator in
    // Lucene queries.
    EXPECT_EQ(E::searchQuery(t, rules), u"recording:\"Morning\" AND artist:\"The Lanterns\" AND release:\"Wake Up\\!\""_qs);
    t.album = u"Unknown Album"_qs;
    t.durationSeconds = 125.6;
    // The window is 4500 ms to each side: 125600 gives 121100 to 130100. For the 3 second track
    // below, the lower end would be negative and is held at 0.
    EXPECT_EQ(E::searchQuery(t, rules), u"recording:\"Morning\" AND artist:\"The Lanterns\" AND dur:[121100 TO 130100]"_qs);
    t.durationSeconds = 3;
    // An artist that may be wrong is searched by fuzzy words instead of an exact phrase.
    rules.correctArtist = true;
    EXPECT_EQ(E::searchQuery(t, rules), u"recording:\"Morning\" AND artist:lanterns~ AND dur:[0 TO 7500]"_qs);
    t.artist = u"Unknown Artist"_qs;
    // With artist and album both unknown there is no query, even though a title and a duration are
    // present.
    EXPECT_FALSE(E::searchQuery(t, rules));

    EXPECT_EQ(E::artistFuzzyLuceneClause(u"The Silver Lanterns"), u"artist:(silver~ AND lanterns~)"_qs);
    // The hyphen splits the name and the single letter is dropped. "Q5" below is too short as
    // well, which leaves no word and so no clause.
    EXPECT_EQ(E::artistFuzzyLuceneClause(u"Kay-Q"), u"artist:kay~"_qs);
    EXPECT_FALSE(E::artistFuzzyLuceneClause(u"Q5"));
    // Lucene reads text between slashes as a regular expression, so the slash needs an escape.
    EXPECT_EQ(E::luceneEscape(u"AB/CD"), u"AB\\/CD"_qs);
    EXPECT_EQ(E::luceneEscape(u"\\"), u"\\\\"_qs);

    EXPECT_TRUE(E::artistsNearlyMatch(u"Mara & Lindqvist", u"Mara and Lindqvist"));
    EXPECT_TRUE(E::artistsNearlyMatch(u"Thunderrock", u"Thunderock"));
    EXPECT_TRUE(E::artistsNearlyMatch(u"Kestrel", u"Kestrel feat. Mira"));
    EXPECT_FALSE(E::artistsNearlyMatch(u"Lumo", u"Kai"));
    // Unlike in namesMatch, a blank name is tested here against a real one, and it must not pass
    // as nearly the same.
    EXPECT_FALSE(E::artistsNearlyMatch(u"  ", u"Kai"));
}

TEST(MusicBrainzSearch, AcceptanceByScoreDurationArtistAndAlbum)
{
    MusicBrainzFixRules rules;
    Track t = track(1, u"Morning"_qs, u"Lanterns"_qs, u"Wake Up!"_qs);
    t.durationSeconds = 200;
    // 84 is one below the lowest accepted score; 85 passes.
    MusicBrainzRecordingHit h = hit(u"a"_qs, u"Lanterns"_qs, 84);
    EXPECT_FALSE(E::acceptedHit(t, {h}, rules));
    h.score = 85;
    // The length may differ by 4 seconds: 200 s against 204000 ms passes, and one millisecond more
    // does not.
    h.lengthMilliseconds = 204000;
    EXPECT_TRUE(E::acceptedHit(t, {h}, rules));
    h.lengthMilliseconds = 204001;
    EXPECT_FALSE(E::acceptedHit(t, {h}, rules));
    // With half a second as the track's length the same hit passes although they are more than 200
    // seconds apart, so so short a duration is not held against a hit.
    t.durationSeconds = 0.5;
    EXPECT_TRUE(E::acceptedHit(t, {h}, rules));

    const MusicBrainzRecordingHit stranger = hit(u"s"_qs, u"Someone Else"_qs, 100);
    // Even a score of 100 does not outweigh a different artist, unless the rules allow the artist
    // to be corrected.
    EXPECT_FALSE(E::acceptedHit(t, {stranger}, rules));
    rules.correctArtist = true;
    EXPECT_EQ(E::acceptedHit(t, {stranger}, rules)->recordingMBID, u"s"_qs);
    rules.correctArtist = false;

    // A lower-scored hit on the album's release wins; without one, the highest score.
    const MusicBrainzRecordingHit onAlbum = hit(u"on"_qs, u"Lanterns"_qs, 90, {release(u"wake up!"_qs)});
    // It scores 9 points more, but its release has another title. The album match ignores case:
    // "wake up!" meets "Wake Up!".
    const MusicBrainzRecordingHit higher = hit(u"hi"_qs, u"Lanterns"_qs, 99, {release(u"Singles"_qs)});
    EXPECT_EQ(E::acceptedHit(t, {higher, onAlbum}, rules)->recordingMBID, u"on"_qs);
    EXPECT_EQ(E::acceptedHit(t, {higher, hit(u"lo"_qs, u"Lanterns"_qs, 90)}, rules)->recordingMBID, u"hi"_qs);
}

TEST(MusicBrainzValues, MergesAndLines)
{
    MusicBrainzRecordingHit h = hit(u"m"_qs, u"A"_qs, 90);
    h.genre = u"rock"_qs;
    h.composer = u"C"_qs;
    h.performers = {u"P"_qs};
    // Fields the detail does not set leave the hit as it was.
    EXPECT_EQ(h.merging(MusicBrainzRecordingDetail{}), h);
    MusicBrainzRecordingDetail detail;
    detail.genre = u"jazz"_qs;
    // Set but empty is not the same as unset: it replaces the old composer.
    detail.composer = u""_qs;
    const MusicBrainzRecordingHit merged = h.merging(detail);
    EXPECT_EQ(merged.genre, u"jazz"_qs);
    EXPECT_EQ(merged.composer, u""_qs);
    EXPECT_EQ(merged.performers, QStringList{u"P"_qs});

    MusicBrainzReleaseHint r = release(u"R"_qs);
    r.releaseMBID = u"rel"_qs;
    MusicBrainzReleaseHint upper = r;
    upper.releaseMBID = u"REL"_qs;
    // The same id twice with an upper-case one between them: the detail must reach both equal
    // entries and pass over "REL", as ids are compared with their case.
    h.releases = {r, upper, r};
    // The year is the first four digits of the date and must lie in range: 2100 passes, while
    // 1799, 2101 and the three-digit "199" give none.
    const auto yearFrom = [&](const char16_t* date) {
        MusicBrainzReleaseDetail d;
        d.date = QString::fromUtf16(date);
        return h.merging(d, u"rel"_qs).releases[0].year;
    };
    EXPECT_EQ(yearFrom(u"1999-05-01"), 1999);
    EXPECT_FALSE(yearFrom(u"199"));
    EXPECT_FALSE(yearFrom(u"1799"));
    EXPECT_FALSE(yearFrom(u"2101-01"));
    EXPECT_EQ(yearFrom(u"2100"), 2100);
    EXPECT_FALSE(yearFrom(u"abcd"));
    MusicBrainzReleaseDetail labelled;
    labelled.label = u"Label"_qs;
    labelled.date = u"1999"_qs;
    const MusicBrainzRecordingHit withLabel = h.merging(labelled, u"rel"_qs);
    EXPECT_EQ(withLabel.releases[0].label, u"Label"_qs);
    EXPECT_EQ(withLabel.releases[2].label, u"Label"_qs);
    EXPECT_FALSE(withLabel.releases[1].label);
    EXPECT_EQ(withLabel.releases[0].releaseDate, u"1999"_qs);

    const MusicBrainzFieldDiff fill{MusicBrainzFieldFamily::title, u"Foo"_qs, u"Bar"_qs, false};
    const MusicBrainzFieldDiff correction{MusicBrainzFieldFamily::title, u"Foo"_qs, u"Bar"_qs, true};
    EXPECT_EQ(fill.line(), u"title: Foo \u2192 Bar"_qs);
    // The last field tells a correction from a fill. It counts for equality but does not appear in
    // the line, so two different diffs can read the same.
    EXPECT_NE(fill, correction);
    EXPECT_EQ(fill.line(), correction.line());
    EXPECT_TRUE(MusicBrainzFieldDiff({MusicBrainzFieldFamily::year, u"a"_qs, u"b"_qs, false}).line().startsWith(u"year / release date"));
}

} // namespace
