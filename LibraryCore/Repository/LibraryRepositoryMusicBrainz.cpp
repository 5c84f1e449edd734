// The MusicBrainz lookup cursor and finding cache: per track what an Analyze looked up and found,
// under the fingerprints of its rules and scope, so that the next Analyze goes on with the rest.
#include "LibraryCore/Repository/LibraryRepository.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <vector>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include "LibraryCore/Support/NamedThreadPool.h"
#include <QtConcurrent/QtConcurrentRun>

#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Support/JsonDecodingError.h"

namespace kavro {

namespace {

// Used twice below: as the size handed to the decode pool and as the cap on helpers for one call.
// The calling thread decodes too, so one call has at most four threads at work.
constexpr qsizetype decodeHelpersMax = 3;

QThreadPool& findingsDecodePool()
{
    // A function-local static, so the pool is made on the first call, once even if several threads
    // arrive together, and later calls share it.
    static QThreadPool* const pool = namedPool(QStringLiteral("Kavro.musicBrainzFindingsDecode"), int(decodeHelpersMax));
    return *pool;
}

// Turns stored rows into one flat list, in the order of the texts. A row counts whole or not at
// all, and one that can't be decoded is passed over without an error to the caller. It touches no
// shared state, which lets several threads run it at once on different spans.
QList<MetadataFinding> decodedFindingRows(std::span<const QByteArray> texts)
{
    QList<MetadataFinding> findings;
    for (const QByteArray& text : texts) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // Text that doesn't parse gives a null document, which is no array either, so broken JSON
        // is skipped here. An empty array passes and adds nothing.
        if (!document.isArray())
            continue;
        try {
            // Gathered apart from the result, so that a throw midway leaves nothing behind: if the
            // third of three entries is not an object, the first two are dropped with it.
            QList<MetadataFinding> row;
            for (const QJsonValue& value : document.array()) {
                if (!value.isObject())
                    throw JsonDecodingError(QStringLiteral("finding is not an object"));
                row.append(MetadataFinding::fromJson(value.toObject()));
            }
            findings.append(row);
        } catch (const JsonDecodingError&) {
            // A row from another finding format: looked up again once its fingerprints change.
        }
    }
    return findings;
}

} // namespace

// A track counts as looked up only when the cursor and the finding cache both hold its row under
// these two fingerprints. With a cursor row alone it would be passed over while
// cachedMusicBrainzFindings had nothing to give for it, so the join leaves it out and it is looked
// up again.
QSet<qint64> LibraryRepository::musicBrainzLookedUpTrackIds(const QString& rulesFingerprint,
                                                            const QString& scopeFingerprint) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        QSet<qint64> ids;
        db.fetchAll(QStringLiteral("SELECT c.track_id FROM musicbrainz_lookup_cursor c\n"
                                   "JOIN musicbrainz_finding_cache f ON f.track_id = c.track_id\n"
                                   "WHERE c.rules_fingerprint = ? AND c.scope_fingerprint = ?\n"
                                   "  AND f.rules_fingerprint = ? AND f.scope_fingerprint = ?"),
                    rulesFingerprint, scopeFingerprint, rulesFingerprint, scopeFingerprint,
                    [&](const Statement& row) { ids.insert(row.columnInt64(0)); });
        return ids;
    });
}

QList<MetadataFinding> LibraryRepository::cachedMusicBrainzFindings(const QString& rulesFingerprint,
                                                                    const QString& scopeFingerprint) const
{
    // Only the raw texts are fetched inside the read; the slower decoding starts after it has
    // returned. The query has no ORDER BY, so callers can't rely on an order between tracks.
    const QList<QByteArray> texts = m_db->dbWriter->read([&](Connection& db) {
        QList<QByteArray> rows;
        db.fetchAll(QStringLiteral("SELECT findings_json FROM musicbrainz_finding_cache\n"
                                   "WHERE rules_fingerprint = ? AND scope_fingerprint = ?"),
                    rulesFingerprint, scopeFingerprint, [&](const Statement& row) { rows.append(row.blob(0)); }); // the UTF-8 as stored
        return rows;
    });
    // Decoding is most of a resume's wait: this thread and up to three helpers take small runs of
    // rows in turn (a helper slowed by a busy core holds back no more than one run), and the runs
    // are joined in their order.
    constexpr qsizetype runLength = 256;
    // Rounded up so that a short last run is counted: 600 rows give (600 + 255) / 256 = 3 runs,
    // the last of 88 rows. No rows give 0 runs.
    const qsizetype runCount = (texts.size() + runLength - 1) / runLength;
    // Sized in full before any thread starts. Each run writes only the slot of its own number and
    // the vector never grows, so the slots need no lock.
    std::vector<QList<MetadataFinding>> decodedRuns(static_cast<size_t>(runCount));
    std::atomic<qsizetype> nextRun = 0;
    const auto decodeRuns = [&] {
        // The atomic increment hands each run number to one thread only. Every thread ends by
        // drawing a number past the last run, so the counter finishes above runCount.
        for (qsizetype run = nextRun++; run < runCount; run = nextRun++)
            decodedRuns[size_t(run)] = decodedFindingRows(std::span(texts.constData(), texts.size())
                                                              .subspan(run * runLength, std::min(runLength, texts.size() - run * runLength)));
    };
    // One helper fewer than there are cores and runs, as this thread takes a share: 8 cores and 3
    // runs give min(7, 3, 2) = 2. With no rows runCount - 1 is -1, which the max lifts to 0.
    const qsizetype helpers = std::max<qsizetype>(0, std::min({qsizetype(QThread::idealThreadCount()) - 1, decodeHelpersMax, runCount - 1}));
    QList<QFuture<void>> helping;
    for (qsizetype i = 0; i < helpers; ++i)
        helping.append(QtConcurrent::run(&findingsDecodePool(), decodeRuns));
    // Waited for however this ends: the helpers read the texts in place.
    const auto joinHelpers = qScopeGuard([&] {
        for (QFuture<void>& helper : helping)
            helper.waitForFinished();
    });
    // The calling thread draws from the same counter, so the work goes on even while the pool is
    // busy. A helper that starts late finds no run left and returns.
    decodeRuns();
    // The runs may be read only after this wait. An exception that left a helper is thrown again
    // here rather than lost, and on the normal path the guard then finds the helpers finished.
    for (QFuture<void>& helper : helping)
        helper.waitForFinished();
    QList<MetadataFinding> findings;
    for (const QList<MetadataFinding>& run : decodedRuns)
        findings.append(run);
    return findings;
}

// Stores each track's findings as one JSON array, replacing what the track had. There is one row
// per track, not one per fingerprint pair, so storing under new fingerprints takes the track out
// of the results for the old ones.
void LibraryRepository::cacheMusicBrainzFindings(const QHash<qint64, QList<MetadataFinding>>& findingsByTrackId,
                                                 const QString& rulesFingerprint, const QString& scopeFingerprint,
                                                 const QDateTime& at)
{
    if (findingsByTrackId.isEmpty())
        return;
    m_db->dbWriter->write([&](Connection& db) {
        for (auto it = findingsByTrackId.cbegin(); it != findingsByTrackId.cend(); ++it) {
            QJsonArray array;
            for (const MetadataFinding& finding : it.value())
                array.append(finding.toJson());
            // A track with no findings is stored as an empty array rather than left out.
            // musicBrainzLookedUpTrackIds needs that row, or a lookup that found nothing would be
            // repeated each time.
            const QString json = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
            db.run(QStringLiteral("INSERT INTO musicbrainz_finding_cache\n"
                                  "  (track_id, findings_json, cached_at, rules_fingerprint, scope_fingerprint)\n"
                                  "VALUES (?, ?, ?, ?, ?)\n"
                                  "ON CONFLICT(track_id) DO UPDATE SET\n"
                                  "  findings_json = excluded.findings_json,\n"
                                  "  cached_at = excluded.cached_at,\n"
                                  "  rules_fingerprint = excluded.rules_fingerprint,\n"
                                  "  scope_fingerprint = excluded.scope_fingerprint"),
                   it.key(), json, RecordRow::dateValue(at), rulesFingerprint, scopeFingerprint);
        }
    });
}

// Writes the cursor half of a lookup; cacheMusicBrainzFindings writes the other half, and a track
// counts as done only once both are there under the same fingerprints. An id listed twice just
// updates its row again.
void LibraryRepository::recordMusicBrainzLookups(const QList<qint64>& trackIds,
                                                 const QHash<qint64, QString>& recordingMBIDsByTrackId,
                                                 const QString& rulesFingerprint, const QString& scopeFingerprint,
                                                 const QDateTime& at)
{
    if (trackIds.isEmpty())
        return;
    m_db->dbWriter->write([&](Connection& db) {
        for (qint64 id : trackIds) {
            // A track without an entry in the hash is still recorded, with NULL as its
            // recording_mbid.
            const auto mbid = recordingMBIDsByTrackId.constFind(id);
            db.run(QStringLiteral("INSERT INTO musicbrainz_lookup_cursor\n"
                                  "  (track_id, recording_mbid, looked_up_at, rules_fingerprint, scope_fingerprint)\n"
                                  "VALUES (?, ?, ?, ?, ?)\n"
                                  "ON CONFLICT(track_id) DO UPDATE SET\n"
                                  "  recording_mbid = excluded.recording_mbid,\n"
                                  "  looked_up_at = excluded.looked_up_at,\n"
                                  "  rules_fingerprint = excluded.rules_fingerprint,\n"
                                  "  scope_fingerprint = excluded.scope_fingerprint"),
                   id, mbid != recordingMBIDsByTrackId.cend() ? DatabaseValue(*mbid) : DatabaseValue(),
                   RecordRow::dateValue(at), rulesFingerprint, scopeFingerprint);
        }
    });
}

// Forgets the given tracks in both tables, whatever fingerprints their rows carry, so the next
// lookup query no longer returns them.
void LibraryRepository::invalidateMusicBrainzLookups(const QList<qint64>& trackIds)
{
    if (trackIds.isEmpty())
        return;
    m_db->dbWriter->write([&](Connection& db) {
        for (const QString table : {QStringLiteral("musicbrainz_lookup_cursor"), QStringLiteral("musicbrainz_finding_cache")})
            DatabaseChunking::forEachChunk(trackIds, [&](const QList<qint64>& chunk) {
                // SQLite limits the parameters of one statement, hence the chunks. The
                // placeholders are made from the same chunk that is bound below, so the two counts
                // match. A table name can't be a bound parameter, so it is joined in from the two
                // literals above.
                Statement statement = db.prepare(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE track_id IN (")
                                                 + DatabaseChunking::placeholders(chunk.size()) + u')');
                statement.bindInt64s(chunk);
                statement.run();
            });
    });
}

void LibraryRepository::clearMusicBrainzLookupCursor(const std::optional<QString>& keepingRulesFingerprint,
                                                     const std::optional<QString>& keepingScopeFingerprint)
{
    m_db->dbWriter->write([&](Connection& db) {
        for (const QString table : {QStringLiteral("musicbrainz_lookup_cursor"), QStringLiteral("musicbrainz_finding_cache")}) {
            // A row stays only if both fingerprints match, so a difference in either deletes it:
            // keeping A and B removes a row stored under A and C. If just one of the two is given,
            // it is ignored and both tables are emptied.
            if (keepingRulesFingerprint && keepingScopeFingerprint)
                db.run(QStringLiteral("DELETE FROM ") + table + QStringLiteral("\nWHERE rules_fingerprint != ? OR scope_fingerprint != ?"),
                       *keepingRulesFingerprint, *keepingScopeFingerprint);
            else
                db.run(QStringLiteral("DELETE FROM ") + table);
        }
    });
}

void LibraryRepository::resetMusicBrainzLookupCursor()
{
    // Two absent fingerprints select the unconditional delete, so the cached findings go along
    // with the cursor.
    clearMusicBrainzLookupCursor(std::nullopt, std::nullopt);
}

} // namespace kavro
