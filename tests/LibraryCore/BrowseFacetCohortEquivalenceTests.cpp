// The headliner rule gathers the album cohort once per row. This checks it against the rule written
// the long way (every count, bucket and dominant artist as its own subquery over the cohort) on a
// seeded library with the shapes that matter: Various Artists tags (beside songs naming their own
// artist), dominant and tied artists,
// blank artists, album-artist tags that disagree with the artists (or name one of them), hidden
// folders and case variants.
#include "BrowseSchemaFixture.h"

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <gtest/gtest.h>

#include <random>

namespace kavro {
namespace {

namespace G = LibraryBrowseAlbumGrouping;
using test::BrowseSchemaFixture;

// The rule spelled out with one subquery per figure, correlated on the row aliased "outer".
QString longHandRule()
{
    const QString e = G::sqliteEmbeddedAlbumArtistExpr(u"outer.canonical_tags");
    const QString vaE = G::sqliteIsVariousArtistsStyleAlbumArtistExpr(e, u"outer.canonical_tags");
    // A row naming its own artist (no compilation flags here) is decided as in a title without a compilation.
    const QString own = QStringLiteral("((") + e + QStringLiteral(" IS NOT NULL AND NOT (") + vaE + QStringLiteral(")) OR (") + e
        + QStringLiteral(" IS NULL AND LENGTH(TRIM(COALESCE(outer.artist, ''))) > 0 AND NOT (")
        + G::sqliteIsVariousArtistsStyleAlbumArtistExpr(u"outer.artist", u"outer.canonical_tags") + QStringLiteral(")))");
    const QString hasVa = QStringLiteral("(EXISTS (SELECT 1 FROM tracks AS va_anchor WHERE ")
        + LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("va_anchor"))
        + QStringLiteral(" AND va_anchor.album COLLATE NOCASE = outer.album COLLATE NOCASE AND ")
        + G::sqliteIsVariousArtistsStyleAlbumArtistExpr(G::sqliteEmbeddedAlbumArtistExpr(u"va_anchor.canonical_tags"), u"va_anchor.canonical_tags")
        + QStringLiteral(") AND NOT ") + own + u')';
    const QString nonBlank = QStringLiteral("LENGTH(TRIM(COALESCE(inner.artist, ''))) > 0");
    const QString outerHeadliner = G::sqliteMetadataReleaseHeadlinerLowerExpr(u"outer");
    const QString cohort = LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("inner"))
        + QStringLiteral(" AND inner.album COLLATE NOCASE = outer.album COLLATE NOCASE AND ((") + hasVa + QStringLiteral(" AND ")
        + nonBlank + QStringLiteral(") OR (NOT (") + hasVa + QStringLiteral(") AND ") + nonBlank + QStringLiteral(" AND LENGTH(")
        + outerHeadliner + QStringLiteral(") > 0 AND ") + G::sqliteMetadataReleaseHeadlinerLowerExpr(u"inner")
        + QStringLiteral(" = ") + outerHeadliner + QStringLiteral("))");
    const QString bucket = QStringLiteral("LOWER(TRIM(COALESCE(inner.artist, '')))");
    const QString cnt = QStringLiteral("(SELECT COUNT(*) FROM tracks AS inner WHERE ") + cohort + QStringLiteral(")");
    const QString dist = QStringLiteral("(SELECT COUNT(DISTINCT ") + bucket + QStringLiteral(") FROM tracks AS inner WHERE ") + cohort
        + QStringLiteral(")");
    const QString maxb = QStringLiteral("(SELECT COALESCE(MAX(b.c), 0) FROM (SELECT COUNT(*) AS c FROM tracks AS inner WHERE ")
        + cohort + QStringLiteral(" GROUP BY ") + bucket + QStringLiteral(") AS b)");
    // The largest bucket, spelled as most of its tracks spell it (on a tie the best ranked, then the first bytewise).
    const QString dom = QStringLiteral("(SELECT d.a FROM (SELECT ") + bucket + QStringLiteral(" AS b, COUNT(*) AS c FROM tracks AS inner WHERE ")
        + cohort + QStringLiteral(" GROUP BY ") + bucket + QStringLiteral(") AS g, (SELECT ") + bucket
        + QStringLiteral(" AS b, inner.artist AS a, COUNT(*) AS n FROM tracks AS inner WHERE ") + cohort + QStringLiteral(" GROUP BY ") + bucket
        + QStringLiteral(", CAST(inner.artist AS BLOB)) AS d WHERE d.b = g.b"
                         " ORDER BY g.c DESC, g.b ASC, d.n DESC, kavro_spelling_rank(d.a), CAST(d.a AS BLOB) LIMIT 1)");
    // The album artist sings on the album: the tag decides.
    const QString sings = QStringLiteral("EXISTS (SELECT 1 FROM tracks AS inner WHERE ") + cohort + QStringLiteral(" AND ") + bucket
        + QStringLiteral(" = LOWER(TRIM(") + e + QStringLiteral(")))");
    const QString series = QStringLiteral("'V.A \u00B7 ' || TRIM(outer.album)");
    return QStringLiteral("CASE WHEN ") + e + QStringLiteral(" IS NOT NULL AND NOT (") + vaE + QStringLiteral(") AND ") + dom
        + QStringLiteral(" IS NOT NULL AND ") + e + QStringLiteral(" COLLATE NOCASE != ") + dom + QStringLiteral(" COLLATE NOCASE AND NOT ")
        + sings + QStringLiteral(" AND ") + cnt + QStringLiteral(" > 0 AND (") + maxb + QStringLiteral(" = ") + cnt + QStringLiteral(" OR (") + dist
        + QStringLiteral(" <= 10 AND ") + maxb + QStringLiteral(" + ") + maxb + QStringLiteral(" >= ") + cnt
        + QStringLiteral(")) THEN ") + dom + QStringLiteral(" WHEN ") + e + QStringLiteral(" IS NOT NULL AND (") + vaE
        + QStringLiteral(") THEN ") + series + QStringLiteral(" WHEN ") + hasVa + QStringLiteral(" THEN ") + series
        + QStringLiteral(" ELSE COALESCE(") + e + QStringLiteral(", ") + dom + QStringLiteral(", outer.artist) END");
}

QList<std::pair<qint64, std::optional<QString>>> headliners(BrowseSchemaFixture& fixture, const QString& rule)
{
    return fixture.pool()->read([&](Connection& db) {
        QList<std::pair<qint64, std::optional<QString>>> rows;
        db.fetchAll(QStringLiteral("SELECT outer.id, ") + rule + QStringLiteral(" FROM tracks AS outer ORDER BY outer.id"),
                    [&](const Statement& row) { rows.append({row.columnInt64(0), row.optionalText(1)}); });
        return rows;
    });
}

TEST(BrowseFacetCohort, GatheredOnceAgreesWithTheLongHandRule)
{
    BrowseSchemaFixture fixture;
    const qint64 visible = fixture.addFolder(QStringLiteral("/music"), true);
    const qint64 hidden = fixture.addFolder(QStringLiteral("/hidden"), false);
    std::mt19937 random(7);
    const QStringList artists{"Foo", "foo", "Bar", "Baz & Friends", "  ", "Qux", "The Band", "Various Artists"};
    const QStringList albumArtists{"Foo", "Various Artists", "VA - Hits", "Someone Else", "  ", "BAR"};
    // Albums with a shape of their own: a few artists with skewed counts (exact halves included),
    // an album-artist tag on all, some or none of the tracks, and now and then hidden tracks.
    for (int album = 0; album < 60; ++album) {
        const QString title = (album % 5 == 0 ? QStringLiteral("album %1") : QStringLiteral("Album %1")).arg(album / 2);
        const int size = 1 + int(random() % 10);
        const int artistCount = 1 + int(random() % 3);
        const QString tag = albumArtists.at(random() % albumArtists.size());
        const int tagMode = int(random() % 3); // 0: none, 1: every track, 2: some tracks
        for (int i = 0; i < size; ++i) {
            test::FixtureTrack track;
            track.album = title;
            track.artist = artists.at((album + (i * artistCount) / size) % artists.size());
            if (tagMode == 1 || (tagMode == 2 && random() % 2 == 0))
                track.canonicalTags = BrowseSchemaFixture::albumArtistTags(tag);
            track.libraryFolderId = random() % 8 == 0 ? hidden : visible;
            fixture.addTrack(track);
        }
    }
    const auto expected = headliners(fixture, longHandRule());
    EXPECT_EQ(headliners(fixture, G::sqliteBrowseFacetFromTagsAndAlbumCohortExpr(QStringLiteral("outer"))), expected);
}

} // namespace
} // namespace kavro
