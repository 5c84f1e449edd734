// The complete tag set of one track (34 facets), stored as JSON text in tracks.canonical_tags while the
// hot columns hold a projection of it. A plain value passed between every subsystem; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro {

struct Track;
struct TrackCanonicalTagPatch;
struct TrackMetadataPatch;
struct TrackRecord;

// Text facets keep their text untrimmed; only projections onto hot columns and derived lists trim.
// The three lists are never absent: an empty list stands for none.
struct CanonicalTrackTags {
    std::optional<QString> title;
    std::optional<QString> artist;
    QStringList artists;
    std::optional<QString> album;
    std::optional<QString> albumArtist;
    std::optional<QString> artworkPath;
    std::optional<QString> albumSort;
    std::optional<QString> albumArtistSort;
    std::optional<QString> artistSort;
    std::optional<QString> titleSort;
    std::optional<QString> genre;
    QStringList genres;
    std::optional<qint64> year;
    std::optional<QString> releaseDate;
    std::optional<QString> originalReleaseDate;
    std::optional<qint64> track;
    std::optional<qint64> trackTotal;
    std::optional<qint64> disc;
    std::optional<qint64> discTotal;
    std::optional<QString> composer;
    QStringList performers; // companion list of composer
    std::optional<QString> label;
    std::optional<qint64> bpm;
    std::optional<QString> subtitle;
    std::optional<QString> remixer;
    std::optional<QString> mixer;
    std::optional<QString> producer;
    std::optional<QString> engineer;
    std::optional<QString> arranger;
    std::optional<QString> conductor;
    std::optional<QString> compiledBy;
    std::optional<bool> isCompilation;
    std::optional<QString> comment;
    std::optional<QString> grouping;

    friend bool operator==(const CanonicalTrackTags&, const CanonicalTrackTags&) = default;

    // --- JSON text of canonical_tags ---

    // Compact UTF-8, keys in ascending byte order, slashes unescaped, absent facets left out, the three
    // lists always written. The same tags always give the same bytes.
    QByteArray jsonString() const;
    // The same members as an object, for nesting in other records' JSON.
    QJsonObject toJson() const;
    // Lists required (null or missing fails), every other member optional (null = absent), wrong JSON
    // type fails, unknown keys ignored; integers must be integral numbers (2.0 and 1e3 read as 2 and
    // 1000, 2.5 fails). Normalises nothing. Throws JsonDecodingError.
    static CanonicalTrackTags fromJson(QByteArrayView utf8);
    static CanonicalTrackTags fromJson(const QJsonObject& object);

    // --- Projection and overlay ---

    // Tags seeded from a track's hot fields: title, artist, album untrimmed (present even when empty),
    // genre and composer as they are, the companion lists from them, year, track and disc numbers.
    static CanonicalTrackTags projectingHotTrack(const Track& track);
    // These tags with every blank text, empty list or absent number/flag taken from other.
    CanonicalTrackTags overlayFillingAbsent(const CanonicalTrackTags& other) const;
    // The effective tags of a tracks row: its stored canonical_tags filled from the projection of its
    // hot columns; the projection alone when the stored text is absent, empty or does not decode.
    // Never fails (defined with the row records).
    static CanonicalTrackTags resolving(const TrackRecord& record);
    // The same from a row's canonical_tags text and the track of its hot columns.
    static CanonicalTrackTags resolving(const std::optional<QString>& storedJson, const Track& hotTrack);

    // --- Patches (companion lists kept in step with the narrow fields) ---

    // Every present field replaces its facet as it is (empty text and empty lists too).
    void apply(const TrackCanonicalTagPatch& patch);
    // The narrow fields replace title, artist, album, track, disc, year, genre and composer, then the
    // companion lists follow (applyCompanionListsFrom).
    void applyNarrowHotFields(const TrackMetadataPatch& patch);
    // artists from a present artist; genre/genres and composer/performers from a present genre or
    // composer, where a blank one clears the facet and its list.
    void applyCompanionListsFrom(const TrackMetadataPatch& patch);

    // --- Values for the hot columns ---

    QString titleForHotRow(const QString& previous) const;
    QString albumForHotRow(const QString& previous) const;
    // artist, else album artist, else the first non-blank entry of artists (trimmed); else previous.
    QString primaryArtistForHotRow(const QString& previous) const;
    std::optional<QString> primaryGenreHotValue(const std::optional<QString>& previousHot) const;
    std::optional<QString> primaryComposerHotValue(const std::optional<QString>& previousHot) const;
    // The first performer: an entry holding several names separated by ";" gives only its first.
    std::optional<QString> canonicalComposerFromPerformersList() const;
    // Trimmed album artist, else the trimmed given artist, else the given artist unchanged.
    QString effectiveBrowseGroupingArtist(const QString& hotNarrowArtist) const;

    // --- Normalisers ---

    static std::optional<QString> trimmedNonEmptyOrNil(const std::optional<QString>& text);
    static QString trimmedDisplay(QStringView text);
    // Trimmed non-blank entries joined with "; " in list order (duplicates kept).
    static QString normalizedMultiValueFacet(const QStringList& values);
    // The year leading a date-like text ("1999-05-01" gives 1999); absent unless four numbers lead it
    // and those four are ASCII digits.
    static std::optional<qint64> leadingCalendarYear(QStringView text);
    // The one-entry list of the trimmed text, or the empty list when it is blank (absent counts as blank).
    static QStringList nonEmptyFirstEntry(const std::optional<QString>& text);
    // The one rule for a list written as text, in any format and in the editor: its entries between
    // ";", trimmed, blank ones dropped ("Jazz; Hard Bop" is two genres).
    static QStringList listEntries(QStringView text);
};

size_t qHash(const CanonicalTrackTags& tags, size_t seed = 0) noexcept;

// The facet keys (field names of CanonicalTrackTags); stored by other subsystems, so never renamed.
namespace CanonicalTrackTagsCatalog {
// The 34 keys in display order.
const QStringList& allFacetKeys();
const QSet<QString>& allFacetKeysSet();
// Facets only a narrow patch carries: "embedSiblingCoverArt".
const QStringList& narrowPatchOnlyFacetKeys();
} // namespace CanonicalTrackTagsCatalog

} // namespace kavro
