// The title credit rules: folder-album siblings and their dominant artist, bracketed performers
// (the track's artist or a guest on the release), featured and partner credits, remixers, tempo
// stamps and shorthand credit spellings.
#include <gtest/gtest.h>

#include <QHash>

#include "LibraryCore/Metadata/Analysis/FolderAlbumSiblings.h"
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"
#include "LibraryCore/Metadata/Analysis/TitleAnnotationChecks.h"
#include "LibraryCore/Metadata/Analysis/TitlePerformerCreditChecks.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace MetadataAnalysis;
using namespace analyzer_test;
using K = MetadataFindingKind;

// Builds one album in one folder, with one track per given artist. Ids start at 1 while list
// positions start at 0, so tracks[8] is track 9 and its findings end in "|9". The size is read
// before the append, which keeps id, file name and title on the same number.
QList<Track> release(const QStringList& artists, const QString& folder = QStringLiteral("/m/Band/Record"))
{
    QList<Track> tracks;
    for (const QString& artist : artists)
        tracks.append(track(tracks.size() + 1, QStringLiteral("%1/%2.mp3").arg(folder).arg(tracks.size() + 1),
                            QStringLiteral("Song %1").arg(tracks.size() + 1), artist, QStringLiteral("Record")));
    return tracks;
}

// Runs the two steps the rules depend on: index the tracks by folder and album, then ask the group
// of the first track for its dominant artist. The list must not be empty, since first() needs an
// element. Nullopt means that no artist dominates.
std::optional<QString> dominantOf(const QList<Track>& tracks)
{
    const FolderAlbumSiblingIndex index = buildFolderAlbumSiblingIndex(tracks);
    return cohesiveAlbumDominantArtist(folderAlbumSiblingTracks(tracks.first(), index));
}

// Checks the grouping key first, then the share of tracks an artist needs in order to dominate a
// group. The credit rules further down build on both.
TEST(FolderAlbumSiblings, KeysAndTheDominantArtist)
{
    // The two album spellings differ in letter case, outer spaces and a doubled inner space. The
    // key has to fold all three differences for a and b to land in one group.
    Track a = track(1, QStringLiteral("/m/x/1.mp3"), QStringLiteral("S"), QStringLiteral("A"), QStringLiteral(" Blue  Train "));
    Track b = track(2, QStringLiteral("/m/x/2.mp3"), QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("blue train"));
    Track elsewhere = track(3, QStringLiteral("/m/y/1.mp3"), QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("Blue Train"));
    EXPECT_EQ(folderAlbumCompoundKey(a), folderAlbumCompoundKey(b));
    // The folder is part of the key, so the same album name in /m/x and /m/y stays two groups.
    EXPECT_NE(folderAlbumCompoundKey(a), folderAlbumCompoundKey(elsewhere));
    // A path without a folder leaves the folder part empty. The key is then just the separator
    // U+001E and the folded album, "X" becoming "x".
    EXPECT_EQ(folderAlbumCompoundKey(track(4, QStringLiteral("loose.mp3"), QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("X"))),
              QString(QChar(0x1E)) + QStringLiteral("x"));
    // Blank and placeholder albums give an empty key, so unrelated untagged files in one folder
    // are not taken for one release. "unknown  ALBUM" also shows that the placeholder is matched
    // after case and spaces are folded.
    for (const char* album : {"", "   ", "unknown  ALBUM"})
        EXPECT_TRUE(folderAlbumCompoundKey(track(5, QStringLiteral("/m/x/5.mp3"), QStringLiteral("S"), QStringLiteral("A"),
                                                 QString::fromLatin1(album)))
                        .isEmpty())
            << album;
    const FolderAlbumSiblingIndex index = buildFolderAlbumSiblingIndex({a, b, elsewhere});
    // The group includes the track that was asked about: a and b make 2, and the copy in /m/y
    // stays out.
    EXPECT_EQ(folderAlbumSiblingTracks(a, index).size(), 2);

    struct Case {
        const char* name;
        QStringList artists;
        std::optional<QString> dominant;
    };
    const QString unknown = QStringLiteral("Unknown Artist");
    // The threshold is 70 % and is itself enough: 7 of 10 passes, while 2 of 3 (67 %), 3 of 5 (60
    // %) and 6 of 10 fail. Blank and unknown artists count in the total, because otherwise the six
    // A tracks would be 6 of 6 and dominate. A single track has no dominant artist even though its
    // share is 100 %.
    const QList<Case> cases{
        {"3 of 4", {"A", "A", "A", "B"}, QStringLiteral("A")},
        {"2 of 3 is below 70 %", {"A", "A", "B"}, std::nullopt},
        {"a tie", {"A", "A", "B", "B"}, std::nullopt},
        {"A, A, A, B, B", {"A", "A", "A", "B", "B"}, std::nullopt},
        {"7 of 10 with blanks", {"A", "A", "A", "A", "A", "A", "A", "", unknown, " "}, QStringLiteral("A")},
        {"6 of 10 with blanks", {"A", "A", "A", "A", "A", "A", "", unknown, "", ""}, std::nullopt},
        {"case and accents fold, the last spelling shows", {"Beyonce", "BEYONCÉ", " Beyoncé "}, QStringLiteral("Beyoncé")},
        {"one track", {"A"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dominantOf(release(c.artists)), c.dominant) << c.name;

    // Three of three tracks by A would dominate, but an album artist of "Various Artists" on one
    // of them is enough to rule that out.
    QList<Track> various = release({"A", "A", "A"});
    // canonicalTags has to hold a value before the next line writes through it. Starting from the
    // track's own fields means that the album artist is the one thing set apart from them.
    various[1].canonicalTags = CanonicalTrackTags::projectingHotTrack(various[1]);
    various[1].canonicalTags->albumArtist = QStringLiteral("Various Artists");
    EXPECT_EQ(dominantOf(various), std::nullopt);
}

// Runs the rule with no sibling information, then with embedded tags that agree with the index in
// part or in full.
TEST(TitlePerformerCredits, TheBracketedNameIsTheArtistOffACohesiveRelease)
{
    // Track 1 is the one title in this list that should be reported. The titles added below are
    // near misses that must stay silent in the same run.
    QList<Track> tracks{track(1, QStringLiteral("/m/a/1.mp3"), QStringLiteral("Song [Jane Roe]"), QStringLiteral("Band"))};
    // These become tracks 2 to 10. They put other things in the brackets: a remix, a live note, a
    // featured or versus credit, a year, a dedication, bare punctuation and an unbalanced bracket.
    // The rule must take none of them for a performer.
    for (const char* title : {"Song (DJ Foo Remix)", "Song (Live)", "Song (feat. B)", "Song (vs. B)", "Song (Interlude)",
                              "Song (1999)", "Song (for Mary)", "Song (-.-)", "Song ((B)"})
        tracks.append(track(tracks.size() + 1, QStringLiteral("/m/a/%1.mp3").arg(tracks.size() + 1), QString::fromUtf8(title),
                            QStringLiteral("Band")));
    // A bracketed name is a performer only where the library knows it as an artist: Jane Roe has
    // a song of her own, "The Ecology" is the title's own subtitle.
    const Track jane = track(20, QStringLiteral("/m/j/1.mp3"), QStringLiteral("Alone"), QStringLiteral("Jane Roe"));
    // Jane Roe's own song makes her a known artist, which the rule needs before it reports track
    // 1.
    tracks.append(jane);
    tracks.append(track(21, QStringLiteral("/m/a/21.mp3"), QStringLiteral("Mercy Mercy Me (The Ecology)"), QStringLiteral("Band")));
    // With an empty index no track has siblings, so no release counts as cohesive and the rule is
    // free to report.
    const FolderAlbumSiblingIndex none = buildFolderAlbumSiblingIndex({});
    QList<MetadataFinding> found = titleParentheticalPerformerFindings(tracks, std::nullopt, none, KindGate());
    ASSERT_EQ(findingIds(found), QStringList{QStringLiteral("titleParenPerformer|1")});
    // The title is split in two: the bracketed name becomes the artist, and what is left without
    // the bracket becomes the title.
    EXPECT_EQ(found[0].suggestedPatches[0].patch.artist, QStringLiteral("Jane Roe"));
    EXPECT_EQ(found[0].suggestedPatches[0].patch.title, QStringLiteral("Song"));
    EXPECT_FALSE(found[0].isAutoFixable);
    // The title holds the name in square brackets, but the message prints it in round ones, so the
    // text is built from the parsed name and not copied from the title.
    EXPECT_TRUE(found[0].detail.startsWith(QStringLiteral("Indexed **title** ends with **`(Jane Roe)`** but **artist** is **`Band`**.")));

    // The file agrees with the indexed artist: only the title moves; with the title too, nothing.
    const QList<Track> one{tracks[0], jane};
    // The same track without Jane's song in the list gives nothing, so the list passed in also
    // serves as the set of known artists.
    EXPECT_TRUE(titleParentheticalPerformerFindings({tracks[0]}, std::nullopt, none, KindGate()).isEmpty()) << "no Jane Roe";
    // Snapshots are keyed by track id. Here the embedded artist equals the indexed "Band" while
    // the embedded title differs, so the artist counts as confirmed and the title does not.
    const QHash<qint64, EmbeddedTagPayload> artistAgrees{{1, artistTitleSnapshot(QStringLiteral("Band"), QStringLiteral("Other"))}};
    found = titleParentheticalPerformerFindings(one, artistAgrees, none, KindGate());
    ASSERT_EQ(found.size(), 1);
    // An unset artist in the patch means that the indexed artist is left as it is.
    EXPECT_FALSE(found[0].suggestedPatches[0].patch.artist);
    EXPECT_EQ(found[0].suggestedPatches[0].patch.title, QStringLiteral("Song"));
    // The embedded title repeats the bracketed text exactly, so the file backs both indexed fields
    // and no finding remains.
    const QHash<qint64, EmbeddedTagPayload> bothAgree{
        {1, artistTitleSnapshot(QStringLiteral("Band"), QStringLiteral("Song [Jane Roe]"))}};
    EXPECT_TRUE(titleParentheticalPerformerFindings(one, bothAgree, none, KindGate()).isEmpty());
}

// Covers the counterpart of the rule above: on a release with a dominant artist, a bracketed name
// is handled as a guest and the tracks are kept together as one album.
TEST(TitlePerformerCredits, AGuestOnAReleaseOneBandDominates)
{
    // Ten tracks in one folder, eight by the band.
    QList<Track> tracks = release({"Band", "Band", "Band", "Band", "Band", "Band", "Band", "Band", "Guest", "Other"});
    // Three tracks credit Guest in the title but differ in their artist: track 1 is by Band, track
    // 9 by Guest and track 10 by Other. Band holds 8 of 10 tracks, 80 %, so it dominates. Tracks 1
    // and 9 are reported, but track 10 is not, because its artist is neither the dominant one nor
    // the credited guest.
    tracks[0].title = QStringLiteral("Song (Guest)");
    tracks[8].title = QStringLiteral("Duet (Guest)");
    tracks[9].title = QStringLiteral("Third (Guest)");
    const FolderAlbumSiblingIndex index = buildFolderAlbumSiblingIndex(tracks);

    // The two rules split the work by cohesion. If both reported the same title, one patch would
    // make Guest the artist while the other kept the track under Band.
    EXPECT_TRUE(titleParentheticalPerformerFindings(tracks, std::nullopt, index, KindGate()).isEmpty()) << "left to the guest rule";
    const QList<MetadataFinding> found = titleAlbumGuestPerformerFindings(tracks, std::nullopt, index, KindGate());
    ASSERT_EQ(findingIds(found), (QStringList{QStringLiteral("titleAlbumGuest|1"), QStringLiteral("titleAlbumGuest|9")}));
    const MetadataPatchItem& bandTrack = found[0].suggestedPatches[0];
    // Track 1 already has Band as its artist, so the narrow patch leaves the artist unset and the
    // change sits in the canonical patch.
    EXPECT_FALSE(bandTrack.patch.artist);
    EXPECT_EQ(bandTrack.canonicalPatch->albumArtist, QStringLiteral("Band"));
    // The dominant artist comes first in the list and the guest follows.
    EXPECT_EQ(bandTrack.canonicalPatch->artists, (QStringList{QStringLiteral("Band"), QStringLiteral("Guest")}));
    EXPECT_EQ(found[0].albumArtist, QStringLiteral("Band"));
    EXPECT_EQ(found[0].autoFixRisk, MetadataAutoFixRisk::low);
    // The sibling count leaves out the track itself, so ten tracks in the folder read as 9. The
    // whole text is compared, so any change of wording in the rule has to be made here as well.
    EXPECT_EQ(found[0].detail,
              QStringLiteral("Same folder and **album** as 9 sibling tracks; dominant performer is **Band**. Indexed **title** credits "
                             "**Guest** in parentheses — likely a guest on this release, not a separate album. Keeps **one album "
                             "tile** in browse by setting **`album_artist`** to the dominant release artist. Applying sets "
                             "**`album_artist`** = **Band**, merges guests into **`artists[]`**, and leaves **title** unchanged."));
    // Track 9 is moved from Guest to Band, and the credit to Guest stays in its title. The next
    // check shows that the detail names the artist change in this case.
    EXPECT_EQ(found[1].suggestedPatches[0].patch.artist, QStringLiteral("Band")) << "indexed under the guest's own name";
    EXPECT_TRUE(found[1].detail.contains(QStringLiteral(", **`artist`** = **Band**")));

    // Stored tags that already say so make the item empty.
    QList<Track> settled = tracks;
    // Stores on track 1 exactly what its patch would write. The finding for track 1 then goes away
    // while that for track 9 stays, so applying a suggestion does not bring it back on the next
    // run.
    settled[0].canonicalTags = CanonicalTrackTags::projectingHotTrack(settled[0]);
    settled[0].canonicalTags->albumArtist = QStringLiteral("Band");
    settled[0].canonicalTags->artists = {QStringLiteral("Band"), QStringLiteral("Guest")};
    // The index is built again from the changed list, so that siblings and tracks come from the
    // same data.
    EXPECT_EQ(findingIds(titleAlbumGuestPerformerFindings(settled, std::nullopt, buildFolderAlbumSiblingIndex(settled), KindGate())),
              QStringList{QStringLiteral("titleAlbumGuest|9")});

    // Two of two tracks are by Band, so the release is cohesive. That leaves the unknown name as
    // the reason for the empty result.
    QList<Track> pair = release({"Band", "Band"});
    pair[0].title = QStringLiteral("Song (Guest)");
    EXPECT_TRUE(titleAlbumGuestPerformerFindings(pair, std::nullopt, buildFolderAlbumSiblingIndex(pair), KindGate()).isEmpty())
        << "\"Guest\" names no artist of the library: the title's own subtitle";
    // The solo track makes Guest a known artist. It has its own folder and album, so Band still
    // holds 2 of 2 on the release and remains dominant.
    pair.append(track(3, QStringLiteral("/m/Guest/Solo/1.mp3"), QStringLiteral("Alone"), QStringLiteral("Guest"), QStringLiteral("Solo")));
    // value(0) gives a default finding when the list is empty, so a missing finding fails the
    // check instead of reading out of range. With one other track the message uses the singular,
    // "1 sibling track".
    EXPECT_TRUE(titleAlbumGuestPerformerFindings(pair, std::nullopt, buildFolderAlbumSiblingIndex(pair), KindGate())
                    .value(0)
                    .detail.startsWith(QStringLiteral("Same folder and **album** as 1 sibling track;")));
}

// Titles taken from file names keep the release's format notes: no rule may read one as a performer.
TEST(TitlePerformerCredits, FormatAndQualityTagsAreNeverArtists)
{
    const QStringList tags{"[FLAC]", "[MP3]", "(320kbps)", "(320 kbps)", "[24-96]", "[WEB]", "[WEB FLAC]",
                           "[CD FLAC]", "(16-bit)", "[24bit 96kHz]", "[FLAC 24-96]", "[MP3 V0]", "{Vinyl Rip}"};
    QList<Track> tracks;
    // The folder name carries a format tag too, so a rule that reads the path is put to the test
    // as well as one that reads the title.
    const QString folder = QStringLiteral("/m/Aurora Vale - Record [FLAC]");
    // The title goes into both the file name and the title field. It is the last value given to
    // arg(), so a percent sign followed by a digit in a title would not be taken for a place
    // marker.
    const auto add = [&](const QString& title) {
        tracks.append(track(tracks.size() + 1, QStringLiteral("%1/%2 - %3.flac").arg(folder).arg(tracks.size() + 1).arg(title), title,
                            QStringLiteral("Aurora Vale"), QStringLiteral("Record")));
    };
    // The tagged songs must be added first: track id n then belongs to tags[n - 1], which the loop
    // near the end depends on.
    for (const QString& tag : tags)
        add(QStringLiteral("Song ") + tag);
    // A featured singer counts; a bare bracket naming an act of the library is a subtitle as often
    // as a credit, and is no witness.
    tracks.append(track(tracks.size() + 1, QStringLiteral("/m/Jane Roe/Solo/1.flac"), QStringLiteral("Alone"), QStringLiteral("Jane Roe"),
                        QStringLiteral("Solo")));
    add(QStringLiteral("Song [Jane Roe]"));
    // The guest shares the word "Vinyl" with the tag "{Vinyl Rip}" above, so a filter that refused
    // any name holding a format word would lose a real credit.
    add(QStringLiteral("Song (feat. Vinyl Williams)"));
    // The last two songs added are 15 and 16, after 13 tagged songs and Jane Roe's own. Since ids
    // equal the list size at the time of adding, another track added after them would shift both
    // values.
    const qint64 guestId = tracks.size() - 1;
    const qint64 featuredId = tracks.size();

    // Runs the complete analyzer instead of one rule, so a format tag proposed as an artist by any
    // rule in it is caught here.
    const QList<MetadataFinding> findings =
        LibraryMetadataAnalyzer().analyze(tracks, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, {});
    QHash<qint64, QStringList> proposed; // every artist text a patch would write, by track
    for (const MetadataFinding& finding : findings) {
        for (const MetadataPatchItem& item : finding.suggestedPatches) {
            // Several findings may patch the same track. operator[] creates the list on first use,
            // and later names are added to it.
            QStringList& names = proposed[item.trackId];
            if (item.patch.artist)
                names.append(*item.patch.artist);
            if (const auto& canonical = item.canonicalPatch) {
                // Names can sit in the narrow artist, the canonical artist list, the canonical
                // artist or the album artist. All four are gathered, because a tag written to just
                // one of them would still be wrong.
                names += canonical->artists.value_or(QStringList());
                for (const auto& one : {canonical->artist, canonical->albumArtist})
                    if (one)
                        names.append(*one);
            }
        }
    }
    for (qint64 id = 1; id <= tags.size(); ++id) {
        // The track's own artist is allowed in any letter case, since a rule may propose it, for
        // example as album artist. A track without patches has an empty list and passes.
        for (const QString& name : proposed.value(id))
            EXPECT_TRUE(name.compare(QStringLiteral("Aurora Vale"), Qt::CaseInsensitive) == 0)
                << tags[id - 1].toStdString() << " proposed " << name.toStdString();
    }
    EXPECT_FALSE(proposed.value(guestId).contains(QStringLiteral("Jane Roe")));
    // This also guards the loop above: if no names were collected at all, that loop would pass
    // without checking anything, but this line would fail.
    EXPECT_TRUE(proposed.value(featuredId).contains(QStringLiteral("Vinyl Williams")));
}

// Checks two rules that add names from the title to the artist list and leave the title alone.
TEST(TitleFeaturedAndPartnerCredits, CompleteTheArtistsList)
{
    // Track 1 lacks both guests. Track 3 has text after the credit and gives no finding. Track 4
    // has an empty artist and a comma between the names.
    QList<Track> tracks{
        track(1, QStringLiteral("/m/a/1.mp3"), QStringLiteral("Song (feat. X & Y)"), QStringLiteral("Main")),
        track(2, QStringLiteral("/m/a/2.mp3"), QStringLiteral("Song (feat. X & Y)"), QStringLiteral("Main")),
        track(3, QStringLiteral("/m/a/3.mp3"), QStringLiteral("Song (feat. X) Live"), QStringLiteral("Main")),
        track(4, QStringLiteral("/m/a/4.mp3"), QStringLiteral("Song (feat. X, Y)"), QStringLiteral("")),
    };
    tracks[1].canonicalTags = CanonicalTrackTags::projectingHotTrack(tracks[1]);
    // The stored list already holds both guests, in another order and with "y" in lower case.
    // Track 2 is therefore complete, because names are compared without regard to order or case.
    tracks[1].canonicalTags->artists = {QStringLiteral("Main"), QStringLiteral("y"), QStringLiteral("X")};
    const QList<MetadataFinding> featured = titleFeaturedPerformerArtistsFindings(tracks, KindGate());
    ASSERT_EQ(findingIds(featured), (QStringList{QStringLiteral("titleFeatArtists|1"), QStringLiteral("titleFeatArtists|4")}));
    // The track's artist leads the list, and "X & Y" is split into two names.
    EXPECT_EQ(featured[0].suggestedPatches[0].canonicalPatch->artists,
              (QStringList{QStringLiteral("Main"), QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_TRUE(featured[0].suggestedPatches[0].patch.isEmpty());
    // The empty artist of track 4 adds no blank entry, so the list starts with the credited text.
    // That text stays whole because the comma is not treated as a separator.
    EXPECT_EQ(featured[1].suggestedPatches[0].canonicalPatch->artists, QStringList{QStringLiteral("X, Y")}) << "commas join no names";

    // Track 3 names its own artist in lower case as the partner, so there is nobody to add and it
    // gives no finding.
    QList<Track> partners{
        track(1, QStringLiteral("/m/b/1.mp3"), QStringLiteral("Song (vs. Other)"), QStringLiteral("Main")),
        track(2, QStringLiteral("/m/b/2.mp3"), QStringLiteral("Song (& Guest & Friend)"), QStringLiteral("Main")),
        track(3, QStringLiteral("/m/b/3.mp3"), QStringLiteral("Song (vs. main)"), QStringLiteral("Main")),
    };
    const QList<MetadataFinding> found = titleCollaborationPartnerArtistsFindings(partners, buildFolderAlbumSiblingIndex({}), KindGate());
    ASSERT_EQ(findingIds(found), (QStringList{QStringLiteral("titleCollabPartner|1"), QStringLiteral("titleCollabPartner|2")}));
    EXPECT_TRUE(found[0].detail.startsWith(QStringLiteral("Indexed **title** ends with a **vs.** partner credit (**Other**)")));
    EXPECT_TRUE(found[1].detail.startsWith(QStringLiteral("Indexed **title** ends with a **&** guest credit (**Guest & Friend**)")));
    // A partner credit is kept as one name even with "&" inside it, unlike the featured credit
    // above, which is split there.
    EXPECT_EQ(found[1].suggestedPatches[0].canonicalPatch->artists, (QStringList{QStringLiteral("Main"), QStringLiteral("Guest & Friend")}));

    // On a release the band dominates, an "&" guest is the album-guest rule's.
    QList<Track> cohesive = release({"Band", "Band", "Band"});
    cohesive[0].title = QStringLiteral("Song (& Guest)");
    EXPECT_TRUE(titleCollaborationPartnerArtistsFindings(cohesive, buildFolderAlbumSiblingIndex(cohesive), KindGate()).isEmpty());
    // The same tracks with an empty index do give a finding, so it is the sibling information and
    // not the title that silences the rule in the line before.
    EXPECT_EQ(titleCollaborationPartnerArtistsFindings(cohesive, buildFolderAlbumSiblingIndex({}), KindGate()).size(), 1);
}

TEST(TitleAnnotations, RemixersTemposAndShorthand)
{
    // The stored fields are what the track holds beforehand, and the last two are what the patch
    // should hold. No remixer means that no finding is expected, and no artists means that the
    // patch leaves the list alone.
    struct Remix {
        const char* title;
        std::optional<QString> storedRemixer;
        QStringList storedArtists;
        std::optional<QString> remixer;
        std::optional<QStringList> artists;
    };
    // A stored "dj foo " already matches, since case and outer spaces are folded, but a different
    // stored remixer is replaced. A bare "(Remix)" names nobody. In "(A & B - DJ Foo Remix)" the
    // part before the dash gives the artists A and B, which take the place of the stored "Artist".
    // When "a" and "b" are stored already, just the remixer is patched. A leading "&" is dropped
    // from the name.
    const QList<Remix> remixes{
        {"Song (DJ Foo Remix)", std::nullopt, {}, QStringLiteral("DJ Foo"), std::nullopt},
        {"Song (DJ Foo rmx)", std::nullopt, {}, QStringLiteral("DJ Foo"), std::nullopt},
        {"Song (DJ Foo Remix) (Radio Edit)", std::nullopt, {}, QStringLiteral("DJ Foo"), std::nullopt},
        {"Song (DJ Foo Remix)", QStringLiteral("dj foo "), {}, std::nullopt, std::nullopt},
        {"Song (DJ Foo Remix)", QStringLiteral("Someone Else"), {}, QStringLiteral("DJ Foo"), std::nullopt},
        {"Song (Remix)", std::nullopt, {}, std::nullopt, std::nullopt},
        {"Song (A & B - DJ Foo Remix)", std::nullopt, {"Artist"}, QStringLiteral("DJ Foo"), QStringList{"A", "B"}},
        {"Song (A & B - DJ Foo Remix)", std::nullopt, {"a", "b"}, QStringLiteral("DJ Foo"), std::nullopt},
        {"Song (& DJ Foo Remix)", std::nullopt, {}, QStringLiteral("DJ Foo"), std::nullopt},
    };
    for (const Remix& c : remixes) {
        Track one = track(1, QStringLiteral("/m/a/1.mp3"), QString::fromUtf8(c.title));
        one.canonicalTags = CanonicalTrackTags::projectingHotTrack(one);
        one.canonicalTags->remixer = c.storedRemixer;
        // Cases without stored artists keep whatever the projection put there, instead of being
        // overwritten with an empty list.
        if (!c.storedArtists.isEmpty())
            one.canonicalTags->artists = c.storedArtists;
        const QList<MetadataFinding> found = titleRemixerCreditFindings({one}, KindGate());
        // An ASSERT, because the lines below read found[0] and must not run on an empty list.
        ASSERT_EQ(found.size(), c.remixer ? 1 : 0) << c.title;
        if (!c.remixer)
            continue;
        EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch->remixer, c.remixer) << c.title;
        EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch->artists, c.artists) << c.title;
        // The message mentions the artist list exactly when the patch changes it.
        EXPECT_EQ(found[0].detail.contains(QStringLiteral("**`artists`**")), c.artists.has_value()) << c.title;
    }

    // 128 is accepted as a tempo, while 0 and 1000 give no finding. The ids are out of order on
    // purpose for the order check below.
    QList<Track> tempos{track(9, QStringLiteral("/m/a/9.mp3"), QStringLiteral("Track (128 BPM)")),
                        track(2, QStringLiteral("/m/a/2.mp3"), QStringLiteral("Track (0 BPM)")),
                        track(3, QStringLiteral("/m/a/3.mp3"), QStringLiteral("Track (1000 BPM)")),
                        track(10, QStringLiteral("/m/a/10.mp3"), QStringLiteral("Track (128 BPM)"))};
    // Position 3 is track 10, which has its tempo stored before the rule runs.
    tempos[3].canonicalTags = CanonicalTrackTags::projectingHotTrack(tempos[3]);
    tempos[3].canonicalTags->bpm = 128;
    const QList<MetadataFinding> bpm = titleBPMAnnotationFindings(tempos, KindGate());
    // Findings are sorted by id as text, so "titleBPM|10" comes before "titleBPM|9" because "1"
    // sorts before "9". bpm[0] is therefore track 10 and bpm[1] is track 9.
    ASSERT_EQ(findingIds(bpm), (QStringList{QStringLiteral("titleBPM|10"), QStringLiteral("titleBPM|9")})) << "ids in text order";
    EXPECT_EQ(bpm[0].suggestedPatches[0].patch.title, QStringLiteral("Track")) << "the tempo already matches; the title still changes";
    EXPECT_EQ(bpm[1].suggestedPatches[0].patch.title, QStringLiteral("Track"));
    EXPECT_EQ(bpm[1].suggestedPatches[0].canonicalPatch->bpm, 128);
    EXPECT_EQ(bpm[1].detail, QStringLiteral("Indexed **title** carries a tempo annotation (**128 BPM**). Applying sets canonical "
                                            "**`bpm`** = **`128`**, **title** = **`Track`**, removing the inline BPM stamp."));

    struct Shorthand {
        const char* title;
        std::optional<QString> title2;
    };
    // A bare "ft." credit is put in parentheses, while a credit that has brackets keeps their
    // shape, so "[vs Other]" stays square. A title already in the full form gives nothing, and
    // outer spaces alone are no reason for a finding.
    const QList<Shorthand> shorthand{{"Song ft. Guest", QStringLiteral("Song (Feat. Guest)")},
                                     {"Song (ft. Guest)", QStringLiteral("Song (Feat. Guest)")},
                                     {"Song [vs Other]", QStringLiteral("Song [vs. Other]")},
                                     {"Song (Feat. Guest)", std::nullopt},
                                     {"  Song  ", std::nullopt}};
    for (const Shorthand& c : shorthand) {
        const QList<MetadataFinding> found =
            titleCreditAbbreviationFindings({track(1, QStringLiteral("/m/a/1.mp3"), QString::fromUtf8(c.title))}, KindGate());
        ASSERT_EQ(found.size(), c.title2 ? 1 : 0) << c.title;
        if (c.title2) {
            EXPECT_EQ(found[0].suggestedPatches[0].patch.title, c.title2) << c.title;
        }
    }
    // The default title "Song" has nothing to expand, so the finding here can come from the stored
    // remixer alone. The title patch stays empty as a result.
    Track remixer = track(1, QStringLiteral("/m/a/1.mp3"));
    remixer.canonicalTags = CanonicalTrackTags::projectingHotTrack(remixer);
    remixer.canonicalTags->remixer = QStringLiteral("DJ Foo Rmx");
    const QList<MetadataFinding> found = titleCreditAbbreviationFindings({remixer}, KindGate());
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].suggestedPatches[0].patch.isEmpty());
    EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch->remixer, QStringLiteral("DJ Foo Remix"));

    // This title gives a finding in the table above under a default KindGate. A gate built from an
    // empty set refuses the kind, so the rule returns nothing.
    EXPECT_TRUE(titleRemixerCreditFindings({track(1, QStringLiteral("/m/a/1.mp3"), QStringLiteral("Song (DJ Foo Remix)"))},
                                           KindGate(QSet<K>{}))
                    .isEmpty());
}

} // namespace
} // namespace kavro
