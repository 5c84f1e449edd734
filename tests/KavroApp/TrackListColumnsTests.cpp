/*
 * Checks the track list's table of columns and the text its cells show, by calling the
 * TrackListColumns functions on tracks built by hand, with no window or database. The first test
 * goes through the table in both directions between a column and its raw name, and pins totals
 * over all columns. The other two send tracks through trackListValue: one carries canonical tags,
 * the other has none, so that the fallback to the track's own fields can be seen. The dash is the
 * placeholder for a missing value, while a few columns answer with an empty string instead, and
 * the expectations keep the two apart.
 */
#include "KavroApp/Model/TrackListColumns.h"
#include "LibraryCore/Model/Track.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace kavro;
using C = TrackListColumnID;
namespace Columns = TrackListColumns;

namespace {

const QString dash = QStringLiteral("\u2014");

TEST(TrackListColumns, TableOfFiftyThreeColumns)
{
    // A new column changes this count and may change the three totals at the end of the test, so
    // they have to be updated together.
    ASSERT_EQ(Columns::allColumns().size(), 53u);
    // Spot rows of the table, including the groups that break declaration order.
    struct Row {
        C column;
        const char* raw;
        const char* title;
        TrackListFieldGroup group;
        bool sortable;
        double width;
        // Tells only whether the column has a fixed width at all; the width itself is compared
        // through defaultWidth.
        bool fixed;
    };
    const Row rows[] = {
        {C::artwork, "artwork", "Artwork", TrackListFieldGroup::general, false, 56, false},
        {C::title, "title", "Title", TrackListFieldGroup::general, true, 260, false},
        {C::kavroLibrary, "kavroLibrary", "Kavro Library", TrackListFieldGroup::general, false, 22, true},
        {C::trackNumber, "trackNumber", "Track #", TrackListFieldGroup::general, false, 34, true},
        {C::duration, "duration", "Duration", TrackListFieldGroup::general, true, 48, true},
        {C::bpm, "bpm", "BPM (tags)", TrackListFieldGroup::general, false, 90, false},
        {C::bpmAnalyzed, "bpmAnalyzed", "Analyzed BPM", TrackListFieldGroup::stats, false, 90, false},
        {C::analysisMood, "analysisMood", "Analysis mood", TrackListFieldGroup::stats, false, 90, false},
        {C::compilation, "compilation", "Compilation", TrackListFieldGroup::general, false, 90, false},
        {C::favourite, "favourite", "Favourite", TrackListFieldGroup::personalActivity, false, 22, true},
        {C::rating, "rating", "Rating", TrackListFieldGroup::personalActivity, true, 70, true},
        {C::lastPlayed, "lastPlayed", "Last Played", TrackListFieldGroup::personalActivity, true, 130, false},
        {C::skipCount, "skipCount", "Skips", TrackListFieldGroup::stats, false, 150, false},
        {C::codecProfile, "codecProfile", "Codec Profile", TrackListFieldGroup::file, false, 150, false},
        {C::albumArtistSort, "albumArtistSort", "Album Artist Sort", TrackListFieldGroup::sorting, false, 150, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(Columns::rawValue(row.column), QString::fromUtf8(row.raw));
        EXPECT_EQ(Columns::fromRawValue(QString::fromUtf8(row.raw)), row.column);
        EXPECT_EQ(Columns::title(row.column), QString::fromUtf8(row.title));
        EXPECT_EQ(Columns::group(row.column), row.group);
        EXPECT_EQ(Columns::isSortable(row.column), row.sortable);
        EXPECT_EQ(Columns::defaultWidth(row.column), row.width);
        EXPECT_EQ(Columns::fixedWidth(row.column).has_value(), row.fixed);
    }
    // Each bool adds 0 or 1. The totals catch a changed flag in columns that have no row above.
    int sortable = 0, fixed = 0, placeholders = 0;
    for (const C column : Columns::allColumns()) {
        sortable += Columns::isSortable(column);
        fixed += Columns::fixedWidth(column).has_value();
        placeholders += Columns::isAlwaysPlaceholder(column);
        // Going there and back for every column also shows that no two share a raw name, since one
        // of them would then come back as the other.
        EXPECT_EQ(Columns::fromRawValue(Columns::rawValue(column)), column);
    }
    EXPECT_EQ(sortable, 8);
    EXPECT_EQ(fixed, 5);
    EXPECT_EQ(placeholders, 14);
    // The lookup is exact in case: "title" is a raw name, while "Title" is only the heading.
    EXPECT_FALSE(Columns::fromRawValue(u"Title"));
    EXPECT_FALSE(Columns::fromRawValue(u""));
    EXPECT_EQ(Columns::rawValue(TrackListFieldGroup::personalActivity), "Personal & Activity");
    EXPECT_EQ(Columns::artworkModeFromRawValue(u"large"), TrackListArtworkMode::large);
    EXPECT_FALSE(Columns::artworkModeFromRawValue(u"Large"));
}

// Most values here are awkward on purpose: blank or padded text, an empty list beside a filled
// artist field, a negative tempo. CellTextRules says what each must turn into.
Track taggedTrack()
{
    Track track;
    track.id = 7;
    track.path = QStringLiteral("/music/A/a.flac");
    track.title = QStringLiteral("Song");
    track.artist = QStringLiteral("Artist");
    track.album = QStringLiteral("Album");
    // 3725 s is 62 minutes and 5 seconds, shown as 62:05: minutes run past 60 and no hours appear.
    track.durationSeconds = 3725;
    track.year = 1999;
    track.trackNumber = 3;
    track.genre = QStringLiteral("  ");
    CanonicalTrackTags tags;
    tags.albumArtist = QStringLiteral(" Name ");
    // Blank entries are dropped and the rest trimmed before joining, which gives "Rock, Pop". The
    // single-value albumArtist keeps its spaces.
    tags.genres = {QStringLiteral("Rock"), QStringLiteral("  "), QStringLiteral(" Pop ")};
    // With canonical tags present, an empty list means a dash, although the track's own artist is
    // filled in.
    tags.artists = {};
    tags.performers = {QStringLiteral("A"), QStringLiteral("B")};
    // A stored false reads "No"; without tags the same column shows the dash.
    tags.isCompilation = false;
    tags.bpm = -120;
    tags.remixer = QStringLiteral("\n");
    track.canonicalTags = tags;
    return track;
}

TEST(TrackListColumns, CellTextRules)
{
    const Track track = taggedTrack();
    struct Case {
        C column;
        QString text;
    };
    const Case cases[] = {
        {C::artwork, QString()},
        {C::title, QStringLiteral("Song")},
        {C::albumArtist, QStringLiteral(" Name ")}, // text rule: not trimmed when not blank
        {C::genre, dash},                           // blank
        {C::genres, QStringLiteral("Rock, Pop")},
        {C::artists, dash},
        {C::performers, QStringLiteral("A, B")},
        {C::compilation, QStringLiteral("No")},
        {C::bpm, QStringLiteral("-120")},
        {C::remixer, dash},
        {C::year, QStringLiteral("1999")},
        {C::trackNumber, QStringLiteral("3")},
        {C::discNumber, dash},
        {C::duration, QStringLiteral("62:05")},
        {C::container, QStringLiteral("FLAC")},
        {C::plays, QStringLiteral("0")},
        {C::lastPlayed, dash},
        {C::rating, dash},
        {C::favourite, dash},
        {C::bpmAnalyzed, dash},
        {C::analysisMood, dash},
        {C::kavroLibrary, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Columns::trackListValue(track, c.column, false), c.text) << Columns::rawValue(c.column).toStdString();
    // These columns show the dash whatever the track holds, here a tagged track that is also
    // passed as a favourite.
    for (const C column : Columns::allColumns())
        if (Columns::isAlwaysPlaceholder(column))
            EXPECT_EQ(Columns::trackListValue(track, column, true), dash) << Columns::rawValue(column).toStdString();
}

TEST(TrackListColumns, CellTextOfTrackFieldsAndProjectedTags)
{
    // No canonical tags are set, so artists and genres come from the track's own fields, and
    // columns known only from tags show the dash.
    Track track;
    track.artist = QStringLiteral("Solo");
    track.genre = QStringLiteral("Jazz");
    track.path = QStringLiteral("/music/noext");
    // A duration that is not a number has its own text, --:--, and not the dash.
    track.durationSeconds = std::nan("");
    EXPECT_EQ(Columns::trackListValue(track, C::title, false), QString()); // as stored, never the placeholder
    EXPECT_EQ(Columns::trackListValue(track, C::artists, false), "Solo");
    EXPECT_EQ(Columns::trackListValue(track, C::genres, false), "Jazz");
    for (const C column : {C::albumArtist, C::titleSort, C::artistSort, C::albumSort, C::albumArtistSort, C::releaseDate,
                           C::originalReleaseDate, C::trackTotal, C::discTotal, C::bpm, C::compilation, C::container})
        EXPECT_EQ(Columns::trackListValue(track, column, false), dash) << Columns::rawValue(column).toStdString();
    EXPECT_EQ(Columns::trackListValue(track, C::duration, false), "--:--");
    // The heart follows the last argument, not anything stored in the track.
    EXPECT_EQ(Columns::trackListValue(track, C::favourite, true), QStringLiteral("\u2665"));

    // A rating of 0 or below gives an empty string, whereas an unset rating gives the dash, as
    // CellTextRules expects.
    for (const auto& [rating, text] : {std::pair{std::optional<int>(3), QStringLiteral("\u2605\u2605\u2605")},
                                       std::pair{std::optional<int>(0), QString()},
                                       std::pair{std::optional<int>(-2), QString()}}) {
        track.rating = rating;
        EXPECT_EQ(Columns::trackListValue(track, C::rating, false), text);
    }

    track.linkedKavroCopyTrackId = 9;
    EXPECT_EQ(Columns::trackListValue(track, C::kavroLibrary, false), "Library copy");
    // The linked copy set above is still there, so this also shows that an origin track takes
    // precedence over it.
    track.originTrackId = 4;
    EXPECT_EQ(Columns::trackListValue(track, C::kavroLibrary, false), "Kavro Library");

    track.lastPlayedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC);
    const QString played = Columns::trackListValue(track, C::lastPlayed, false);
    EXPECT_NE(played, dash);
    // No exact format is pinned: any text passes that is not the dash and contains a 3, as in the
    // month, or a 5, as in the day.
    EXPECT_TRUE(played.contains(u'3') || played.contains(u'5')) << played.toStdString();
}

} // namespace
