/*
 * Groups Various Artists tracks by release folder and album title, lets the tracks of a group vote
 * on the compiler, and proposes the winner to those that credit none or another. Grouping comes
 * first, then the count, then one finding per differing track, and a final sort makes the result
 * independent of the group order. The groups hold pointers into the caller's list, which must stay
 * unchanged during the call.
 */
#include "LibraryCore/Metadata/Analysis/VariousArtistsCohortChecks.h"

#include <map>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

QString releaseFolderOf(QStringView path)
{
    const QString folder = standardizedFolder(path);
    // "/M/Album/CD2" has its last slash at 8, so "CD2" is tested and "/M/Album" returned. Only one
    // level is removed. A slash at 0 is not cut, since that would leave an empty folder.
    const qsizetype slash = folder.lastIndexOf(u'/');
    if (slash > 0 && PathMetadataInference::looksLikeMediaDiscSubfolder(QStringView(folder).mid(slash + 1)))
        return folder.first(slash);
    return folder;
}

QList<MetadataFinding> vaCompiledByAlbumCohortFindings(const QList<Track>& tracks, const KindGate& allows)
{
    QList<MetadataFinding> findings;
    // The path rule for indexed tags uses this same kind, so one gate switches both.
    if (!allows(MetadataFindingKind::vaPathVersusIndexedHotSuggestion))
        return findings;
    // By album title within one release folder, so two releases that share a title never lend each
    // other a compiler.
    OrderedTrackGroups<QString> albums;
    for (const Track& track : tracks) {
        // Tracks without canonical tags stop here, and the dereferences of canonicalTags in the
        // cohort loops below rely on that.
        if (!track.canonicalTags
            || !LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(track.canonicalTags->albumArtist.value_or(QString()),
                                                                 track.canonicalTags->isCompilation.value_or(false)))
            continue;
        // The separator keeps folder and album from running together, as "a" + "bc" and "ab" + "c"
        // would. The title is trimmed and lowercased, so "Hits " and "hits" share a group.
        albums.add(releaseFolderOf(track.path) + QChar(0x1F) + Text::trimmed(track.album).toLower(), &track);
    }
    albums.forEach(2, [&](const QString&, const TrackRefs& cohort) {
        // Ties go to the smallest text, so two runs agree.
        std::map<QString, qsizetype> counts;
        for (const Track* track : cohort) {
            // Votes count by exact trimmed spelling, and blank credits do not vote. One credited
            // track is enough to supply the compiler for the whole group.
            if (const QString compiler = Text::trimmed(track->canonicalTags->compiledBy.value_or(QString())); !compiler.isEmpty())
                ++counts[compiler];
        }
        if (counts.empty())
            return;
        auto dominant = counts.cbegin();
        // The map runs in text order and only a strictly larger count takes over: "A" 2, "B" 2
        // stays with "A", while "A" 1, "B" 2 moves to "B".
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it->second > dominant->second)
                dominant = it;
        }
        const QString& compiler = dominant->first;
        for (const Track* track : cohort) {
            const QString credited = Text::trimmed(track->canonicalTags->compiledBy.value_or(QString()));
            // A credit that differs from the winner only in case counts as agreement and keeps its
            // spelling. Such a track gets no patch, so its compilation flag is not touched either.
            if (!credited.isEmpty() && credited.compare(compiler, Qt::CaseInsensitive) == 0)
                continue;
            MetadataPatchItem item;
            item.trackId = track->id;
            TrackCanonicalTagPatch canonical;
            canonical.compiledBy = compiler;
            canonical.isCompilation = true;
            item.canonicalPatch = canonical;
            findings.append(makeFinding(
                QStringLiteral("vaCompiledByCohort|") + QString::number(track->id), MetadataFindingKind::vaPathVersusIndexedHotSuggestion,
                QStringLiteral("VA compiled_by cohort · ") + track->title,
                QStringLiteral("Album **") + track->album
                    + QStringLiteral("** is a **Various Artists** release; sibling tracks credit **") + compiler
                    + QStringLiteral("** as compiler. Applying sets **`compiled_by`** on this track for browse **Compilations** "
                                     "surfacing (**ADR—0030**)."),
                track->artist, track->album, {track->id}, {item}, true, MetadataAutoFixRisk::low));
        }
    });
    sortByIdInTextOrder(findings);
    return findings;
}

} // namespace kavro::MetadataAnalysis
