// A change to a track's canonical tags: one optional replacement per facet, absent meaning unchanged.
// Produced by the tag reader and the metadata tools, applied with CanonicalTrackTags::apply. A plain
// value; any thread.
#pragma once

#include <functional>
#include <optional>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kavro {

// Same facets, order and value types as CanonicalTrackTags, every one optional (the lists too):
// a present empty text or empty list is a replacement, not "unchanged".
struct TrackCanonicalTagPatch {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QStringList> artists;
    std::optional<QString> album;
    std::optional<QString> albumArtist;
    std::optional<QString> artworkPath;
    std::optional<QString> albumSort;
    std::optional<QString> albumArtistSort;
    std::optional<QString> artistSort;
    std::optional<QString> titleSort;
    std::optional<QString> genre;
    std::optional<QStringList> genres;
    std::optional<qint64> year;
    std::optional<QString> releaseDate;
    std::optional<QString> originalReleaseDate;
    std::optional<qint64> track;
    std::optional<qint64> trackTotal;
    std::optional<qint64> disc;
    std::optional<qint64> discTotal;
    std::optional<QString> composer;
    std::optional<QStringList> performers;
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

    friend bool operator==(const TrackCanonicalTagPatch&, const TrackCanonicalTagPatch&) = default;

    // True when all 34 fields are absent.
    bool isEmpty() const;
    // Facet keys of the present fields, in declaration order, that the filter accepts.
    QStringList touchingKeys(const std::function<bool(const QString& facetKey)>& filter) const;
    // The patch with the named facets made absent (keys as touchingKeys names them).
    TrackCanonicalTagPatch withoutFacets(const QSet<QString>& facetKeys) const;

    // The JSON keys of the canonical tags (snake case); only present fields written, an empty list as [].
    // Reading: every member optional (null = absent), wrong type fails, unknown keys ignored.
    // fromJson throws JsonDecodingError.
    QJsonObject toJson() const;
    static TrackCanonicalTagPatch fromJson(const QJsonObject& object);
};

size_t qHash(const TrackCanonicalTagPatch& patch, size_t seed = 0) noexcept;

} // namespace kavro
