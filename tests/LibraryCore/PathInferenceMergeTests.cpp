#include <gtest/gtest.h>

#include <ostream>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "LibraryCore/PathInference/PathInferenceMerge.h"
#include "Support/QtPrinting.h"

using namespace kavro::PathMetadataInference;


namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// What the tag reader hands over for a file without tags: placeholders and the file name as title.
PathInferenceReading untagged(const QString& path)
{
    PathInferenceReading reading;
    reading.title = QFileInfo(path).completeBaseName();
    reading.artist = unknownArtistPlaceholder.toString();
    reading.album = unknownAlbumPlaceholder.toString();
    return reading;
}

// Tag values that differ from an untagged file; none keeps the untagged value.
struct Given {
    const char* title = nullptr;
    const char* artist = nullptr;
    const char* album = nullptr;
    std::optional<int> track;
    std::optional<int> disc;
    std::optional<int> year;
    const char* albumArtist = nullptr;
    const char* genre = nullptr;
    const char* composer = nullptr;
    double duration = 0;
    bool artwork = false;
};

PathInferenceReading reading(const QString& path, const Given& given)
{
    PathInferenceReading r = untagged(path);
    if (given.title)
        r.title = q(given.title);
    if (given.artist)
        r.artist = q(given.artist);
    if (given.album)
        r.album = q(given.album);
    r.trackNumber = given.track;
    r.discNumber = given.disc;
    r.year = given.year;
    if (given.albumArtist)
        r.albumArtist = q(given.albumArtist);
    if (given.genre)
        r.genre = q(given.genre);
    if (given.composer)
        r.composer = q(given.composer);
    r.duration = given.duration;
    r.hasEmbeddedArtwork = given.artwork;
    return r;
}

// Texts are quoted so that surrounding white space shows; an absent value is the bare word none.
QString text(const QString& value) { return u'"' + value + u'"'; }
QString text(const std::optional<QString>& value) { return value ? text(*value) : QStringLiteral("none"); }
QString number(const std::optional<int>& value) { return value ? QString::number(*value) : QStringLiteral("none"); }

// The eleven fields of a reading, tab-separated, in record order.
QString fields(const PathInferenceReading& r)
{
    return QStringList{text(r.title),       text(r.artist),        text(r.album),
                       QString::number(r.duration), number(r.trackNumber), number(r.discNumber),
                       number(r.year),      text(r.genre),         text(r.composer),
                       text(r.albumArtist), r.hasEmbeddedArtwork ? QStringLiteral("artwork") : QStringLiteral("no-artwork")}
        .join(u'\t');
}

// The tag values of a row that differ from an untagged file, for the golden file's second column.
QString givenSummary(const QString& path, const PathInferenceReading& r)
{
    const PathInferenceReading base = untagged(path);
    QStringList parts;
    if (r.title != base.title)
        parts << QStringLiteral("title=") + text(r.title);
    if (r.artist != base.artist)
        parts << QStringLiteral("artist=") + text(r.artist);
    if (r.album != base.album)
        parts << QStringLiteral("album=") + text(r.album);
    if (r.duration != 0)
        parts << QStringLiteral("duration=") + QString::number(r.duration);
    if (r.trackNumber)
        parts << QStringLiteral("track=") + number(r.trackNumber);
    if (r.discNumber)
        parts << QStringLiteral("disc=") + number(r.discNumber);
    if (r.year)
        parts << QStringLiteral("year=") + number(r.year);
    if (r.genre)
        parts << QStringLiteral("genre=") + text(r.genre);
    if (r.composer)
        parts << QStringLiteral("composer=") + text(r.composer);
    if (r.albumArtist)
        parts << QStringLiteral("albumArtist=") + text(r.albumArtist);
    if (r.hasEmbeddedArtwork)
        parts << QStringLiteral("artwork");
    return parts.isEmpty() ? QStringLiteral("untagged") : parts.join(u' ');
}

} // namespace

// Each row: a file, the tags read from it, and the merged artist, album, title and numbers.
TEST(PathInferenceMergeTest, PathShapes)
{
    const struct {
        const char* path;
        Given given;
        const char* artist;
        const char* album;
        const char* title;
        std::optional<int> track;
        std::optional<int> disc;
        std::optional<int> year;
    } cases[] = {
        // The four path shapes of a library under a "Music" root.
        {"/home/u/Music/Artist - Album/01 Song.mp3", {}, "Artist", "Album", "Song", 1, {}, {}},
        {"/home/u/Music/Artist/Album/01. Other - Song.mp3", {}, "Other", "Album", "Song", 1, {}, {}},
        {"/home/u/Music/Artist/Album/Song.mp3", {}, "Artist", "Album", "Song", {}, {}, {}},
        {"/home/u/Music/Singles [FLAC]/Song.mp3", {}, "Singles", "Unknown Album", "Song", {}, {}, {}},

        // Fully tagged but the year: the folder's year is the only change.
        {"/m/Artist - Album (1999)/03 Song.mp3", {.title = "Song", .artist = "Artist", .album = "Album", .track = 3},
         "Artist", "Album", "Song", 3, {}, 1999},
        // Present numbers are never replaced, whatever the folders say.
        {"/home/u/Music/Artist - Album (1987)/CD2/03 Song.mp3", {.track = 9, .disc = 1, .year = 2000},
         "Artist", "Album", "Song", 9, 1, 2000},
        // Disc numbers from a disc subfolder and from a disc annotation; a disc tag wins over both.
        {"/m/Artist - Album/CD2/01 Song.mp3", {}, "Artist", "Album", "Song", 1, 2, {}},
        {"/m/Artist - Album (Disc 2)/01 Song.mp3", {}, "Artist", "Album", "Song", 1, 2, {}},
        {"/m/Artist - Album/CD2/01 Song.mp3", {.disc = 1}, "Artist", "Album", "Song", 1, 1, {}},
        {"/m/Artist - Album (Disc 2)/01 Song.mp3", {.disc = 1}, "Artist", "Album", "Song", 1, 1, {}},
        {"/m/Artist - Album [CD_Two]/01 Song.mp3", {}, "Artist", "Album", "Song", 1, 2, {}},

        // A title tag with a leading space is a real title: inference runs, the title stays.
        {"/home/u/Music/Artist/Album/01 Song.mp3", {.title = " 01 Song"}, "Artist", "Album", " 01 Song", 1, {}, {}},
        // Only the title is the stem, any other folder: nothing changes.
        {"/home/u/Music/Loose Tracks/01 Song.mp3", {.artist = "Tagged", .album = "Tagged Album"}, "Tagged",
         "Tagged Album", "01 Song", 1, {}, {}},
        // An artist placeholder in any other folder: the folder without square brackets is the artist.
        {"/home/u/Music/Loose Tracks [WEB] [2001]/02 - Song.mp3", {.album = "Tagged Album"}, "Loose Tracks",
         "Tagged Album", "Song", 2, {}, 2001},
        // Nested folders whose stem does not split and has no index.
        {"/home/u/Music/Band/Record/Intro.mp3", {}, "Band", "Record", "Intro", {}, {}, {}},
        // "12 " leaves the title as "02 " does.
        {"/home/u/Music/Band/Record/12 Hit Song.mp3", {}, "Band", "Record", "Hit Song", 12, {}, {}},
        // Remix albums: the artist comes from the file name, not from the folder.
        {"/home/u/Music/Artist - Album Remixes/01. Remixer - Song.mp3", {}, "Remixer", "Album Remixes", "Song", 1, {}, {}},
        // Placeholders compare case-sensitively: a lower-case "unknown artist" is an artist.
        {"/home/u/Music/Band/Record/02 Song.mp3", {.artist = "unknown artist"}, "unknown artist", "Record", "Song", 2,
         {}, {}},
        // Artist/Album/CD2: the nesting is read above the disc subfolder.
        {"/home/u/Music/Band/Record/CD 2/04 Song.mp3", {}, "Band", "Record", "Song", 4, 2, {}},
    };
    for (const auto& c : cases) {
        const QString path = q(c.path);
        const PathInferenceReading in = reading(path, c.given);
        const PathInferenceReading out = mergeReading(path, in);
        const std::string row = std::string(c.path) + " given " + givenSummary(path, in).toStdString();
        EXPECT_EQ(out.artist, q(c.artist)) << row;
        EXPECT_EQ(out.album, q(c.album)) << row;
        EXPECT_EQ(out.title, q(c.title)) << row;
        EXPECT_EQ(out.trackNumber, c.track) << row;
        EXPECT_EQ(out.discNumber, c.disc) << row;
        EXPECT_EQ(out.year, c.year) << row;
        EXPECT_EQ(out.albumArtist, in.albumArtist) << row;
    }
}

// File names and folders that the plain shape rules read wrongly: hyphenated titles, indexes of 10 and up,
// disc-track names, years around album folder names, and the folders that hold the library.
TEST(PathInferenceMergeTest, MendedShapes)
{
    const struct {
        const char* path;
        const char* root; // the library folder, when given
        Given given;
        const char* artist;
        const char* album;
        const char* title;
        std::optional<int> track;
        std::optional<int> disc;
        std::optional<int> year;
    } cases[] = {
        // A bare hyphen inside a title is no artist-title split when the artist's folder is known...
        {"/home/u/Music/Taylor Swift/Midnights/Anti-Hero.flac", nullptr, {}, "Taylor Swift", "Midnights", "Anti-Hero",
         {}, {}, {}},
        {"/home/u/Music/Third Eye Blind/Third Eye Blind/04 - Semi-Charmed Life.mp3", nullptr, {}, "Third Eye Blind",
         "Third Eye Blind", "Semi-Charmed Life", 4, {}, {}},
        {"/home/u/Music/Artist - Album Remixes/01. Semi-Charmed Life.mp3", nullptr, {}, "Unknown Artist",
         "Album Remixes", "Semi-Charmed Life", 1, {}, {}},
        // ...unless its left side names that artist; a spaced hyphen always splits.
        {"/home/u/Music/Blur/Parklife/Blur-Girls and Boys.mp3", nullptr, {}, "Blur", "Parklife", "Girls and Boys", {},
         {}, {}},
        {"/home/u/Music/Blur/Parklife/02 - Blur-Tracy Jacks.mp3", nullptr, {}, "Blur", "Parklife", "Tracy Jacks", 2,
         {}, {}},
        {"/home/u/Music/Band/Record/03 Guest Star - Song.mp3", nullptr, {}, "Guest Star", "Record", "Song", 3, {}, {}},

        // Indexes of 10 and up leave the title as those of 1 to 9 do, in every folder shape.
        {"/home/u/Music/Band/Record/07 Song.mp3", nullptr, {}, "Band", "Record", "Song", 7, {}, {}},
        {"/home/u/Music/Band/Record/12. Song.mp3", nullptr, {}, "Band", "Record", "Song", 12, {}, {}},
        {"/home/u/Music/Band/Record/12 - Song.mp3", nullptr, {}, "Band", "Record", "Song", 12, {}, {}},
        {"/home/u/Music/Band/Record/12 Kid Vector - Pulse.mp3", nullptr, {}, "Kid Vector", "Record", "Pulse", 12, {},
         {}},
        {"/home/u/Music/Band/Record/101 Song.mp3", nullptr, {}, "Band", "Record", "Song", 101, {}, {}},
        {"/home/u/Music/Artist - Album/12. Song.mp3", nullptr, {}, "Artist", "Album", "Song", 12, {}, {}},
        {"/home/u/Music/Artist - Album Remixes/12 Remixer - Song.mp3", nullptr, {}, "Remixer", "Album Remixes",
         "Song", 12, {}, {}},
        {"/home/u/Music/Loose Tracks/12 Song.mp3", nullptr, {}, "Loose Tracks", "Unknown Album", "Song", 12, {}, {}},
        // A number that names the folder's artist stays the artist; without an artist folder "311 - " may be
        // the band and stays in the title.
        {"/home/u/Music/311/Transistor/311 - Amber.mp3", nullptr, {}, "311", "Transistor", "Amber", 311, {}, {}},
        {"/home/u/Music/Loose Tracks/311 - Amber.mp3", nullptr, {}, "Loose Tracks", "Unknown Album", "311 - Amber",
         311, {}, {}},
        // Numbers that are no index: a title of digits, a year, a number inside the name.
        {"/home/u/Music/Band/Record/1999.mp3", nullptr, {}, "Band", "Record", "1999", {}, {}, {}},
        {"/home/u/Music/Band/Record/4'33.mp3", nullptr, {}, "Band", "Record", "4'33", {}, {}, {}},
        {"/home/u/Music/Band/Record/Track 12.mp3", nullptr, {}, "Band", "Record", "Track 12", {}, {}, {}},
        {"/home/u/Music/Loose Tracks/2019 - Title.mp3", nullptr, {}, "Loose Tracks", "Unknown Album", "2019 - Title",
         {}, {}, {}},
        {"/home/u/Music/Band/Record/12 -Song.mp3", nullptr, {}, "Band", "Record", "12 -Song", 12, {}, {}},

        // Disc-track names: the first number is the disc, the second the track.
        {"/home/u/Music/Band/Record/1-01 Song.mp3", nullptr, {}, "Band", "Record", "Song", 1, 1, {}},
        {"/home/u/Music/Artist - Album/2-05 Song.flac", nullptr, {}, "Artist", "Album", "Song", 5, 2, {}},
        {"/home/u/Music/Loose Tracks/2-05. Song.mp3", nullptr, {}, "Loose Tracks", "Unknown Album", "Song", 5, 2, {}},
        {"/home/u/Music/Band/Record/2-12 Other - Song.mp3", nullptr, {}, "Other", "Record", "Song", 12, 2, {}},
        {"/home/u/Music/Band/Record/CD 2/2-05 Song.mp3", nullptr, {}, "Band", "Record", "Song", 5, 2, {}},
        {"/home/u/Music/Band/Record/2-05 Song.mp3", nullptr, {.track = 9, .disc = 1}, "Band", "Record", "Song", 9, 1,
         {}},

        // Year tags around an album folder's name go; the year fills a missing one.
        {"/home/u/Music/Band/[2019] Record/01 Song.mp3", nullptr, {}, "Band", "Record", "Song", 1, {}, 2019},
        {"/home/u/Music/Band/(2019) Record/01 Song.mp3", nullptr, {}, "Band", "Record", "Song", 1, {}, 2019},
        {"/home/u/Music/Band/Record (2021)/01 Song.mp3", nullptr, {}, "Band", "Record", "Song", 1, {}, 2021},
        {"/home/u/Music/Band/Record (Live) (2021)/01 Song.mp3", nullptr, {}, "Band", "Record (Live)", "Song", 1, {},
         2021},
        {"/home/u/Music/Band/1984 (2019)/01 Song.mp3", nullptr, {}, "Band", "1984", "Song", 1, {}, 2019},
        {"/home/u/Music/Artist - (2019) Album/01 Song.mp3", nullptr, {}, "Artist", "Album", "Song", 1, {}, 2019},

        // The library folder and the folders above it name nothing.
        {"/home/ana/Music/x.mp3", "/home/ana/Music", {}, "Unknown Artist", "Unknown Album", "x", {}, {}, {}},
        {"/home/ana/Music/01 Song.mp3", "/home/ana/Music/", {}, "Unknown Artist", "Unknown Album", "Song", 1, {}, {}},
        {"/home/ana/Tunes 2019/Song.mp3", "/home/ana/Tunes 2019", {}, "Unknown Artist", "Unknown Album", "Song", {},
         {}, {}},
        {"/srv/Tunes/Band/Record/01 Song.mp3", "/srv/Tunes", {}, "Band", "Record", "Song", 1, {}, {}},
        {"/srv/Tunes/Band/Record/CD2/01 Song.mp3", "/srv/Tunes", {}, "Band", "Record", "Song", 1, 2, {}},
        // A root that is only a prefix of the folder's name, or not above the file, changes nothing.
        {"/srv/Tunes2/Band/Record/01 Song.mp3", "/srv/Tunes", {}, "Band", "Record", "Song", 1, {}, {}},
        {"/mnt/Band/Record/01 Song.mp3", "/srv/Tunes", {}, "Band", "Record", "Song", 1, {}, {}},
    };
    for (const auto& c : cases) {
        const QString path = q(c.path);
        const QString root = c.root ? q(c.root) : QString();
        const PathInferenceReading in = reading(path, c.given);
        const PathInferenceReading out = mergeReading(path, in, root);
        const std::string row = std::string(c.path) + " root " + (c.root ? c.root : "none") + " given "
            + givenSummary(path, in).toStdString();
        EXPECT_EQ(out.artist, q(c.artist)) << row;
        EXPECT_EQ(out.album, q(c.album)) << row;
        EXPECT_EQ(out.title, q(c.title)) << row;
        EXPECT_EQ(out.trackNumber, c.track) << row;
        EXPECT_EQ(out.discNumber, c.disc) << row;
        EXPECT_EQ(out.year, c.year) << row;
    }
}

TEST(PathInferenceMergeTest, VariousArtistsAlbumArtist)
{
    const struct { const char* albumArtist; std::optional<QString> expected; } cases[] = {
        {nullptr, q("Various Artists")},
        {"", q("Various Artists")},
        {" \t\n", q("Various Artists")},
        {" DJ Mix ", q(" DJ Mix ")}, // kept untrimmed
    };
    const QString path = q("/m/VA - Summer Hits 2003/03. Artist A - Song.mp3");
    for (const auto& c : cases) {
        const PathInferenceReading out = mergeReading(path, reading(path, {.albumArtist = c.albumArtist}));
        EXPECT_EQ(out.albumArtist, c.expected) << (c.albumArtist ? c.albumArtist : "<none>");
        EXPECT_EQ(out.artist, q("Artist A"));
        EXPECT_EQ(out.album, q("Summer Hits"));
        EXPECT_EQ(out.title, q("Song"));
    }
    // Without a placeholder or stem title nothing but the numbers is merged, so the album artist stays absent.
    const PathInferenceReading tagged =
        mergeReading(path, reading(path, {.title = "Song", .artist = "Artist A", .album = "Summer Hits"}));
    EXPECT_EQ(tagged.albumArtist, std::nullopt);
    EXPECT_EQ(tagged.trackNumber, 3);
    EXPECT_EQ(tagged.year, 2003);
}

// A tagged title that is also the file's name is the tag, in every folder shape: only an untagged
// file's name is read for its title.
TEST(PathInferenceMergeTest, ATaggedTitleEqualToTheFileNameIsKept)
{
    const struct { const char* path; const char* artist; const char* untaggedTitle; } cases[] = {
        {"/m/Nena/99 Luftballons (1983)/99 Luftballons.mp3", "Nena", "Luftballons"},
        {"/m/Diana Lane/Letters/Prince - A Memory.flac", "Diana Lane", "A Memory"},
        {"/m/Beatles/Abbey Road/Here Comes the Sun - 2019 Mix.flac", "The Beatles", "2019 Mix"},
        {"/m/Compilations/Night Bus/15 Step.mp3", nullptr, "Step"},
        {"/m/Various Artists - Hits/01 - Kai Lund - Blue.mp3", nullptr, "Blue"},
    };
    for (const auto& c : cases) {
        const QString path = q(c.path);
        PathInferenceReading in = untagged(path);
        in.titleTagged = true;
        if (c.artist)
            in.artist = q(c.artist);
        const PathInferenceReading out = mergeReading(path, in);
        EXPECT_EQ(out.title, in.title) << c.path;
        // The same file without a title tag: its name is read as before.
        PathInferenceReading bare = untagged(path);
        if (c.artist)
            bare.artist = q(c.artist);
        EXPECT_EQ(mergeReading(path, bare).title, q(c.untaggedTitle)) << c.path;
    }
}

TEST(PathInferenceMergeTest, PassThroughValuesAndOddPaths)
{
    const Given given{.genre = "Jazz", .composer = "", .duration = 187.25, .artwork = true};
    for (const char* path : {"/home/u/Music/Artist - Album/01 Song.mp3", "/home/u/Music/VA - Hits/x.mp3",
                             "Song.mp3", "/Song.mp3", "", "/", "/home/u/Music/Band/Record/.hidden"}) {
        const PathInferenceReading in = reading(q(path), given);
        const PathInferenceReading out = mergeReading(q(path), in);
        EXPECT_EQ(out.duration, 187.25) << path;
        EXPECT_EQ(out.genre, q("Jazz")) << path;
        EXPECT_EQ(out.composer, q("")) << path;
        EXPECT_TRUE(out.hasEmbeddedArtwork) << path;
    }
    // A path without folders leaves the reading as it was.
    const PathInferenceReading bare = reading(q("Song.mp3"), {});
    EXPECT_EQ(mergeReading(u"Song.mp3", bare), bare);
}

// A tree of typical layouts compared field by field with tests/LibraryCore/fixtures/path-inference-golden.txt.
// KAVRO_UPDATE_GOLDEN=1 rewrites the file from the current results (review the diff before keeping it).
TEST(PathInferenceMergeTest, GoldenTree)
{
    const struct { const char* path; Given given; } tree[] = {
        {"/home/u/Music/Artist - Album/01 Song.flac", {}},
        {"/home/u/Music/Artist/Album/01. Other - Song.mp3", {}},
        {"/home/u/Music/Artist/Album/Song.mp3", {}},
        {"/home/u/Music/Singles [FLAC]/Song.mp3", {}},
        {"/home/u/Music/Artist - Album (1999)/03 Song.mp3",
         {.title = "Song", .artist = "Artist", .album = "Album", .track = 3, .genre = "Rock", .duration = 201.5}},
        {"/home/u/Music/Artist - Double Album (2004)/CD 2/01 - Opening.flac", {.duration = 95}},
        {"/home/u/Music/Artist/Album Name/CD2/02 Track Two.mp3", {}},
        {"/home/u/Music/Artist/1999 - Album/07 Song.mp3", {.composer = "Writer"}},
        {"/home/u/Music/Artist/Album (2010) [FLAC]/05. Artist - Track Five.flac", {.artwork = true}},
        {"/home/u/Music/Some Band/Greatest Hits/Some Band - Hit Song.mp3", {}},
        {"/home/u/Music/Some Band/Greatest Hits/12 Hit Song.mp3", {}},
        {"/home/u/Music/VA - Summer Hits 2003/03. Artist A - Song.mp3", {.albumArtist = "   "}},
        {"/home/u/Music/VA - Club Classics/Disc 1/01 Artist B - Night Song.mp3", {}},
        {"/home/u/Music/VA - Festival 2010/Day One/02 - Artist C - Opening Act.mp3", {}},
        {"/home/u/Music/VA - Jazz Box/Volume 1/Album Alpha/04 Artist D - Blue Song.mp3", {}},
        {"/home/u/Music/Various Artists - Club Nights/2005/Mixes/Night Mix/Artist E - Deep Track.mp3", {}},
        {"/home/u/Music/VA - Deep/A/B/C/Album/01 Song.mp3", {}},
        {"/home/u/Music/VA & Some DJ - Night Drive/01. Artist F - Drive.mp3", {}},
        {"/home/u/Music/VA - Series/VA - Series - Vol. 2/VA - Series - Song Title (Some Artist).mp3", {}},
        {"/home/u/Music/VA_Hits/07 - Artist G - Tune.mp3", {.albumArtist = " DJ Mix "}},
        {"/home/u/Music/Artist H - Real Album/02 Track.mp3", {.album = "Tagged Album"}},
        {"/home/u/Music/Loose Tracks/01 Song.mp3", {.artist = "Tagged Artist", .album = "Tagged Album"}},
        {"/home/u/Music/Artist I/Album I/01 Song.mp3", {.title = " 01 Song"}},
        {"/home/u/Music/Artist J/Album J/02 Song.mp3", {.artist = "unknown artist"}},
        {"/home/u/Music/Artist K - Album K (1987)/Disc 2/03 Song.mp3", {.track = 9, .disc = 1, .year = 2000}},
        {"/home/u/Music/Artist L - Album L (Disc 2)/01 Song.mp3", {}},
        {"/home/u/Music/Artist M - Album M Remixes/01. Remixer N - Song M.mp3", {}},
        {"/home/u/Music/Singles [FLAC] [2001]/02 - Song.mp3", {}},
        {"/home/u/Music/Artist O - Album O/Artist O - Song O.mp3", {}},
        {"/home/u/Music/Artist Q - Album Q [1995]/04 Song Q.mp3", {}},
        {"/home/u/Music/Artist R - Album R_2004/01_Song_R.mp3", {}},
        {"/home/u/Music/Artist S/Album S/Song S.mp3", {.artist = "Artist S", .album = "Album S"}},
        {"/home/u/Music/Artist T/Album T/06 Song T.mp3", {.title = "Real Title"}},
    };

    QStringList lines{QStringLiteral("# path\tgiven tags\ttitle\tartist\talbum\tduration\ttrackNumber\tdiscNumber\tyear"
                                     "\tgenre\tcomposer\talbumArtist\thasEmbeddedArtwork")};
    for (const auto& entry : tree) {
        const QString path = q(entry.path);
        const PathInferenceReading in = reading(path, entry.given);
        lines << path + u'\t' + givenSummary(path, in) + u'\t' + fields(mergeReading(path, in));
    }

    const QString goldenPath = QStringLiteral(KAVRO_SOURCE_DIR "/tests/LibraryCore/fixtures/path-inference-golden.txt");
    if (qEnvironmentVariable("KAVRO_UPDATE_GOLDEN") == u"1") {
        QFile file(goldenPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << goldenPath.toStdString();
        file.write((lines.join(u'\n') + u'\n').toUtf8());
        GTEST_SKIP() << "rewrote " << goldenPath.toStdString();
    }

    QFile file(goldenPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly))
        << goldenPath.toStdString() << " is missing; run with KAVRO_UPDATE_GOLDEN=1 to write it";
    const QStringList expected = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::max(expected.size(), lines.size()); ++i) {
        const QString want = i < expected.size() ? expected[i] : QStringLiteral("<missing line>");
        const QString got = i < lines.size() ? lines[i] : QStringLiteral("<no such path>");
        EXPECT_TRUE(got == want) << "golden line " << (i + 1) << "\n- expected: " << want.toStdString()
                             << "\n+ actual:   " << got.toStdString();
    }
}
