// Various Artists folders: the analysis rules and what the path would change in the index.
#include <gtest/gtest.h>

#include "LibraryCore/Metadata/Analysis/VariousArtistsPathChecks.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtistsIndexDelta.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace MetadataAnalysis;
using namespace analyzer_test;
using namespace PathMetadataInference;
using K = MetadataFindingKind;

// Each name is judged twice, without and with the compilation flag. The flag can only widen the
// match here: no name in the table is accepted without it and refused with it.
TEST(VariousArtistsNames, FoldedVaOrVariousArtistsWithASeparator)
{
    // va is the expected answer without the compilation flag, vaFlagged the one with it.
    struct Case {
        QString name;
        bool va;
        bool vaFlagged;
    };
    // A band may be named "Va Va Voom" or "VA-Dub": those forms need the song's compilation flag.
    const QList<Case> cases{{"VA", true, true},          {"va - Something", true, true}, {"Various Artists 2", true, true},
                            {" Vá ", true, true},        {"VariousArtistsX", false, false}, {"Various ArtistsX", false, true},
                            {"Various Artists Tribute Band", false, true}, {"Various Artists (Band)", false, true},
                            {"VA & DJ", false, true},    {"va_x", false, true},          {"va,x", false, true},
                            {"Va Va Voom", false, true}, {"VA-Dub", false, true},        {"Vader", false, false},
                            {"Variety", false, false},   {"", false, false},             {"  ", false, false},
                            {"Nova", false, false}};
    // " Vá " passes because outer spaces and accents are folded. "Various Artists 2" passes on its
    // own, but "Various ArtistsX" needs the flag. "Vader", "Variety" and "VariousArtistsX" fail
    // even with it, since sharing the first letters is not enough. Empty and blank names are
    // refused both ways.
    for (const Case& c : cases) {
        EXPECT_EQ(isVariousArtistsStylePerformerName(c.name, false), c.va) << c.name.toStdString();
        EXPECT_EQ(isVariousArtistsStylePerformerName(c.name, true), c.vaFlagged) << c.name.toStdString() << " flagged";
    }
}

// The indexes are written by hand and must follow the order of the appends, artist at 0 and title
// at 1.
EmbeddedTagPayload artistAndTitle(const QString& artist, const QString& title)
{
    EmbeddedTagPayload payload;
    payload.items.append(EmbeddedTagItem{.index = 0, .commonKey = QStringLiteral("artist"), .stringValue = artist});
    payload.items.append(EmbeddedTagItem{.index = 1, .commonKey = QStringLiteral("title"), .stringValue = title});
    return payload;
}

// The rule reports when the embedded tags are the reverse of what the file name was read as and
// the index still holds the file name's reading.
TEST(VariousArtistsStems, EmbeddedTagsShowATitleFirstFileName)
{
    const QString path = QStringLiteral("/m/VA - Hits/01 Sunrise - Band.mp3"); // read as artist Sunrise, title Band
    // artist and title are the indexed values, and embedded is what the file itself says.
    struct Case {
        const char* name;
        QString path, artist, title;
        EmbeddedTagPayload embedded;
        bool finding;
    };
    // Each row after the first breaks one condition. In the second, the index already agrees with
    // the tags once case and accents are folded. In the third, the tags agree with the file name.
    // In the fourth, a placeholder artist is no evidence. In the last, the folder is not a Various
    // Artists one.
    const QList<Case> cases{
        {"indexed the wrong way round", path, "Sunrise", "Band", artistAndTitle("Band", "Sunrise"), true},
        {"indexed already as the tags say", path, "band", "SÚNRISE", artistAndTitle("Band", "Sunrise"), false},
        {"tags in the stem's own order", path, "Sunrise", "Band", artistAndTitle("Sunrise", "Band"), false},
        {"the exact placeholder artist", path, "Sunrise", "Band", artistAndTitle("Unknown Artist", "Sunrise"), false},
        {"outside a Various Artists folder", "/m/Hits/01 Sunrise - Band.mp3", "Sunrise", "Band", artistAndTitle("Band", "Sunrise"),
         false},
    };
    for (const Case& c : cases) {
        // track() takes the title before the artist, the opposite of the order in Case. Both are
        // strings, so a swap here would compile without complaint.
        const QList<Track> tracks{track(3, c.path, c.title, c.artist)};
        const QList<MetadataFinding> found =
            vaIndexedStemEmbeddedVersusConventionFindings(tracks, QHash<qint64, EmbeddedTagPayload>{{3, c.embedded}}, KindGate());
        ASSERT_EQ(found.size(), c.finding ? 1 : 0) << c.name;
        if (!c.finding)
            continue;
        EXPECT_EQ(found[0].id, QStringLiteral("vaStemEmbed|3"));
        // Comparing the whole patch also proves that no other field is set.
        EXPECT_EQ(found[0].suggestedPatches[0].patch,
                  (TrackMetadataPatch{.title = QStringLiteral("Sunrise"), .artist = QStringLiteral("Band")}));
        EXPECT_EQ(found[0].detail, QStringLiteral("Embedded tags match **Title–Artist** layout (`Sunrise` · `Band`) while the "
                                                  "filename was indexed as **Artist–Title**. Apply the suggested HOT patch so the "
                                                  "index matches embedded tags, or re-tag the file (**ADR—0016**)."));
        EXPECT_TRUE(found[0].isAutoFixable);
        // The finding carries the artist as indexed before the patch, which here is really the
        // song's title.
        EXPECT_EQ(found[0].albumArtist, QStringLiteral("Sunrise"));
    }
    // These are the values that give a finding in the first row, so the missing tags explain the
    // empty results. No snapshot table and a table without this track are treated alike.
    const QList<Track> tracks{track(3, path, QStringLiteral("Band"), QStringLiteral("Sunrise"))};
    EXPECT_TRUE(vaIndexedStemEmbeddedVersusConventionFindings(tracks, std::nullopt, KindGate()).isEmpty());
    EXPECT_TRUE(vaIndexedStemEmbeddedVersusConventionFindings(tracks, QHash<qint64, EmbeddedTagPayload>{}, KindGate()).isEmpty());
}

// Progress is reported per track, while findings come just from tracks in Various Artists folders.
TEST(VariousArtistsPaths, EveryTrackTicksAndFolderFilesGetThePathsFacets)
{
    QList<Track> tracks;
    for (int i = 1; i <= 12; ++i)
        tracks.append(track(i, QStringLiteral("/m/Artist/Album/%1.mp3").arg(i)));
    // Positions 8 and 9 are replaced under the same ids, 9 and 10, so there are still 12 tracks.
    // The artist, title and album of track 9 agree with its path, but track() sets no track
    // number, so the 04 of the file name is left to fill in.
    tracks[8] = track(9, QStringLiteral("/m/VA - Night/04 Artist - Title.mp3"), QStringLiteral("Title"),
                      QStringLiteral("Artist"), QStringLiteral("Night"));
    // Track 10 has the label "Various Artists" where the path names a performer, and it also lacks
    // its number.
    tracks[9] = track(10, QStringLiteral("/m/VA - Summer Hits/01 Foo - Song.mp3"), QStringLiteral("Song"),
                      QStringLiteral("Various Artists"), QStringLiteral("Summer Hits"));
    QList<std::pair<qint64, qint64>> calls;
    // The callback gets the count done so far and the total. It runs for the ten ordinary tracks
    // as well, from (1, 12) to (12, 12).
    const QList<MetadataFinding> found =
        vaPathVersusIndexedHotFindings(tracks, KindGate(), [&](qint64 done, qint64 total) { calls.append({done, total}); });
    ASSERT_EQ(calls.size(), 12);
    EXPECT_EQ(calls.first(), (std::pair<qint64, qint64>{1, 12}));
    EXPECT_EQ(calls.last(), (std::pair<qint64, qint64>{12, 12}));

    // Ids sort as text, so found[0] is track 10 and found[1] is track 9.
    EXPECT_EQ(findingIds(found), (QStringList{"vaPathHot|10", "vaPathHot|9"}));
    EXPECT_EQ(found[0].suggestedPatches[0].patch, (TrackMetadataPatch{.artist = QStringLiteral("Foo"), .trackNumber = 1}))
        << "a Various Artists label gives way to the path's performer";
    // Artist and title already match the path, so the narrow patch holds the number alone.
    EXPECT_EQ(found[1].suggestedPatches[0].patch, TrackMetadataPatch{.trackNumber = 4});
    // The album artist and the compilation flag go into the canonical patch, apart from the narrow
    // fields.
    EXPECT_EQ(found[1].suggestedPatches[0].canonicalPatch,
              (TrackCanonicalTagPatch{.albumArtist = QStringLiteral("Various Artists"), .isCompilation = true}));
    EXPECT_TRUE(found[1].detail.endsWith(QStringLiteral(
        "verify hyphen-heavy titles before bulk fix.\nCanonical facets Kavro proposes: **`album_artist`** → **`Various Artists`**; "
        "**`is_compilation`** → **true**.")));
    EXPECT_FALSE(found[1].isAutoFixable);
    EXPECT_EQ(found[1].summary, QStringLiteral("VA path vs indexed tags · Title"));

    // The earlier calls must be cleared, or the check below would see those twelve.
    calls.clear();
    EXPECT_TRUE(vaPathVersusIndexedHotFindings(tracks, KindGate(QSet<K>{}), [&](qint64 d, qint64 t) { calls.append({d, t}); }).isEmpty());
    EXPECT_TRUE(calls.isEmpty()) << "a refused kind runs nothing";
}

// An indexed artist is protected when another track of the folder has it too. The test looks at
// what counts as another track.
TEST(VariousArtistsPaths, FolderPeersAreTheOtherTracksOfTheFolder)
{
    // Indexed "Bar" is another track's artist in the folder: the path's "Foo" does not replace it.
    QList<Track> tracks{track(1, QStringLiteral("/m/VA - Summer Hits/01 Foo - Song.mp3"), QStringLiteral("Song"), QStringLiteral("Bar"),
                              QStringLiteral("Summer Hits")),
                        track(2, QStringLiteral("/m/VA - Summer Hits/02 Bar - Other.mp3"), QStringLiteral("Other"), QStringLiteral("Bar"),
                              QStringLiteral("Summer Hits"))};
    // The numbers match the file names, so no number patch mixes into the artist check.
    tracks[0].trackNumber = 1;
    tracks[1].trackNumber = 2;
    QList<MetadataFinding> found = vaPathVersusIndexedHotFindings(tracks, KindGate(), {});
    // Track 2 already agrees with its path on artist, title, album and number, yet it gets a
    // finding too. A Various Artists path still leads to the album artist and compilation
    // suggestions.
    ASSERT_EQ(found.size(), 2);
    EXPECT_FALSE(found[0].suggestedPatches[0].patch.artist);
    // The same track listed twice is not its own peer. With "Foo" known elsewhere in the library,
    // the word count decides (one word each): patched.
    const QList<Track> twice{tracks[0], tracks[0],
                             track(3, QStringLiteral("/m/Foo/Album/1.mp3"), QStringLiteral("X"), QStringLiteral("Foo"))};
    // If the second copy counted as a peer, its "Bar" would protect the indexed artist as in the
    // first half. Both copies give a finding, while the track in the ordinary folder gives none.
    found = vaPathVersusIndexedHotFindings(twice, KindGate(), {});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].suggestedPatches[0].patch.artist, QStringLiteral("Foo"));
}

// The title, artist, album and number are the indexed values. peers holds artists of the same
// folder and known holds artists of the library. expected is the complete narrow patch, so a
// default one means that the index keeps all its values.
struct DeltaCase {
    const char* name;
    QString path;
    QString title, artist, album;
    std::optional<int> trackNumber;
    QSet<QString> peers, known;
    TrackMetadataPatch expected;
};

TEST(VariousArtistsIndexDelta, ThePathsReadingWithoutWorseningTheIndex)
{
    // Read as number 1, artist Foo, title Song and album Summer Hits.
    const QString hits = QStringLiteral("/m/VA - Summer Hits/01 Foo - Song.mp3");
    // The disc folder is passed over: the album "Hits" and the year 1999 come from the folder
    // above it.
    const QString foobar = QStringLiteral("/m/VA - Hits 1999/CD1/02 Foo Bar - T.mp3");
    const QString compiled = QStringLiteral("/m/VA - Hits/03 A - B.mp3");
    // The path fills gaps but replaces a value only where that is no loss. "Hits (Compiled by X)"
    // is the path's "Hits" with a credit added, so it stays, while "Hits (1999)" becomes "Hits". A
    // stored track number 3 stays although the file name says 01. In the last row an unclosed
    // bracket makes the artist and title unreliable, so "VA" stays and just the number 4 is taken.
    const QList<DeltaCase> cases{
        {"a Various Artists label takes the path's artist", hits, "Song", "VA", "Summer Hits", 1, {}, {},
         TrackMetadataPatch{.artist = QStringLiteral("Foo")}},
        {"a longer indexed form stays (DJ Foo over Foo)", hits, "Song", "DJ Foo", "Summer Hits", 1, {}, {}, {}},
        {"an artist of the folder stays", hits, "Song", "Bar", "Summer Hits", 1, {"bar"}, {}, {}},
        {"a known artist stays over an unknown one", hits, "Song", "Bar", "Summer Hits", 1, {}, {"Bar"}, {}},
        {"both known: more words stay", hits, "Song", "Foo Bar", "Summer Hits", 1, {}, {"Foo", "Foo Bar"}, {}},
        {"more words from the path replace", foobar, "T", "Foo", "Hits", 2, {}, {}, TrackMetadataPatch{.artist = QStringLiteral("Foo Bar")}},
        {"a present track number is kept", hits, "Song", "Foo", "Summer Hits", 3, {}, {}, {}},
        {"a missing track number is filled", hits, "Song", "Foo", "Summer Hits", std::nullopt, {}, {},
         TrackMetadataPatch{.trackNumber = 1}},
        {"a missing year comes from the folder", foobar, "T", "Foo Bar", "Hits", 2, {}, {}, TrackMetadataPatch{.year = 1999}},
        {"a credit parenthetical hides the same album", compiled, "B", "A", "Hits (Compiled by X)", 3, {}, {}, {}},
        {"a year parenthetical alone is replaced", compiled, "B", "A", "Hits (1999)", 3, {}, {},
         TrackMetadataPatch{.album = QStringLiteral("Hits")}},
        {"the stem as title becomes the song", hits, "01 Foo - Song", "Foo", "Summer Hits", 1, {}, {},
         TrackMetadataPatch{.title = QStringLiteral("Song")}},
        {"an unclosed parenthesis blocks title and artist only", "/m/VA - Night/04 Artist - Title (Live.mp3",
         "04 Artist - Title (Live", "VA", "Night", std::nullopt, {}, {}, TrackMetadataPatch{.trackNumber = 4}},
    };
    for (const DeltaCase& c : cases) {
        // The year is left out only for a row that expects one. The other rows pass 1999, so the
        // year in the folder name of foobar does not slip into a patch about something else.
        const std::optional<VariousArtistsPathVersusIndexDelta> delta = variousArtistsPathVersusIndexedHotDelta(
            c.path, c.title, c.artist, c.album, c.trackNumber, c.expected.year ? std::nullopt : std::optional(1999),
            std::nullopt, c.peers, c.known);
        // A delta is returned even when the narrow patch is empty, because the two canonical
        // facets are still proposed. That is also why it counts as material in each row.
        ASSERT_TRUE(delta) << c.name;
        TrackMetadataPatch expected = c.expected;
        EXPECT_EQ(delta->narrowPatch, expected) << c.name;
        ASSERT_TRUE(delta->canonicalPatch) << c.name;
        EXPECT_EQ(delta->canonicalPatch->albumArtist, QStringLiteral("Various Artists")) << c.name;
        EXPECT_EQ(delta->canonicalPatch->isCompilation, true) << c.name;
        EXPECT_TRUE(delta->hasMaterialSuggestions()) << c.name;
    }
    // An ordinary artist folder gives no delta at all, even with a file name of the same form.
    EXPECT_FALSE(variousArtistsPathVersusIndexedHotDelta(u"/m/Artist/Album/01 Foo - Song.mp3", "Song", "Foo", "Album", 1, 2000,
                                                         std::nullopt, {}, {}));
}

// Tests the helper decisions behind the delta one by one, apart from a full path.
TEST(VariousArtistsIndexDelta, PeelsAndParenthesisTests)
{
    // Peeling works from the end and stops after six groups: 2005 back to 2000 come off and (1999)
    // is left. The limit shows only with seven or more groups.
    EXPECT_EQ(peelMergedAlbumForVaHotAlbumPatchSuppression(u"A (1999) (2000) (2001) (2002) (2003) (2004) (2005)").compare,
              QStringLiteral("A (1999)"));
    // Two groups come off, first the year and then the credit, and the leading space is trimmed.
    // The flag remembers the credit, which tells this album apart from one that had just a year in
    // brackets.
    const PeeledIndexedAlbum indexed = peelIndexedAlbumForVaHotAlbumPatchSuppression(u" Hits (Compiled by X) (1999)");
    EXPECT_EQ(indexed.compare, QStringLiteral("Hits"));
    EXPECT_TRUE(indexed.hadCreditLikeNonYear);
    const PeeledMergedAlbum merged = peelMergedAlbumForVaHotAlbumPatchSuppression(u"Hits (1999)");
    EXPECT_EQ(merged.compare, QStringLiteral("Hits"));
    EXPECT_TRUE(merged.hadYearParenPeel);
    // "(Live)" is neither a year nor a credit, so it does not set the flag.
    EXPECT_FALSE(peelIndexedAlbumForVaHotAlbumPatchSuppression(u"Hits (Live)").hadCreditLikeNonYear);

    // An opening bracket without its closing one in either the artist or the title is enough. A
    // stray closing bracket, as in "A)" below, does not count.
    EXPECT_TRUE(mergedVaHotArtistTitleLooksParenCorrupted(u"A", u"Song (Live"));
    EXPECT_TRUE(mergedVaHotArtistTitleLooksParenCorrupted(u"A (B", u"Song"));
    EXPECT_FALSE(mergedVaHotArtistTitleLooksParenCorrupted(u"A)", u"Song (Live)"));

    // The caller supplies the key function, which decides when two names are the same. It is what
    // lets the peer " bar " match the indexed "Bar" below.
    const auto key = [](QStringView text) { return variousArtistsComparisonKey(text); };
    // The path's artist comes first, the indexed one second, then peers and known artists. True
    // keeps the index: "DJ Foo" contains "Foo", and a peer protects "Bar". With both names known,
    // or neither, the word count decides: "Foo" against "Bar" is one word each and does not
    // suppress, while the two words of "Foo Bar" do.
    EXPECT_TRUE(shouldSuppressArtistPatch("Foo", "DJ Foo", {}, {}, key));
    EXPECT_TRUE(shouldSuppressArtistPatch("Foo", "Bar", {" bar "}, {}, key));
    EXPECT_FALSE(shouldSuppressArtistPatch("Foo", "Bar", {}, {"Foo", "Bar"}, key));
    EXPECT_FALSE(shouldSuppressArtistPatch("Foo", "Bar", {}, {}, key));
    EXPECT_TRUE(shouldSuppressArtistPatch("Foo", "Foo Bar", {}, {}, key));

    const VariousArtistsPathVersusIndexDelta empty;
    EXPECT_FALSE(empty.hasMaterialSuggestions());
    // A canonical patch that is present but has no field set is not a suggestion. One set field is
    // enough, as the next line shows.
    EXPECT_FALSE((VariousArtistsPathVersusIndexDelta{{}, TrackCanonicalTagPatch{}}.hasMaterialSuggestions()));
    EXPECT_TRUE((VariousArtistsPathVersusIndexDelta{{}, TrackCanonicalTagPatch{.isCompilation = true}}.hasMaterialSuggestions()));
}

} // namespace
} // namespace kavro
