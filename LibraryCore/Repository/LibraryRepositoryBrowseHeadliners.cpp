// Recomputes the stored browse headliner (tracks.browse_album_display_artist) after the facts it
// depends on change. Every operation runs on the caller's writer connection inside the caller's
// write transaction and throws the first database error, so a failure rolls the whole refresh back.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <QJsonArray>
#include <QJsonDocument>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Repository/BrowseFacetRuleRefresh.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/TrackBulkLoadIndexes.h"
#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Metadata/Analysis/VariousArtistsCohortChecks.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/Support/ShownSpelling.h"
#include "LibraryCore/Repository/TracksSqlGuardsShared.h"
#include "LibraryCore/Browse/VASeriesBrowseHeadliner.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// Titles in a fixed order, so that two titles differing only in letter case always resolve the same way.
QStringList sortedTitles(const QSet<QString>& titles)
{
    QStringList list(titles.cbegin(), titles.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// The rows of an alias whose title trims to the given one (SQL text of the program's own) by ASCII
// case, all off the album index: the title itself, the title followed by blanks, and the few titles
// that begin with one.
QString spellingsOfTrimmedTitle(const QString& alias, const QString& trimmedTitle)
{
    const QString a = alias + QStringLiteral(".album");
    return QStringLiteral("((%1 = %2 OR (%1 > %2 AND %1 < %2 || '!') OR (%1 >= ' ' AND %1 < '!'))\n  AND TRIM(%1) = %2 COLLATE NOCASE)")
        .arg(a, trimmedTitle);
}

QString updateDisplayArtistFromExpr(const QString& expression)
{
    return QStringLiteral("UPDATE tracks AS outer\nSET browse_album_display_artist = (") + expression + QStringLiteral(")");
}

// The headliner rule of sqliteRefreshBrowseFacetsSql, run in memory over its rows read once: the
// statement's window passes and its four cohort look-ups per row cost most of a large finish. Every
// comparison is the statement's: titles against the compilation titles by ASCII case (NOCASE),
// keys, spellings and the stored value bytewise, TRIM and LOWER over spaces and ASCII alone.
namespace rule {

std::string_view trimmedSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return lower;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// variousArtistsCondition over a non-NULL name of a row with or without the compilation flag: the
// statement reads the name's artist key, and makes none where the first byte is printable ASCII
// other than "v".
bool variousArtistsName(std::string_view name, bool compilationFlag)
{
    if (!name.empty() && name.front() > ' ' && name.front() <= '~' && name.front() != 'v' && name.front() != 'V')
        return false;
    const std::string l = SqlFunctions::artistKey(name);
    if (!startsWith(l, "va"))
        return false;
    return LibraryBrowseAlbumGrouping::foldedNameReadsAsVariousArtists(QString::fromUtf8(l.data(), qsizetype(l.size())), compilationFlag);
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start).append(to);
        start = at + from.size();
    }
    if (start == 0)
        return;
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

// creditNamesArtist over the keys of the credit and the artist.
bool creditNamesArtist(const std::string& creditKey, const std::string& artistKey)
{
    std::string names = creditKey;
    for (const char* separator : {" & ", ", ", " / ", " + ", " feat. ", " ft. ", " featuring ", " with ", " x "})
        replaceAll(names, separator, ";");
    replaceAll(names, "; ", ";");
    replaceAll(names, " ;", ";");
    return (';' + names + ';').find(';' + artistKey + ';') != std::string::npos;
}

std::optional<std::string> text(const Statement& row, int index)
{
    const std::optional<std::string_view> value = row.optionalUtf8(index);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

struct Bucket {
    std::string key; // the artist key
    std::vector<std::pair<std::string, qint64>> spellings;
    qint64 count = 0;
};

struct Cohort {
    std::vector<Bucket> buckets;
    // Decided once every row is counted.
    const std::string* dominant = nullptr;
    const std::string* dominantKey = nullptr;
    qint64 count = 0;
    qint64 maxBucket = 0;
    qint64 distinct = 0;

    void add(const std::string& artistKey, const std::string& artist)
    {
        auto bucket = std::find_if(buckets.begin(), buckets.end(), [&](const Bucket& b) { return b.key == artistKey; });
        if (bucket == buckets.end())
            bucket = buckets.insert(buckets.end(), Bucket{artistKey, {}, 0});
        ++bucket->count;
        for (auto& [spelling, n] : bucket->spellings)
            if (spelling == artist) {
                ++n;
                return;
            }
        bucket->spellings.emplace_back(artist, 1);
    }

    // Whether an artist of this key sings on the album: an album artist who does is no mistagged one.
    bool holds(const std::string& artistKey) const
    {
        return std::any_of(buckets.cbegin(), buckets.cend(), [&](const Bucket& b) { return b.key == artistKey; });
    }

    // Each bucket spelled as most of its tracks spell it (on a tie the best ranked, then the first
    // bytewise); the dominant
    // bucket the largest (the first key bytewise on a tie).
    void decide()
    {
        const Bucket* top = nullptr;
        for (const Bucket& bucket : buckets) {
            count += bucket.count;
            maxBucket = std::max(maxBucket, bucket.count);
            if (!top || bucket.count > top->count || (bucket.count == top->count && bucket.key < top->key))
                top = &bucket;
        }
        distinct = qint64(buckets.size());
        if (!top)
            return;
        const std::pair<std::string, qint64>* spelled = nullptr;
        const auto rank = [](const std::string& s) {
            return MetadataUnicodeNormalization::spellingRank(QString::fromUtf8(s.data(), qsizetype(s.size())));
        };
        for (const auto& spelling : top->spellings) {
            if (!spelled || spelling.second > spelled->second) {
                spelled = &spelling;
                continue;
            }
            if (spelling.second == spelled->second) {
                const int a = rank(spelling.first);
                const int b = rank(spelled->first);
                if (a < b || (a == b && spelling.first < spelled->first))
                    spelled = &spelling;
            }
        }
        dominant = &spelled->first;
        dominantKey = &top->key;
    }
};

struct Row {
    qint64 id = 0;
    std::string foldedAlbum;
    std::string cohort;
    std::string trimmedAlbum;
    std::string artist;
    std::string headlinerKey;
    std::optional<std::string> albumArtist;
    bool variousArtists = false;
    bool compilationFlag = false; // the row's own flag, whatever its album artist
    bool flagged = false; // the flag without an album artist
    std::optional<std::string> stored;

    // Names its own artist: stays in that artist's album where a compilation shares its title.
    bool namesOwnArtist() const
    {
        const std::string_view name = albumArtist ? std::string_view(*albumArtist) : std::string_view(artist);
        return !variousArtists && !flagged && !trimmedSpaces(name).empty() && !variousArtistsName(name, compilationFlag);
    }
};

// Returns the titles (trimmed, ASCII-lowered) that hold a visible compilation track.
std::unordered_set<std::string> refresh(Connection& db, const std::optional<QString>& listedTitles)
{
    const QString sql = LibraryBrowseAlbumGrouping::sqliteBrowseFacetRuleRowsSql(
        listedTitles ? LibraryBrowseAlbumGrouping::BrowseFacetTitles::listed : LibraryBrowseAlbumGrouping::BrowseFacetTitles::every);
    std::vector<Row> rows;
    std::unordered_set<std::string> compilationTitles;
    std::unordered_map<std::string, Cohort> cohorts;
    static constexpr std::string_view kMembers[] = {"album_artist", "is_compilation"};
    const auto read = [&](const Statement& statement) {
        sqlite3_stmt* handle = statement.handle();
        Row row;
        row.id = statement.columnInt64(0);
        const std::string_view album = statement.optionalUtf8(1).value_or(std::string_view());
        row.trimmedAlbum = std::string(trimmedSpaces(album));
        row.foldedAlbum = asciiLower(row.trimmedAlbum);
        row.artist = std::string(statement.optionalUtf8(2).value_or(std::string_view()));
        // The members kavro_canonical_tag reads, in one pass; NULL tags hold none.
        std::optional<std::string> members[2];
        if (sqlite3_column_type(handle, 4) != SQLITE_NULL)
            SqlFunctions::readCanonicalTagMembers(statement.optionalUtf8(4).value_or(std::string_view()), kMembers, members);
        row.albumArtist = std::move(members[0]);
        // The release headliner's key: the album-artist tag, else the trimmed artist, else ''.
        const std::string_view trimmedArtist = SqlFunctions::sqlTrimmed(row.artist);
        row.headlinerKey = SqlFunctions::artistKey(row.albumArtist ? std::string_view(*row.albumArtist) : trimmedArtist);
        const std::string albumKey = SqlFunctions::albumKey(album);
        // The album key and the release headliner key, apart whatever bytes either holds.
        row.cohort = std::to_string(albumKey.size()) + ':' + albumKey + row.headlinerKey;
        row.compilationFlag = members[1] == "1";
        row.variousArtists = row.albumArtist && variousArtistsName(*row.albumArtist, row.compilationFlag);
        row.flagged = !row.albumArtist && row.compilationFlag;
        if (sqlite3_column_type(handle, 5) == SQLITE_TEXT)
            row.stored = text(statement, 5);
        const bool visible = sqlite3_column_int64(handle, 3) != 0;
        if (visible && (row.variousArtists || row.flagged))
            compilationTitles.insert(row.foldedAlbum);
        if (visible && !trimmedArtist.empty())
            cohorts[row.cohort].add(SqlFunctions::artistKey(row.artist), row.artist);
        rows.push_back(std::move(row));
    };
    if (listedTitles)
        db.fetchAll(sql, *listedTitles, read);
    else
        db.fetchAll(sql, read);
    for (auto& [key, cohort] : cohorts)
        cohort.decide();

    const std::string series = LibraryBrowseAlbumGrouping::variousArtistsSeriesLabelPrefix.toString().toStdString();
    std::vector<std::pair<qint64, std::string>> writes;
    for (const Row& row : rows) {
        // A title with a compilation track takes the series headliner, a padded spelling of it too,
        // except on the rows that name their own artist.
        if (compilationTitles.contains(row.foldedAlbum) && !row.namesOwnArtist())
            continue;
        const auto found = cohorts.find(row.cohort);
        const Cohort* cohort = found == cohorts.end() ? nullptr : &found->second;
        const std::string* dominant = cohort ? cohort->dominant : nullptr;
        std::string value;
        if (row.albumArtist && !row.variousArtists && dominant && row.headlinerKey != *cohort->dominantKey
            && !creditNamesArtist(*cohort->dominantKey, row.headlinerKey) && !cohort->holds(row.headlinerKey) && cohort->count > 0
            && (cohort->maxBucket == cohort->count
                || (cohort->distinct <= LibraryBrowseAlbumGrouping::browseContradictoryEmbedPreferDominantMaxDistinctHotBuckets
                    && cohort->maxBucket + cohort->maxBucket >= cohort->count)))
            value = *dominant;
        else if (row.variousArtists || row.flagged)
            value = series + row.trimmedAlbum;
        else
            value = row.albumArtist ? *row.albumArtist : dominant ? *dominant : row.artist;
        if (row.stored != value)
            writes.emplace_back(row.id, std::move(value));
    }
    // Headliners given to much of the library (a first fill, a recovery) go in faster without the
    // indexes over them, each built again after in one sorted pass.
    QStringList rebuilt;
    if (!listedTitles && writes.size() >= 4096 && writes.size() * 4 >= rows.size()) {
        for (const QString& name : {QStringLiteral("tracks_artist_spelling_idx"), QStringLiteral("tracks_trimmed_headliner_idx")}) {
            if (db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'index' AND name = ?"), name)
                    .value_or(0)
                > 0) {
                db.execute(QStringLiteral("DROP INDEX main.") + name);
                rebuilt.append(name);
            }
        }
    }
    CachedStatement update = db.cached(QStringLiteral("UPDATE tracks SET browse_album_display_artist = ?1 WHERE id = ?2"));
    for (const auto& [id, value] : writes) {
        sqlite3_bind_text(update->handle(), 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update->handle(), 2, id);
        update->step();
        update->reset();
    }
    for (const QString& name : std::as_const(rebuilt))
        TrackBulkLoadIndexes::create(db, name);
    return compilationTitles;
}

} // namespace rule

} // namespace

void BrowseFacetRuleRefresh::refreshForAlbumTitles(Connection& db, const QSet<QString>& albumTitles)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || albumTitles.isEmpty())
        return;
    rule::refresh(db, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sortedTitles(albumTitles))).toJson(QJsonDocument::Compact)));
}

void LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(Connection& db, const QSet<QString>& albumTitles)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || albumTitles.isEmpty())
        return;
    const QStringList titles = sortedTitles(albumTitles);
    const QString listed = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(titles)).toJson(QJsonDocument::Compact));

    // Only rows whose value really changes are written, so a refresh that finds nothing new
    // commits no change for the observers. The rule in memory gives what the refresh statement
    // gives, where the statement's window passes over a title a million rows share took seconds.
    // The rule's read of the titles' rows tells which of them hold a compilation track: a second
    // read of every row of a shared title cost a tenth of an edit's time.
    const std::unordered_set<std::string> seriesTitles = rule::refresh(db, listed);
    for (const QString& title : titles) {
        if (seriesTitles.contains(rule::asciiLower(rule::trimmedSpaces(title.toStdString()))))
            refreshVASeriesBrowseHeadlinersForAlbumTitle(db, title);
    }
    refreshBrowseAlbumReleasesListed(db, listed);
}

void LibraryRepository::backfillEmptyBrowseAlbumDisplayArtistsFast(Connection& db)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    db.run(updateDisplayArtistFromExpr(LibraryBrowseAlbumGrouping::sqliteFastBrowseDisplayArtistExpr(QStringLiteral("outer")))
           + QStringLiteral("\nWHERE browse_album_display_artist IS NULL\n   OR TRIM(browse_album_display_artist) = ''"));
}

void LibraryRepository::refreshAllBrowseAlbumDisplayArtists(Connection& db)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    rule::refresh(db, std::nullopt);
    refreshVASeriesBrowseHeadliners(db, true);
    refreshAllBrowseAlbumReleases(db);
}

void LibraryRepository::refreshBrowseAlbumReleases(Connection& db, const QSet<QString>& albumTitles)
{
    if (albumTitles.isEmpty())
        return;
    refreshBrowseAlbumReleasesListed(
        db, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sortedTitles(albumTitles))).toJson(QJsonDocument::Compact)));
}

void LibraryRepository::refreshAllBrowseAlbumReleases(Connection& db)
{
    refreshBrowseAlbumReleasesListed(db, std::nullopt);
}

void LibraryRepository::refreshBrowseAlbumReleasesListed(Connection& db, const std::optional<QString>& listedTitlesJson)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    struct Row {
        qint64 id;
        QString stored;
    };
    const auto json = [](const QSet<QString>& values) {
        QStringList list(values.cbegin(), values.cend());
        std::sort(list.begin(), list.end());
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
    };
    // Keyed as the album tiles group: the headliner's and the title's name keys, so that every
    // spelling of an album ("Café Noir", "Cafe Noir", "CAFÉ NOIR") is split into the same releases.
    // A listed title brings every spelling of its key.
    std::optional<QString> titlesJson = listedTitlesJson;
    if (listedTitlesJson) {
        QSet<QString> listed;
        for (const QJsonValue& value : QJsonDocument::fromJson(listedTitlesJson->toUtf8()).array())
            listed.insert(value.toString());
        titlesJson = json(spellingsOfAlbumTitles(db, listed));
    }
    // Only a title whose tracks, over all its spellings, carry more than one year can hold two
    // releases, so only those titles' rows are read whole (and only those rows' visibility is worked
    // out); rows that still store a release are read too, to be cleared.
    const QString filter = titlesJson ? QStringLiteral("t.album IN (SELECT value FROM json_each(?1))") : QStringLiteral("1");
    QHash<QString, std::pair<qint64, qint64>> yearsByKey;
    QHash<QString, QStringList> spellingsByKey;
    const auto years = [&](const Statement& row) {
        const QString album = row.text(0);
        const QString key = MetadataUnicodeNormalization::browseAlbumCompareKey(album);
        const qint64 least = row.columnInt64(1);
        const qint64 most = row.columnInt64(2);
        const auto known = yearsByKey.constFind(key);
        yearsByKey.insert(key, known == yearsByKey.constEnd() ? std::pair{least, most}
                                                              : std::pair{std::min(known->first, least), std::max(known->second, most)});
        spellingsByKey[key].append(album);
    };
    const QString yearsSql = QStringLiteral("SELECT t.album, MIN(t.year), MAX(t.year) FROM tracks AS t\nWHERE ") + filter
        + QStringLiteral(" AND t.year IS NOT NULL\nGROUP BY t.album");
    if (titlesJson)
        db.fetchAll(yearsSql, *titlesJson, years);
    else
        db.fetchAll(yearsSql, years);
    QSet<QString> split;
    for (auto it = yearsByKey.cbegin(); it != yearsByKey.cend(); ++it)
        if (it->first != it->second)
            for (const QString& album : spellingsByKey.value(it.key()))
                split.insert(album);

    // A phone's row takes the release its hub named (a phone's rows share one placeholder folder,
    // so the folder rule cannot tell its releases apart); the step that adds the column runs after
    // the one that first fills the releases.
    const bool hubReleases = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('tracks') WHERE name = 'hub_album_release'"))
                                 .value_or(0) > 0;
    const QString hubRelease = hubReleases ? QStringLiteral("t.hub_album_release") : QStringLiteral("NULL");
    const QString sql = QStringLiteral("SELECT t.id, t.path, t.year, TRIM(COALESCE(t.browse_album_display_artist, '')), t.album,\n"
                                       "       t.browse_album_release, (")
        + browseVisibleTracksPredicate(QStringLiteral("t")) + QStringLiteral("), ") + hubRelease
        + QStringLiteral("\nFROM tracks AS t\nWHERE ") + filter
        + QStringLiteral("\n  AND (t.browse_album_release != '' OR t.album IN (SELECT value FROM json_each(?2)) OR ") + hubRelease
        + QStringLiteral(" != '')");
    QHash<QString, QList<Row>> albums;
    QHash<QString, QList<LibraryBrowseAlbumGrouping::BrowseReleaseTrack>> albumTracks;
    QList<qint64> hiddenStale;
    // Only rows whose release changes are written, so a refresh that finds nothing new commits nothing.
    QHash<QString, QList<qint64>> changed;
    // Each distinct headliner and title is keyed once: the rows of a title thousands of albums share
    // repeat a few spellings, and working the key out again for every row cost most of the read.
    QHash<QString, QString> artistKeys;
    QHash<QString, QString> albumKeys;
    // A release folder is its track's folder read once: an album's tracks share it.
    QHash<QString, QString> releaseFolders;
    const auto keyOf = [](QHash<QString, QString>& keys, const QString& text, QString (*key)(QStringView)) {
        auto known = keys.constFind(text);
        if (known == keys.constEnd())
            known = keys.insert(text, key(text));
        return *known;
    };
    CachedStatement select = db.cached(sql);
    if (titlesJson)
        select->bind(1, *titlesJson);
    select->bind(2, json(split));
    while (select->step()) {
        const qint64 id = select->columnInt64(0);
        const QString stored = select->optionalText(5).value_or(QString());
        if (select->optionalInt64(6).value_or(0) == 0) {
            if (!stored.isEmpty())
                hiddenStale.append(id);
            continue;
        }
        if (const std::optional<QString> named = select->optionalText(7)) {
            if (*named != stored)
                changed[*named].append(id);
            continue;
        }
        const QString album = keyOf(artistKeys, select->text(3), &MetadataUnicodeNormalization::browseArtistCompareKey) + QChar(31)
            + keyOf(albumKeys, select->text(4), &MetadataUnicodeNormalization::browseAlbumCompareKey);
        albums[album].append({id, stored});
        const QString path = select->text(1);
        const QString folder = PathMetadataInference::pathByDeletingLastComponent(path);
        auto release = releaseFolders.constFind(folder);
        if (release == releaseFolders.constEnd())
            release = releaseFolders.insert(folder, MetadataAnalysis::releaseFolderOf(path));
        albumTracks[album].append({*release, select->optionalInt64(2)});
    }

    changed[QString()].append(hiddenStale);
    for (auto it = albums.cbegin(); it != albums.cend(); ++it) {
        const QStringList releases = LibraryBrowseAlbumGrouping::browseAlbumReleases(albumTracks.value(it.key()));
        for (qsizetype i = 0; i < releases.size(); ++i) {
            if (releases.at(i) != it.value().at(i).stored)
                changed[releases.at(i)].append(it.value().at(i).id);
        }
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        DatabaseChunking::forEachChunk(it.value(), [&](const QList<qint64>& chunk) {
            CachedStatement update = db.cached(QStringLiteral("UPDATE tracks SET browse_album_release = ?\nWHERE id IN (")
                                               + DatabaseChunking::placeholders(chunk.size()) + QStringLiteral(")"));
            update->bind(1, it.key());
            update->bindInt64s(chunk, 2);
            update->run();
        });
    }
}

QSet<QString> LibraryRepository::spellingsOfAlbumTitles(Connection& db, const QSet<QString>& albumTitles)
{
    QSet<QString> spellings = albumTitles;
    const auto take = [&](const Statement& row) { spellings.insert(row.text(0)); };
    // A key NOCASE equal to its title (ASCII letters folded, every other character as it is) is read with it.
    const auto asciiFolded = [](QString text) {
        for (QChar& c : text)
            if (c.unicode() < 0x80)
                c = QChar(QChar::toLower(c.unicode()));
        return text;
    };
    QSet<QString> asked;
    QStringList keys;
    for (const QString& title : albumTitles) {
        const QString key = MetadataUnicodeNormalization::browseAlbumCompareKey(title);
        if (!keys.contains(key))
            keys.append(key);
        for (const QString& spelling : {title, key}) {
            if (asked.contains(asciiFolded(spelling)))
                continue;
            asked.insert(asciiFolded(spelling));
            db.fetchAll(QStringLiteral("SELECT DISTINCT album FROM tracks WHERE album COLLATE NOCASE = ? COLLATE NOCASE"), spelling, take);
        }
    }
    if (keys.isEmpty())
        return spellings;
    std::sort(keys.begin(), keys.end());
    db.fetchAll(QStringLiteral("SELECT DISTINCT album FROM tracks WHERE ") + LibraryBrowseAlbumGrouping::sqliteOddAlbumTitleCondition(u"album")
                    + QStringLiteral("\n  AND kavro_album_key(album) IN (SELECT value FROM json_each(?))"),
                QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact)), take);
    return spellings;
}

QSet<QString> LibraryRepository::albumTitlesWithVariousArtistsEmbedded(Connection& db, bool visibleOnly)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return {};
    const QString sql = QStringLiteral("SELECT DISTINCT TRIM(t.album) AS album_title\nFROM tracks AS t\n"
                                       "WHERE LENGTH(TRIM(COALESCE(t.album, ''))) > 0\n  ")
        + (visibleOnly ? QStringLiteral("AND ") + browseVisibleTracksPredicate(QStringLiteral("t")) : QString())
        + QStringLiteral("\n  AND ")
        + LibraryBrowseAlbumGrouping::sqliteIsCompilationAlbumTrackExpr(u"t.canonical_tags");
    QSet<QString> titles;
    db.fetchAll(sql, [&titles](const Statement& row) {
        const std::optional<QString> title = Text::trimmedNonEmpty(row.optionalText(0));
        if (title)
            titles.insert(*title);
    });
    return titles;
}

void LibraryRepository::refreshVASeriesBrowseHeadlinersForAlbumTitle(Connection& db, const QString& albumTitle)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    const QString title = Text::trimmed(albumTitle);
    if (title.isEmpty())
        return;

    // The series is spelled as the last of its compilation tracks' titles in order, whichever
    // spelling a write touched: the one a refresh of every title ends with.
    QString spelled;
    db.fetchAll(QStringLiteral("SELECT TRIM(va.album) FROM tracks AS va\nWHERE ")
                    + spellingsOfTrimmedTitle(QStringLiteral("va"), QStringLiteral("?1")) + QStringLiteral("\n  AND ")
                    + browseVisibleTracksPredicate(QStringLiteral("va")) + QStringLiteral("\n  AND ")
                    + LibraryBrowseAlbumGrouping::sqliteIsCompilationAlbumTrackExpr(u"va.canonical_tags"),
                title, [&](const Statement& row) { spelled = std::max(spelled, row.text(0)); });
    // Hidden tracks of the title are refreshed too: the headliner belongs to the album title, and to
    // its padded spellings, which the headliner rule leaves to it. A row that names its own artist
    // (another artist's album of the same title) is not the compilation's: the headliner rule keeps
    // it in that artist's album.
    const QString headliner = VASeriesBrowseHeadliner::headliner(spelled.isEmpty() ? title : spelled);
    const QString normalizedHeadliner = headliner.normalized(QString::NormalizationForm_C);
    QList<qint64> staleIds;
    db.fetchAll(QStringLiteral("SELECT t.id, t.browse_album_display_artist FROM tracks AS t\nWHERE ")
                    + spellingsOfTrimmedTitle(QStringLiteral("t"), QStringLiteral("?1")) + QStringLiteral("\n  AND NOT ")
                    + LibraryBrowseAlbumGrouping::sqliteNamesOwnArtistExpr(u"t"),
                title, [&](const Statement& row) {
                    const std::optional<QString> stored = row.optionalText(1);
                    if (!stored || stored->normalized(QString::NormalizationForm_C) != normalizedHeadliner)
                        staleIds.append(row.columnInt64(0));
                });

    // Only rows whose value really changes are written.
    DatabaseChunking::forEachChunk(staleIds, [&](const QList<qint64>& chunk) {
        CachedStatement update = db.cached(QStringLiteral("UPDATE tracks SET browse_album_display_artist = ?\nWHERE id IN (")
                                           + DatabaseChunking::placeholders(chunk.size()) + QStringLiteral(")"));
        update->bind(1, headliner);
        update->bindInt64s(chunk, 2);
        update->run();
    });
}

void LibraryRepository::refreshVASeriesBrowseHeadliners(Connection& db, bool visibleOnly)
{
    for (const QString& title : sortedTitles(albumTitlesWithVariousArtistsEmbedded(db, visibleOnly)))
        refreshVASeriesBrowseHeadlinersForAlbumTitle(db, title);
}

void LibraryRepository::refreshRemainingBareVariousArtistsBrowseFacets(Connection& db)
{
    QStringList titles;
    db.fetchAll(QStringLiteral("SELECT DISTINCT TRIM(album) AS album_title\nFROM tracks\n"
                               "WHERE LENGTH(TRIM(COALESCE(album, ''))) > 0\n  AND (\n"
                               "    browse_album_display_artist = ? COLLATE NOCASE\n"
                               "    OR LOWER(TRIM(COALESCE(browse_album_display_artist, ''))) = 'va'\n"
                               "    OR browse_album_display_artist GLOB 'Various Artists*'\n  )"),
                QStringLiteral("Various Artists"), [&titles](const Statement& row) {
                    if (const std::optional<QString> title = Text::trimmedNonEmpty(row.optionalText(0)))
                        titles.append(*title);
                });
    for (const QString& title : titles)
        refreshVASeriesBrowseHeadlinersForAlbumTitle(db, title);
}

} // namespace kavro
