/*
 * Exercises the two exports of an album grid snapshot: a flat map of strings for crash reports,
 * and a JSON form that must read back as an equal value. Both tests start from the same
 * five-column snapshot and then set or remove single values.
 */
#include "LibraryCore/Browse/AlbumGridLayoutSnapshot.h"
#include "LibraryCore/Support/JsonDecodingError.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

using namespace kavro;

namespace {

AlbumGridLayoutSnapshot snapshotOfFiveColumns()
{
    AlbumGridLayoutSnapshot s;
    s.viewportWidth = 1180;
    s.layoutWidth = 1132;
    s.columnCount = 5;
    s.tileSize = 178;
    s.horizontalPadding = 24;
    s.preferredTileSize = 180;
    s.maxLayoutWidth = 2400;
    s.maxColumnCount = 12;
    s.visibleAlbumCount = -3; // plain decimal, sign included
    // Whole seconds in UTC, so the round trip can't fail over fractions or a time zone.
    s.capturedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return s;
}

TEST(AlbumGridLayoutSnapshotTest, CrashReportDetailsHoldTwelvePairsAndTheSetOptionals)
{
    AlbumGridLayoutSnapshot s = snapshotOfFiveColumns();
    QHash<QString, QString> details = s.crashReportDetails();
    EXPECT_EQ(details.size(), 12);
    EXPECT_EQ(details.value(u"columnCount"_qs), u"5"_qs);
    EXPECT_EQ(details.value(u"tileSize"_qs), u"178"_qs);
    EXPECT_EQ(details.value(u"visibleAlbumCount"_qs), u"-3"_qs);
    EXPECT_EQ(details.value(u"expandedTracksLoading"_qs), u"false"_qs);
    EXPECT_FALSE(details.contains(u"capturedAt"_qs));

    s.expandedArtist = QString();
    s.expandedAlbum = u"Blue"_qs;
    s.simulatedViewportWidth = 900;
    s.browseArtworkDisabled = true;
    details = s.crashReportDetails();
    // Two more than before: the empty artist is dropped, and browseArtworkDisabled was already
    // among the twelve, so it changes only its value.
    EXPECT_EQ(details.size(), 14);
    EXPECT_FALSE(details.contains(u"expandedArtist"_qs)) << "an empty artist is left out";
    EXPECT_EQ(details.value(u"expandedAlbum"_qs), u"Blue"_qs);
    EXPECT_EQ(details.value(u"simulatedViewportWidth"_qs), u"900"_qs);
    EXPECT_EQ(details.value(u"browseArtworkDisabled"_qs), u"true"_qs);
}

TEST(AlbumGridLayoutSnapshotTest, CodedFormRoundTripsAndNeedsEveryRequiredKey)
{
    AlbumGridLayoutSnapshot s = snapshotOfFiveColumns();
    s.expandedAlbum = u"Blue"_qs;
    const QByteArray bytes = s.toJsonBytes();
    // Pins the order of the keys, which a QJsonObject would sort by name.
    EXPECT_TRUE(bytes.startsWith(R"({"viewportWidth":1180,"layoutWidth":1132,"columnCount":5,)"));
    EXPECT_EQ(AlbumGridLayoutSnapshot::fromJson(bytes), s);

    QJsonObject object = s.toJson();
    EXPECT_FALSE(object.contains(u"expandedArtist"_qs));
    EXPECT_FALSE(AlbumGridLayoutSnapshot::fromJson(object).expandedArtist);
    object.remove(u"tileSize"_qs);
    EXPECT_THROW(AlbumGridLayoutSnapshot::fromJson(object), JsonDecodingError);

    EXPECT_EQ(AlbumGridLayoutSnapshot::rounded(2.5), 3);
    // Halves round away from zero; rounding half up would give -2.
    EXPECT_EQ(AlbumGridLayoutSnapshot::rounded(-2.5), -3);
}

} // namespace
