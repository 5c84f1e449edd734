/*
 * Turns the metadata items of an audio file into a TrackCanonicalTagPatch and answers whether the
 * file embeds a picture. The tag reading runs one look-up per facet over the same items, matching
 * hint lists against identifiers, and some look-ups first take out items whose longer names would
 * match by accident. Fields of their own are read first; the role and name pairs of the credit
 * lists come last and fill only what is still empty. The artwork functions ask the common items
 * first and then the full metadata. Nothing is kept between calls, as the hint lists are constant.
 */
#include "LibraryCore/Tags/CanonicalEnrichment.h"

#include <initializer_list>
#include <iterator>

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/EmbeddedRasterArtworkMetadata.h"
#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/MetadataItemSource.h"
#include "LibraryCore/Tags/TagFieldLookup.h"

namespace kavro::AudioMetadataReader {

namespace {

// Hints name each facet's field in every tag format we read: ID3 frames, MP4 atoms (freeform
// ones end in the field name), Vorbis comment names and RIFF INFO chunks. Matching is by
// containment, ignoring case, so a Vorbis or freeform name like "LABEL" covers all of them.
const QStringList kTrackKeys{QStringLiteral("TRCK"), QStringLiteral("track"), QStringLiteral("Track"), QStringLiteral("trkn"), QStringLiteral("ITRK"), QStringLiteral("IPRT")};
const QStringList kDiscKeys{QStringLiteral("TPOS"), QStringLiteral("disc"), QStringLiteral("Disc"), QStringLiteral("disk")};
// Vorbis comments carry totals in fields of their own.
const QStringList kTrackTotalHints{QStringLiteral("tracktotal"), QStringLiteral("totaltracks")};
const QStringList kDiscTotalHints{QStringLiteral("disctotal"), QStringLiteral("totaldiscs")};
// The date names carry their format prefix because a bare "date" would also be contained in
// "originaldate" and take the original release date for the release date.
const QStringList kReleaseDateHints{QStringLiteral("TDRC"), QStringLiteral("\u00A9day"), QStringLiteral("release_date"), QStringLiteral("releaseDate"),
                                    QStringLiteral("xiph/DATE"), QStringLiteral("riff/ICRD"), QStringLiteral("caaf/date"),
                                    QStringLiteral("caaf/year"), QStringLiteral("ape/year"), QStringLiteral("id3v1/year")};
const QStringList kOriginalReleaseDateHints{QStringLiteral("TDOR"), QStringLiteral("original_release"), QStringLiteral("originalReleaseDate"),
                                            QStringLiteral("originaldate")};
const QStringList kLabelHints{QStringLiteral("TPUB"), QStringLiteral("label"), QStringLiteral("publisher"), QStringLiteral("organization")};
const QStringList kTitleSortHints{QStringLiteral("TSOT"), QStringLiteral("title_sort"), QStringLiteral("titlesort"), QStringLiteral("itsk/sonm")};
const QStringList kArtistSortHints{QStringLiteral("TSOP"), QStringLiteral("artist_sort"), QStringLiteral("artistsort"), QStringLiteral("itsk/soar")};
const QStringList kAlbumSortHints{QStringLiteral("TSOA"), QStringLiteral("album_sort"), QStringLiteral("albumsort"), QStringLiteral("itsk/soal")};
const QStringList kAlbumArtistSortHints{QStringLiteral("TSO2"), QStringLiteral("album_artist_sort"), QStringLiteral("albumartistsort"),
                                        QStringLiteral("itsk/soaa")};
const QStringList kBpmHints{QStringLiteral("TBPM"), QStringLiteral("bpm"), QStringLiteral("tmpo"), QStringLiteral("beatsperminute")};
const QStringList kPerformerHints{QStringLiteral("performer"), QStringLiteral("performers")};
const QStringList kGenreHints{QStringLiteral("TCON"), QStringLiteral("genre"), QStringLiteral("genres"), QStringLiteral("\u00A9gen")};
const QStringList kArtistHints{QStringLiteral("TPE1"), QStringLiteral("artist"), QStringLiteral("artists"), QStringLiteral("\u00A9ART"), QStringLiteral("riff/IART")};
const QStringList kSubtitleHints{QStringLiteral("TIT3"), QStringLiteral("subtitle"), QStringLiteral("version")};
const QStringList kRemixerHints{QStringLiteral("TPE4"), QStringLiteral("remixer"), QStringLiteral("remixed")};
const QStringList kCommentHints{QStringLiteral("COMM"), QStringLiteral("comment"), QStringLiteral("comments"), QStringLiteral("\u00A9cmt"), QStringLiteral("riff/ICMT")};
const QStringList kGroupingHints{QStringLiteral("GRP1"), QStringLiteral("TIT1"), QStringLiteral("grouping"), QStringLiteral("\u00A9grp"), QStringLiteral("contentgroup")};
const QStringList kCompilationHints{QStringLiteral("TCMP"), QStringLiteral("compilation"), QStringLiteral("cpil")};
// Credits that Vorbis comments and MP4 freeform atoms carry as fields of their own; ID3 keeps
// them in TIPL (below), except the conductor, which has its own frame.
const QStringList kProducerHints{QStringLiteral("producer")};
const QStringList kEngineerHints{QStringLiteral("engineer")};
const QStringList kMixerHints{QStringLiteral("mixer")};
const QStringList kArrangerHints{QStringLiteral("arranger")};
const QStringList kConductorHints{QStringLiteral("TPE3"), QStringLiteral("conductor")};
const QStringList kInvolvedPeopleHints{QStringLiteral("Tipl"), QStringLiteral("involved")};

// Containment hints also hit longer names ("artistsort" in "albumartistsort", "artist" in
// "ALBUMARTIST", "mixer" in "REMIXER"): such items are taken out of the look-up.
const QStringList kAlbumArtistNames{QStringLiteral("albumartist"), QStringLiteral("album_artist"), QStringLiteral("album artist"), QStringLiteral("itsk/aart"),
                                    QStringLiteral("id3/tpe2")};
// "sort" is added because the hint "artist" is contained in "artistsort" too, and a sort key would
// otherwise be read as an artist.
const QStringList kArtistListExclusions = kAlbumArtistNames + QStringList{QStringLiteral("sort")};
// The list of a track's artists that taggers write beside the display credit ("Mira Sol & Kai Lund"):
// ID3's TXXX:ARTISTS, Vorbis and FLAC ARTISTS, the iTunes free-form ARTISTS. It names the list, so
// it comes before the credit's own pieces.
const QStringList kArtistListHints{QStringLiteral("txxx:artists"), QStringLiteral("xiph/artists"),
                                   QStringLiteral("com.apple.itunes:artists"), QStringLiteral("ape/artists")};
const QStringList kRemixNames{QStringLiteral("remix")};
// An ID3 comment under a description ("COMM:iTunPGAP") is another program's field, not the user's.
const QStringList kDescribedComments{QStringLiteral("comm:")};

// The items whose plain-lower-cased identifier holds none of the fragments (the rule names them).
TagItems without(const TagItems& items, TagItem::IdentifierRule rule, const QStringList& lowercasedFragments)
{
    // An item stays when no fragment is found in its identifier. Each rule used here goes with one
    // fixed fragment list; keep that pairing, and add a new rule for a new list.
    return items.where([&](const TagItem& item) {
        return !item.byIdentifier(rule, [&lowercasedFragments](const TagItem& item) {
            for (const QString& fragment : lowercasedFragments) {
                // This comparison is case-sensitive and the identifier is already lower-cased, so
                // a fragment with a capital ASCII letter would match nothing and its items would
                // stay in.
                if (item.plainLowered().contains(fragment))
                    return true;
            }
            return false;
        });
    });
}

// An Error while loading counts as no common items, so that the artwork functions can still go on
// to the full metadata. Exceptions of other types pass through.
QList<MetadataItem> loadCommonOrEmpty(MetadataAsset& asset)
{
    try {
        return asset.loadCommonMetadata();
    } catch (const Error&) {
        return {};
    }
}

void appendSemicolonPieces(QStringView text, QStringList& pieces)
{
    pieces.append(CanonicalTrackTags::listEntries(text));
}

// The semicolon list of the first matching item, plus the values of later items of the same
// field: Vorbis comments repeat a field once per value (ARTIST=Ann, ARTIST=Bob).
std::optional<QStringList> readRepeatedList(const TagItems& items, const QStringList& hints)
{
    const IdentifierHints matcher(hints);
    // The order of the items decides which one comes first, not the order of the hints. A matching
    // item with blank text is passed over and the search goes on.
    for (auto it = items.begin(); it != items.end(); ++it) {
        const TagItem& first = **it;
        if (!matcher.matches(first))
            continue;
        const std::optional<QString> text = Text::trimmedNonEmpty(first.stringValue());
        if (!text)
            continue;
        QStringList pieces;
        appendSemicolonPieces(*text, pieces);
        for (auto later = std::next(it); later != items.end(); ++later) {
            // Later values are gathered by equal identifier, not by the hints, so that two
            // different fields matching the same hints are not mixed. With ARTIST=Ann; Bob
            // followed by ARTIST=Cy, the list is Ann, Bob, Cy. A name repeated in a later item is
            // added again.
            if ((*later)->identifier() != first.identifier())
                continue;
            if (const std::optional<QString> more = Text::trimmedNonEmpty((*later)->stringValue()))
                appendSemicolonPieces(*more, pieces);
        }
        // A field that yields no entries is reported as absent, not as an empty list, which lets
        // the caller try its fallback. Other matching fields are not tried after it.
        if (pieces.isEmpty())
            return std::nullopt;
        return pieces;
    }
    return std::nullopt;
}

// The non-blank pieces of a credit-pair text (role, name, role, name ... joined by NUL), trimmed.
QStringList pairedCreditPieces(QStringView text)
{
    QStringList pieces;
    for (QStringView piece : text.split(QChar(u'\0'), Qt::SkipEmptyParts)) {
        QString trimmed = Text::trimmed(piece);
        if (!trimmed.isEmpty())
            pieces.append(std::move(trimmed));
    }
    return pieces;
}

// The names of ID3 musician credits (TMCL: instrument, name, instrument, name ...).
std::optional<QStringList> readMusicianCreditNames(const TagItems& items)
{
    // Names sit at the odd positions: guitar, Ann, drums, Bob gives Ann and Bob, and an instrument
    // left without a name at the end adds nothing. An item that gives no names is passed over for
    // the next one. Unlike the hints, the TMCL test is case-sensitive.
    for (const TagItem* item : items) {
        if (!item->identifier() || !item->identifier()->contains(u"TMCL"))
            continue;
        const std::optional<QString>& text = item->stringValue();
        if (!text)
            continue;
        const QStringList pieces = pairedCreditPieces(*text);
        QStringList names;
        for (qsizetype i = 1; i < pieces.size(); i += 2)
            names.append(pieces[i]);
        if (!names.isEmpty())
            return names;
    }
    return std::nullopt;
}

// Fills number and total from one combined slot, and asks the separate total fields only when the
// slot gave no total. A slot total of 12 therefore wins over a total field of 10. A total can also
// be set while number stays empty; where nothing is found, both keep what they held.
void readSlot(const TagItems& items, const QStringList& keys, bool excludeTotals,
              const QStringList& separateTotalHints, std::optional<qint64>& number, std::optional<qint64>& total)
{
    if (const std::optional<FractionalSlot> slot = readFractionalSlot(items, keys, excludeTotals)) {
        number = slot->number;
        total = slot->total;
    }
    if (!total) {
        if (const std::optional<int> separate = firstMatchingInt(items, separateTotalHints))
            total = *separate;
    }
}

// The first value wins: a facet that is already set is never overwritten.
void setIfAbsent(std::optional<QString>& facet, std::optional<QString> value)
{
    if (!facet && value)
        facet = std::move(value);
}

void applyInvolvedPeople(const TagItems& items, TrackCanonicalTagPatch& patch)
{
    const IdentifierHints involved(kInvolvedPeopleHints);
    for (const TagItem* item : items) {
        if (!involved.matches(*item))
            continue;
        const std::optional<QString>& text = item->stringValue();
        if (!text)
            continue;
        const QStringList pieces = pairedCreditPieces(*text);
        // Steps through role and name together; the bound i + 1 drops a last role that has no
        // name. The pieces producer, Ann, mix, Bob, engineer set the producer to Ann and the mixer
        // to Bob, and the lone engineer is ignored.
        for (qsizetype i = 0; i + 1 < pieces.size(); i += 2)
            assignCreditRole(pieces[i], pieces[i + 1], patch);
    }
}

// An artwork item alone is not enough, its data must not be empty: the flag starts false and only
// non-empty data handed to the callback raises it.
bool commonArtworkCarriesData(const TagItems& items)
{
    for (const TagItem* item : items) {
        if (!item->commonKey() || *item->commonKey() != MetadataCommonKeys::kArtwork)
            continue;
        bool carries = false;
        item->item().useDataValue([&](const QByteArray& data) { carries = !data.isEmpty(); });
        if (carries)
            return true;
    }
    return false;
}

// Looks at every item whatever its common key, so it can find pictures that
// commonArtworkCarriesData passes over. The decision rests on the item together with its data.
bool anyItemIndicatesArtwork(const TagItems& items)
{
    for (const TagItem* item : items) {
        const MetadataItem& raw = item->item();
        bool indicates = false;
        raw.useDataValue([&](const QByteArray& data) {
            indicates = EmbeddedRasterArtworkMetadata::metadataItemIndicatesEmbeddedRasterPresence(raw, data);
        });
        if (indicates)
            return true;
    }
    return false;
}

} // namespace

TrackCanonicalTagPatch readCanonicalEnrichment(const QList<MetadataItem>& commonMetadata, MetadataAsset& asset)
{
    // The common items stand in only when the full metadata gives no value at all. A full list
    // that loads but is empty is used as it is, and the patch then finds nothing.
    return readCanonicalEnrichment(TagItems(asset.loadMetadataIfReadable().value_or(commonMetadata)));
}

TrackCanonicalTagPatch readCanonicalEnrichment(const TagItems& items)
{
    TrackCanonicalTagPatch patch;

    readSlot(items, kTrackKeys, true, kTrackTotalHints, patch.track, patch.trackTotal);
    readSlot(items, kDiscKeys, false, kDiscTotalHints, patch.disc, patch.discTotal);
    if (const std::optional<QString> date = firstMatchingString(items, kReleaseDateHints))
        patch.releaseDate = normalizedIsoDatePrefix(*date);
    if (const std::optional<QString> date = firstMatchingString(items, kOriginalReleaseDateHints))
        patch.originalReleaseDate = normalizedIsoDatePrefix(*date);
    patch.label = firstMatchingString(items, kLabelHints);
    patch.titleSort = firstMatchingString(items, kTitleSortHints);
    patch.artistSort = firstMatchingString(without(items, TagItem::IdentifierRule::albumArtistName, kAlbumArtistNames), kArtistSortHints);
    patch.albumSort = firstMatchingString(items, kAlbumSortHints);
    patch.albumArtistSort = firstMatchingString(items, kAlbumArtistSortHints);
    if (const std::optional<int> bpm = firstMatchingInt(items, kBpmHints))
        patch.bpm = *bpm;
    // A performer field wins over the musician credits; the TMCL names are read only when no list
    // came out of such a field.
    patch.performers = readRepeatedList(items, kPerformerHints);
    if (!patch.performers)
        patch.performers = readMusicianCreditNames(items);
    patch.genres = readRepeatedList(items, kGenreHints);
    const TagItems artistItems = without(items, TagItem::IdentifierRule::artistListExclusion, kArtistListExclusions);
    // The list field needs a pass of its own before the credit. The hint "artist" matches both,
    // and the first item in file order wins, so in a single pass a TPE1 of "Mira Sol & Kai Lund"
    // standing earlier would hide TXXX:ARTISTS with its two separate names.
    patch.artists = readRepeatedList(artistItems, kArtistListHints);
    if (!patch.artists)
        patch.artists = readRepeatedList(artistItems, kArtistHints);
    patch.subtitle = firstMatchingString(items, kSubtitleHints);
    patch.remixer = firstMatchingString(items, kRemixerHints);
    patch.comment = firstMatchingString(without(items, TagItem::IdentifierRule::describedComment, kDescribedComments), kCommentHints);
    patch.grouping = firstMatchingString(items, kGroupingHints);
    if (const std::optional<QString> flag = firstMatchingString(items, kCompilationHints))
        patch.isCompilation = parseCompilationFlag(*flag);
    else if (firstMatchingInt(items, kCompilationHints))
        patch.isCompilation = true;
    patch.producer = firstMatchingString(items, kProducerHints);
    patch.engineer = firstMatchingString(items, kEngineerHints);
    patch.mixer = firstMatchingString(without(items, TagItem::IdentifierRule::remixName, kRemixNames), kMixerHints);
    patch.arranger = firstMatchingString(items, kArrangerHints);
    patch.conductor = firstMatchingString(items, kConductorHints);
    // Must stay last. The assignments above overwrite their facet even with an absent value, so
    // credits applied earlier would be lost; here they fill only the gaps, and a remixer from TPE4
    // stays. Within this function compiledBy is set by this step alone.
    applyInvolvedPeople(items, patch);
    return patch;
}

// Facets already set in the caller's patch are kept; the credits only add to it.
void applyInvolvedPeople(const QList<MetadataItem>& items, TrackCanonicalTagPatch& patch)
{
    applyInvolvedPeople(TagItems(items), patch);
}

// Maps a free-text role to a facet name by the first fragment it contains, so the order of the
// tests is part of the result. An unknown role gives an empty string, which assignCreditRole takes
// as no facet.
QString creditRoleFacet(QStringView role)
{
    const QString lowered = Text::localeLowercased(role);
    if (lowered.contains(u"remix"))
        return QStringLiteral("remixer");
    // Has to come after the remix test, since "remixer" contains "mix" as well. It also comes
    // before the engineer test, so "Mixing Engineer" counts as mixer.
    if (lowered.contains(u"mix"))
        return QStringLiteral("mixer");
    if (lowered.contains(u"prod"))
        return QStringLiteral("producer");
    if (lowered.contains(u"engineer"))
        return QStringLiteral("engineer");
    if (lowered.contains(u"arrang"))
        return QStringLiteral("arranger");
    if (lowered.contains(u"conduct"))
        return QStringLiteral("conductor");
    // The short stems cover several forms: "Compiled by" and "Compiler" hold the first, "Curator"
    // and "Curated by" the second.
    if (lowered.contains(u"compile") || lowered.contains(u"curat"))
        return QStringLiteral("compiledBy");
    return {};
}

void assignCreditRole(QStringView role, QStringView name, TrackCanonicalTagPatch& patch)
{
    QString trimmedName = Text::trimmed(name);
    // A blank name is turned away before it can take the facet, which would keep out a real name
    // that follows.
    if (trimmedName.isEmpty())
        return;
    const QString facetKey = creditRoleFacet(role);
    // These names must equal the ones creditRoleFacet returns. A role added there but not here
    // ends in nullptr, and its credit is dropped without a sign.
    std::optional<QString>* facet = facetKey == u"remixer"      ? &patch.remixer
                                    : facetKey == u"mixer"      ? &patch.mixer
                                    : facetKey == u"producer"   ? &patch.producer
                                    : facetKey == u"engineer"   ? &patch.engineer
                                    : facetKey == u"arranger"   ? &patch.arranger
                                    : facetKey == u"conductor"  ? &patch.conductor
                                    : facetKey == u"compiledBy" ? &patch.compiledBy
                                                                : nullptr;
    // With two producers in the credits only the first is kept.
    if (facet)
        setIfAbsent(*facet, std::move(trimmedName));
}

// The common items already at hand are tried first, and the full metadata is loaded only when they
// hold no artwork data. If it cannot be read, the answer is false.
bool detectEmbeddedArtwork(const QList<MetadataItem>& commonMetadata, MetadataAsset& asset)
{
    if (commonArtworkCarriesData(TagItems(commonMetadata)))
        return true;
    const std::optional<QList<MetadataItem>> full = asset.loadMetadataIfReadable();
    return full && anyItemIndicatesArtwork(TagItems(*full));
}

bool detectEmbeddedArtwork(const TagItems& fullMetadata)
{
    return commonArtworkCarriesData(fullMetadata) || anyItemIndicatesArtwork(fullMetadata);
}

// False can mean that there is no picture or that the metadata could not be read; the two are not
// told apart.
bool assetHasEmbeddedRasterArtwork(MetadataAsset& asset)
{
    return detectEmbeddedArtwork(loadCommonOrEmpty(asset), asset);
}

std::optional<QByteArray> embeddedRasterArtworkDataPreferringLargest(MetadataAsset& asset)
{
    std::optional<QByteArray> best;
    const auto offer = [&best](const QList<MetadataItem>& items) {
        for (const MetadataItem& item : items) {
            const std::optional<QByteArray> data = item.loadDataValue();
            if (!data || !EmbeddedRasterArtworkMetadata::metadataItemQualifiesForLargestRasterDataPick(item, data))
                continue;
            // The size floor holds for every candidate, even one the check above has accepted.
            if (data->size() < EmbeddedRasterArtworkMetadata::kLabelledMinimumBytes)
                continue;
            // Only a strictly larger picture replaces the best one, so on equal size the earlier
            // stays. A picture present in both lists therefore does no harm when it is offered
            // twice.
            if (!best || data->size() > best->size())
                best = data;
        }
    };
    // Both lists are always offered, because the larger picture may be in the full metadata even
    // when the common items already gave one. The result is empty if neither has a candidate.
    offer(loadCommonOrEmpty(asset));
    if (const std::optional<QList<MetadataItem>> full = asset.loadMetadataIfReadable())
        offer(*full);
    return best;
}

} // namespace kavro::AudioMetadataReader
