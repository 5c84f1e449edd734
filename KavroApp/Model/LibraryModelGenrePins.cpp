// The favourite genres as lists: the pinned summaries and the genre list's pinned-first order.
#include "KavroApp/Model/LibraryModel.h"

#include <QHash>
#include <QSet>

namespace kavro {

// Walks the pinned names rather than the genres, so the result keeps pin order; pins absent from
// `genres` are left out. Pins Jazz, Rock, Jazz over genres Pop, Rock, Jazz give Jazz, Rock.
QList<BrowseTagSummary> LibraryModel::pinnedGenreSummaries(const QList<BrowseTagSummary>& genres) const
{
    const QStringList pinned = pinnedGenreNames();
    if (pinned.isEmpty())
        return {};
    QHash<QString, qsizetype> positionByName;
    positionByName.reserve(genres.size());
    for (qsizetype i = 0; i < genres.size(); ++i)
        positionByName.insert(genres[i].name, i); // names are unique in a genre list
    QList<BrowseTagSummary> summaries;
    QSet<QString> taken;
    for (const QString& name : pinned) {
        const auto it = positionByName.constFind(name);
        // `taken` keeps a name pinned twice from giving two rows.
        if (it != positionByName.constEnd() && !taken.contains(name)) {
            summaries.append(genres[*it]);
            taken.insert(name);
        }
    }
    return summaries;
}

QList<BrowseTagSummary> LibraryModel::orderedGenresForListBrowse() const
{
    const QList<BrowseTagSummary>& all = genres();
    QList<BrowseTagSummary> ordered = pinnedGenreSummaries(all);
    // Also empty when there are pins but the library has none of those genres; the list then keeps
    // its plain order.
    if (ordered.isEmpty())
        return all;
    QSet<QString> pinnedNames;
    for (const BrowseTagSummary& summary : ordered)
        pinnedNames.insert(summary.name);
    ordered.reserve(all.size());
    // The unpinned genres follow in their existing order, so each genre appears once.
    for (const BrowseTagSummary& summary : all) {
        if (!pinnedNames.contains(summary.name))
            ordered.append(summary);
    }
    return ordered;
}

} // namespace kavro
