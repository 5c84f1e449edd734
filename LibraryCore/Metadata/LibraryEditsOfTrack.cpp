/*
 * Finds which fields and canonical facets of a track still carry edits recorded in
 * metadata_patch_audit, and whether a fresh reading of the file matches the one under those edits.
 * Both public functions replay the track's audit rows through standingEdits and merge them into
 * one patch with keptOf. The audit entries say which fields were edited, while the patch takes its
 * values from the stored row. readingUnderliesRow puts that patch on records before comparing them
 * with the row. Both dereference stored.id, so the row must have an id.
 */
#include "LibraryCore/Metadata/LibraryEditsOfTrack.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Metadata/MetadataPatchAuditBatchSummary.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro::LibraryEditsOfTrack {

namespace {

// One edit of the track not undone since: its batch, what it named, the row before it.
struct StandingEdit {
    QString batch;
    MetadataPatchItem edit;
    QString priorTrackJson;
};

// Oldest first.
QList<StandingEdit> standingEdits(Connection& db, qint64 trackId)
{
    // Rows are replayed in id order, so a revert finds the earlier edits of its batch already in
    // the list. With edits of batches b1 and b2 followed by a revert naming b1, b2 is left. The
    // revert row itself is not added.
    QList<StandingEdit> standing;
    db.fetchAll(QStringLiteral("SELECT batch_id, source, applied_patch_json, prior_track_json FROM metadata_patch_audit"
                               " WHERE track_id = ? ORDER BY id"),
                trackId, [&](const Statement& row) {
                    const QString source = row.optionalText(1).value_or(QString());
                    if (MetadataPatchAuditSourceFormatting::isRevertSource(source)) {
                        const QString undone = source.mid(MetadataPatchAuditSourceFormatting::revertPrefix.size());
                        standing.removeIf([&](const StandingEdit& edit) { return edit.batch == undone; });
                        return;
                    }
                    try {
                        standing.append({row.optionalText(0).value_or(QString()), MetadataPatchAuditCoding::decodePatchItem(row.text(2)),
                                         row.optionalText(3).value_or(QString())});
                    } catch (const std::exception&) {
                        // an unreadable entry names no field
                    }
                });
    return standing;
}

// The named facets of stored canonical tags, the rest left out; tags that do not read hold none.
std::optional<TrackCanonicalTagPatch> facetsOf(const std::optional<QString>& canonicalTags, const QSet<QString>& facets)
{
    if (!canonicalTags)
        return std::nullopt;
    try {
        const TrackCanonicalTagPatch held = TrackCanonicalTagPatch::fromJson(QJsonDocument::fromJson(canonicalTags->toUtf8()).object());
        // withoutFacets takes the keys to drop, so the wanted set is turned round: for tags
        // holding a, b and c with a wanted, b and c are collected here and a remains.
        QSet<QString> others;
        for (const QString& key : held.touchingKeys([&](const QString& key) { return !facets.contains(key); }))
            others.insert(key);
        return held.withoutFacets(others);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Several edits of one field give a single entry, because each assignment copies the stored value
// and not the value of the edit. The order of the list therefore makes no difference here.
MetadataPatchItem keptOf(const TrackRecord& stored, const QList<StandingEdit>& standing)
{
    MetadataPatchItem kept;
    kept.trackId = *stored.id;
    QSet<QString> facets;
    TrackMetadataPatch& fields = kept.patch;
    for (const auto& [batch, edit, prior] : standing) {
        const TrackMetadataPatch& named = edit.patch;
        if (named.title)
            fields.title = stored.title;
        if (named.artist)
            fields.artist = stored.artist;
        if (named.album)
            fields.album = stored.album;
        if (named.trackNumber)
            fields.trackNumber = stored.trackNumber;
        if (named.discNumber)
            fields.discNumber = stored.discNumber;
        if (named.year)
            fields.year = stored.year;
        // A missing genre is written as an empty string so that the patch still names the field;
        // an unset optional would read as not edited. Composer follows the same rule.
        if (named.genre)
            fields.genre = stored.genre.value_or(QString());
        if (named.composer)
            fields.composer = stored.composer.value_or(QString());
        if (edit.canonicalPatch)
            for (const QString& key : edit.canonicalPatch->touchingKeys([](const QString&) { return true; }))
                facets.insert(key);
    }
    if (!facets.isEmpty())
        kept.canonicalPatch = facetsOf(stored.canonicalTags, facets); // stored tags that do not read keep no facet
    return kept;
}

// What a reading of a file decides: the tag columns and the tags themselves.
bool sameReading(const TrackRecord& a, const TrackRecord& b)
{
    // Missing and empty text count as equal for genre and composer. Tags are compared as
    // CanonicalTrackTags resolves them from each record, not as the stored text.
    return a.title == b.title && a.artist == b.artist && a.album == b.album && a.durationSeconds == b.durationSeconds
        && a.trackNumber == b.trackNumber && a.discNumber == b.discNumber && a.year == b.year
        && a.genre.value_or(QString()) == b.genre.value_or(QString())
        && a.composer.value_or(QString()) == b.composer.value_or(QString())
        && CanonicalTrackTags::resolving(a) == CanonicalTrackTags::resolving(b);
}

} // namespace

MetadataPatchItem asTheyStand(Connection& db, const TrackRecord& stored)
{
    return keptOf(stored, standingEdits(db, *stored.id));
}

// Decides in two stages: first the part of the row no edit named, then the earlier values of the
// edited fields. The second stage is needed because putting the edits on the reading overwrites
// those fields, which would hide a change made to one of them in the file.
bool readingUnderliesRow(Connection& db, const TrackRecord& stored, const TrackRecord& reading)
{
    const QList<StandingEdit> standing = standingEdits(db, *stored.id);
    const MetadataPatchItem kept = keptOf(stored, standing);
    // The record with the edits put on it, as the row holds them.
    const auto edited = [&](TrackRecord record) -> std::optional<TrackRecord> {
        if (kept.materiallyEmpty())
            return record;
        try {
            kept.applyTo(record);
            record.canonicalizeNames();
            return record;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // Everything the edits leave alone reads as the row holds it.
    const std::optional<TrackRecord> readingEdited = edited(reading);
    // With an edited title B and an unedited artist X in the row, a reading of title A and artist
    // Y becomes B and Y, which differs, so the answer is false. A patch that cannot be applied
    // gives the same answer.
    if (!readingEdited || !sameReading(*readingEdited, stored))
        return false;
    if (standing.isEmpty())
        return true;
    // Each field an edit named reads as it did before the first edit of it, where the row still
    // holds the reading those edits were made on. A row read again since, its edits kept over the
    // new reading (a song an earlier build misread), has no earlier value to go by.
    std::optional<TrackRecord> oldest;
    try {
        oldest = MetadataPatchAuditCoding::decodePriorTrack(standing.constFirst().priorTrackJson);
    } catch (const std::exception&) {
        return true;
    }
    if (const std::optional<TrackRecord> oldestEdited = edited(*oldest); !oldestEdited || !sameReading(*oldestEdited, stored))
        return true;
    // These mark the fields whose first edit has been compared. For a title edited from A to B and
    // then to C, the reading must hold A; the B held before the second edit is passed over.
    bool title = false, artist = false, album = false, trackNumber = false, discNumber = false, year = false, genre = false,
         composer = false;
    QSet<QString> facetsSeen;
    for (const StandingEdit& edit : standing) {
        TrackRecord prior;
        try {
            prior = MetadataPatchAuditCoding::decodePriorTrack(edit.priorTrackJson);
        } catch (const std::exception&) {
            return false;
        }
        const TrackMetadataPatch& named = edit.edit.patch;
        // Sets seen as a side effect, so the edits must be walked oldest first. The chain of calls
        // below can stop before later flags are set, but the function then returns at once.
        const auto readsAsBefore = [&](bool isNamed, bool& seen, const auto& value) {
            if (!isNamed || seen)
                return true;
            seen = true;
            return value(prior) == value(reading);
        };
        const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
        if (!readsAsBefore(bool(named.title), title, [](const TrackRecord& r) { return r.title; })
            || !readsAsBefore(bool(named.artist), artist, [](const TrackRecord& r) { return r.artist; })
            || !readsAsBefore(bool(named.album), album, [](const TrackRecord& r) { return r.album; })
            || !readsAsBefore(bool(named.trackNumber), trackNumber, [](const TrackRecord& r) { return r.trackNumber; })
            || !readsAsBefore(bool(named.discNumber), discNumber, [](const TrackRecord& r) { return r.discNumber; })
            || !readsAsBefore(bool(named.year), year, [](const TrackRecord& r) { return r.year; })
            || !readsAsBefore(bool(named.genre), genre, [&](const TrackRecord& r) { return text(r.genre); })
            || !readsAsBefore(bool(named.composer), composer, [&](const TrackRecord& r) { return text(r.composer); }))
            return false;
        // Facets follow the same first-edit rule key by key: if one edit touched a and b and the
        // next touched b and c, the second compares c alone.
        if (edit.edit.canonicalPatch) {
            QSet<QString> first;
            for (const QString& key : edit.edit.canonicalPatch->touchingKeys([&](const QString& key) { return !facetsSeen.contains(key); }))
                first.insert(key);
            if (!first.isEmpty() && facetsOf(prior.canonicalTags, first) != facetsOf(reading.canonicalTags, first))
                return false;
            facetsSeen.unite(first);
        }
    }
    return true;
}

} // namespace kavro::LibraryEditsOfTrack
