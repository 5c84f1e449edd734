/*
 * Turns the text typed for one facet into a patch item and gathers such items in an overlay keyed
 * by track id. The build function picks the field from the key, reads the text with the integer,
 * flag or list helpers, and returns nothing when the text is refused. The merge function then lays
 * the item over what the track already has, and effectiveMerged combines that overlay with the
 * row's own suggestion when a result is wanted. A bulk edit goes through the same two steps for
 * each target row, after one trial build has shown that the text is accepted.
 */
#include "LibraryCore/Metadata/MetadataFixOperatorPatchFragment.h"

#include <QStringList>

namespace kavro {

namespace MetadataFixOperatorPatchFragment {

namespace {

std::optional<qint64> integerAtLeast(const QString& text, qint64 least)
{
    const auto value = integerValue(text);
    return value && *value >= least ? value : std::nullopt;
}

// Case does not matter. The word "embed" counts as yes only where the caller allows it, which
// build does for the cover art key and not for isCompilation. An unknown or empty word gives
// nothing, so build refuses it instead of taking it as no.
std::optional<bool> flagValue(const QString& text, bool acceptsEmbed)
{
    const QString word = text.toLower();
    if (word == u"1" || word == u"yes" || word == u"true" || word == u"on" || (acceptsEmbed && word == u"embed"))
        return true;
    if (word == u"0" || word == u"no" || word == u"false" || word == u"off")
        return false;
    return std::nullopt;
}

bool isPlainTextFacet(const QString& key)
{
    // These keys must match the names array in canonicalStringFacet. A key present only here would
    // be accepted by build yet set no field.
    static const QSet<QString> keys{u"subtitle"_qs, u"remixer"_qs, u"mixer"_qs,     u"producer"_qs, u"engineer"_qs,
                                    u"arranger"_qs, u"conductor"_qs, u"compiledBy"_qs, u"comment"_qs, u"grouping"_qs};
    return keys.contains(key);
}

} // namespace

std::optional<qint64> integerValue(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype digits = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
    // A lone sign has no digits and is no number.
    if (digits == text.size())
        return std::nullopt;
    // Checked by hand because toLongLong alone would also accept surrounding whitespace. "+7" and
    // "-3" pass; "1 2", "4.0" and "+-1" do not.
    for (qsizetype i = digits; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // The plus sign is dropped before the conversion. A number beyond 64 bits, such as
    // 9223372036854775808, leaves ok false and gives nothing.
    const qint64 value = (text.front() == u'+' ? text.mid(1) : text).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QStringList listValue(const QString& text)
{
    QStringList entries;
    // The split drops pieces of zero length only; a piece of blanks is caught after trimming. "A;
    // ;B;A" gives A, B, A.
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
        const QString entry = piece.trimmed();
        if (!entry.isEmpty())
            entries.append(entry);
    }
    return entries;
}

TrackCanonicalTagPatch canonicalStringFacet(const QString& key, const QString& text)
{
    TrackCanonicalTagPatch patch;
    if (text.isEmpty() || !isPlainTextFacet(key))
        return patch;
    // Both arrays are read with the same index, so a new facet must go in at the same position in
    // each.
    std::optional<QString>* fields[] = {&patch.subtitle, &patch.remixer,   &patch.mixer,      &patch.producer, &patch.engineer,
                                        &patch.arranger, &patch.conductor, &patch.compiledBy, &patch.comment,  &patch.grouping};
    const char16_t* names[] = {u"subtitle", u"remixer", u"mixer", u"producer", u"engineer",
                               u"arranger", u"conductor", u"compiledBy", u"comment", u"grouping"};
    for (size_t i = 0; i < std::size(names); ++i) {
        if (key == QStringView(names[i]))
            *fields[i] = text;
    }
    return patch;
}

// Exactly one branch runs, chosen by the key. A refused text or unknown key returns nothing, which
// differs from an item that changes nothing: an empty label is accepted as an item without a
// change, while an empty year is refused. An empty text for artists, performers or genres assigns
// an empty list.
std::optional<MetadataPatchItem> build(qint64 trackId, const QString& key, const QString& typed)
{
    const QString t = typed.trimmed();
    MetadataPatchItem item{trackId, {}, std::nullopt};
    TrackMetadataPatch& narrow = item.patch;
    // Creates the canonical patch on first use, so an item for a narrow field such as title keeps
    // it absent.
    const auto canonical = [&item]() -> TrackCanonicalTagPatch& {
        if (!item.canonicalPatch)
            item.canonicalPatch = TrackCanonicalTagPatch{};
        return *item.canonicalPatch;
    };
    // Numbers a file stores from 1 up; 0 and negatives are refused rather than written.
    const auto positive = [&t](std::optional<qint64>& field) {
        field = integerAtLeast(t, 1);
        return field.has_value();
    };

    if (key == u"title")
        narrow.title = t;
    else if (key == u"artist")
        narrow.artist = t;
    else if (key == u"album")
        narrow.album = t;
    else if (key == u"genre")
        narrow.genre = t;
    else if (key == u"composer")
        narrow.composer = t;
    else if (key == u"track") {
        if (!positive(narrow.trackNumber))
            return std::nullopt;
    } else if (key == u"disc") {
        if (!positive(narrow.discNumber))
            return std::nullopt;
    } else if (key == u"year") {
        if (!positive(narrow.year))
            return std::nullopt;
    } else if (key == u"embedSiblingCoverArt") {
        narrow.embedSiblingCoverArtIntoFileIfMissing = flagValue(t, true);
        if (!narrow.embedSiblingCoverArtIntoFileIfMissing)
            return std::nullopt;
    } else if (key == u"artists")
        canonical().artists = listValue(t);
    else if (key == u"performers")
        canonical().performers = listValue(t);
    else if (key == u"genres")
        canonical().genres = listValue(t);
    else if (key == u"albumArtist" || key == u"artworkPath" || key == u"albumSort" || key == u"albumArtistSort"
             || key == u"artistSort" || key == u"titleSort" || key == u"releaseDate" || key == u"originalReleaseDate"
             || key == u"label") {
        TrackCanonicalTagPatch& patch = canonical();
        if (!t.isEmpty()) {
            // Every alternative is an optional string field of the same patch, so the reference
            // binds to the field itself and the assignment below reaches the item. The outer
            // condition has already limited the keys, which leaves label as the last case.
            std::optional<QString>& field = key == u"albumArtist"        ? patch.albumArtist
                                            : key == u"artworkPath"      ? patch.artworkPath
                                            : key == u"albumSort"        ? patch.albumSort
                                            : key == u"albumArtistSort"  ? patch.albumArtistSort
                                            : key == u"artistSort"       ? patch.artistSort
                                            : key == u"titleSort"        ? patch.titleSort
                                            : key == u"releaseDate"      ? patch.releaseDate
                                            : key == u"originalReleaseDate" ? patch.originalReleaseDate
                                                                            : patch.label;
            field = t;
        }
    } else if (isPlainTextFacet(key))
        item.canonicalPatch = canonicalStringFacet(key, t);
    else if (key == u"bpm") {
        // Zero is accepted here, unlike the totals below. The call to canonical() has created the
        // patch, so the next line can read it through the arrow.
        canonical().bpm = integerAtLeast(t, 0);
        if (!item.canonicalPatch->bpm)
            return std::nullopt;
    } else if (key == u"trackTotal") {
        if (!positive(canonical().trackTotal))
            return std::nullopt;
    } else if (key == u"discTotal") {
        if (!positive(canonical().discTotal))
            return std::nullopt;
    } else if (key == u"isCompilation") {
        canonical().isCompilation = flagValue(t, false);
        if (!item.canonicalPatch->isCompilation)
            return std::nullopt;
    } else
        return std::nullopt;
    return item;
}

} // namespace MetadataFixOperatorPatchFragment

namespace MetadataFixOperatorOverlay {

void mergeOperatorFragment(MetadataFixOperatorOverlays& overlays, const Row& row, const MetadataPatchItem& fragment)
{
    // A track without an entry starts from an empty item with its own id, so a first edit takes
    // the same merge as later ones.
    const MetadataPatchItem existing = overlays.value(row.trackId, MetadataPatchItem{row.trackId, {}, std::nullopt});
    const MetadataPatchItem merged = MetadataRepairAggregation::mergePatchItemsForSameTrack(existing, fragment);
    // Removing the entry here keeps the overlay free of items that change nothing, so having an
    // entry means having an override.
    if (merged.materiallyEmpty())
        overlays.remove(row.trackId);
    else
        overlays.insert(row.trackId, merged);
}

MetadataPatchItem effectiveMerged(const MetadataFixOperatorOverlays& overlays, const Row& row)
{
    const auto entry = overlays.constFind(row.trackId);
    return MetadataRepairAggregation::mergingOperatorOverlay(
        row.mergedPatch, entry == overlays.cend() ? std::nullopt : std::optional<MetadataPatchItem>(*entry));
}

void clearOperatorOverlay(MetadataFixOperatorOverlays& overlays, const Row& row)
{
    overlays.remove(row.trackId);
}

std::optional<QString> toggledBulkEdit(const std::optional<QString>& current, const QString& facetKey)
{
    // An absent current key equals no text, so the first call always switches a column on.
    if (current == facetKey)
        return std::nullopt;
    return facetKey;
}

void commitLinkedBulk(MetadataFixOperatorOverlays& overlays, const QList<Row>& bulkApplyTargetRows, const QList<Row>& rows,
                      const QHash<qint64, Track>& tracksById, const QString& facetKey, const QString& text)
{
    // An empty target list means the whole table, not nothing to do.
    const QList<Row>& targets = bulkApplyTargetRows.isEmpty() ? rows : bulkApplyTargetRows;
    if (targets.isEmpty())
        return;
    // The trial prefers a row whose track is cached and falls back to the first row. The track id
    // does not affect whether build accepts a text, so one trial decides for all rows before any
    // overlay is touched.
    auto probe = std::find_if(targets.cbegin(), targets.cend(), [&](const Row& row) { return tracksById.contains(row.trackId); });
    if (probe == targets.cend())
        probe = targets.cbegin();
    if (!MetadataFixOperatorPatchFragment::build(probe->trackId, facetKey, text))
        return;
    for (const Row& row : targets) {
        // Rows whose track is not cached keep the overrides they had.
        if (!tracksById.contains(row.trackId))
            continue;
        if (const auto fragment = MetadataFixOperatorPatchFragment::build(row.trackId, facetKey, text))
            mergeOperatorFragment(overlays, row, *fragment);
    }
}

} // namespace MetadataFixOperatorOverlay
} // namespace kavro
