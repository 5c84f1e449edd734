// The one view-options profile every configurable track table shares: shown columns in order,
// widths the user set, the sort column and direction, and the artwork mode. A plain value; the
// model holds the live one and saves it as compact JSON bytes. Main thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include "KavroApp/Model/TrackListColumns.h"

namespace kavro {

class SettingsStore;

struct TrackListColumnSort {
    TrackListColumnID column = TrackListColumnID::title;
    bool ascending = true;
    friend bool operator==(const TrackListColumnSort&, const TrackListColumnSort&) = default;
};

struct TrackListViewOptionsProfile {
    QList<TrackListColumnID> visibleColumns;
    QHash<TrackListColumnID, double> columnWidths;
    TrackListColumnID sortColumn = TrackListColumnID::title;
    bool sortAscending = true;
    TrackListArtworkMode artworkMode = TrackListArtworkMode::off;

    friend bool operator==(const TrackListViewOptionsProfile&, const TrackListViewOptionsProfile&) = default;

    static inline const QString settingsKey = QStringLiteral("trackListViewOptionsProfile");
    static constexpr double minimumColumnWidth = 56;
    static constexpr double maximumColumnWidth = 360;

    static QList<TrackListColumnID> defaultVisibleColumns();
    // Column lists older versions stored as their defaults; loading replaces them by the current one.
    static QList<QList<TrackListColumnID>> legacyDefaultColumnSets();
    static TrackListViewOptionsProfile defaultProfile();

    // Title shown, a sortable sort column, no widths for fixed-width columns.
    TrackListViewOptionsProfile normalized() const;
    // Fixed width, else the stored width as stored, else the default.
    double width(TrackListColumnID column) const;

    // Compact JSON, keys in field order, widths as a flat [raw, width, ...] array. Empty when a
    // width is not a finite number (nothing valid to write).
    QByteArray encode() const;
    // Absent for anything but the complete stored form naming known columns and modes.
    static std::optional<TrackListViewOptionsProfile> decode(const QByteArray& bytes);

    // Writes the normalized profile; a failed encoding leaves the stored value as it was.
    void save(SettingsStore& defaults) const;
    // The stored profile, legacy default lists replaced, normalized; the default profile when
    // nothing (readable) is stored.
    static TrackListViewOptionsProfile load(const SettingsStore& defaults);
};

} // namespace kavro
