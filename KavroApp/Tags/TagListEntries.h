// The rows of the genre lists (the sidebar beside a genre's albums, and the plain list): section
// headers, the sidebar's separator and one row per tag, as an item model a QListView paints with a
// delegate. Only tag rows are selectable, so assistive technology reads a list of genres whose
// selected item is the selected genre. Main thread.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/BrowseTagSummary.h"

namespace kavro {

struct TagListEntry {
    enum class Kind { header, separator, tag };
    Kind kind = Kind::tag;
    QString title;           // a header's text
    bool foldToggle = false; // a header carrying the favourites' fold chevron
    BrowseTagSummary tag;    // a tag row's tag
    friend bool operator==(const TagListEntry&, const TagListEntry&) = default;

    static TagListEntry header(const QString& title, bool foldToggle = false);
    static TagListEntry separator();
    static TagListEntry row(const BrowseTagSummary& tag);
};

namespace TagListSections {

inline const QString favouritesTitle = QStringLiteral("Favourite genres");
inline const QString allGenresTitle = QStringLiteral("All genres");

struct Inputs {
    QList<BrowseTagSummary> pinned;   // filtered and sorted
    QList<BrowseTagSummary> unpinned; // filtered and sorted
    bool showsGenrePinning = false;
    bool hasPinnedTags = false;       // any pinned genre at all, filtered out or not
    bool favouritesVisible = true;    // the favourites' fold
};

// The sidebar: the favourites header stands whenever genres are pinned (its rows may all be filtered
// out or folded), then a separator and "All genres" before the other rows.
QList<TagListEntry> sidebar(const Inputs& in);
// The plain list: the favourites section only while it has matching rows (folded: header alone),
// then "All genres" (without a separator) when genres are pinned.
QList<TagListEntry> plainList(const Inputs& in);

} // namespace TagListSections

class TagListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, TrackCountRole, FoldToggleRole };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows; the same rows again change nothing (selection and hover stay).
    void setEntries(const QList<TagListEntry>& entries);
    const QList<TagListEntry>& entries() const noexcept { return m_entries; }
    const TagListEntry& entry(int row) const { return m_entries.at(row); }
    // The row of the tag named exactly so (no folding of case or accents); -1 when none.
    int rowOfTag(const QString& name) const;
    // Tag rows read out as "name, N tracks" instead of the name alone.
    void setAnnouncesTrackCounts(bool announces) { m_announcesTrackCounts = announces; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString trackCountAnnouncement(const BrowseTagSummary& tag);

private:
    QList<TagListEntry> m_entries;
    bool m_announcesTrackCounts = false;
};

} // namespace kavro
