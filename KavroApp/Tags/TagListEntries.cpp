/*
 * Turns the pinned and unpinned genres into one flat run of headers, separator and tag rows, and
 * serves that run to a view. The two section builders depend on nothing but their inputs; the
 * model compares a new run with the one it holds and resets when they differ. Row numbers count
 * headers and separators too, so a genre is found by its name and not by its place among the
 * genres.
 */
#include "KavroApp/Tags/TagListEntries.h"

namespace kavro {

TagListEntry TagListEntry::header(const QString& title, bool foldToggle)
{
    TagListEntry entry;
    entry.kind = Kind::header;
    entry.title = title;
    entry.foldToggle = foldToggle;
    return entry;
}

TagListEntry TagListEntry::separator()
{
    TagListEntry entry;
    entry.kind = Kind::separator;
    return entry;
}

TagListEntry TagListEntry::row(const BrowseTagSummary& tag)
{
    TagListEntry entry;
    entry.kind = Kind::tag;
    entry.tag = tag;
    return entry;
}

namespace {

void appendRows(QList<TagListEntry>& entries, const QList<BrowseTagSummary>& tags)
{
    for (const BrowseTagSummary& tag : tags)
        entries.append(TagListEntry::row(tag));
}

} // namespace

QList<TagListEntry> TagListSections::sidebar(const Inputs& in)
{
    QList<TagListEntry> entries;
    // Rests on hasPinnedTags and not on the filtered list: with genres pinned but all filtered out
    // and 3 others left, the result is header, separator, header and 3 tag rows, 6 in all.
    const bool pinnedSections = in.showsGenrePinning && in.hasPinnedTags;
    if (pinnedSections)
        entries.append(TagListEntry::header(favouritesTitle, true));
    if (in.showsGenrePinning && in.favouritesVisible)
        appendRows(entries, in.pinned);
    if (!in.unpinned.isEmpty()) {
        if (pinnedSections) {
            entries.append(TagListEntry::separator());
            entries.append(TagListEntry::header(allGenresTitle));
        }
        appendRows(entries, in.unpinned);
    }
    return entries;
}

QList<TagListEntry> TagListSections::plainList(const Inputs& in)
{
    QList<TagListEntry> entries;
    // Here the filtered list decides, so a filter that matches no pinned genre drops this header
    // and leaves "All genres" with its rows.
    if (in.showsGenrePinning && !in.pinned.isEmpty()) {
        entries.append(TagListEntry::header(favouritesTitle, true));
        if (in.favouritesVisible)
            appendRows(entries, in.pinned);
    }
    if (!in.unpinned.isEmpty()) {
        if (in.showsGenrePinning && in.hasPinnedTags)
            entries.append(TagListEntry::header(allGenresTitle));
        appendRows(entries, in.unpinned);
    }
    return entries;
}

void TagListModel::setEntries(const QList<TagListEntry>& entries)
{
    if (entries == m_entries)
        return;
    // A reset clears the selection and current index of an attached view, which is why equal rows
    // return before it.
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

int TagListModel::rowOfTag(const QString& name) const
{
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        const TagListEntry& entry = m_entries[row];
        // Exact text: a genre differing from the selection only in case is another row.
        if (entry.kind == TagListEntry::Kind::tag && entry.tag.name == name)
            return int(row);
    }
    return -1;
}

int TagListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString TagListModel::trackCountAnnouncement(const BrowseTagSummary& tag)
{
    return tag.name + QStringLiteral(", ") + QString::number(tag.trackCount) + QStringLiteral(" tracks");
}

QVariant TagListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const TagListEntry& entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.kind == TagListEntry::Kind::tag ? entry.tag.name : entry.title;
    case Qt::AccessibleTextRole:
        if (entry.kind == TagListEntry::Kind::tag)
            return m_announcesTrackCounts ? trackCountAnnouncement(entry.tag) : entry.tag.name;
        return entry.title;
    case KindRole:
        return int(entry.kind);
    case TrackCountRole:
        return entry.tag.trackCount;
    case FoldToggleRole:
        return entry.foldToggle;
    default:
        return {};
    }
}

Qt::ItemFlags TagListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return Qt::NoItemFlags;
    switch (m_entries[index.row()].kind) {
    case TagListEntry::Kind::tag:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    case TagListEntry::Kind::header:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Without ItemIsEnabled a separator can be neither selected nor made current by the keys.
    case TagListEntry::Kind::separator:
        return Qt::ItemNeverHasChildren;
    }
    return Qt::NoItemFlags;
}

} // namespace kavro
