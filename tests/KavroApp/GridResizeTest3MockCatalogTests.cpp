// The Test3 surface's mock catalog: its sizes and contiguous ids, the varied records the grid meets,
// and its album keys as Python's base64 writes them.
#include <gtest/gtest.h>

#include <QProcess>

#include "KavroApp/TestSurfaces/GridResizeTest3MockCatalog.h"

namespace kavro {
namespace {

namespace C = GridResizeTest3MockCatalog;

TEST(MockCatalog, HoldsItsAlbumsAndContiguousTracks)
{
    const QList<AlbumSummary>& albums = C::albums();
    ASSERT_EQ(albums.size(), 120);
    // The counter runs on across albums, so ids follow the catalog's order with no gap between one
    // album's last track and the next one's first.
    qint64 next = 900001;
    for (const AlbumSummary& album : albums) {
        const auto tracks = C::tracks(album.albumKey);
        // An assertion rather than an expectation, because the optional is dereferenced on the
        // next line.
        ASSERT_TRUE(tracks);
        ASSERT_EQ(tracks->size(), album.trackCount);
        for (const Track& t : *tracks) {
            EXPECT_EQ(t.id, next++);
            // An album of 12 tracks or fewer has no second disc; of 18 or more, tracks 13 onward are on it.
            EXPECT_EQ(t.discNumber, album.trackCount > 16 && *t.trackNumber > 12 ? 2 : 1);
        }
    }
    EXPECT_EQ(next - 900001, 1452);
    EXPECT_FALSE(C::tracks(QString()));
    // A key that belongs to no album gives no value rather than an empty list.
    EXPECT_FALSE(C::tracks(QStringLiteral("QXVyb3JhIFZhbGUffERpc3RhbnQgTGV0dGVycw==")));
}

TEST(MockCatalog, VariesTitlesCompilationsAndMissingFields)
{
    const QList<AlbumSummary>& a = C::albums();
    EXPECT_EQ(a[0].artist, u"Nova Circuit");
    EXPECT_EQ(a[0].album, u"First Light Protocols");
    EXPECT_EQ(a[0].trackCount, 1);
    // The summary's maxTrackId is not taken from the track list: this album's only track has id
    // 900001.
    EXPECT_EQ(a[0].maxTrackId, 10000);
    EXPECT_FALSE(a[0].year);
    EXPECT_EQ(a[0].representativeCompiledBy, QStringLiteral("DJ Meridian"));
    EXPECT_EQ(a[0].representativeAlbumArtist, QStringLiteral("Various Artists"));
    EXPECT_EQ(a[1].album, u"After the Broadcast, Vol. 2");
    EXPECT_EQ(a[1].year, 1971);
    EXPECT_EQ(a[1].playCount, 17);
    EXPECT_FALSE(a[1].representativeCompiledBy || a[1].representativeAlbumArtist);
    EXPECT_EQ(a[4].album, QStringLiteral("Low Battery Hymns \u2014 Live at Mock Hall"));
    EXPECT_EQ(a[11].album, u"Signal Bleed [2001]");
    EXPECT_FALSE(a[11].representativeGenre);
    EXPECT_EQ(a[11].representativeAlbumArtist, QStringLiteral("Pale Orbit & Friends"));
    EXPECT_EQ(a[19].album, u"Midnight Inventory, Vol. 4");
    EXPECT_EQ(a[19].representativeAlbumArtist, QStringLiteral("VA - Studio B"));
    EXPECT_FALSE(a[35].year || a[35].representativeGenre);

    QStringList credits;
    // The optional the loop walks is held here: a temporary would be gone before the first step.
    const auto twelfth = C::tracks(a[12].albumKey);
    ASSERT_TRUE(twelfth);
    for (const Track& t : *twelfth)
        credits.append(t.artist);
    EXPECT_EQ(credits, (QStringList{u"Iron Ribbon"_qs, u"Cedar Frequency"_qs, u"Blue Scaffold"_qs, u"Woven Relay"_qs,
                                    u"Silent Cartographer"_qs}));
    EXPECT_EQ((*C::tracks(a[19].albumKey))[17].artist, u"Silent Cartographer");
    // The track is copied out because the optional holding the list is a temporary that ends with
    // this statement.
    const Track fifth = (*C::tracks(a[9].albumKey))[4];
    EXPECT_EQ(fifth.artist, u"Echo Provisional feat. Echo Provisional");
    EXPECT_EQ(fifth.title, u"Fold (Demo)");
}

TEST(MockCatalog, AlbumKeysAreWhatPythonsBase64Writes)
{
    // One line per album with a tab between artist and title, so neither may contain a tab or a
    // line break; the keys are gathered in the same order.
    QString pairs;
    QStringList keys;
    for (const AlbumSummary& album : C::albums()) {
        pairs += album.artist + u'\t' + album.album + u'\n';
        keys.append(album.albumKey);
    }
    QProcess python;
    // The script joins artist and title with U+001F and a bar, encodes the UTF-8 bytes, then swaps
    // "/" for "_" and "+" for "-". Padding stays. The doubled backslashes leave the escapes for
    // Python to read.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import base64, sys\n"
                                 "for line in sys.stdin.read().splitlines():\n"
                                 "    artist, album = line.split('\\t')\n"
                                 "    raw = (artist + '\\u001f|' + album).encode('utf-8')\n"
                                 "    print(base64.b64encode(raw).decode().replace('/', '_').replace('+', '-'))\n")});
    ASSERT_TRUE(python.waitForStarted());
    python.write(pairs.toUtf8());
    // The script reads its input to the end before printing, so without this close it would wait
    // for more and the 20 second limit below would run out.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(20000));
    // The output ends in a line break; skipping empty parts drops the piece after it, which would
    // otherwise make 121 entries against 120 keys.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), keys);
}

} // namespace
} // namespace kavro
