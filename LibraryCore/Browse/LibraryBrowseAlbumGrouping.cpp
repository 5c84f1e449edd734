#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"

#include <algorithm>
#include <array>
#include <map>
#include <QHash>

#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Database/SqlIdentifier.h"
#include "LibraryCore/Browse/BrowseVisibility.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::LibraryBrowseAlbumGrouping {

namespace {

void requireIdentifier(QStringView alias)
{
    SqlIdentifier::requirePlain(alias);
}

void requireColumnReference(QStringView column)
{
    SqlIdentifier::requireColumnReference(column);
}

std::optional<QString> effectiveAlias(const std::optional<QString>& tableAlias)
{
    if (!tableAlias || tableAlias->isEmpty())
        return std::nullopt;
    requireIdentifier(*tableAlias);
    return tableAlias;
}

QString prefixFor(const std::optional<QString>& alias)
{
    return alias ? *alias + u'.' : QString();
}

// Inside the cohort and anchor subqueries an unqualified outer column would resolve to the subquery's
// own table and compare every track with itself; without an alias the outer row is the bare `tracks`
// table, so name it explicitly there.
QString correlatedOuterAlias(const std::optional<QString>& alias)
{
    return alias ? *alias : QStringLiteral("tracks");
}

// Must stay the same text as the repository's browse visibility predicate: hidden folders never
// influence a headliner.
QString visibleTracksCondition(const QString& alias)
{
    return BrowseVisibility::browseVisibleTracksPredicate(alias);
}

// Text that is not JSON reads as no tags, as the row readers treat it (see SqlFunctions).
QString canonicalTagMember(const QString& canonCol, QStringView jsonPath)
{
    const QStringView member = jsonPath.startsWith(u"$.") ? jsonPath.sliced(2) : jsonPath;
    SqlIdentifier::requirePlain(member);
    return QStringLiteral("kavro_canonical_tag(") + canonCol + QStringLiteral(", '") + member.toString() + QStringLiteral("')");
}

QString embeddedAlbumArtist(const QString& canonCol)
{
    return canonicalTagMember(canonCol, canonicalAlbumArtistJsonPath);
}

// The song's own compilation flag, as a condition that is never NULL: a NOT over the vocabulary
// would otherwise read a row without the member as neither.
QString compilationFlagged(const QString& canonCol)
{
    return QStringLiteral("(COALESCE(") + canonicalTagMember(canonCol, u"$.is_compilation") + QStringLiteral(", '') = '1')");
}

// The SQL twin of wordsStandAlone over a lower-cased name l that starts "various artists": the rest
// holds nothing but spaces and digits, or is spaces, a dash, then the end or a space.
QString variousArtistsWordsEndThere(const QString& l)
{
    const QString rest = QStringLiteral("SUBSTR(") + l + QStringLiteral(", 16)");
    return QStringLiteral("(") + rest + QStringLiteral(" NOT GLOB '*[^ 0-9]*' OR (") + rest + QStringLiteral(" GLOB ' *' AND (LTRIM(") + rest
        + QStringLiteral(") = '-' OR LTRIM(") + rest + QStringLiteral(") GLOB '- *')))");
}

// A name whose first character is printable ASCII other than "v" keys with it first, so the key
// is never made for it.
QString mayKeyAsVariousArtists(const QString& x)
{
    return x + QStringLiteral(" NOT GLOB '[!-UW-uw-~]*'");
}

// The vocabulary in SQL, over the name's artist key as the album tile joins its spellings; flagged
// is a condition on the same row (or a constant). The flag is read last, for the few names a band
// could hold.
QString variousArtistsCondition(const QString& x, const QString& flagged)
{
    const QString l = QStringLiteral("kavro_artist_key(") + x + u')';
    const QString afterVa = QStringLiteral("LTRIM(SUBSTR(") + l + QStringLiteral(", 3))");
    // Every form below starts with "va": testing the first character leaves most names after two
    // evaluations of x and no key (x is often a tag read out of the row's JSON, for every row of a scan).
    return QStringLiteral("(\n  ") + x + QStringLiteral(" IS NOT NULL\n  AND ") + mayKeyAsVariousArtists(x) + QStringLiteral("\n  AND ") + l
        + QStringLiteral(" GLOB 'va*'\n  AND (\n    ") + l
        + QStringLiteral(" = 'various artists'\n    OR (") + l + QStringLiteral(" GLOB 'various artists*' AND (")
        + variousArtistsWordsEndThere(l) + QStringLiteral(" OR ") + flagged + QStringLiteral("))\n    OR ")
        + l + QStringLiteral(" = 'va'\n    OR (") + l + QStringLiteral(" GLOB 'va *' AND (") + afterVa + QStringLiteral(" = '-' OR ")
        + afterVa + QStringLiteral(" GLOB '- *'))\n    OR ((") + l + QStringLiteral(" GLOB 'va *'\n    OR ")
        + l + QStringLiteral(" GLOB 'va,*'\n    OR ") + l + QStringLiteral(" GLOB 'va &*'\n    OR ") + l
        + QStringLiteral(" GLOB 'va-*'\n    OR ") + l + QStringLiteral(" GLOB 'va_*') AND ") + flagged
        + QStringLiteral(")\n  )\n)");
}

// A track of a compilation album in the tags: a Various Artists style album artist, or the
// compilation flag without any album artist (then grouped as Various Artists too, never one album
// per track artist).
// The flag is read first: most rows carry none, and the album artist is then not read again.
QString flaggedWithoutAlbumArtist(const QString& canonCol)
{
    return QStringLiteral("(") + canonicalTagMember(canonCol, u"$.is_compilation") + QStringLiteral(" = '1' AND ")
        + embeddedAlbumArtist(canonCol) + QStringLiteral(" IS NULL)");
}

QString compilationAlbumTrackCondition(const QString& canonCol)
{
    return QStringLiteral("(") + variousArtistsCondition(embeddedAlbumArtist(canonCol), compilationFlagged(canonCol))
        + QStringLiteral("\n  OR ") + flaggedWithoutAlbumArtist(canonCol) + u')';
}

// A row naming its own artist (see the header). The compilation test is NULL for a row without
// the flag member, so it is read as false explicitly.
QString namesOwnArtist(const QString& prefix)
{
    const QString canon = prefix + QStringLiteral("canonical_tags");
    const QString name = QStringLiteral("COALESCE(") + embeddedAlbumArtist(canon) + QStringLiteral(", ") + prefix + QStringLiteral("artist)");
    return QStringLiteral("(COALESCE(") + compilationAlbumTrackCondition(canon) + QStringLiteral(", 0) = 0\n  AND LENGTH(TRIM(COALESCE(")
        + name + QStringLiteral(", ''))) > 0\n  AND NOT ") + variousArtistsCondition(name, compilationFlagged(canon)) + u')';
}

QString releaseHeadlinerLower(const QString& prefix)
{
    return QStringLiteral("LOWER(TRIM(COALESCE(\n  ") + embeddedAlbumArtist(prefix + QStringLiteral("canonical_tags"))
        + QStringLiteral(",\n  NULLIF(TRIM(") + prefix + QStringLiteral("artist), ''),\n  ''\n)))");
}

// The release headliner by the artist grouping key, so spellings the artist lists join ("ÉLAN",
// "élan", a decomposed "Élan") narrow a cohort alike.
QString releaseHeadlinerKey(const QString& prefix)
{
    return QStringLiteral("kavro_artist_key(COALESCE(\n  ") + embeddedAlbumArtist(prefix + QStringLiteral("canonical_tags"))
        + QStringLiteral(",\n  NULLIF(TRIM(") + prefix + QStringLiteral("artist), ''),\n  ''\n))");
}

QString artistKey(const QString& x)
{
    return QStringLiteral("kavro_artist_key(") + x + u')';
}

// HASVA: some visible track of this album title carries a Various Artists style album-artist tag, or
// is flagged a compilation without an album artist.
QString albumHasVariousArtistsEmbeddedTrackSql(const QString& albumQualified)
{
    return QStringLiteral("EXISTS (\n  SELECT 1 FROM tracks AS va_anchor\n  WHERE ")
        + visibleTracksCondition(QStringLiteral("va_anchor"))
        + QStringLiteral("\n    AND va_anchor.album COLLATE NOCASE = ") + albumQualified
        + QStringLiteral(" COLLATE NOCASE\n    AND ") + compilationAlbumTrackCondition(QStringLiteral("va_anchor.canonical_tags"))
        + QStringLiteral("\n)");
}

// COHORT: the visible tracks of the same album title with a non-blank artist; narrowed to the outer
// row's release headliner unless the title has a Various Artists tagged track.
QString seriesLabel(const QString& prefix)
{
    return QStringLiteral("'") + variousArtistsSeriesLabelPrefix.toString() + QStringLiteral("' || TRIM(") + prefix
        + QStringLiteral("album)");
}

// Condition: the credit (a track's artist text) names the artist among its names, by the artist
// grouping key: "Northern Philharmonic; Helena Marsh" or "Helena Marsh & Northern Philharmonic" names
// "Northern Philharmonic". Such a credit adds performers to the album artist and never stands in
// for it. Both are the program's own SQL text.
QString creditNamesArtist(const QString& credit, const QString& artist)
{
    QString names = artistKey(credit);
    for (const char* separator : {" & ", ", ", " / ", " + ", " feat. ", " ft. ", " featuring ", " with ", " x "})
        names = QStringLiteral("REPLACE(") + names + QStringLiteral(", '") + QLatin1String(separator) + QStringLiteral("', ';')");
    names = QStringLiteral("REPLACE(REPLACE(") + names + QStringLiteral(", '; ', ';'), ' ;', ';')");
    return QStringLiteral("INSTR(';' || ") + names + QStringLiteral(" || ';', ';' || ") + artistKey(artist)
        + QStringLiteral(" || ';') > 0");
}

// The titles of the library keyed as one of the listed titles (?1, a JSON array), every spelling of
// each. A plain title (printable ASCII, single spaces, none at the edges) keys as its lower case, so
// it is one NOCASE equal to a key and the album index finds it; only the odd titles are keyed one by
// one, off their partial index, where keying every title of the library cost as much as it was large.
QString listedTitleSpellings()
{
    return QStringLiteral("listed_keys AS MATERIALIZED (\n  SELECT DISTINCT kavro_album_key(value) AS k FROM json_each(?1)\n),\n"
                          "spellings AS MATERIALIZED (\n  SELECT t FROM (\n"
                          "    SELECT album AS t FROM tracks WHERE album IN (SELECT k FROM listed_keys)\n"
                          "    UNION\n    SELECT album FROM tracks WHERE ")
        + sqliteOddAlbumTitleCondition(QStringLiteral("album"))
        + QStringLiteral("\n  ) WHERE kavro_album_key(t) IN (SELECT k FROM listed_keys)\n)");
}

// "va", one or more spaces, a dash, then the end or spaces: the separator form no artist's name
// starts with.
bool isSpacedSeparatorForm(QStringView folded)
{
    if (!folded.startsWith(u"va "))
        return false;
    qsizetype at = 2;
    while (at < folded.size() && folded.at(at) == u' ')
        ++at;
    if (at >= folded.size() || folded.at(at) != u'-')
        return false;
    return at + 1 == folded.size() || folded.at(at + 1) == u' ';
}

constexpr QStringView kVariousArtists = u"various artists";

// What follows "various artists" leaves it the words alone only when it is nothing, spaces and
// digits ("Various Artists 2"), or the spaced dash ("Various Artists - Now"): a band may take any
// other form ("Various Artists's Band", "Various Artists (Band)", "Various Artists 2 Live").
// Only U+0020 separates; a tab or another blank inside the name leaves it a band's.
bool wordsStandAlone(QStringView rest)
{
    if (std::all_of(rest.cbegin(), rest.cend(), [](QChar c) { return c == u' ' || (c >= u'0' && c <= u'9'); }))
        return true;
    qsizetype at = 0;
    while (at < rest.size() && rest.at(at) == u' ')
        ++at;
    if (at == 0 || at == rest.size() || rest.at(at) != u'-')
        return false;
    return at + 1 == rest.size() || rest.at(at + 1) == u' ';
}

// A name whose first character is printable ASCII other than "v" keys with that character first.
bool nameMayKeyAsVariousArtists(QStringView name)
{
    const char16_t first = name.isEmpty() ? u'\0' : name.front().unicode();
    return first <= u' ' || first > u'~' || first == u'v' || first == u'V';
}

bool readsAsBareForm(QStringView folded)
{
    return folded == u"va" || (folded.startsWith(kVariousArtists) && wordsStandAlone(folded.sliced(kVariousArtists.size())));
}

} // namespace

bool foldedNameReadsAsVariousArtists(QStringView folded, bool compilationFlag)
{
    if (!folded.startsWith(u"va"))
        return false;
    if (readsAsBareForm(folded) || isSpacedSeparatorForm(folded))
        return true;
    if (!compilationFlag)
        return false;
    static constexpr std::array<QStringView, 6> vaPrefixes = {kVariousArtists, u"va ", u"va,", u"va &", u"va-", u"va_"};
    return std::any_of(vaPrefixes.cbegin(), vaPrefixes.cend(), [&](QStringView prefix) { return folded.startsWith(prefix); });
}

bool isVariousArtistsStyleAlbumArtist(QStringView name, bool compilationFlag)
{
    // Read through the artist key, so the spellings one album tile joins ("VA\u00a0- Live", "ＶＡ - Live",
    // "VA  -  Live") are decided alike.
    return nameMayKeyAsVariousArtists(name)
        && foldedNameReadsAsVariousArtists(MetadataUnicodeNormalization::browseArtistCompareKey(name), compilationFlag);
}

bool isBareVariousArtistsBrowseFacet(QStringView name)
{
    return nameMayKeyAsVariousArtists(name) && readsAsBareForm(MetadataUnicodeNormalization::browseArtistCompareKey(name));
}

QStringList browseAlbumReleases(const QList<BrowseReleaseTrack>& tracks)
{
    QStringList folders;
    folders.reserve(tracks.size());
    QHash<QString, std::map<qint64, int>> yearCounts;
    for (const BrowseReleaseTrack& track : tracks) {
        folders.append(track.releaseFolder);
        std::map<qint64, int>& counts = yearCounts[folders.constLast()];
        if (track.year)
            ++counts[*track.year];
    }
    QHash<QString, qint64> folderYear;
    for (auto it = yearCounts.cbegin(); it != yearCounts.cend(); ++it) {
        // The map runs from the earliest year, so a strict comparison keeps the earlier on a tie.
        const std::map<qint64, int>& counts = it.value();
        const auto top = std::max_element(counts.cbegin(), counts.cend(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
        if (top != counts.cend())
            folderYear.insert(it.key(), top->first);
    }
    QStringList releases(tracks.size(), QString());
    const QList<qint64> years = folderYear.values();
    if (years.isEmpty())
        return releases;
    const qint64 earliest = *std::min_element(years.cbegin(), years.cend());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const auto year = folderYear.constFind(folders.at(i));
        if (year != folderYear.cend() && *year != earliest)
            releases[i] = QString::number(*year);
    }
    return releases;
}

QString sqliteOddAlbumTitleCondition(QStringView column)
{
    requireColumnReference(column);
    const QString c = column.toString();
    // The text of the partial index tracks_odd_album_idx, which a query names whole to use it.
    return u'(' + c + QStringLiteral(" GLOB '*[^ -~]*' OR ") + c + QStringLiteral(" GLOB '*  *' OR ") + c + QStringLiteral(" GLOB ' *' OR ")
        + c + QStringLiteral(" GLOB '* ')");
}

QString sqliteNamesOwnArtistExpr(QStringView tableAlias)
{
    if (tableAlias.isEmpty())
        return namesOwnArtist(QString());
    requireIdentifier(tableAlias);
    return namesOwnArtist(tableAlias.toString() + u'.');
}

QString sqliteEmbeddedAlbumArtistExpr(QStringView canonCol)
{
    requireColumnReference(canonCol);
    return embeddedAlbumArtist(canonCol.toString());
}

QString sqliteCanonicalTagMemberExpr(QStringView canonCol, QStringView jsonPath)
{
    requireColumnReference(canonCol);
    return canonicalTagMember(canonCol.toString(), jsonPath);
}

QString sqliteIsVariousArtistsStyleAlbumArtistExpr(QStringView expression, QStringView canonCol)
{
    if (canonCol.isEmpty())
        return variousArtistsCondition(expression.toString(), QStringLiteral("0"));
    requireColumnReference(canonCol);
    return variousArtistsCondition(expression.toString(), compilationFlagged(canonCol.toString()));
}

QString sqliteIsCompilationAlbumTrackExpr(QStringView canonCol)
{
    requireColumnReference(canonCol);
    return compilationAlbumTrackCondition(canonCol.toString());
}

QString sqliteMetadataReleaseHeadlinerLowerExpr(QStringView tableAlias)
{
    if (tableAlias.isEmpty())
        return releaseHeadlinerLower(QString());
    requireIdentifier(tableAlias);
    return releaseHeadlinerLower(tableAlias.toString() + u'.');
}

QString sqliteBrowseFacetFromTagsAndAlbumCohortExpr(const std::optional<QString>& tableAlias)
{
    const std::optional<QString> alias = effectiveAlias(tableAlias);
    const QString outer = correlatedOuterAlias(alias);
    const QString o = outer + u'.';
    const QString outerAlbum = o + QStringLiteral("album");

    const QString e = embeddedAlbumArtist(o + QStringLiteral("canonical_tags"));
    const QString vaE = variousArtistsCondition(e, compilationFlagged(o + QStringLiteral("canonical_tags")));
    const QString nonBlankArtist = QStringLiteral("LENGTH(TRIM(COALESCE(inner.artist, ''))) > 0");
    const QString val = seriesLabel(o);

    // The album cohort is gathered once per row into artist buckets; the count, the number of
    // buckets, the largest bucket and the dominant artist are read from them. Whether the album has
    // a Various Artists tagged track and the row's own headliner are computed once, not per cohort row.
    // A row naming its own artist is decided as in a title without a compilation: it stays in its artist's album.
    return QStringLiteral("(WITH anchor AS (\n  SELECT CASE WHEN ") + albumHasVariousArtistsEmbeddedTrackSql(outerAlbum)
        + QStringLiteral(" THEN NOT ") + namesOwnArtist(o) + QStringLiteral(" ELSE 0 END AS has_va,\n  ") + releaseHeadlinerKey(o) + QStringLiteral(" AS headliner\n),\n")
        // A bucket is spelled as most of its tracks spell it, on a tie the best ranked then the first
        // bytewise, as the browse artists are: the spelling never depends on the order rows are read in.
        + QStringLiteral("spelled AS (\n  SELECT inner.artist COLLATE BINARY AS s, ") + artistKey(QStringLiteral("inner.artist"))
        + QStringLiteral(" AS ak, COUNT(*) AS n\n  FROM tracks AS inner, anchor\n  WHERE ")
        + visibleTracksCondition(QStringLiteral("inner")) + QStringLiteral("\n    AND inner.album COLLATE NOCASE = ")
        + outerAlbum + QStringLiteral(" COLLATE NOCASE\n    AND (\n      (anchor.has_va AND ") + nonBlankArtist
        + QStringLiteral(")\n      OR (NOT anchor.has_va AND ") + nonBlankArtist
        + QStringLiteral(" AND LENGTH(anchor.headliner) > 0 AND ") + releaseHeadlinerKey(QStringLiteral("inner."))
        + QStringLiteral(" = anchor.headliner)\n    )\n  GROUP BY ak, s\n),\n"
                         "buckets AS (\n  SELECT ak, SUM(n) AS c,\n"
                         "         (SELECT w.s FROM spelled AS w WHERE w.ak = spelled.ak ORDER BY w.n DESC, kavro_spelling_rank(w.s), w.s COLLATE BINARY LIMIT 1) AS a\n"
                         "  FROM spelled GROUP BY ak\n),\n")
        + QStringLiteral("cohort AS (\n  SELECT (SELECT has_va FROM anchor) AS has_va, COALESCE(SUM(c), 0) AS cnt, COUNT(*) AS dist,\n"
                         "         COALESCE(MAX(c), 0) AS maxb,\n"
                         "         (SELECT a FROM buckets ORDER BY c DESC, ak ASC LIMIT 1) AS dom\n"
                         "  FROM buckets\n)\n")
        + QStringLiteral("SELECT CASE\n  WHEN ") + e + QStringLiteral(" IS NOT NULL\n   AND NOT (") + vaE
        + QStringLiteral(")\n   AND cohort.dom IS NOT NULL\n   AND ") + artistKey(e)
        + QStringLiteral(" != ") + artistKey(QStringLiteral("cohort.dom")) + QStringLiteral("\n   AND NOT ") + creditNamesArtist(QStringLiteral("cohort.dom"), e)
        // An album artist who sings on the album is no mistagged one: the tag decides.
        + QStringLiteral("\n   AND NOT EXISTS (SELECT 1 FROM buckets WHERE buckets.ak = ") + artistKey(e) + QStringLiteral(")")
        + QStringLiteral("\n   AND cohort.cnt > 0\n   AND (\n"
                         "       cohort.maxb = cohort.cnt\n    OR (cohort.dist <= ")
        + QString::number(browseContradictoryEmbedPreferDominantMaxDistinctHotBuckets)
        + QStringLiteral(" AND cohort.maxb + cohort.maxb >= cohort.cnt)\n   )\n  THEN cohort.dom\n  WHEN ") + e
        + QStringLiteral(" IS NOT NULL AND (") + vaE + QStringLiteral(")\n  THEN ") + val
        + QStringLiteral("\n  WHEN ") + flaggedWithoutAlbumArtist(o + QStringLiteral("canonical_tags")) + QStringLiteral("\n  THEN ") + val
        + QStringLiteral("\n  WHEN cohort.has_va\n  THEN ") + val + QStringLiteral("\n  ELSE COALESCE(") + e
        + QStringLiteral(", cohort.dom, ") + o + QStringLiteral("artist)\nEND\nFROM cohort)");
}

QString sqliteRefreshBrowseFacetsSql(BrowseFacetTitles titles)
{
    // Listed titles reach every spelling of their album key: a cohort read from one spelling alone
    // ("Été" without "ÉTÉ") would decide the album apart from the rest of its tracks. The distinct
    // titles come off the album index and each is keyed once.
    const bool listed = titles == BrowseFacetTitles::listed;
    const QString spellings = listed ? listedTitleSpellings() + QStringLiteral(",\n") : QString();
    const auto titleFilter = [&](const QString& alias) {
        return listed ? alias + QStringLiteral(".album IN (SELECT t FROM spellings)") : QStringLiteral("1");
    };
    const auto cohortColumn = [](const char* column) {
        return QStringLiteral("(SELECT ") + QLatin1String(column)
            + QStringLiteral(" FROM cohort WHERE cohort.t = titled.t AND cohort.h = titled.h) AS ") + QLatin1String(column);
    };
    // The row's album artist is read out of its tags once, where the rule names it five times.
    const QString e = QStringLiteral("stats.e");
    const QString vaE = variousArtistsCondition(e, compilationFlagged(QStringLiteral("o.canonical_tags")));
    const QString val = seriesLabel(QStringLiteral("o."));
    const QString rule = QStringLiteral("CASE\n  WHEN ") + e + QStringLiteral(" IS NOT NULL\n   AND NOT (") + vaE
        + QStringLiteral(")\n   AND stats.dom IS NOT NULL\n   AND ") + artistKey(e)
        + QStringLiteral(" != ") + artistKey(QStringLiteral("stats.dom")) + QStringLiteral("\n   AND NOT ") + creditNamesArtist(QStringLiteral("stats.dom"), e)
        + QStringLiteral("\n   AND NOT stats.own")
        + QStringLiteral("\n   AND stats.cnt > 0\n   AND (\n"
                         "       stats.maxb = stats.cnt\n    OR (stats.dist <= ")
        + QString::number(browseContradictoryEmbedPreferDominantMaxDistinctHotBuckets)
        + QStringLiteral(" AND stats.maxb + stats.maxb >= stats.cnt)\n   )\n  THEN stats.dom\n  WHEN ") + e
        + QStringLiteral(" IS NOT NULL AND (") + vaE + QStringLiteral(")\n  THEN ") + val + QStringLiteral("\n  WHEN ")
        + QStringLiteral("(") + e + QStringLiteral(" IS NULL AND ") + canonicalTagMember(QStringLiteral("o.canonical_tags"), u"$.is_compilation")
        + QStringLiteral(" = '1')\n  THEN ") + val
        + QStringLiteral("\n  ELSE COALESCE(") + e + QStringLiteral(", stats.dom, o.artist)\nEND");

    // The same rule as the correlated expression above, for titles without a compilation track
    // (those take the series headliner): the buckets of every (title, release headliner) are
    // gathered in one pass over the titles' rows, not once per row, and each row finds its cohort
    // through an index, so an album of n tracks costs n rows read, not n squared. Titles, headliners
    // and artists meet by their grouping keys, as the lists group them.
    return QStringLiteral("WITH ") + spellings + QStringLiteral("va_titles AS MATERIALIZED (\n  SELECT DISTINCT va.album AS t FROM tracks AS va\n  WHERE ")
        + titleFilter(QStringLiteral("va")) + QStringLiteral("\n    AND ") + visibleTracksCondition(QStringLiteral("va"))
        + QStringLiteral("\n    AND ") + compilationAlbumTrackCondition(QStringLiteral("va.canonical_tags"))
        + QStringLiteral("\n),\nspelled AS MATERIALIZED (\n  SELECT kavro_album_key(inner.album) AS t, ") + releaseHeadlinerKey(QStringLiteral("inner."))
        + QStringLiteral(" AS h,\n         ") + artistKey(QStringLiteral("inner.artist"))
        + QStringLiteral(" AS ak, inner.artist COLLATE BINARY AS s, COUNT(*) AS n\n  FROM tracks AS inner\n  WHERE ")
        + titleFilter(QStringLiteral("inner")) + QStringLiteral("\n    AND ") + visibleTracksCondition(QStringLiteral("inner"))
        + QStringLiteral("\n    AND LENGTH(TRIM(COALESCE(inner.artist, ''))) > 0\n"
                         "  GROUP BY t, h, ak, s\n),\n"
                         // Each bucket spelled as most of its tracks spell it, on a tie the best ranked, then the first bytewise.
                         "buckets AS MATERIALIZED (\n  SELECT t, h, ak, a, c FROM (\n"
                         "    SELECT t, h, ak, s AS a, SUM(n) OVER bucket AS c, ROW_NUMBER() OVER spelling AS rn FROM spelled\n"
                         "    WINDOW bucket AS (PARTITION BY t, h, ak), spelling AS (PARTITION BY t, h, ak ORDER BY n DESC, kavro_spelling_rank(s), s COLLATE BINARY)\n"
                         "  ) WHERE rn = 1\n),\n"
                         "cohort AS MATERIALIZED (\n  SELECT t, h, a AS dom, cnt, dist, maxb FROM (\n"
                         "    SELECT t, h, a, ROW_NUMBER() OVER ranked AS rn, SUM(c) OVER whole AS cnt,\n"
                         "           COUNT(*) OVER whole AS dist, MAX(c) OVER whole AS maxb\n"
                         "    FROM buckets\n"
                         "    WINDOW whole AS (PARTITION BY t, h),\n"
                         "           ranked AS (PARTITION BY t, h ORDER BY c DESC, ak ASC)\n"
                         "  ) WHERE rn = 1\n),\n"
                         "titled AS MATERIALIZED (\n  SELECT o.id AS id, kavro_album_key(o.album) AS t, ")
        + releaseHeadlinerKey(QStringLiteral("o.")) + QStringLiteral(" AS h, ") + embeddedAlbumArtist(QStringLiteral("o.canonical_tags"))
        + QStringLiteral(" AS e\n  FROM tracks AS o\n  WHERE ") + titleFilter(QStringLiteral("o"))
        // A padded spelling of a compilation's title takes its series headliner too, unless the row
        // names its own artist.
        + QStringLiteral("\n    AND (TRIM(o.album) COLLATE NOCASE NOT IN (SELECT TRIM(t) FROM va_titles) OR ") + namesOwnArtist(QStringLiteral("o."))
        + QStringLiteral(")\n),\n"
                         "stats AS MATERIALIZED (\n  SELECT titled.id AS id, titled.e AS e, ")
        + cohortColumn("dom") + QStringLiteral(", ") + cohortColumn("cnt") + QStringLiteral(", ") + cohortColumn("dist")
        + QStringLiteral(", ") + cohortColumn("maxb")
        // Whether the album artist is one of the cohort's own artists.
        + QStringLiteral(",\n         EXISTS (SELECT 1 FROM buckets WHERE buckets.t = titled.t AND buckets.h = titled.h AND buckets.ak = titled.h) AS own")
        + QStringLiteral("\n  FROM titled\n),\n"
                         "decided AS MATERIALIZED (\n  SELECT o.id AS id, o.browse_album_display_artist AS was, ")
        + rule
        + QStringLiteral(" AS v\n  FROM stats INNER JOIN tracks AS o ON o.id = stats.id\n)\n"
                         "UPDATE tracks AS o SET browse_album_display_artist = decided.v\n"
                         // Bytewise: the column's NOCASE would otherwise decide the comparison, and a
                         // fix of the name's case alone would never be written.
                         "FROM decided\nWHERE o.id = decided.id AND decided.was COLLATE BINARY IS NOT decided.v");
}

QString sqliteBrowseFacetRuleRowsSql(BrowseFacetTitles titles)
{
    // The same titles as the refresh statement above reaches (every spelling of a listed title's
    // key, through the album index). Visible as a CASE: its two path tests run only for a row
    // outside the visible folders.
    const bool listed = titles == BrowseFacetTitles::listed;
    return (listed ? QStringLiteral("WITH ") + listedTitleSpellings() + u'\n' : QString())
        + QStringLiteral("SELECT o.id, o.album, o.artist, CASE WHEN ") + visibleTracksCondition(QStringLiteral("o"))
        + QStringLiteral(" THEN 1 ELSE 0 END,\n       o.canonical_tags, o.browse_album_display_artist\nFROM tracks AS o")
        + (listed ? QStringLiteral("\nWHERE o.album IN (SELECT t FROM spellings)") : QString());
}

QString sqliteFastBrowseDisplayArtistExpr(const std::optional<QString>& tableAlias)
{
    const QString p = prefixFor(effectiveAlias(tableAlias));
    const QString e = embeddedAlbumArtist(p + QStringLiteral("canonical_tags"));
    return QStringLiteral("CASE\n  WHEN ") + e + QStringLiteral(" IS NOT NULL AND (")
        + variousArtistsCondition(e, compilationFlagged(p + QStringLiteral("canonical_tags")))
        + QStringLiteral(")\n  THEN ") + seriesLabel(p) + QStringLiteral("\n  WHEN ")
        + flaggedWithoutAlbumArtist(p + QStringLiteral("canonical_tags")) + QStringLiteral("\n  THEN ") + seriesLabel(p)
        + QStringLiteral("\n  ELSE COALESCE(") + e
        + QStringLiteral(", NULLIF(TRIM(") + p + QStringLiteral("artist), ''))\nEND");
}

QString sqliteBrowseGroupingArtistExpr(const std::optional<QString>& tableAlias)
{
    const QString p = prefixFor(effectiveAlias(tableAlias));
    return QStringLiteral("COALESCE(NULLIF(TRIM(") + p + QStringLiteral("browse_album_display_artist), ''), ")
        + sqliteBrowseFacetFromTagsAndAlbumCohortExpr(tableAlias) + u')';
}

std::optional<std::string_view> storedBrowseDisplayArtist(std::optional<std::string_view> stored)
{
    if (!stored)
        return std::nullopt;
    const std::string_view text = SqlFunctions::sqlTrimmed(*stored);
    if (text.empty())
        return std::nullopt;
    return text;
}

QString sqliteExcludeBareVariousArtistsBrowseFacetExpr(QStringView nameColumn)
{
    requireColumnReference(nameColumn);
    const QString name = nameColumn.toString();
    const QString l = QStringLiteral("kavro_artist_key(") + name + u')';
    // A NULL name is dropped, as NOT over it would; a name whose key does not start "va" makes one key.
    return u'(' + name + QStringLiteral(" IS NOT NULL AND NOT (\n  ") + mayKeyAsVariousArtists(name) + QStringLiteral(" AND ") + l
        + QStringLiteral(" GLOB 'va*' AND (") + l + QStringLiteral(" = 'va'\n  OR (") + l + QStringLiteral(" GLOB 'various artists*' AND ")
        + variousArtistsWordsEndThere(l) + QStringLiteral("))\n))");
}

} // namespace kavro::LibraryBrowseAlbumGrouping
