/*
 * Checks how an album's tracks are condensed into the short texts around its header: genre and
 * year, song count with total time, the library folder's label and the line joined with dashes.
 * These are plain functions over track lists, so no widget or scheduler is involved. Absent values
 * travel as std::nullopt, and the cases pin down where an empty, blank or zero value counts as
 * absent and where it is kept.
 */
#include "KavroApp/AlbumDetail/AlbumDetailMetadata.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace kavro;

namespace {

// Passing {} leaves genre or year unset, and an empty path is replaced by one under /Music/Jazz/A
// named after the id.
Track track(qint64 id, std::optional<QString> genre = std::nullopt, std::optional<int> year = std::nullopt,
            double seconds = 0, QString path = QString())
{
    Track t;
    t.id = id;
    t.genre = std::move(genre);
    t.year = year;
    t.durationSeconds = seconds;
    t.path = path.isEmpty() ? QStringLiteral("/Music/Jazz/A/%1.flac").arg(id) : path;
    return t;
}

LibraryFolderRoot folder(const char* prefix, const char* label)
{
    LibraryFolderRoot root;
    root.pathPrefix = QString::fromUtf8(prefix);
    root.label = QString::fromUtf8(label);
    return root;
}

// A nullptr becomes std::nullopt, while an empty literal would stay a present, empty string. This
// lets the tables below write "no label" as nullptr.
std::optional<QString> text(const char* value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

TEST(AlbumDetailMetadata, GenreAndYearComeFromTheFirstTrackThatHasThem)
{
    // Genre and year are searched separately: the empty genre of track 2 is passed over for "Jazz"
    // on track 3, but its year 0 counts as set and wins over 1999.
    const QList<Track> tracks{track(1, std::nullopt, std::nullopt), track(2, QString(), 0),
                              track(3, QStringLiteral("Jazz"), 1999)};
    EXPECT_EQ(AlbumDetailMetadata::from(tracks), (AlbumDetailMetadata{text("Jazz"), text("0")}));

    // A genre of spaces is taken verbatim; a negative year keeps its sign.
    const QList<Track> spaced{track(1, QStringLiteral("  "), -5), track(2, QStringLiteral("Jazz"), 1999)};
    EXPECT_EQ(AlbumDetailMetadata::from(spaced), (AlbumDetailMetadata{text("  "), text("-5")}));

    EXPECT_EQ(AlbumDetailMetadata::from({}), AlbumDetailMetadata{});
}

TEST(AlbumDetailMetadata, SummaryLinesDifferInNounAndSeparator)
{
    // 185 seconds are 3 minutes and 5 seconds; the leftover seconds are not shown.
    const QList<Track> one{track(1, {}, {}, 185)};
    EXPECT_EQ(AlbumDetailFacts::songsSummary(1, one), QStringLiteral("1 song \u00B7 3 min"));
    EXPECT_EQ(AlbumDetailFacts::tracksSummaryLine(1, one), QStringLiteral("1 track - 3 min"));

    // Bad durations add nothing rather than poisoning the total.
    const QList<Track> many{track(1, {}, {}, 3000), track(2, {}, {}, -40), track(3, {}, {}, std::nan("")),
                            track(4, {}, {}, 720)};
    // 3000 + 720 = 3720 seconds, which is 1 h 2 min. Adding the -40 would give 3680 and show 1 h 1
    // min, and a NaN would spread to the whole sum. The tracks with bad durations still count
    // among the four songs.
    EXPECT_EQ(AlbumDetailFacts::songsSummary(4, many), QStringLiteral("4 songs \u00B7 1 h 2 min"));
    EXPECT_EQ(AlbumDetailFacts::tracksSummaryLine(4, many), QStringLiteral("4 tracks - 1 h 2 min"));
    EXPECT_EQ(AlbumDetailFacts::songsSummary(0, {}), QStringLiteral("0 songs \u00B7 0 min"));
}

TEST(AlbumDetailMetadata, FolderLabelTakesTheLongestMatchingPrefix)
{
    struct Case {
        const char* trackPath;
        QList<LibraryFolderRoot> folders;
        const char* label;
    };
    // Prefixes match whole path components, so /Music does not claim /Musicals. Paths are
    // normalised first: /Music/./Jazz/../A becomes /Music/A. A trailing slash adds no length, so
    // /Music and /Music/ tie and the earlier folder wins. Labels are trimmed, and a blank one
    // yields no label.
    const Case cases[] = {
        {"/Music/Jazz/A/1.flac", {folder("/Music", "Music"), folder("/Music/Jazz", "Jazz")}, "Jazz"},
        {"/Music/Jazz/A/1.flac", {folder("/Music/Jazz/", "Jazz"), folder("/Music", "Music")}, "Jazz"},
        {"/Musicals/A/1.flac", {folder("/Music", "Music")}, nullptr},
        {"/Music/A/1.flac", {folder("/Music", "   ")}, nullptr},
        {"/Music/A/1.flac", {folder("/Music", " Main \n")}, "Main"},
        {"/Music/A/1.flac", {folder("/Music", "First"), folder("/Music/", "Second")}, "First"},
        {"/Music/./Jazz/../A/1.flac", {folder("/Music/A", "A")}, "A"},
        {"/Music/A/1.flac", {folder("/", "Root")}, "Root"},
    };
    for (const Case& c : cases) {
        const QList<Track> tracks{track(1, {}, {}, 0, QString::fromUtf8(c.trackPath))};
        EXPECT_EQ(AlbumDetailFacts::libraryFolderLabel(tracks, c.folders), text(c.label)) << c.trackPath;
    }
    // Without a track there is no path to match, so even the root folder gives nothing.
    EXPECT_EQ(AlbumDetailFacts::libraryFolderLabel({}, {folder("/", "Root")}), std::nullopt);
}

TEST(AlbumDetailMetadata, DashLineJoinsWhatIsNotBlank)
{
    EXPECT_EQ(AlbumDetailFacts::compactMetadataDashLine(text("FLAC"), {text("Jazz"), text("1999")}, text("Main")),
              text("FLAC - Jazz - 1999 - Main"));
    EXPECT_EQ(AlbumDetailFacts::compactMetadataDashLine(std::nullopt, {std::nullopt, text("1999")}, std::nullopt),
              text("1999"));
    // When all parts are blank the result is std::nullopt, not an empty string, so a caller can
    // leave the line out.
    EXPECT_EQ(AlbumDetailFacts::compactMetadataDashLine(text(" "), {text("  "), std::nullopt}, std::nullopt),
              std::nullopt);
    // The parts are trimmed before joining, and "0" counts as content.
    EXPECT_EQ(AlbumDetailFacts::compactMetadataDashLine(text(" MP3 "), {text("  "), text("0")}, std::nullopt),
              text("MP3 - 0"));
}

} // namespace
