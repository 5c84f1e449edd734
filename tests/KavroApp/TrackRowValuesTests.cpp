// The values the simple track lists share: the column split (uneven lists leave the short and empty
// columns last), the composed title of compilation rows, and prepared album rows; and the truncating
// caption line Home's tiles draw.
#include <gtest/gtest.h>
#include <QFontMetricsF>

#include "KavroApp/TrackList/TrackRowValues.h"
#include "KavroApp/TrackList/TruncatingLineText.h"
#include "KavroTheme/ThemeTokens.h"

using namespace kavro;

namespace {

// The helper leaves the track number unset and gives each track 200 seconds, so a test that
// depends on either must set it itself.
Track track(qint64 id, const QString& title = QStringLiteral("Song"), const QString& artist = QStringLiteral("Band"))
{
    Track t;
    t.id = id;
    t.title = title;
    t.artist = artist;
    t.album = QStringLiteral("Album");
    t.durationSeconds = 200;
    return t;
}

// Ids run from 1 in list order, so the id of a row tells its place after a split. The other values
// are the same in each row, and 3:20 is the helper's 200 seconds.
QList<TrackListPreparedRow> rows(int count)
{
    QList<TrackListPreparedRow> result;
    for (int i = 0; i < count; ++i)
        result.append({track(i + 1), i + 1, QStringLiteral("Song"), QStringLiteral("3:20"), false});
    return result;
}

// Reduces a split to the lengths of its columns, so a case can state the expected shape as one
// list.
QList<int> columnSizes(const QList<TrackListPreparedRows::Column>& columns)
{
    QList<int> sizes;
    for (const auto& column : columns)
        sizes.append(int(column.size()));
    return sizes;
}

TEST(TrackListPreparedRows, SplitsFillColumnsTopToBottomAndLeaveTheShortOnesLast)
{
    // A column takes the row count divided by the column count, rounded up, until the rows run
    // out. 10 rows into 3 give 4, 4 and 2; 5 into 4 give 2, 2, 1 and an empty last column. No rows
    // still give the columns asked for, and 0 columns count as one that holds everything.
    const struct {
        int rows;
        int columns;
        QList<int> sizes;
    } cases[] = {
        {5, 4, {2, 2, 1, 0}}, {10, 3, {4, 4, 2}}, {3, 4, {1, 1, 1, 0}}, {0, 3, {0, 0, 0}},
        {0, 1, {0}},          {4, 0, {4}},        {7, 2, {4, 3}},
    };
    for (const auto& c : cases) {
        // An empty split has no first row to read, so the order check below runs for cases with
        // rows only.
        const auto columns = TrackListPreparedRows::splitPrepared(rows(c.rows), c.columns);
        EXPECT_EQ(columnSizes(columns), c.sizes) << c.rows << " into " << c.columns;
        // Order is kept: the first column holds the first rows.
        if (c.rows > 0)
            EXPECT_EQ(columns.front().front().id(), 1);
    }

    using R = TrackListPreparedRows::IndexRange;
    // Ranges are half open: 7 rows in 2 columns are 0 up to 4 and 4 up to 7, so the end of one is
    // the start of the next.
    EXPECT_EQ(TrackListPreparedRows::splitIndexRanges(7, 2), (QList<R>{{0, 4}, {4, 7}}));
    // A column without rows is written {0, 0} and not {5, 5}, so an empty range says nothing about
    // where the rows ended.
    EXPECT_EQ(TrackListPreparedRows::splitIndexRanges(5, 4), (QList<R>{{0, 2}, {2, 4}, {4, 5}, {0, 0}}));
    EXPECT_EQ(TrackListPreparedRows::splitIndexRanges(0, 3), (QList<R>{{0, 0}, {0, 0}, {0, 0}}));
    // No rows in a single column give no range at all, where splitPrepared gives one empty column.
    // Code that reads the first range must check for this.
    EXPECT_TRUE(TrackListPreparedRows::splitIndexRanges(0, 1).isEmpty()) << "unlike the row split";
    EXPECT_EQ(TrackListPreparedRows::splitIndexRanges(3, 1), (QList<R>{{0, 3}}));

    const auto all = rows(4);
    // Three rows on the left and one on the right: the longer side sets the number of pairs, and
    // the missing partners are left empty.
    const auto pairs = TrackListPreparedRows::twoColumnPairs(all.mid(0, 3), all.mid(3, 1));
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].left->id(), 1);
    EXPECT_EQ(pairs[0].right->id(), 4);
    EXPECT_FALSE(pairs[1].right);
    EXPECT_FALSE(pairs[2].right);
    EXPECT_TRUE(TrackListPreparedRows::twoColumnPairs({}, {}).isEmpty());
}

TEST(TrackRowTitleDisplay, CompilationRowsNameThePerformerOnlyWhereThePageDoesNot)
{
    using Mode = TrackRowTitleDisplayMode;
    const Mode comp = Mode::compilationParentheticalPerformer;
    // The performer is trimmed before it is put in parentheses, and a blank one adds nothing. It
    // is also left out when the title already holds it in any letter case, or when the headliner
    // credits it after "Various Artists &". The short form "VA - Band" is no such credit, so the
    // name stays.
    const struct {
        Mode mode;
        const char* title;
        const char* artist;
        std::optional<QString> headliner;
        const char* shown;
    } cases[] = {
        {comp, "Song", " Band ", std::nullopt, "Song (Band)"},
        {Mode::standard, "Song", " Band ", std::nullopt, "Song"},
        {comp, "Song", "  ", std::nullopt, "Song"},
        {comp, "Song (BAND remix)", "Band", std::nullopt, "Song (BAND remix)"},
        {comp, "Bandstand", "band", std::nullopt, "Bandstand"}, // inside a longer word too
        {comp, "Song", "Various Artists", std::nullopt, "Song"},
        {comp, "Song", "Band", QStringLiteral("Various Artists & Band"), "Song"},
        {comp, "Song", "Band", QStringLiteral("VA - Band"), "Song (Band)"},
        {comp, "Song", "Other", QStringLiteral("Various Artists & Band"), "Song (Other)"},
    };
    for (const auto& c : cases) {
        const Track t = track(1, QString::fromUtf8(c.title), QString::fromUtf8(c.artist));
        EXPECT_EQ(TrackRowTitleDisplay::composedTitle(c.mode, t, c.headliner), QString::fromUtf8(c.shown)) << c.title << "/" << c.artist;
    }

    // The compiled-by name is the page's own credit.
    Track compiled = track(1, QStringLiteral("Song"), QStringLiteral("DJ Kool"));
    // Starting from the resolved tags changes the compiler's name alone. " dj kool " matches the
    // artist "DJ Kool", so case and outer spaces do not count.
    CanonicalTrackTags tags = compiled.resolvedCanonicalTags();
    tags.compiledBy = QStringLiteral(" dj kool ");
    compiled.canonicalTags = tags;
    EXPECT_EQ(TrackRowTitleDisplay::composedTitle(comp, compiled, std::nullopt), QStringLiteral("Song"));

    // One mode is chosen for the whole album, from the headliner and one track per artist given.
    const auto mode = [](const QString& headliner, const QStringList& artists) {
        QList<Track> tracks;
        for (const QString& artist : artists)
            tracks.append(track(tracks.size() + 1, QStringLiteral("T"), artist));
        return TrackRowTitleDisplay::forAlbumScope(headliner, tracks);
    };
    EXPECT_EQ(mode(QStringLiteral("Band"), {QStringLiteral("Band"), QStringLiteral(" band ")}), Mode::standard);
    EXPECT_EQ(mode(QStringLiteral("Band"), {QStringLiteral("Band"), QStringLiteral("Other")}), comp);
    // Missing and blank artists do not count as a second performer.
    EXPECT_EQ(mode(QStringLiteral("Band"), {QStringLiteral("Band"), QString(), QStringLiteral("  ")}), Mode::standard);
    // A various artists headliner is enough by itself, even with a single performer on the album.
    for (const char* headliner : {"Various Artists", "va", "V.A \u00B7 Hits", "VA - Band"})
        EXPECT_EQ(mode(QString::fromUtf8(headliner), {QStringLiteral("Band")}), comp) << headliner;
    // Composer pages pass no headliner, so the artists of the tracks alone decide.
    EXPECT_EQ(TrackRowTitleDisplay::forComposerDetailTracks({track(1, QStringLiteral("T"), QStringLiteral("A")),
                                                             track(2, QStringLiteral("T"), QStringLiteral("B"))}),
              comp);
    // One performer by the library's artist key, where lower case alone tells two apart.
    for (const char* other : {"Artist \uFF11", "ARTIST 1\u200B", "Artist  1"})
        EXPECT_EQ(TrackRowTitleDisplay::forComposerDetailTracks(
                      {track(1, QStringLiteral("T"), QStringLiteral("Artist 1")), track(2, QStringLiteral("T"), QString::fromUtf8(other))}),
                  Mode::standard)
            << other;
}

TEST(TrackListPreparedRows, AlbumRowsNumberTitleTimeAndMarkFavourites)
{
    Track first = track(7, QStringLiteral("Intro"), QStringLiteral("A"));
    // 59.5 seconds round up to a full minute and show as 1:00, not 0:59.
    first.durationSeconds = 59.5;
    Track second = track(8, QStringLiteral("Outro"), QStringLiteral("B"));
    second.trackNumber = 9;
    // A length of zero is treated as unknown and shows dashes instead of 0:00.
    second.durationSeconds = 0;
    // The last argument holds the ids of the favourites, so 8 marks the second row. The headliner
    // equals the first artist, yet that row still shows "(A)", because the mode comes from the
    // whole album.
    const auto prepared = TrackListPreparedRows::prepareAlbumRows({first, second}, QStringLiteral("A"), {8});
    ASSERT_EQ(prepared.size(), 2);
    EXPECT_EQ(prepared[0].displayNumber, 1);
    EXPECT_EQ(prepared[0].durationText, QStringLiteral("1:00"));
    EXPECT_EQ(prepared[0].titleLine, QStringLiteral("Intro (A)")) << "two artists: every row names its own";
    EXPECT_FALSE(prepared[0].isFavourite);
    EXPECT_EQ(prepared[1].displayNumber, 9);
    EXPECT_EQ(prepared[1].durationText, QStringLiteral("--:--"));
    EXPECT_EQ(prepared[1].titleLine, QStringLiteral("Outro (B)"));
    EXPECT_TRUE(prepared[1].isFavourite);

    // The row heights are the control plus twice the padding.
    for (const TrackRowDensity density : {TrackRowDensity::regular, TrackRowDensity::compact, TrackRowDensity::readable}) {
        const TrackRowMetrics m = TrackRowMetrics::of(density);
        EXPECT_EQ(m.rowHeight, m.cellHeight + 2 * m.verticalPadding);
    }
}

TEST(TruncatingLineText, CutsToTheWidthKeepsItsSizeAndRestylesOnlyOnChange)
{
    using Style = TruncatingLineText::Style;
    TruncatingLineText line;
    // The result tells whether the appearance was applied, not whether the text changed.
    EXPECT_TRUE(line.configure(QStringLiteral("A title far too long to fit in eighty points"), 80, Style::albumTitle))
        << "the first configuration always applies the appearance";
    EXPECT_TRUE(line.shownText().endsWith(u'\u2026'));
    EXPECT_LE(QFontMetricsF(TruncatingLineText::font(Style::albumTitle)).horizontalAdvance(line.shownText()), 80);
    const QSizeF size = line.size();
    // The line takes the full width it was offered, not the width of the shortened text.
    EXPECT_EQ(size.width(), 80);

    EXPECT_FALSE(line.configure(QString(), 80, Style::albumTitle)) << "a new text replaces only the string";
    EXPECT_TRUE(line.shownText().isEmpty());
    EXPECT_EQ(line.size(), size);
    EXPECT_FALSE(line.configure(QString(), 80, Style::albumTitle));
    // Three calls so far, but only the first styled the line.
    EXPECT_EQ(line.appearanceApplications(), 1);

    // A new width counts as a change of appearance, and so does a new alignment below, which
    // brings the count to 3.
    EXPECT_TRUE(line.configure(QStringLiteral("Short"), 120, Style::albumTitle));
    EXPECT_EQ(line.size().width(), 120);
    EXPECT_EQ(line.shownText(), QStringLiteral("Short"));
    EXPECT_TRUE(line.configure(QStringLiteral("Short"), 120, Style::albumTitle, Qt::AlignRight));
    EXPECT_EQ(line.appearanceApplications(), 3);

    // These caption heights leave out the font's leading, while the panel styles below keep at
    // least 2 points more than the full font height.
    for (const Style style : {Style::albumTitle, Style::artist, Style::genreCaption}) {
        const QFontMetricsF m(TruncatingLineText::font(style));
        EXPECT_EQ(TruncatingLineText::height(style), std::ceil(m.ascent() + m.descent()));
    }
    for (const Style style : {Style::panelTitle, Style::panelArtist})
        EXPECT_GE(TruncatingLineText::height(style), std::ceil(QFontMetricsF(TruncatingLineText::font(style)).height()) + 2);
}

} // namespace
