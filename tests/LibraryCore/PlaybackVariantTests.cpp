/*
 * Checks how copies of one song are scored, gathered into slots and picked for playback, with
 * tracks built in memory by a few small helpers. The tests follow the data: a format score orders
 * the copies inside a slot, the grouping turns an album's track list into slots with text ids, and
 * the resolver takes one track from a slot, a stored choice coming before the policy. Stored
 * choices are keyed by album key plus slot id, so the exact spelling of the ids is part of what is
 * held fixed here. Expected scores return indirectly in the later tests, where they decide which
 * copy comes first, so a changed score can show up far from the rank tests. The tests share no
 * mutable state and need no particular order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/AlbumTrackSlot.h"
#include "LibraryCore/Browse/TrackAlbumVariantGrouping.h"
#include "LibraryCore/Browse/TrackPlaybackFormatRank.h"
#include "LibraryCore/Browse/TrackPlaybackVariantPolicy.h"
#include "LibraryCore/Browse/TrackPlaybackVariantResolver.h"
#include "LibraryCore/Support/Error.h"

using namespace kavro;
namespace Rank = kavro::TrackPlaybackFormatRank;
namespace Grouping = kavro::TrackAlbumVariantGrouping;
namespace Resolver = kavro::TrackPlaybackVariantResolver;
using Format = LibraryImportEncoderSettings::OutputFormat;

namespace {

// Two tracks built from id and path alone agree on title, artist, album and a length of 200 s and
// have neither number nor disc. A test therefore writes out just the fields in which its tracks
// differ, and changing a default here shifts many expectations below.
Track track(qint64 id, const QString& path, const QString& title = QStringLiteral("Song"), double duration = 200,
            std::optional<int> trackNumber = std::nullopt, std::optional<int> discNumber = std::nullopt)
{
    Track t;
    t.id = id;
    t.path = path;
    t.title = title;
    t.artist = QStringLiteral("Artist");
    t.album = QStringLiteral("Album");
    t.durationSeconds = duration;
    t.trackNumber = trackNumber;
    t.discNumber = discNumber;
    return t;
}

// Works on its own copy of the track, so calls can be nested inside a table row and a track passed
// in keeps its artist.
Track by(Track t, const QString& artist)
{
    t.artist = artist;
    return t;
}

// Path and encoder format are independent arguments, so a test can make them disagree, such as AAC
// settings on a file named .flac.
Track managed(qint64 id, const QString& path, Format format, int bitrateKbps)
{
    Track t = track(id, path);
    t.importEncodingProfile = TrackImportEncodingProfile{
        .reencoded = true, .encoder = LibraryImportEncoderSettings{.format = format, .bitrateKbps = bitrateKbps}};
    return t;
}

// Keeps the list's order, so comparing the result checks the ranking of the copies as well as
// which ones are there.
QList<qint64> ids(const QList<Track>& tracks)
{
    QList<qint64> result;
    for (const Track& t : tracks)
        result.append(t.id);
    return result;
}

// The outer list follows the slots and the inner ones their variants: {{5, 9}} means one slot in
// which track 5 ranks first.
QList<QList<qint64>> slotMembers(const QList<AlbumTrackSlot>& slots)
{
    QList<QList<qint64>> result;
    for (const AlbumTrackSlot& slot : slots)
        result.append(ids(slot.variants));
    return result;
}

// --- Format rank ---

TEST(PlaybackFormatRankTest, PlainFilesByExtension)
{
    // The extension is matched without regard to case, and the label is that extension in
    // capitals, so .aif gives AIF and not AIFF. A dot in a folder name is no extension, and a name
    // ending in a dot has none either; both get the label AUDIO and the lowest score, 100. Score
    // and losslessness are separate answers: .alac counts as lossless yet scores 100, the same as
    // an unknown type.
    const struct {
        const char* path;
        int score;
        bool lossless;
        const char* label;
    } cases[] = {
        {"/m/a.flac", 1000, true, "FLAC"},   {"/m/a.FLAC", 1000, true, "FLAC"},  {"/m/a.Flac", 1000, true, "FLAC"},
        {"/m/a.wav", 950, true, "WAV"},      {"/m/a.aiff", 950, true, "AIFF"},   {"/m/a.aif", 950, true, "AIF"},
        {"/m/a.ape", 920, true, "APE"},      {"/m/a.wv", 920, true, "WV"},       {"/m/a.mp3", 420, false, "MP3"},
        {"/m/a.aac", 420, false, "AAC"},     {"/m/a.ogg", 380, false, "OGG"},    {"/m/a.opus", 380, false, "OPUS"},
        {"/m/a.m4a", 320, false, "M4A"},     {"/m/a.mp4", 320, false, "MP4"},    {"/m/a.m4b", 320, false, "M4B"},
        {"/m/a.caf", 100, false, "CAF"},     {"/m/a.alac", 100, true, "ALAC"},   {"/m/noextension", 100, false, "AUDIO"},
        {"/m/dotted.dir/noextension", 100, false, "AUDIO"},
        {"/m/trailing.", 100, false, "AUDIO"},
    };
    for (const auto& c : cases) {
        // Adds the path to a failure message; without it a failed row could not be told from its
        // neighbours, as they share the same three checks.
        SCOPED_TRACE(c.path);
        const Track t = track(1, QString::fromUtf8(c.path));
        EXPECT_EQ(Rank::qualityScore(t), c.score);
        EXPECT_EQ(Rank::isLosslessContainer(t), c.lossless);
        EXPECT_EQ(Rank::displayLabel(t), QString::fromUtf8(c.label));
    }
}

TEST(PlaybackFormatRankTest, ManagedCopiesAreJudgedByTheirEncoderProfile)
{
    // A lossy score is a base plus the bitrate: AAC starts at 400, so 256 gives 656, and MP3 at
    // 300, so 320 gives 620, above the 420 of a plain .mp3. The bitrate counts up to 999, so AAC
    // 1411 scores 400 + 999 = 1399, while its label keeps the real figure. There is no lower
    // limit: -20 gives 300 - 20 = 280. A bitrate of zero or less is left out of the label. A plain
    // .m4a is lossy, so the first row's lossless answer comes from its ALAC settings.
    const struct {
        const char* name;
        Track track;
        int score;
        bool lossless;
        const char* label;
    } cases[] = {
        {"alac without bitrate", managed(1, "/k/a.m4a", Format::alac, 0), 900, true, "ALAC"},
        {"aac 256", managed(1, "/k/a.m4a", Format::aac, 256), 656, false, "AAC 256"},
        {"mp3 320 beats a plain mp3", managed(1, "/k/a.mp3", Format::mp3, 320), 620, false, "MP3 320"},
        {"bitrate capped at 999", managed(1, "/k/a.m4a", Format::aac, 1411), 1399, false, "AAC 1411"},
        {"aac without bitrate", managed(1, "/k/a.m4a", Format::aac, 0), 400, false, "AAC"},
        {"negative bitrate taken as is", managed(1, "/k/a.mp3", Format::mp3, -20), 280, false, "MP3"},
        // The profile decides score and label; losslessness still follows the extension.
        {"aac named .flac", managed(1, "/k/a.flac", Format::aac, 256), 656, true, "AAC 256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rank::qualityScore(c.track), c.score);
        EXPECT_EQ(Rank::isLosslessContainer(c.track), c.lossless);
        EXPECT_EQ(Rank::displayLabel(c.track), QString::fromUtf8(c.label));
    }

    // A profile without encoder settings (a plain copy) falls back to the extension.
    Track copied = track(1, QStringLiteral("/k/a.flac"));
    // The profile is present here but holds no encoder, so the mere presence of a profile must not
    // switch off scoring by extension.
    copied.importEncodingProfile = TrackImportEncodingProfile{.reencoded = false};
    EXPECT_EQ(Rank::qualityScore(copied), 1000);
    EXPECT_EQ(Rank::displayLabel(copied), QStringLiteral("FLAC"));
}

TEST(PlaybackFormatRankTest, SortedVariantsBestFirstThenLowerId)
{
    // The FLAC scores 1000 and leads although it has the highest id. The two MP3s tie at 420, and
    // 7 goes before 12 although 12 came first in the input.
    const QList<Track> sorted = Rank::sortedVariants(
        {track(12, QStringLiteral("/m/a.mp3")), track(7, QStringLiteral("/m/b.mp3")), track(30, QStringLiteral("/m/c.flac"))});
    EXPECT_EQ(ids(sorted), (QList<qint64>{30, 7, 12}));
}

// --- Grouping ---

TEST(TrackAlbumVariantGroupingTest, EmptyAndSingle)
{
    EXPECT_TRUE(Grouping::slots({}).isEmpty());
    // For a numbered track the id is disc, track number and rounded seconds: disc 1, track 3 and
    // 245.4 s give d1t3|245.
    const QList<AlbumTrackSlot> one = Grouping::slots({track(1, QStringLiteral("/m/03.flac"), QStringLiteral("X"), 245.4, 3, 1)});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].id, QStringLiteral("d1t3|245"));
    EXPECT_FALSE(one[0].hasMultipleFormats());

    // Without a track number the id is built from length and title. The title is trimmed and put
    // in lower case, and a half second rounds up, so 244.5 becomes 245 and not the even 244.
    const QList<AlbumTrackSlot> intro = Grouping::slots({track(2, QStringLiteral("/m/x.mp3"), QStringLiteral("  Intro "), 244.5)});
    EXPECT_EQ(intro[0].id, QStringLiteral("dur245|intro"));
}

TEST(TrackAlbumVariantGroupingTest, FlacAndMp3CopiesShareOneSlot)
{
    // The FLAC has the higher id, so its first place in the slot can come from the format score
    // alone and not from the id.
    const Track flac = track(20, QStringLiteral("/music/Album/05 Song.flac"), QStringLiteral("Song"), 245.3, 5);
    const Track mp3 = track(10, QStringLiteral("/music/Album/05 Song.mp3"), QStringLiteral("Song"), 246.9, 5);

    // Input order and rank pull apart here: the MP3 comes first and names the slot, with 246.9 s
    // rounded to 247, while the FLAC leads the variants.
    const QList<AlbumTrackSlot> mp3First = Grouping::slots({mp3, flac});
    ASSERT_EQ(mp3First.size(), 1);
    EXPECT_TRUE(mp3First[0].hasMultipleFormats());
    EXPECT_EQ(ids(mp3First[0].variants), (QList<qint64>{20, 10}));
    EXPECT_EQ(mp3First[0].id, QStringLiteral("d0t5|247")); // named by the first input track, not the best copy

    // The same two tracks in the other order give another id, since 245.3 s rounds to 245. Whoever
    // stores something under a slot id depends on the album's tracks arriving in a steady order.
    const QList<AlbumTrackSlot> flacFirst = Grouping::slots({flac, mp3});
    ASSERT_EQ(flacFirst.size(), 1);
    EXPECT_EQ(flacFirst[0].id, QStringLiteral("d0t5|245"));
}

TEST(TrackAlbumVariantGroupingTest, PairwiseRule)
{
    // Two ways lead to a merge. Files side by side under one folded stem may differ in number,
    // title and artist, and in length by up to 4 s: 200 against 203.5 merges, 200 against 205 does
    // not. The row with Alpha and Beta under the stem 01 shows that a shared stem is still not
    // enough in every case. Files in different folders have to agree by tags instead: number,
    // title, artist and length.
    const struct {
        const char* name;
        // Unless a row uses by(), both tracks carry the same artist from the builder, so the
        // artist cannot be what keeps them apart.
        Track a;
        // A title that merely repeats the file's name is weak evidence across folders.
        // Alpha/01.flac and Beta/01.flac, both titled 01, stay two songs, while FLAC/01.flac and
        // MP3/01.mp3 merge, because there the formats differ as they would for one rip saved
        // twice.
        Track b;
        // Across folders the length tolerance is tighter than side by side: 60.0 against 61.9 s
        // merges, but 200 against 203 does not. A length of 0 means unknown and cannot disagree,
        // so 0 against 999 still merges for the same file.
        bool merge;
    } cases[] = {
        {"same file, durations too far apart",
         track(1, "/m/05 Song.flac", "Song", 200, 5), track(2, "/m/05 Song.mp3", "Song", 205, 5), false},
        {"same file within the 4 s file-copy tolerance",
         track(1, "/m/05 Song.flac", "Song", 200, 1), track(2, "/m/05 Song.mp3", "Other", 203.5, 2), true},
        {"same stem in another folder does not use the file rule",
         track(1, "/a/05 Song.flac", "Song", 200, 1), track(2, "/b/05 Song.mp3", "Other", 200, 2), false},
        {"same stem folds case and accents",
         track(1, "/m/03 Caf\u00E9.FLAC", "Caf\u00E9", 200, 1), track(2, "/m/03 cafe\u0301.mp3", "03 cafe", 0, 9), true},
        {"same stem side by side, the tags of each another song",
         track(1, "/m/Stems/01.flac", "Alpha", 20, 1), track(2, "/m/Stems/01.mp3", "Beta", 20.04, 1), false},
        {"remaster suffix is a prefix match",
         track(1, "/a/x.flac", "Song", 181, 3), track(2, "/b/y.mp3", "Song (2011 Remaster)", 182, 3), true},
        {"one title begins the other, the rest another song",
         track(1, "/a/Part One/01.flac", "Intro", 60, 1), track(2, "/a/Part Two/01.flac", "Intro (Reprise)", 60, 1), false},
        {"one title begins the other in the middle of a word",
         track(1, "/a/x.flac", "Intro", 60, 1), track(2, "/b/y.mp3", "Introduction", 60, 1), false},
        // Untagged files: each title is its file's name, and no disc was read from the folders.
        {"numbered, titles only the file names, other folders",
         track(1, "/x/Alpha/01.flac", "01", 60, 1), track(2, "/x/Beta/01.flac", "01", 60, 1), false},
        {"numbered, titles only the file names, disc folders",
         track(1, "/x/CD1/01 Song.flac", "01 Song", 60, 1), track(2, "/x/CD2/01 Song.flac", "01 Song", 60, 1), false},
        {"numbered, titles the file names without their numbers, other folders",
         track(1, "/x/Alpha/01 Intro.flac", "Intro", 60, 1), track(2, "/x/Beta/01 Intro.flac", "Intro", 60, 1), false},
        {"numbered, titles the file names without their numbers and marks, other folders",
         track(1, "/x/Side A/02 - Outro.mp3", "Outro", 60, 2), track(2, "/x/Side B/02 - Outro.mp3", "Outro", 60, 2), false},
        {"numbered, titles the file names without their numbers, two formats",
         track(1, "/x/FLAC/01 Intro.flac", "Intro", 60, 1), track(2, "/x/MP3/01 Intro.mp3", "Intro", 60, 1), true},
        {"unnumbered, titles only the file names, other folders",
         track(1, "/x/Alpha/Song.flac", "Song", 60), track(2, "/x/Beta/Song.flac", "Song", 60), false},
        // Other songs at one number, none with a disc: their titles differ by a number or a short word.
        {"numbered, parts of one work",
         track(1, "/a/x.flac", "Suite Part 1", 200, 1), track(2, "/b/y.flac", "Suite Part 2", 201, 1), false},
        {"numbered, a number after the title",
         track(1, "/a/x.flac", "Song", 200, 1), track(2, "/b/y.flac", "Song 10", 200, 1), false},
        {"numbered, a word repeated",
         track(1, "/a/x.flac", "Go", 200, 1), track(2, "/b/y.flac", "Go Go", 200, 1), false},
        {"numbered, a short word more",
         track(1, "/a/x.flac", "A Day", 200, 1), track(2, "/b/y.flac", "Day", 200, 1), false},
        {"numbered, a year after the title names a release",
         track(1, "/a/x.flac", "Song", 200, 1), track(2, "/b/y.mp3", "Song - 2011", 200, 1), true},
        // One rip in two formats, each file named by its title.
        {"unnumbered, titles the file names, two formats",
         track(1, "/x/FLAC/Lantern.flac", "Lantern", 60), track(2, "/x/MP3/Lantern.mp3", "Lantern", 60), true},
        {"numbered, titles the file names, two formats",
         track(1, "/x/FLAC/01.flac", "01", 60, 1), track(2, "/x/MP3/01.mp3", "01", 60, 1), true},
        {"same word tokens in another order",
         track(1, "/a/x.flac", "Hello, World", 200, 1), track(2, "/b/y.mp3", "World - Hello", 200, 1), true},
        {"numbered, compatible titles but durations 3 s apart",
         track(1, "/a/x.flac", "Song", 200, 3), track(2, "/b/y.mp3", "Song", 203, 3), false},
        {"numbered, stems equal in different folders, other titles",
         track(1, "/a/03 Song.flac", "Alpha", 200, 3), track(2, "/b/03 Song.mp3", "Beta", 201, 3), false},
        // One artist's album in two folders not named as discs, each numbered from 1.
        {"numbered, bare-number stems in other folders, one artist, other titles",
         by(track(1, "/x/Alpha/01.flac", "Road Alpha 1", 60, 1), "Band X"), by(track(2, "/x/Beta/01.flac", "Road Beta 1", 60, 1), "Band X"), false},
        {"numbered, bare-number stems in other folders, one artist, one title",
         by(track(1, "/x/FLAC/01.flac", "Road", 60, 1), "Band X"), by(track(2, "/x/MP3/01.mp3", "Road", 60, 1), "Band X"), true},
        {"different numbers never merge",
         track(1, "/a/x.flac", "Song", 200, 7), track(2, "/b/y.mp3", "Song", 200, 8), false},
        {"numbered with unnumbered, same title",
         track(1, "/a/x.flac", "Intro", 60.0, 1), track(2, "/b/y.mp3", "intro", 61.9), true},
        {"numbered with unnumbered, live version",
         track(1, "/a/x.flac", "Intro", 60.0, 1), track(2, "/b/y.mp3", "Intro (Live)", 60.0), false},
        {"unnumbered, blank titles",
         track(1, "/a/x.flac", " ", 60.0), track(2, "/b/y.mp3", "", 60.0), false},
        {"unknown duration with the same file",
         track(1, "/m/05 Song.flac", "Song", 0, 5), track(2, "/m/05 Song.mp3", "Song", 999, 5), true},
        // A compilation's first songs from several folders, each file named by its number alone.
        {"numbered, bare-number stems in other folders, other artists",
         by(track(1, "/c/Comp/01.flac", "Comp 1", 60, 1), "Delta"), by(track(2, "/c/VAx/01.flac", "VAx 1", 60, 1), "VA_x"), false},
        {"numbered, compatible titles, other artists",
         by(track(1, "/a/x.flac", "Intro", 60, 1), "Delta"), by(track(2, "/b/y.mp3", "Intro", 60, 1), "Epsilon"), false},
        {"unnumbered, same title, other artists",
         by(track(1, "/a/x.flac", "Intro", 60), "Delta"), by(track(2, "/b/y.mp3", "Intro", 60), "Epsilon"), false},
        {"the artist's name in another case and width is one artist",
         by(track(1, "/a/x.flac", "Song", 200, 3), "Delta"), by(track(2, "/b/y.mp3", "Song", 200, 3), "\uFF24ELTA"), true},
        {"a copy naming no artist, or the placeholder, is still a copy",
         by(track(1, "/a/x.flac", "Song", 200, 3), "Unknown Artist"), by(track(2, "/b/y.mp3", "Song", 200, 3), "Delta"), true},
        {"blank artist", by(track(1, "/a/x.flac", "Song", 200, 3), " "), by(track(2, "/b/y.mp3", "Song", 200, 3), "Delta"), true},
        {"one file beside the other under one name, whatever its artist",
         by(track(1, "/m/05 Song.flac", "Song", 200, 5), "Delta"), by(track(2, "/m/05 Song.mp3", "Song", 201, 5), "Epsilon"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Grouping::shouldMerge(c.a, c.b), c.merge);
        // The verdict has to be the same from both sides; otherwise the slots would depend on
        // which copy happened to be listed first.
        EXPECT_EQ(Grouping::shouldMerge(c.b, c.a), c.merge);
        // With just these two tracks in the list, the full grouping must reach the pair's verdict.
        // In a real album the other tracks can change it, as the disc cases further down show.
        EXPECT_EQ(Grouping::slots({c.a, c.b}).size(), c.merge ? 1 : 2);
    }
}

// Titles drawn at random at one number in two folders: another song's title (a part, a number, a
// word more, a word repeated, a live or other take) is never a copy, and the same song spelt
// otherwise (case, accents, punctuation, word order, a remaster or a year) always is.
// KAVRO_TEST_SEED=N replays the draw that failed with seed N.
TEST(TrackAlbumVariantGroupingTest, RandomTitlesAtOneNumberAreCopiesOnlyWhenTheyNameOneSong)
{
    // A variable that is set but does not hold a number is read as seed 0, because toUInt()
    // returns 0 when it fails.
    const unsigned seed = qEnvironmentVariableIsSet("KAVRO_TEST_SEED") ? qEnvironmentVariable("KAVRO_TEST_SEED").toUInt()
                                                                       : std::random_device{}();
    // Shown with a failure, this is the number to put into KAVRO_TEST_SEED to see the same draws
    // again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The engine's number sequence is fixed by the C++ standard and the draws below reduce it by
    // plain modulo, so one seed gives the same titles with any standard library. Adding, removing
    // or reordering a draw changes what an old seed replays.
    std::mt19937 random(seed);
    // The list must not be empty, since its size is the divisor of the modulo.
    const auto pick = [&](const QStringList& from) { return from[int(random() % unsigned(from.size()))]; };
    // Some of these end in a word that expects a number or a letter after it, so the patterns
    // below yield pairs such as "Symphony No." against "Symphony No. 2".
    const QStringList words{u"Song"_qs, u"Go"_qs, u"Day"_qs, u"Caf\u00e9"_qs, u"Opus"_qs, u"Love"_qs, u"Night Train"_qs,
                            u"Suite"_qs, u"Symphony No."_qs, u"Side"_qs, u"Intro"_qs};
    // Each pattern contains the whole base title, so finding one title inside the other cannot be
    // taken as proof of a copy. arg() fills every %1, which turns "%1 %1" with "Go" into "Go Go".
    const QStringList otherSongs{u"%1 2"_qs, u"%1 10"_qs, u"%1 Part 2"_qs, u"A %1"_qs, u"%1 %1"_qs, u"%1 (Live)"_qs,
                                 u"%1 (Reprise)"_qs, u"%1 (Demo)"_qs, u"%1 (Remix)"_qs, u"%1 B"_qs, u"%1 Two"_qs};
    // A four-digit year after the title, as in "Song - 1999", marks a release of the same song,
    // while the 2 or 10 in the list above marks another song.
    const QStringList sameSong{u"%1"_qs, u"%1 (2011 Remaster)"_qs, u"%1 - Remastered"_qs, u"%1 (Album Version)"_qs,
                               u"%1 - 1999"_qs, u" %1 "_qs, u"%1 [Mono]"_qs};
    for (int draw = 0; draw < 400; ++draw) {
        const QString base = pick(words);
        const bool copy = random() % 2 == 0;
        const QString other = (copy ? pick(sameSong) : pick(otherSongs)).arg(base);
        // In about one draw of three the first title is in capitals, accented letters included, so
        // a match then needs case folding.
        const QString first = random() % 3 == 0 ? base.toUpper() : base;
        const double seconds = 120 + double(random() % 200);
        const Track a = track(1, u"/m/A/01 x.flac"_qs, first, seconds, 1);
        // Number, artist and disc state are equal, and the extra length is 0.0 to 1.9 s, inside
        // the tolerance. Folder and stem differ, so the side-by-side rule cannot apply. That
        // leaves the title to decide the outcome.
        const Track b = track(2, u"/m/B/01 y.mp3"_qs, other, seconds + double(random() % 20) / 10.0, 1);
        SCOPED_TRACE(("\"" + first + "\" against \"" + other + "\"").toStdString());
        EXPECT_EQ(Grouping::shouldMerge(a, b), copy);
        EXPECT_EQ(Grouping::slots({a, b}).size(), copy ? 1 : 2);
    }
}

TEST(TrackAlbumVariantGroupingTest, TitlesCompatible)
{
    // This check is looser than the merge rule. It accepts "Song" with "Song (Live)", while
    // shouldMerge() keeps "Intro" and "Intro (Live)" apart, so a true here does not by itself make
    // two tracks copies.
    EXPECT_TRUE(Grouping::titlesCompatible(u"", u"Anything"));
    EXPECT_TRUE(Grouping::titlesCompatible(u" \u00C9t\u00E9 ", u"ete"));
    EXPECT_TRUE(Grouping::titlesCompatible(u"Song", u"Song (Live)"));
    // Whole words are compared after folding, and their order and the marks between them do not
    // matter.
    EXPECT_TRUE(Grouping::titlesCompatible(u"Hello, World", u"world / HELLO"));
    EXPECT_FALSE(Grouping::titlesCompatible(u"Alpha", u"Beta"));
    // Single-character pieces are not significant, so punctuation-only titles share no tokens.
    EXPECT_FALSE(Grouping::titlesCompatible(u"A - B", u"B - A"));
    EXPECT_FALSE(Grouping::titlesCompatible(u"!!", u"??"));
}

TEST(TrackAlbumVariantGroupingTest, SlotsOrderingLineageAndClosure)
{
    // Two different songs at one position and length each have an id of their own: a format
    // chosen for one is stored under it.
    const QList<AlbumTrackSlot> clash = Grouping::slots(
        {track(1, QStringLiteral("/a/x.flac"), QStringLiteral("Alpha"), 200.2, 4),
         track(2, QStringLiteral("/a/04 Beta.flac"), QStringLiteral("Beta"), 199.8, 4),
         track(3, QStringLiteral("/b/y.flac"), QStringLiteral("Beta"), 260, 4),
         track(4, QStringLiteral("/c/04 Beta.flac"), QStringLiteral("Beta"), 200, 4)});
    // None of the four merge: Alpha has another title, track 3 is about 60 s longer, and tracks 2
    // and 4 have titles that merely repeat their file names in different folders.
    ASSERT_EQ(clash.size(), 4);
    EXPECT_EQ(clash[0].id, QStringLiteral("d0t4|200"));
    // 199.8 s rounds to 200, so the plain id d0t4|200 is already taken by Alpha, and the folded
    // title is added to tell them apart.
    EXPECT_EQ(clash[1].id, QStringLiteral("d0t4|200|beta"));
    EXPECT_EQ(clash[2].id, QStringLiteral("d0t4|260"));
    // Both the plain id and the one with the title are taken by now, so the path is added as the
    // last step.
    EXPECT_EQ(clash[3].id, QStringLiteral("d0t4|200|beta|/c/04 Beta.flac"));

    // A managed copy joins its source whatever its tags; the link works from either side.
    Track source = track(5, QStringLiteral("/a/01 Song.flac"), QStringLiteral("Song"), 200, 1);
    // Title, folder, length and number all differ from the source, so nothing but the link can
    // bring the two together.
    Track copy = track(9, QStringLiteral("/k/other.m4a"), QStringLiteral("Renamed"), 150, 2);
    copy.originTrackId = 5;
    // The copy comes first in the input, yet the source leads the slot: .flac scores 1000 and a
    // plain .m4a 320.
    EXPECT_EQ(slotMembers(Grouping::slots({copy, source})), (QList<QList<qint64>>{{5, 9}}));
    copy.originTrackId.reset();
    source.linkedKavroCopyTrackId = 9;
    EXPECT_EQ(slotMembers(Grouping::slots({source, copy})), (QList<QList<qint64>>{{5, 9}}));
    source.linkedKavroCopyTrackId = 404; // a link to a track outside the album is ignored
    // With the link ignored the ordinary pair rule decides, and numbers 1 and 2 keep the tracks
    // apart.
    EXPECT_EQ(Grouping::slots({source, copy}).size(), 2);

    // A~B and B~C with A and C told apart: C is not A's copy through B, and stays a song of its own.
    const QList<AlbumTrackSlot> chain = Grouping::slots(
        {track(1, QStringLiteral("/a/1.mp3"), QStringLiteral("Song"), 100),
         track(2, QStringLiteral("/b/2.mp3"), QStringLiteral("Other"), 300),
         track(3, QStringLiteral("/a/3.mp3"), QStringLiteral("Song"), 102),
         track(4, QStringLiteral("/a/4.mp3"), QStringLiteral("Song"), 104)});
    // The two ends are 4 s apart, too much for files with different stems, while 100 to 102 and
    // 102 to 104 would each pass. This makes sure the list above really holds a chain.
    EXPECT_FALSE(Grouping::shouldMerge(track(1, "/a/1.mp3", "Song", 100), track(4, "/a/4.mp3", "Song", 104)));
    // Slots stand in the order of their first track in the input, so {1, 3} comes before {2}
    // although track 3 was listed after track 2.
    EXPECT_EQ(slotMembers(chain), (QList<QList<qint64>>{{1, 3}, {2}, {4}}));
    EXPECT_EQ(chain[0].id, QStringLiteral("dur100|song"));
    // Ann's and Bob's "Yesterday", unnumbered, with an untagged one of one length: two songs.
    const auto by = [](Track t, const QString& artist) {
        t.artist = artist;
        return t;
    };
    // The placeholder artist fits Ann as well as Bob. It joins Ann's track, the earlier pair, and
    // from then on Bob's track conflicts with a member of that slot and stays alone.
    EXPECT_EQ(slotMembers(Grouping::slots({by(track(1, "/c/Sixties/a.flac", "Yesterday"), u"Ann"_qs),
                                           by(track(2, "/c/Seventies/b.flac", "Yesterday"), u"Unknown Artist"_qs),
                                           by(track(3, "/c/Eighties/c.flac", "Yesterday"), u"Bob"_qs)})),
              (QList<QList<qint64>>{{1, 2}, {3}}));

    // A disc read on one side only: one song where the album's only disc is the first (a FLAC
    // tagged "1/1" beside its MP3 with no disc), two where another disc is read.
    const Track onDiscOne = track(1, "/a/FLAC/x.flac", "Song", 200, 7, 1);
    const Track noDisc = track(2, "/a/MP3/y.mp3", "Song", 200, 7);
    EXPECT_FALSE(Grouping::shouldMerge(onDiscOne, noDisc)) << "the pair alone says nothing of the album";
    EXPECT_EQ(slotMembers(Grouping::slots({onDiscOne, noDisc})), (QList<QList<qint64>>{{1, 2}}));
    // Track 3 adds another number on disc 1, so the first disc is still the album's only one and
    // the track without a disc can be read as belonging to it. The order of the input makes no
    // difference to that.
    EXPECT_EQ(slotMembers(Grouping::slots({noDisc, onDiscOne, track(3, "/a/FLAC/z.flac", "Song", 200, 8, 1)})),
              (QList<QList<qint64>>{{1, 2}, {3}}));
    // Track 3 has a title of its own and could not join either track. Its disc 2 is what matters:
    // a missing disc could now mean either one, so even the first two stay apart.
    EXPECT_EQ(Grouping::slots({onDiscOne, noDisc, track(3, "/a/D2/z.flac", "Other", 200, 7, 2)}).size(), 3);

    // An unnumbered "Intro" is a copy of one disc's "Intro", never the link that makes the two
    // discs' songs one: the pairs are joined in order, so it goes with the first.
    const Track firstDisc = track(1, "/t/CD1/01.flac", "Intro", 20, 1, 1);
    const Track secondDisc = track(2, "/t/CD2/01.flac", "Intro", 20, 1, 2);
    const Track loose = track(3, "/t/bonus.flac", "Intro", 20);
    // Both pairs must match on their own; otherwise the two groupings below would separate the
    // discs without having had a link to refuse.
    ASSERT_TRUE(Grouping::shouldMerge(firstDisc, loose));
    ASSERT_TRUE(Grouping::shouldMerge(secondDisc, loose));
    EXPECT_EQ(slotMembers(Grouping::slots({firstDisc, secondDisc, loose})), (QList<QList<qint64>>{{1, 3}, {2}}));
    // The loose track now meets the second disc first and goes with it. All three files are FLAC,
    // so the lower id, 2, leads the slot.
    EXPECT_EQ(slotMembers(Grouping::slots({loose, secondDisc, firstDisc})), (QList<QList<qint64>>{{2, 3}, {1}}));
}

TEST(TrackAlbumVariantGroupingTest, UnusableDurationsCountAsUnknown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double duration;
    } cases[] = {{"nan", nan}, {"inf", inf}, {"-inf", -inf}, {"1e300", 1e300}, {"-1e19", -1e19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Track odd = track(1, QStringLiteral("/a/x.flac"), QStringLiteral("Song"), c.duration, 2, 1);
        const Track plain = track(2, QStringLiteral("/b/y.mp3"), QStringLiteral("Song"), 200, 2, 1);
        const QList<AlbumTrackSlot> slots = Grouping::slots({odd, plain});
        ASSERT_EQ(slots.size(), 1); // like a duration of 0, it cannot disagree
        // The odd track comes first and names the slot, so the seconds are 0 even though the other
        // copy knows its length of 200.
        EXPECT_EQ(slots[0].id, QStringLiteral("d1t2|0"));

        const Track unnumbered = track(3, QStringLiteral("/a/z.flac"), QStringLiteral("Intro"), c.duration);
        EXPECT_EQ(Grouping::slots({unnumbered})[0].id, QStringLiteral("dur0|intro"));
    }
    // Finite values that still fit keep their rounded seconds, the sign included.
    EXPECT_EQ(Grouping::slots({track(1, "/a/x.flac", "Song", -3.5, 1)})[0].id, QStringLiteral("d0t1|-4"));
    EXPECT_EQ(Grouping::slots({track(1, "/a/x.flac", "Song", 1e15, 1)})[0].id, QStringLiteral("d0t1|1000000000000000"));
}

// --- Policy and resolver ---

TEST(TrackPlaybackVariantPolicyTest, TextAndLabels)
{
    // The order of the list is compared too, not just its contents.
    EXPECT_EQ(allTrackPlaybackVariantPolicies(),
              (QList<TrackPlaybackVariantPolicy>{TrackPlaybackVariantPolicy::highestQuality,
                                                 TrackPlaybackVariantPolicy::preferLossless}));
    // Runs over the list itself, so a policy added there is also checked for a text form that
    // reads back to the same value.
    for (const TrackPlaybackVariantPolicy policy : allTrackPlaybackVariantPolicies())
        EXPECT_EQ(fromText<TrackPlaybackVariantPolicy>(toText(policy)), policy);
    EXPECT_EQ(toText(TrackPlaybackVariantPolicy::preferLossless), QStringLiteral("preferLossless"));
    EXPECT_EQ(label(TrackPlaybackVariantPolicy::highestQuality), QStringLiteral("Highest quality"));
    EXPECT_EQ(label(TrackPlaybackVariantPolicy::preferLossless), QStringLiteral("Prefer lossless"));
    // Reading is exact: neither another case nor the label meant for display is accepted, so a
    // label must not be stored in place of the text form.
    EXPECT_EQ(fromText<TrackPlaybackVariantPolicy>(u"HighestQuality"), std::nullopt);
    EXPECT_EQ(fromText<TrackPlaybackVariantPolicy>(u"Highest quality"), std::nullopt);
    EXPECT_EQ(fromText<TrackPlaybackVariantPolicy>(u""), std::nullopt);
}

constexpr auto kHighest = TrackPlaybackVariantPolicy::highestQuality;
constexpr auto kLossless = TrackPlaybackVariantPolicy::preferLossless;

TEST(TrackPlaybackVariantResolverTest, PreferredCopy)
{
    const Track flac = track(2, QStringLiteral("/m/05 Song.flac"));
    const Track mp3 = track(1, QStringLiteral("/m/05 Song.mp3"));
    // The slot is made by hand here, so its variants are put through sortedVariants() to stand
    // best first, as the grouping delivers them.
    const AlbumTrackSlot flacAndMp3{.id = QStringLiteral("d0t5|200"), .variants = Rank::sortedVariants({mp3, flac})};

    EXPECT_EQ(Resolver::preferredTrack(flacAndMp3, std::nullopt, kHighest).id, 2);
    EXPECT_EQ(Resolver::preferredTrack(flacAndMp3, std::nullopt, kLossless).id, 2);
    // A chosen copy that is in the slot beats the policy, even when the choice is lossy and the
    // policy prefers lossless.
    EXPECT_EQ(Resolver::preferredTrack(flacAndMp3, 1, kHighest).id, 1);
    EXPECT_EQ(Resolver::preferredTrack(flacAndMp3, 1, kLossless).id, 1);
    EXPECT_EQ(Resolver::preferredTrack(flacAndMp3, 77, kHighest).id, 2); // a deleted copy: the policy decides

    // Scores 400 + 999 = 1399, above the FLAC's 1000, which gives a slot where the two policies
    // disagree: the highest score picks the AAC, the lossless preference the FLAC.
    const Track hiResAac = managed(3, QStringLiteral("/k/05 Song.m4a"), Format::aac, 1411);
    const AlbumTrackSlot aacAndFlac{.id = QStringLiteral("s"), .variants = Rank::sortedVariants({flac, hiResAac})};
    EXPECT_EQ(Resolver::preferredTrack(aacAndFlac, std::nullopt, kHighest).id, 3);
    EXPECT_EQ(Resolver::preferredTrack(aacAndFlac, std::nullopt, kLossless).id, 2);

    const Track m4a = track(4, QStringLiteral("/m/05 Song.m4a"));
    const AlbumTrackSlot allLossy{.id = QStringLiteral("s"), .variants = Rank::sortedVariants({m4a, mp3})};
    // With no lossless copy in the slot the preference falls back to the score: the plain MP3 has
    // 420 and the .m4a 320.
    EXPECT_EQ(Resolver::preferredTrack(allLossy, std::nullopt, kLossless).id, 1);

    // Equal scores: richer tags win over the lower id, for playback and for display.
    Track placeholder = track(5, QStringLiteral("/m/a.mp3"));
    placeholder.artist = QStringLiteral("Unknown Artist");
    const Track tagged = track(6, QStringLiteral("/m/b.mp3"));
    const AlbumTrackSlot twoMp3{.id = QStringLiteral("s"), .variants = Rank::sortedVariants({tagged, placeholder})};
    // Makes sure the track with the placeholder artist really stands first, so that picking 6
    // below has to come from the tags and not from the position.
    ASSERT_EQ(twoMp3.variants.front().id, 5);
    EXPECT_EQ(Resolver::preferredTrack(twoMp3, std::nullopt, kHighest).id, 6);
    EXPECT_EQ(Resolver::displayTrack(twoMp3).id, 6);

    // The placeholder comparison is exact: another spelling counts as a real artist.
    placeholder.artist = QStringLiteral("unknown artist");
    const AlbumTrackSlot spelled{.id = QStringLiteral("s"), .variants = Rank::sortedVariants({tagged, placeholder})};
    // Both artists now count as real, the tags are equally rich, and the slot's order decides for
    // the lower id.
    EXPECT_EQ(Resolver::preferredTrack(spelled, std::nullopt, kHighest).id, 5);
}

TEST(TrackPlaybackVariantResolverTest, DisplayTrackWeighsFormatAndTags)
{
    Track bareFlac = track(1, QStringLiteral("/m/a.flac"));
    bareFlac.artist = QStringLiteral("Unknown Artist");
    bareFlac.album = QStringLiteral("Unknown Album");
    Track richMp3 = track(2, QStringLiteral("/m/a.mp3"));
    richMp3.genre = QStringLiteral("Jazz");
    // The MP3 has artist, album and genre where the FLAC has no real tags, yet 1000 against 420 is
    // too wide a gap for tags to close.
    EXPECT_EQ(Resolver::displayTrack({.id = QStringLiteral("s"), .variants = {bareFlac, richMp3}}).id, 1);

    // Equal richness keeps the slot's order; a blank genre adds nothing.
    Track blankGenre = track(3, QStringLiteral("/m/b.mp3"));
    blankGenre.genre = QStringLiteral("  \n");
    const Track noGenre = track(4, QStringLiteral("/m/c.mp3"));
    EXPECT_EQ(Resolver::displayTrack({.id = QStringLiteral("s"), .variants = {blankGenre, noGenre}}).id, 3);
    // Among copies of equal score a filled genre wins even from the last place in the slot.
    EXPECT_EQ(Resolver::displayTrack({.id = QStringLiteral("s"), .variants = {noGenre, blankGenre, richMp3}}).id, 2);
}

TEST(TrackPlaybackVariantResolverTest, QueueHasOneTrackPerSlotWithOverrides)
{
    const QString albumKey = QStringLiteral("QXJ0aXN0H3xBbGJ1bQ==");
    // The slot id contains the separator as well, so in this key the first bar, not the last,
    // marks the end of the album key.
    EXPECT_EQ(Resolver::overrideStorageKey(albumKey, QStringLiteral("d1t3|245")), albumKey + QStringLiteral("|d1t3|245"));

    QList<Track> tracks;
    for (int n = 1; n <= 12; ++n) {
        // arg() pads the number to two digits and fills both markers, so n = 3 gives
        // "/music/Album/03 Song 03".
        const QString stem = QStringLiteral("/music/Album/%1 Song %1").arg(n, 2, 10, QLatin1Char('0'));
        tracks.append(track(n, stem + QStringLiteral(".mp3"), QStringLiteral("Song %1").arg(n), 180 + n, n, 1));
        // Tracks 3, 6, 9 and 12 get a FLAC copy with id 100 + n, which makes 16 tracks for 12
        // slots.
        if (n % 3 == 0)
            tracks.append(track(100 + n, stem + QStringLiteral(".flac"), QStringLiteral("Song %1").arg(n), 180 + n, n, 1));
    }
    const QList<AlbumTrackSlot> slots = Grouping::slots(tracks);
    ASSERT_EQ(slots.size(), 12);
    // Track 3 is 180 + 3 = 183 s long. The override keys below are written with these ids by hand
    // and would miss their slots if the id format changed.
    EXPECT_EQ(slots[2].id, QStringLiteral("d1t3|183"));
    EXPECT_EQ(ids(slots[2].variants), (QList<qint64>{103, 3}));

    const Resolver::OverrideTable overrides{
        {Resolver::overrideStorageKey(albumKey, QStringLiteral("d1t3|183")), 3},    // pick the MP3 by hand
        {Resolver::overrideStorageKey(albumKey, QStringLiteral("d1t6|186")), 999},  // a copy since deleted
        {Resolver::overrideStorageKey(QStringLiteral("other"), QStringLiteral("d1t9|189")), 9}, // another album
    };
    const QList<Track> queue = Resolver::playbackQueue(slots, albumKey, overrides, kHighest);
    // Slot 3 follows the stored choice of the MP3. Slot 6 ignores 999, which is not among its
    // variants, and slot 9 ignores an entry made under another album key, so both give their FLAC,
    // as does slot 12, which has no entry at all.
    EXPECT_EQ(ids(queue), (QList<qint64>{1, 2, 3, 4, 5, 106, 7, 8, 109, 10, 11, 112}));

    EXPECT_TRUE(Resolver::playbackQueue({}, albumKey, overrides, kLossless).isEmpty());
}

TEST(TrackPlaybackVariantResolverTest, SlotWithoutVariantsIsAClearError)
{
    // The variants are left out and so form an empty list. There is no track to return, and
    // reading the front of an empty list would be undefined, so both functions have to throw.
    const AlbumTrackSlot empty{.id = QStringLiteral("d0t1|0")};
    EXPECT_THROW(Resolver::preferredTrack(empty, std::nullopt, kHighest), Error);
    EXPECT_THROW(Resolver::displayTrack(empty), Error);
}

TEST(AlbumTrackSlotTest, EqualityAndHashCoverIdAndVariants)
{
    const AlbumTrackSlot a{.id = QStringLiteral("d0t1|200"), .variants = {track(1, QStringLiteral("/m/a.flac"))}};
    AlbumTrackSlot b = a;
    EXPECT_EQ(a, b);
    // QHash and QSet rely on equal values having equal hashes. Unequal slots may still share a
    // hash, so nothing is claimed about the hashes of the changed slots below.
    EXPECT_EQ(qHash(a), qHash(b));
    b.variants.append(track(2, QStringLiteral("/m/a.mp3")));
    EXPECT_NE(a, b);
    // Restores the variants first, so the last comparison differs in the id alone.
    b = a;
    b.id = QStringLiteral("d0t1|201");
    EXPECT_NE(a, b);
}

} // namespace
