// Album-folder consensus: grouping, the preferred spellings, the patches, issues, the compilation
// guard and the fixed order of results.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "LibraryCore/Metadata/AlbumFolderMetadataConsensus.h"

using namespace kavro;
namespace C = kavro::AlbumFolderMetadataConsensus;

namespace {

// Builds a track in memory, with no database. The path does double duty: its folder decides the
// group, and its extension affects how much the track's spelling weighs, as the flac and mp3
// totals in the tests show.
Track track(qint64 id, const QString& path, const QString& artist, const QString& album, std::optional<QString> genre = std::nullopt,
            const QString& title = QString())
{
    Track t;
    t.id = id;
    t.path = path;
    t.artist = artist;
    t.album = album;
    t.genre = std::move(genre);
    // Default title: the file name without extension (no richness point for a title).
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // Tests for a null title, not an empty one, so an explicitly empty title would be kept.
    // Passing a real title is how a test makes a track richer.
    t.title = title.isNull() ? name.left(name.lastIndexOf(u'.')) : title;
    return t;
}

// Works on its own copy of the track and replaces the canonical tags as a whole. An unset
// compilation flag and an explicit false are different inputs, and the compilation test uses both.
Track withTags(Track t, std::optional<QString> albumArtist, std::optional<bool> compilation)
{
    CanonicalTrackTags tags;
    tags.albumArtist = std::move(albumArtist);
    tags.isCompilation = compilation;
    t.canonicalTags = tags;
    return t;
}

// Fills the patch by position, so the argument order must follow the struct's fields. The third
// field stays unset in each expected patch, and an unset artist or album means that the track
// keeps its own.
C::SuggestedPatch patch(qint64 id, std::optional<QString> artist, std::optional<QString> album)
{
    return C::SuggestedPatch{id, std::move(artist), std::nullopt, std::move(album)};
}

// Runs the two steps in the order they depend on each other: tracks are first gathered into folder
// groups, then patches are suggested from those groups.
QList<C::SuggestedPatch> patchesOf(const QList<Track>& tracks)
{
    return C::suggestedPatches(C::folderGroups(tracks));
}

// "Beatles" and "The Beatles" in one release folder, plus an album spelling variant.
QList<Track> abbeyRoad()
{
    // Ends in a slash so that file names can be appended; the group's releaseFolderPath comes back
    // without it.
    const QString f = QStringLiteral("/m/Rock/Abbey Road/");
    return {
        track(1, f + "01 Come Together.flac", "The Beatles", "Abbey Road", "Rock", "Come Together"), // 13
        track(2, f + "02 Something.flac", "The Beatles", "Abbey Road", "Rock", "Something"),         // 13
        track(3, f + "03 Octopus's Garden.mp3", "Beatles", "abbey road", std::nullopt, "Octopus's Garden"), // 9
        track(4, f + "04 Oh! Darling.m4a", "the beatles", "Abbey Road", std::nullopt, "Oh! Darling"), // 7, weak
    };
}

} // namespace

namespace kavro::AlbumFolderMetadataConsensus {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// SuggestedPatch; elsewhere a failed comparison would not use it. A dash stands for a field the
// patch leaves alone.
void PrintTo(const SuggestedPatch& p, std::ostream* out)
{
    *out << "{" << p.trackId << ", artist=" << (p.artist ? p.artist->toStdString() : "-")
         << ", album=" << (p.album ? p.album->toStdString() : "-") << "}";
}
} // namespace kavro::AlbumFolderMetadataConsensus

TEST(AlbumFolderConsensus, BeatlesSpellingsArePatchedToTheFolderConsensus)
{
    const QList<Track> tracks = abbeyRoad();
    const QList<C::FolderGroup> groups = C::folderGroups(tracks);
    // Track 3 says "abbey road" and the others "Abbey Road", yet there is one group, because case
    // is folded before albums are compared.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].releaseFolderPath, QStringLiteral("/m/Rock/Abbey Road"));
    // The group carries the folded title used for matching. The spelling meant for display, "Abbey
    // Road", appears only in the issue checked below.
    EXPECT_EQ(groups[0].albumTitle, QStringLiteral("abbey road"));

    // "Beatles" is another name than "The Beatles" and "the beatles" only its case: both stay as
    // tagged; the album's case variant takes the spelling the folder shares.
    EXPECT_EQ(C::suggestedPatches(groups[0]), (QList<C::SuggestedPatch>{patch(3, std::nullopt, "Abbey Road")}));

    const QList<C::Issue> issues = C::detectIssues(tracks);
    ASSERT_EQ(issues.size(), 1);
    // The id joins the folder path and the folded album title with U+001E. The two name lists
    // follow different rules: "the beatles" is merged into "The Beatles" in the artists, while
    // both case variants of the album are listed. Of the four tracks, one can be patched.
    const C::Issue expected{QStringLiteral("/m/Rock/Abbey Road\u001Eabbey road"),
                            QStringLiteral("/m/Rock/Abbey Road"),
                            QStringLiteral("Abbey Road"),
                            {"Beatles", "The Beatles"},
                            {"Abbey Road", "abbey road"},
                            4,
                            1,
                            true};
    EXPECT_EQ(issues[0], expected);
    // Track 3 has the deviating album spelling but must give the same key as the issue, or a track
    // could not be matched to its folder's issue.
    EXPECT_EQ(C::issueKey(tracks[2]), expected.id);
}

// Compilations: the per-track artists are what the folder is about, so the artist step stays out;
// album spelling consensus still applies.
TEST(AlbumFolderConsensus, CompilationFoldersKeepEveryTracksArtist)
{
    const QString f = QStringLiteral("/m/Compilations/Now 99/");
    // Builds one track per artist, all with the same album artist and flag. Track 1 is a flac with
    // genre and title, which makes it the richest, and the fifth track (i == 4) gets the
    // lower-case album. Both artist lists have five names, so the album variant is present in each
    // case.
    const auto folder = [&](const QStringList& artists, const std::optional<QString>& albumArtist, std::optional<bool> compilation) {
        QList<Track> tracks{withTags(track(1, f + "01.flac", artists[0], "Now 99", "Pop", "One"), albumArtist, compilation)}; // richest
        for (int i = 1; i < artists.size(); ++i)
            tracks.append(withTags(track(i + 1, f + QStringLiteral("0%1.mp3").arg(i + 1), artists[i], i == 4 ? "now 99" : "Now 99"),
                                   albumArtist, compilation));
        return tracks;
    };
    // Artist One holds three of five tracks here, but only two of five in the next list, so the
    // cases cover folders with and without an artist majority.
    const QStringList majority{"Artist One", "Artist One", "Artist One", "Artist Two", "Artist Three"};
    const QStringList noMajority{"Artist One", "Artist Two", "Artist One", "Artist Three", "Artist Four"};
    // Shared by all cases: only track 5's album changes, "now 99" to "Now 99". An artist in any
    // patch would mean that a performer's credit was overwritten.
    const QList<C::SuggestedPatch> albumOnly{patch(5, std::nullopt, "Now 99")};
    const struct {
        const char* name;
        QList<Track> tracks;
        QList<C::SuggestedPatch> patches;
    } cases[] = {
        {"VA album artist", folder(majority, QStringLiteral("Various Artists"), std::nullopt), albumOnly},
        {"VA short form", folder(majority, QStringLiteral(" va "), std::nullopt), albumOnly},
        {"compilation flag", folder(majority, std::nullopt, true), albumOnly},
        {"no marker, no majority", folder(noMajority, std::nullopt, std::nullopt), albumOnly},
        {"plain album artist, majority: the other names are credits and stay", folder(majority, QStringLiteral("Artist One"), false),
         albumOnly},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(patchesOf(c.tracks), c.patches) << c.name;
        const QList<C::Issue> issues = C::detectIssues(c.tracks);
        // An ASSERT leaves the whole test at the first failing case, which also keeps the next
        // line from indexing an empty list.
        ASSERT_EQ(issues.size(), 1) << c.name;
        EXPECT_EQ(issues[0].patchableTrackCount, c.patches.size()) << c.name;
    }
    // The names come back sorted, not in track order: the tracks bring One, Two, Three, while
    // "Three" sorts before "Two".
    EXPECT_EQ(C::detectIssues(folder(majority, std::nullopt, true))[0].distinctArtists,
              (QStringList{"Artist One", "Artist Three", "Artist Two"}));
}

TEST(AlbumFolderConsensus, WeightAloneDoesNotOverwriteTheCountMajority)
{
    const QString f = QStringLiteral("/m/x/Help!/");
    // Three plain mp3s say "Beatles" (8 each = 24); two rich flacs say "The Beatles" (13 each = 26).
    const QList<Track> tracks{
        track(1, f + "1.mp3", "Beatles", "Help!"),
        track(2, f + "2.mp3", "Beatles", "Help!"),
        track(3, f + "3.mp3", "Beatles", "Help!"),
        track(4, f + "4.flac", "The Beatles", "Help!", "Rock", "Four"),
        track(5, f + "5.flac", "The Beatles", "Help!", "Rock", "Five"),
    };
    // Count and weight point to different names: "Beatles" leads three tracks to two, "The
    // Beatles" leads 26 to 24. Neither side is patched, so the majority isn't imposed on the
    // heavier tracks either.
    EXPECT_TRUE(patchesOf(tracks).isEmpty());
    const QList<C::Issue> issues = C::detectIssues(tracks);
    ASSERT_EQ(issues.size(), 1);
    // The folder is still reported, since its tracks disagree, but it is marked as having no
    // automatic answer.
    EXPECT_FALSE(issues[0].isResolvable);
}

TEST(AlbumFolderConsensus, ArtistAndAlbumRulesFromWorkedExamples)
{
    const QString f = QStringLiteral("/m/Various/Record/");
    // Only three of these cases expect a patch: an album that differs in case ("blue hour"), an
    // artist that differs in punctuation ("Pale-Cedar"), and the placeholder "Unknown Artist". The
    // others pin down what must stay as tagged: guests, duets, other billings, near-identical
    // names such as "Ada Lunes", and artists that differ in case alone.
    const struct {
        const char* name;
        // Order inside a list is part of the input, because between equally rich album spellings
        // the later one wins.
        QList<Track> tracks;
        // Compared as an ordered list, and an empty one means that no track in the folder may
        // change. With "Alpha" and "Beta" on one plain mp3 each the totals tie, so there is no
        // name to prefer and nothing to patch.
        QList<C::SuggestedPatch> patches;
    } cases[] = {
        {"album spelling variants: later equally rich spelling wins",
         {track(1, f + "1.mp3", "Nova", "Blue Hour"), track(2, f + "2.mp3", "Nova", "blue hour"), track(3, f + "3.mp3", "Nova", "Blue Hour")},
         {patch(2, std::nullopt, "Blue Hour")}},
        {"single track: nothing", {track(1, f + "1.mp3", "Nova", "blue hour")}, {}},
        {"The Band / the band / Guest: the guest is a credit, the case a spelling browse already joins",
         {track(1, f + "1.mp3", "The Band", "Rec"), track(2, f + "2.mp3", "the band", "Rec"), track(3, f + "3.mp3", "Guest", "Rec")},
         {}},
        {"a spelling that differs in marks or spacing takes the majority's",
         {track(1, f + "1.mp3", "Pale Cedar", "Rec"), track(2, f + "2.mp3", "Pale Cedar", "Rec"), track(3, f + "3.mp3", "Pale-Cedar", "Rec"),
          track(4, f + "4.mp3", "Pale Cedar", "Rec")},
         {patch(3, "Pale Cedar", std::nullopt)}},
        {"equal totals: no preferred artist",
         {track(1, f + "1.mp3", "Alpha", "Rec"), track(2, f + "2.mp3", "Beta", "Rec")},
         {}},
        {"m4a without genre is weak",
         {track(1, f + "1.flac", "The Band", "Rec", "Rock", "One"), track(2, f + "2.flac", "The Band", "Rec", "Rock", "Two"),
          track(3, f + "3.m4a", "the band", "Rec"), track(4, f + "4.mp3", "Guest", "Rec")},
         {}},
        {"m4a with a genre is not weak",
         {track(1, f + "1.flac", "The Band", "Rec", "Rock", "One"), track(2, f + "2.flac", "The Band", "Rec", "Rock", "Two"),
          track(3, f + "3.m4a", "the band", "Rec", "Rock"), track(4, f + "4.mp3", "Guest", "Rec")},
         {}},
        {"Unknown Artist is patched, not counted; a credit naming Nova with a guest is kept",
         {track(1, f + "1.mp3", "Nova", "Rec"), track(2, f + "2.mp3", "Unknown Artist", "Rec"), track(3, f + "3.mp3", "Nova", "Rec"),
          track(4, f + "4.mp3", "Nova feat. X", "Rec")},
         {patch(2, "Nova", std::nullopt)}},
        {"a duet of the folder's artist is kept, and so is a name with other letters",
         {track(1, f + "1.mp3", "Ada Lune", "Rec"), track(2, f + "2.mp3", "Ada Lune", "Rec"),
          track(3, f + "3.mp3", "Ada Lune & Ben Marr", "Rec"), track(4, f + "4.mp3", "Ben Marr, Ada Lune and Cy", "Rec"),
          track(5, f + "5.mp3", "Ada Lunes", "Rec"), track(6, f + "6.mp3", "Ada Lune", "Rec"), track(7, f + "7.mp3", "Ada Lune", "Rec")},
         {}},
        {"a guest billed after the whole band's name, joiner and all, is kept, and another act's track too",
         {track(1, f + "1.mp3", "Gale & Finch", "Low Tide"), track(2, f + "2.mp3", "Gale & Finch feat. Tomas Ree", "Low Tide"),
          track(3, f + "3.mp3", "Gale & Finch", "Low Tide"), track(4, f + "4.mp3", "A, B & C", "Low Tide"),
          track(5, f + "5.mp3", "Gale & Finch", "Low Tide")},
         {}},
        {"a DJ's album of \"DJ vs. Partner\" mixes keeps the DJ's solo dub, named like the artist folder",
         {track(1, "/m/DJ Oro/Night Shift/1.flac", "DJ Oro vs. Kai Lund", "Night Shift", "House", "One"),
          track(2, "/m/DJ Oro/Night Shift/2.flac", "DJ Oro vs. Kai Lund", "Night Shift", "House", "Two"),
          track(3, "/m/DJ Oro/Night Shift/3.flac", "DJ Oro vs. Kai Lund", "Night Shift", "House", "Three"),
          track(4, "/m/DJ Oro/Night Shift/4.m4a", "DJ Oro", "Night Shift")},
         {}},
        {"a cast recording's songs keep their singers and duets",
         {track(1, f + "1.mp3", "Mira Sol", "Rec"), track(2, f + "2.mp3", "Mira Sol", "Rec"), track(3, f + "3.mp3", "Kai Lund", "Rec"),
          track(4, f + "4.mp3", "Mira Sol & Kai Lund", "Rec"), track(5, f + "5.mp3", "Mira Sol", "Rec")},
         {}},
        {"\"A, B & C with X\" under \"A, B & C\" is kept",
         {track(1, f + "1.mp3", "A, B & C", "Rec"), track(2, f + "2.mp3", "A, B & C with X", "Rec"), track(3, f + "3.mp3", "A, B & C", "Rec")},
         {}},
        {"the folder's soloist-and-ensemble credit beside the ensemble alone is another billing",
         {track(1, f + "1.flac", "Sana Lind; Thistle Ensemble", "Rec"), track(2, f + "2.flac", "Sana Lind; Thistle Ensemble", "Rec"),
          track(3, f + "3.flac", "Thistle Ensemble", "Rec")},
         {}},
    };
    // Uses EXPECT, so a failing case is reported by name and the remaining ones still run.
    for (const auto& c : cases)
        EXPECT_EQ(patchesOf(c.tracks), c.patches) << c.name;
}

// Another performer on a band's album keeps the credit, even when the band's own tracks are
// named like the artist folder; a case variant is left too.
TEST(AlbumFolderConsensus, AnotherPerformersTrackKeepsItsCredit)
{
    const QString f = QStringLiteral("/m/Radiohead/OK Computer/");
    const QList<Track> tracks{
        track(1, f + "1.flac", "RADIOHEAD", "OK Computer", "Rock", "Airbag"),
        track(2, f + "2.flac", "Radiohead", "OK Computer", "Rock", "Paranoid Android"),
        track(3, f + "3.flac", "Thom Yorke", "OK Computer", "Rock", "Lucky"),
    };
    // With case folded, two of three tracks name the band, and the parent folder is spelled like
    // track 2. Neither is reason enough to rename Thom Yorke, nor to turn "RADIOHEAD" into
    // "Radiohead".
    EXPECT_TRUE(patchesOf(tracks).isEmpty());
}

TEST(AlbumFolderConsensus, GroupingKeysAndPlaceholders)
{
    // The first album becomes the placeholder "unknown album" once trimmed and case-folded, and
    // the second is blank once trimmed. The last track sits directly in the root folder.
    const QList<Track> tracks{
        track(1, "/m/A/Album/1.mp3", "X", "  unknown ALBUM  "),
        track(2, "/m/A/Album/2.mp3", "X", "   "),
        track(3, "/m/A/Album/CD1/3.mp3", "X", "Album"),
        track(4, "/m/A/Album/CD2/4.mp3", "X", "Album"),
        track(5, "/5.mp3", "X", "Root"),
    };
    // No key means that the track can't belong to an issue; otherwise unrelated untitled files in
    // a folder would be treated as one album.
    EXPECT_EQ(C::issueKey(tracks[0]), std::nullopt);
    EXPECT_EQ(C::issueKey(tracks[1]), std::nullopt);
    // The root keeps its slash as the folder part; cutting the path at its last slash would leave
    // that part empty.
    EXPECT_EQ(C::issueKey(tracks[4]), QStringLiteral("/\u001Eroot"));
    // This overload takes folder and album directly. The title is trimmed, lower-cased and
    // stripped of its diacritics, so "  Ça Va " becomes "ca va".
    EXPECT_EQ(C::issueKey(QStringLiteral("/m"), QStringLiteral("  Ça Va ")), QStringLiteral("/m\u001Eca va"));
    // The expected order is by folder path, not by first appearance: the root group comes first
    // although its track is last in the input.
    QStringList folders;
    for (const C::FolderGroup& group : C::folderGroups(tracks))
        folders.append(group.releaseFolderPath);
    // Disc folders are separate groups; the placeholder and blank albums join none.
    EXPECT_EQ(folders, (QStringList{"/", "/m/A/Album/CD1", "/m/A/Album/CD2"}));
}

// Accents are ignored when names are compared for the list, so tracks 1 and 2 count as one artist
// beside Jay-Z.
TEST(AlbumFolderConsensus, DiacriticSpellingsAreOneArtistListedAsFirstSeen)
{
    const QString f = QStringLiteral("/m/x/Duets/");
    const QList<Track> tracks{
        track(1, f + "1.mp3", QStringLiteral("Beyonc\u00E9"), "Duets"),
        track(2, f + "2.mp3", "Beyonce", "Duets"),
        track(3, f + "3.mp3", "Jay-Z", "Duets"),
    };
    const QList<C::Issue> issues = C::detectIssues(tracks);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].distinctArtists, (QStringList{QStringLiteral("Beyonc\u00E9"), "Jay-Z"}));
    // The unaccented "Beyonce" on track 2 isn't patched either: being listed as one artist does
    // not by itself lead to a new spelling.
    EXPECT_TRUE(C::suggestedPatches(C::folderGroups(tracks)).isEmpty()) << "a duet partner's track is a credit";
}

TEST(AlbumFolderConsensus, IssueEqualityAndAffectedIssues)
{
    C::Issue a{"k", "/m", QStringLiteral("Caf\u00E9"), {"A"}, {"B"}, 2, 1, true};
    C::Issue nfd = a;
    // Spells the same title with a plain e followed by a combining accent, so the two strings
    // differ in code units and in length but are canonically equivalent.
    nfd.albumTitle = QStringLiteral("Cafe\u0301");
    EXPECT_EQ(a, nfd);
    // Equal values must hash alike, or a QSet or QHash keyed by issues could hold both forms of
    // the same title as separate entries.
    EXPECT_EQ(qHash(a), qHash(nfd));
    C::Issue unresolvable = a;
    unresolvable.isResolvable = false;
    EXPECT_NE(a, unresolvable);

    // Abbey Road fills indexes 0 to 3 and the Other album 4 and 5, so all[0] and all[5] below
    // stand for one folder each.
    const QList<Track> all = abbeyRoad() + QList<Track>{track(9, "/m/Z/Other/1.mp3", "P", "Other"), track(10, "/m/Z/Other/2.mp3", "Q", "Other")};
    const QList<C::Issue> issues = C::detectIssues(all);
    ASSERT_EQ(issues.size(), 2);
    // Detection sorts by folder, with /m/Rock before /m/Z, so the reversed list starts with the
    // Other album.
    QList<C::Issue> reversed(issues.crbegin(), issues.crend());
    // The order of the issue list is kept, not that of the tracks.
    EXPECT_EQ(C::issuesAffectingAlbumTracks({all[5], all[0]}, reversed), reversed);
    // A single track is enough to select its folder's issue, and the issue of the other folder is
    // left out.
    EXPECT_EQ(C::issuesAffectingAlbumTracks({all[0]}, reversed), QList<C::Issue>{issues[0]});
    EXPECT_TRUE(C::issuesAffectingAlbumTracks({}, issues).isEmpty());
}

TEST(AlbumFolderConsensus, ResultsDoNotDependOnInputOrderOfFolders)
{
    QList<Track> tracks = abbeyRoad();
    // Adds six folders of two equally rich mp3s whose albums differ only in case. The later
    // spelling wins, so in each pair the first track is the one to patch: ids 100 and 101 give a
    // patch for 100.
    for (int i = 0; i < 6; ++i) {
        const QString f = QStringLiteral("/m/Band %1/Album/").arg(i);
        tracks.append(track(100 + 2 * i, f + "1.mp3", "Band", "Album"));
        tracks.append(track(101 + 2 * i, f + "2.mp3", "Band", "album"));
    }
    const QList<C::SuggestedPatch> patches = patchesOf(tracks);
    const QList<C::Issue> issues = C::detectIssues(tracks);
    // Reverses the list in place, so the results for the original order have to be computed before
    // this line.
    std::reverse(tracks.begin(), tracks.end());
    // Reversing also reverses tracks inside each folder, which changes the later-equal spelling rule;
    // compare the folder order only.
    QStringList before, after;
    for (const C::Issue& issue : issues)
        before.append(issue.releaseFolderPath);
    for (const C::Issue& issue : C::detectIssues(tracks))
        after.append(issue.releaseFolderPath);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(std::is_sorted(before.cbegin(), before.cend()));
    QList<qint64> ids;
    for (const C::SuggestedPatch& p : patches)
        ids.append(p.trackId);
    // Patches follow the sorted folders: "/m/Band 0" to "/m/Band 5" come before "/m/Rock", which
    // puts Abbey Road's track 3 last although its tracks were first in the input.
    EXPECT_EQ(ids, (QList<qint64>{100, 102, 104, 106, 108, 110, 3}));
}
