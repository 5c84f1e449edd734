// The facet vocabulary of the repair table: column order, titles, display values and the tags a
// track would have after a fix.
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"

#include <algorithm>
#include <functional>
#include <QHash>

#include "LibraryCore/Model/CanonicalTagFacets.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::MetadataRepairAggregation {

namespace {

// facadeColumnOrdering and facetTitle spell this key out themselves. The spellings must stay
// equal, or the embed request loses its column place and its title.
const QString kEmbedSiblingCoverArtKey = QStringLiteral("embedSiblingCoverArt");
const QString kAbsentFacetDash = QStringLiteral("\u2014");

QString facetText(const std::optional<QString>& value)
{
    return value ? *value : kAbsentFacetDash;
}

// Zero is a present value and shows as "0", not as the dash. QString::number adds no group
// separators, so 1999 stays "1999".
QString facetNumber(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : kAbsentFacetDash;
}

// Lifts the track's own number type to the qint64 the tags use, so that both branches of the
// conditionals below have one type; an absent number stays absent.
template <typename Number>
std::optional<qint64> widened(const std::optional<Number>& value)
{
    return value ? std::optional<qint64>(*value) : std::nullopt;
}

using FacetDisplay = std::function<QString(const CanonicalTrackTags&, const Track&)>;

// Maps each facet key to the function that renders it. The map is built on the first call, under
// the language's guarantee for local statics, and only read afterwards.
const QHash<QString, FacetDisplay>& facetDisplays()
{
    using Tags = CanonicalTrackTags;
    static const QHash<QString, FacetDisplay> displays = [] {
        QHash<QString, FacetDisplay> map;
        // The inner lambda is stored in the map and outlives this call, so it captures the member
        // pointer by value; a reference to the parameter would dangle.
        const auto text = [&](const char* key, std::optional<QString> Tags::*facet) {
            map.insert(QLatin1String(key), [facet](const Tags& tags, const Track&) { return facetText(tags.*facet); });
        };
        const auto number = [&](const char* key, std::optional<qint64> Tags::*facet) {
            map.insert(QLatin1String(key), [facet](const Tags& tags, const Track&) { return facetNumber(tags.*facet); });
        };
        // Lists are plain QStringLists, not optionals, so there is no presence to test here and
        // normalizedMultiValueFacet decides what an empty one shows as.
        const auto list = [&](const char* key, QStringList Tags::*facet) {
            map.insert(QLatin1String(key),
                       [facet](const Tags& tags, const Track&) { return Tags::normalizedMultiValueFacet(tags.*facet); });
        };
        // The track's title, artist and album are plain texts, so these three never show the dash:
        // with no facet and an empty track title the cell is empty. Genre and composer are
        // optional on the track as well and can still end in the dash.
        map.insert(QStringLiteral("title"), [](const Tags& tags, const Track& track) { return tags.title.value_or(track.title); });
        map.insert(QStringLiteral("artist"), [](const Tags& tags, const Track& track) { return tags.artist.value_or(track.artist); });
        map.insert(QStringLiteral("album"), [](const Tags& tags, const Track& track) { return tags.album.value_or(track.album); });
        // A facet of 3 beside a track number of 7 shows "3"; without the facet it shows "7", and
        // with neither the dash.
        map.insert(QStringLiteral("track"),
                   [](const Tags& tags, const Track& track) { return facetNumber(tags.track ? tags.track : widened(track.trackNumber)); });
        map.insert(QStringLiteral("disc"),
                   [](const Tags& tags, const Track& track) { return facetNumber(tags.disc ? tags.disc : widened(track.discNumber)); });
        map.insert(QStringLiteral("year"),
                   [](const Tags& tags, const Track& track) { return facetNumber(tags.year ? tags.year : widened(track.year)); });
        map.insert(QStringLiteral("genre"), [](const Tags& tags, const Track& track) { return facetText(tags.genre ? tags.genre : track.genre); });
        map.insert(QStringLiteral("composer"),
                   [](const Tags& tags, const Track& track) { return facetText(tags.composer ? tags.composer : track.composer); });
        // Three states are kept apart: a flag stored as false shows "No", while a flag never set
        // shows the dash.
        map.insert(QStringLiteral("isCompilation"), [](const Tags& tags, const Track&) {
            return tags.isCompilation ? (*tags.isCompilation ? QStringLiteral("Yes") : QStringLiteral("No")) : kAbsentFacetDash;
        });
        list("artists", &Tags::artists);
        list("genres", &Tags::genres);
        list("performers", &Tags::performers);
        number("trackTotal", &Tags::trackTotal);
        number("discTotal", &Tags::discTotal);
        number("bpm", &Tags::bpm);
        // The list type is written out because a nested braced list gives the loop nothing to
        // deduce from. QHash::insert replaces an existing entry, so a key that has a track
        // fallback above must not be repeated here, or it would lose that fallback. A facet with
        // no entry in this map shows as the dash in displayFacet.
        for (const auto& [key, facet] : std::initializer_list<std::pair<const char*, std::optional<QString> Tags::*>>{
                 {"subtitle", &Tags::subtitle}, {"albumArtist", &Tags::albumArtist}, {"artworkPath", &Tags::artworkPath},
                 {"releaseDate", &Tags::releaseDate}, {"originalReleaseDate", &Tags::originalReleaseDate},
                 {"remixer", &Tags::remixer}, {"mixer", &Tags::mixer}, {"producer", &Tags::producer},
                 {"engineer", &Tags::engineer}, {"arranger", &Tags::arranger}, {"conductor", &Tags::conductor},
                 {"compiledBy", &Tags::compiledBy}, {"titleSort", &Tags::titleSort}, {"artistSort", &Tags::artistSort},
                 {"albumSort", &Tags::albumSort}, {"albumArtistSort", &Tags::albumArtistSort}, {"label", &Tags::label},
                 {"comment", &Tags::comment}, {"grouping", &Tags::grouping}})
            text(key, facet);
        return map;
    }();
    return displays;
}

// The narrow fields and the facet keys each one touches.
void accumulateNarrowFacetKeys(const TrackMetadataPatch& patch, QSet<QString>& keys)
{
    // Looks at presence only, so a patch that sets the genre to an empty text still marks both
    // "genre" and "genres".
    const auto touch = [&](bool present, std::initializer_list<const char*> names) {
        if (present)
            for (const char* name : names)
                keys.insert(QLatin1String(name));
    };
    touch(patch.title.has_value(), {"title"});
    touch(patch.artist.has_value(), {"artist", "artists"});
    touch(patch.album.has_value(), {"album"});
    touch(patch.trackNumber.has_value(), {"track"});
    touch(patch.discNumber.has_value(), {"disc"});
    touch(patch.year.has_value(), {"year"});
    touch(patch.genre.has_value(), {"genre", "genres"});
    touch(patch.composer.has_value(), {"composer", "performers"});
    // Tests the optional, not the flag inside it. A request set to false therefore gets its
    // column, where displayNarrowPatchFacet shows the dash.
    if (patch.embedSiblingCoverArtIntoFileIfMissing)
        keys.insert(kEmbedSiblingCoverArtKey);
}

} // namespace

const QStringList& facadeColumnOrdering()
{
    // The order of this list is the order of the columns. Each key stands here once;
    // unionTouchedFacetKeys takes a key out of its set at the first match, so a second mention
    // would have no effect.
    static const QStringList keys{
        QStringLiteral("artist"),        QStringLiteral("artists"),     QStringLiteral("albumArtist"),
        QStringLiteral("artworkPath"),   QStringLiteral("embedSiblingCoverArt"), QStringLiteral("albumSort"),
        QStringLiteral("albumArtistSort"), QStringLiteral("artistSort"), QStringLiteral("titleSort"),
        QStringLiteral("year"),          QStringLiteral("releaseDate"), QStringLiteral("originalReleaseDate"),
        QStringLiteral("trackTotal"),    QStringLiteral("disc"),        QStringLiteral("discTotal"),
        QStringLiteral("composer"),      QStringLiteral("performers"),  QStringLiteral("remixer"),
        QStringLiteral("mixer"),         QStringLiteral("producer"),    QStringLiteral("engineer"),
        QStringLiteral("arranger"),      QStringLiteral("conductor"),   QStringLiteral("compiledBy"),
        QStringLiteral("subtitle"),      QStringLiteral("bpm"),         QStringLiteral("label"),
        QStringLiteral("isCompilation"), QStringLiteral("comment"),     QStringLiteral("grouping"),
    };
    return keys;
}

const QSet<QString>& repairTableCoreFacetKeys()
{
    // Used for membership only, so the order here means nothing; repairTableSupplementalFacetKeys
    // skips these keys.
    static const QSet<QString> keys{QStringLiteral("artworkPath"), QStringLiteral("track"), QStringLiteral("title"),
                                    QStringLiteral("album"), QStringLiteral("genre")};
    return keys;
}

QSet<QString> touchedFacadeKeys(const MetadataPatchItem& item)
{
    QSet<QString> keys;
    accumulateNarrowFacetKeys(item.patch, keys);
    if (item.canonicalPatch) {
        // The predicate accepts every key, so no facet is filtered out. The set folds repeats: a
        // genre set in both the narrow and the canonical patch gives one key.
        for (const QString& key : item.canonicalPatch->touchingKeys([](const QString&) { return true; }))
            keys.insert(key);
    }
    return keys;
}

QStringList unionTouchedFacetKeys(const QList<MergedRepairRow>& rows)
{
    QSet<QString> touched;
    for (const MergedRepairRow& row : rows)
        touched.unite(touchedFacadeKeys(row.mergedPatch));
    QStringList ordered;
    for (const QString& key : facadeColumnOrdering()) {
        // remove reports whether the key was there, so one call both tests it and takes it out,
        // leaving in the set only keys without a fixed place. Touched title, year, artist and
        // genre come out as artist, year, genre, title.
        if (touched.remove(key))
            ordered.append(key);
    }
    QStringList rest(touched.cbegin(), touched.cend());
    // QSet iterates in no defined order; without the sort the trailing columns could change places
    // between runs.
    std::sort(rest.begin(), rest.end());
    return ordered + rest;
}

// Avoids sorting the findings, composing their ids and copying patch values. It has to skip the
// same items as mergedRepairs and mark every field that has a key, or the columns would no longer
// match the merged rows.
QStringList unionTouchedFacetKeysOfFindings(const QList<MetadataFinding>& findings)
{
    // One item holding a (blank) value in every field some item sets: the keys depend on presence only.
    MetadataPatchItem present;
    TrackCanonicalTagPatch canonical;
    bool anyItem = false;
    // Gives the field a default value the first time some item sets it and leaves it alone
    // afterwards. The source's value is never copied.
    const auto mark = [](auto& field, const auto& source) {
        if (source && !field)
            field.emplace();
    };
    for (const MetadataFinding& finding : findings) {
        for (const MetadataPatchItem& item : finding.suggestedPatches) {
            if (item.materiallyEmpty())
                continue;
            anyItem = true;
            const TrackMetadataPatch& patch = item.patch;
            mark(present.patch.title, patch.title);
            mark(present.patch.artist, patch.artist);
            mark(present.patch.album, patch.album);
            mark(present.patch.trackNumber, patch.trackNumber);
            mark(present.patch.discNumber, patch.discNumber);
            mark(present.patch.year, patch.year);
            mark(present.patch.genre, patch.genre);
            mark(present.patch.composer, patch.composer);
            // The flag marked here is false, which is enough because accumulateNarrowFacetKeys
            // asks only whether it is present. The JPEG fields are not marked, as they have no
            // facet key.
            mark(present.patch.embedSiblingCoverArtIntoFileIfMissing, patch.embedSiblingCoverArtIntoFileIfMissing);
            if (item.canonicalPatch) {
// Walks the same facet list as the canonical merge, so a facet added to that list is covered in
// both places.
#define KAVRO_MARK_FACET(name, jsonKey) mark(canonical.name, item.canonicalPatch->name);
                KAVRO_CANONICAL_TAG_FACETS(KAVRO_MARK_FACET)
#undef KAVRO_MARK_FACET
            }
        }
    }
    // With no material item the merge would give no rows, and so no columns.
    if (!anyItem)
        return {};
    // Facets were collected in a separate patch so that the item holds a canonical patch only when
    // some finding sets a facet.
    if (!canonical.isEmpty())
        present.canonicalPatch = canonical;
    // The keys do not depend on the track id, so 0 serves. Going through unionTouchedFacetKeys
    // keeps the companion lists and the column order under one rule.
    return unionTouchedFacetKeys({MergedRepairRow{.trackId = 0, .mergedPatch = present}});
}

QStringList repairTableSupplementalFacetKeys(bool includeLabelAndBPM)
{
    QStringList keys;
    // The result follows the catalog's order, not that of facadeColumnOrdering.
    for (const QString& key : CanonicalTrackTagsCatalog::allFacetKeys()) {
        if (repairTableCoreFacetKeys().contains(key))
            continue;
        if (!includeLabelAndBPM && (key == u"label" || key == u"bpm"))
            continue;
        keys.append(key);
    }
    // The embed request is a patch field, not a tag, so it is added by hand; the check keeps it
    // single if the catalog lists it too.
    if (!keys.contains(kEmbedSiblingCoverArtKey))
        keys.append(kEmbedSiblingCoverArtKey);
    return keys;
}

QString facetTitle(const QString& key)
{
    // Titles are written out because they do not follow from the keys: "trackTotal" reads "Tracks"
    // and "originalReleaseDate" reads "Original release".
    static const QHash<QString, QString> titles{
        {QStringLiteral("title"), QStringLiteral("Title")},
        {QStringLiteral("subtitle"), QStringLiteral("Subtitle")},
        {QStringLiteral("artist"), QStringLiteral("Artist")},
        {QStringLiteral("artists"), QStringLiteral("Artists")},
        {QStringLiteral("album"), QStringLiteral("Album")},
        {QStringLiteral("albumArtist"), QStringLiteral("Album Artist")},
        {QStringLiteral("artworkPath"), QStringLiteral("Artwork path")},
        {QStringLiteral("track"), QStringLiteral("Track")},
        {QStringLiteral("trackTotal"), QStringLiteral("Tracks")},
        {QStringLiteral("disc"), QStringLiteral("Disc")},
        {QStringLiteral("discTotal"), QStringLiteral("Discs")},
        {QStringLiteral("year"), QStringLiteral("Year")},
        {QStringLiteral("releaseDate"), QStringLiteral("Release date")},
        {QStringLiteral("originalReleaseDate"), QStringLiteral("Original release")},
        {QStringLiteral("genre"), QStringLiteral("Genre")},
        {QStringLiteral("genres"), QStringLiteral("Genres")},
        {QStringLiteral("composer"), QStringLiteral("Composer")},
        {QStringLiteral("performers"), QStringLiteral("Performers")},
        {QStringLiteral("remixer"), QStringLiteral("Remixer")},
        {QStringLiteral("mixer"), QStringLiteral("Mixer")},
        {QStringLiteral("producer"), QStringLiteral("Producer")},
        {QStringLiteral("engineer"), QStringLiteral("Engineer")},
        {QStringLiteral("arranger"), QStringLiteral("Arranger")},
        {QStringLiteral("conductor"), QStringLiteral("Conductor")},
        {QStringLiteral("compiledBy"), QStringLiteral("Compiled by")},
        {QStringLiteral("titleSort"), QStringLiteral("Title sort")},
        {QStringLiteral("artistSort"), QStringLiteral("Artist sort")},
        {QStringLiteral("albumSort"), QStringLiteral("Album sort")},
        {QStringLiteral("albumArtistSort"), QStringLiteral("Album artist sort")},
        {QStringLiteral("label"), QStringLiteral("Label")},
        {QStringLiteral("bpm"), QStringLiteral("BPM")},
        {QStringLiteral("isCompilation"), QStringLiteral("Compilation")},
        {QStringLiteral("comment"), QStringLiteral("Comment")},
        {QStringLiteral("grouping"), QStringLiteral("Grouping")},
        {QStringLiteral("embedSiblingCoverArt"), QStringLiteral("Embed sibling cover")},
    };
    // The key serves as its own default, so a facet added without a title shows its raw key as the
    // heading instead of an empty one.
    return titles.value(key, key);
}

QString displayFacet(const QString& key, const CanonicalTrackTags& tags, const Track& hotFallback)
{
    // Both iterators come from the same static map, so they can be compared. The embed key has no
    // entry there and gives the dash; its text comes from displayNarrowPatchFacet.
    const auto display = facetDisplays().constFind(key);
    return display == facetDisplays().constEnd() ? kAbsentFacetDash : (*display)(tags, hotFallback);
}

QString displayNarrowPatchFacet(const QString& key, const TrackMetadataPatch& patch)
{
    // value_or(false) treats an absent request and one set to false alike.
    if (key == kEmbedSiblingCoverArtKey && patch.embedSiblingCoverArtIntoFileIfMissing.value_or(false))
        return QStringLiteral("Embed sibling cover");
    return kAbsentFacetDash;
}

CanonicalTrackTags simulatedCanonicalAfterApply(const Track& track, const MetadataPatchItem& mergedItem)
{
    // Works on the resolved tags and leaves the track as it is. If the item holds a narrow genre
    // "Rock" and a canonical genre "Indie", the result has "Indie"; this is why
    // mergingOperatorOverlay clears suggested facets under typed values.
    return mergedItem.appliedTo(track.resolvedCanonicalTags());
}

} // namespace kavro::MetadataRepairAggregation
