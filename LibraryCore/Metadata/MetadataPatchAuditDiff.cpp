/*
 * Works out what a patch batch changed, as before and after texts for each track, and tallies the
 * changes by field label. For each audit row the builder decodes the prior track, applies the
 * recorded patch to a copy and compares the two. The track's current library row is not consulted,
 * so later edits do not show up. The patch decides which fields are compared at all. The tally
 * needs only the finished changes, whether built here or read back from JSON.
 */
#include "LibraryCore/Metadata/MetadataPatchAuditDiff.h"

#include <algorithm>
#include <QJsonArray>

#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

const QString kDiffAbsentDash = QStringLiteral("\u2014");

// Absent, empty and blank-only text all show as the dash.
QString displayOptionalString(const std::optional<QString>& value)
{
    const QString trimmed = Text::trimmed(value.value_or(QString()));
    return trimmed.isEmpty() ? kDiffAbsentDash : trimmed;
}

QString displayOptionalNumber(const std::optional<int>& value)
{
    return value ? QString::number(*value) : kDiffAbsentDash;
}

// Resolves the canonical tags of both records in full, but reports only the fields the canonical
// patch sets. A resolved value that moved for another reason gets no row here.
void appendCanonicalFieldChanges(const TrackCanonicalTagPatch& canon, const TrackRecord& prior, const TrackRecord& after,
                                 QList<MetadataPatchAuditFieldChange>& into)
{
    const CanonicalTrackTags before = CanonicalTrackTags::resolving(prior);
    const CanonicalTrackTags now = CanonicalTrackTags::resolving(after);
    const auto compare = [&](const char* label, bool examined, const std::optional<QString>& was, const std::optional<QString>& is) {
        if (examined && was != is)
            into.append({QLatin1String(label), displayOptionalString(was), displayOptionalString(is)});
    };
    compare("Album artist (canonical)", canon.albumArtist.has_value(), before.albumArtist, now.albumArtist);
    compare("Album (canonical)", canon.album.has_value(), before.album, now.album);
    compare("Genre (canonical)", canon.genre.has_value(), before.genre, now.genre);
}

QList<MetadataPatchAuditFieldChange> fieldChanges(const TrackRecord& prior, const TrackRecord& after,
                                                  const MetadataPatchItem& applied)
{
    const TrackMetadataPatch& patch = applied.patch;
    QList<MetadataPatchAuditFieldChange> changes;
    // Two conditions make a row: the patch sets the field, and the value really differs. A patch
    // that sets the title to the text it already has therefore leaves no trace in the diff.
    const auto text = [&](const char* label, bool examined, const QString& was, const QString& is) {
        if (examined && was != is)
            changes.append({QLatin1String(label), was, is});
    };
    // Compares the optionals themselves, so an absent number and 0 are different: that change
    // reads as the dash before and "0" after.
    const auto number = [&](const char* label, bool examined, const std::optional<int>& was, const std::optional<int>& is) {
        if (examined && was != is)
            changes.append({QLatin1String(label), displayOptionalNumber(was), displayOptionalNumber(is)});
    };
    // Genre and composer compare as displayed: a lost trailing blank is no change there.
    const auto displayed = [&](const char* label, bool examined, const std::optional<QString>& was,
                               const std::optional<QString>& is) {
        const QString before = displayOptionalString(was);
        const QString now = displayOptionalString(is);
        // Going from absent to a blank-only genre gives no row, since both show as the dash.
        if (examined && before != now)
            changes.append({QLatin1String(label), before, now});
    };
    text("Title", patch.title.has_value(), prior.title, after.title);
    text("Artist", patch.artist.has_value(), prior.artist, after.artist);
    text("Album", patch.album.has_value(), prior.album, after.album);
    number("Track #", patch.trackNumber.has_value(), prior.trackNumber, after.trackNumber);
    number("Disc #", patch.discNumber.has_value(), prior.discNumber, after.discNumber);
    number("Year", patch.year.has_value(), prior.year, after.year);
    displayed("Genre", patch.genre.has_value(), prior.genre, after.genre);
    displayed("Composer", patch.composer.has_value(), prior.composer, after.composer);
    if (applied.canonicalPatch)
        appendCanonicalFieldChanges(*applied.canonicalPatch, prior, after, changes);
    // Reports a request, not a result. There is nothing to compare in the two records, so the row
    // appears whenever the patch asks for the embedding; an absent flag counts as false.
    if (patch.embedSiblingCoverArtIntoFileIfMissing.value_or(false))
        changes.append({QStringLiteral("Embed cover (file)"), kDiffAbsentDash, QStringLiteral("Requested when missing")});
    return changes;
}

} // namespace

QJsonObject MetadataPatchAuditFieldChange::toJson() const
{
    return QJsonObject{
        {QStringLiteral("fieldLabel"), fieldLabel},
        {QStringLiteral("before"), before},
        {QStringLiteral("after"), after},
    };
}

MetadataPatchAuditFieldChange MetadataPatchAuditFieldChange::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    return MetadataPatchAuditFieldChange{
        .fieldLabel = asString(required(object, u"fieldLabel"), u"fieldLabel"),
        .before = asString(required(object, u"before"), u"before"),
        .after = asString(required(object, u"after"), u"after"),
    };
}

QJsonObject MetadataPatchAuditTrackChange::toJson() const
{
    QJsonArray changes;
    for (const MetadataPatchAuditFieldChange& change : fieldChanges)
        changes.append(change.toJson());
    return QJsonObject{
        {QStringLiteral("trackId"), QJsonValue(trackId)},
        {QStringLiteral("path"), path},
        {QStringLiteral("fieldChanges"), changes},
    };
}

MetadataPatchAuditTrackChange MetadataPatchAuditTrackChange::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    MetadataPatchAuditTrackChange change;
    change.trackId = asInt64(required(object, u"trackId"), u"trackId");
    change.path = asString(required(object, u"path"), u"path");
    // Keeps the array's order, which matters because list equality depends on it.
    for (const QJsonValue& field : asArray(required(object, u"fieldChanges"), u"fieldChanges"))
        change.fieldChanges.append(MetadataPatchAuditFieldChange::fromJson(asObject(field, u"fieldChanges")));
    return change;
}

size_t qHash(const MetadataPatchAuditFieldChange& change, size_t seed) noexcept
{
    return RecordHasher(seed).add(change.fieldLabel).add(change.before).add(change.after).result();
}

size_t qHash(const MetadataPatchAuditTrackChange& change, size_t seed) noexcept
{
    return RecordHasher(seed).add(change.trackId).add(change.path).add(change.fieldChanges).result();
}

// Counts in order of first appearance, then sorts. With Title and Genre changed on one track and
// Genre on another, the list grows to Title 1, Genre 2 and is returned as Genre 2, Title 1.
QList<MetadataFacetChangeCount> metadataFacetChangeCounts(const QList<MetadataPatchAuditTrackChange>& changes)
{
    QList<MetadataFacetChangeCount> counts;
    QHash<QString, qsizetype> indexByLabel;
    for (const MetadataPatchAuditTrackChange& track : changes) {
        for (const MetadataPatchAuditFieldChange& field : track.fieldChanges) {
            const auto found = indexByLabel.constFind(field.fieldLabel);
            if (found != indexByLabel.constEnd()) {
                ++counts[*found].count;
                continue;
            }
            // The size before the append is the index the new entry will get; swapping these two
            // statements would store an index one too high.
            indexByLabel.insert(field.fieldLabel, counts.size());
            counts.append({field.fieldLabel, 1});
        }
    }
    const QCollator collator = Collation::localizedCaseInsensitive();
    // Sorting has to wait until counting is done, because indexByLabel holds positions in this
    // list. Labels that the collator treats as equal keep their order of first appearance.
    std::stable_sort(counts.begin(), counts.end(), [&](const MetadataFacetChangeCount& a, const MetadataFacetChangeCount& b) {
        return collator.compare(a.label, b.label) < 0;
    });
    return counts;
}

QList<MetadataPatchAuditTrackChange> MetadataPatchAuditDiffBuilder::trackChanges(const QList<MetadataPatchAuditRecord>& rows)
{
    QList<MetadataPatchAuditTrackChange> changes;
    changes.reserve(rows.size());
    for (const MetadataPatchAuditRecord& row : rows) {
        // A snapshot that does not decode throws out of the whole call, so one bad row means no
        // list at all.
        const TrackRecord prior = MetadataPatchAuditCoding::decodePriorTrack(row.priorTrackJson);
        const MetadataPatchItem applied = row.decodedAppliedPatch();
        TrackRecord after = prior;
        applied.applyTo(after);
        // A track whose patch changed nothing still gets an entry, with an empty list of field
        // changes. The path is the one from the snapshot, as it was before the patch.
        changes.append({.trackId = row.trackId, .path = prior.path, .fieldChanges = fieldChanges(prior, after, applied)});
    }
    const QCollator collator = Collation::localizedCaseInsensitive();
    // Rows whose paths compare equal, such as two rows for the same file, stay in the order they
    // were passed in.
    std::stable_sort(changes.begin(), changes.end(),
                     [&](const MetadataPatchAuditTrackChange& a, const MetadataPatchAuditTrackChange& b) {
                         return collator.compare(a.path, b.path) < 0;
                     });
    return changes;
}

} // namespace kavro
