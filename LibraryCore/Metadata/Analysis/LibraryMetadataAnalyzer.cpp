/*
 * Runs the metadata rules over a track list and returns their findings in one sorted list. The
 * album groups come first, then the library-wide rules, then those on embedded numbers, paths,
 * titles, artists and canonical facets, all adding to the same list. The order counts where a rule
 * uses earlier results: the artist-peer genre rule reads the album-peer findings, and the
 * consensus rule needs the compilation diagnostics. After the last rule the patches pass the
 * witness gate, those without effect are dropped, and the rest is sorted. Progress ticks go out
 * along the way.
 */
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"

#include <algorithm>
#include <numeric>
#include <QHash>
#include <QSet>
#include <vector>

#include "LibraryCore/Metadata/Analysis/AlbumConsensusChecks.h"
#include "LibraryCore/Metadata/Analysis/ArtistStemChecks.h"
#include "LibraryCore/Metadata/Analysis/AlbumTitleAnnotationChecks.h"
#include "LibraryCore/Metadata/Analysis/AlbumTrackNumberingChecks.h"
#include "LibraryCore/Metadata/Analysis/CanonicalFacetChecks.h"
#include "LibraryCore/Metadata/Analysis/CompilationAlbumChecks.h"
#include "LibraryCore/Metadata/Analysis/EmbeddedNumberChecks.h"
#include "LibraryCore/Metadata/Analysis/FolderAlbumSiblings.h"
#include "LibraryCore/Metadata/Analysis/GenreTagChecks.h"
#include "LibraryCore/Metadata/Analysis/LibraryFileChecks.h"
#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"
#include "LibraryCore/Metadata/Analysis/PathAttributedChecks.h"
#include "LibraryCore/Metadata/Analysis/SparseGenreChecks.h"
#include "LibraryCore/Metadata/Analysis/TagHygieneChecks.h"
#include "LibraryCore/Metadata/Analysis/TitleAnnotationChecks.h"
#include "LibraryCore/Metadata/Analysis/TitlePerformerCreditChecks.h"
#include "LibraryCore/Metadata/Analysis/VariousArtistsCohortChecks.h"
#include "LibraryCore/Metadata/Analysis/VariousArtistsPathChecks.h"
#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/Metadata/MetadataPatchWitnessGate.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

double clampedFraction(double fraction)
{
    return std::min(1.0, std::max(0.0, fraction));
}

// Sends the ticks of one run; without a callback it builds none.
class AnalyzerTicks {
public:
    explicit AnalyzerTicks(const LibraryMetadataAnalyzer::ProgressCallback& onProgress) : m_onProgress(onProgress) {}

    // Lets analyze skip building the per-track callback when nobody listens.
    bool active() const { return bool(m_onProgress); }

    void operator()(double fraction, const QString& phaseTitle, std::optional<qint64> unitCompleted = std::nullopt,
                    std::optional<qint64> unitTotal = std::nullopt) const
    {
        if (m_onProgress)
            m_onProgress(MetadataAnalyzeProgressTick(fraction, phaseTitle, unitCompleted, unitTotal));
    }

private:
    // A reference, not a copy: the callback must outlive this object. In analyze it is a parameter
    // and does.
    const LibraryMetadataAnalyzer::ProgressCallback& m_onProgress;
};

// While findings is still empty it takes over the new list whole instead of appending item by
// item.
void appendFindings(QList<MetadataFinding>& findings, QList<MetadataFinding> more)
{
    if (findings.isEmpty())
        findings = std::move(more);
    else
        findings.append(std::move(more));
}

// A suggestion that would change nothing proposes nothing: such items go, with their tracks from
// the finding's count, and a finding left with none of its items goes too.
void dropNoOpPatches(QList<MetadataFinding>& findings, const QList<Track>& tracks)
{
    // Holds pointers into tracks, so the list must not change meanwhile. If an id occurs twice,
    // the later track wins.
    QHash<qint64, const Track*> byId;
    byId.reserve(tracks.size());
    for (const Track& track : tracks)
        byId.insert(track.id, &track);
    QList<MetadataFinding> kept;
    kept.reserve(findings.size());
    for (MetadataFinding& finding : findings) {
        // A finding that never had patches just informs, such as the missing-year summary. It must
        // not be mistaken for one whose patches all fell away.
        if (finding.suggestedPatches.isEmpty()) {
            kept.append(std::move(finding));
            continue;
        }
        QSet<qint64> patched;
        QSet<qint64> dropped;
        QList<MetadataPatchItem> changing;
        for (MetadataPatchItem& item : finding.suggestedPatches) {
            // Notes the track of every item, kept or dropped; the test on affectedTrackIds below
            // needs both.
            patched.insert(item.trackId);
            const Track* track = byId.value(item.trackId);
            // An item whose track is not in the list cannot be compared, so it is kept.
            if (track && MetadataPatchWitnessGate::changesNothing(*track, item))
                dropped.insert(item.trackId);
            else
                changing.append(std::move(item));
        }
        if (changing.isEmpty())
            continue;
        // A track may have several items. If one of them still changes something, the track stays
        // in the count although another item was dropped.
        for (const MetadataPatchItem& item : std::as_const(changing))
            dropped.remove(item.trackId);
        // True when each affected track had a patch. With patches for 1, 2 and 3 and nothing to
        // change on 2, the affected ids 1, 2, 3 become 1, 3. If they also name a track 4 without a
        // patch, the list describes more than the patches and is left whole.
        const bool countsItsPatches = std::all_of(finding.affectedTrackIds.cbegin(), finding.affectedTrackIds.cend(),
                                                  [&](qint64 id) { return patched.contains(id); });
        if (countsItsPatches && !dropped.isEmpty())
            finding.affectedTrackIds.removeIf([&](qint64 id) { return dropped.contains(id); });
        // The loop has moved the kept items out of the old list, so it must be replaced before the
        // finding is passed on.
        finding.suggestedPatches = std::move(changing);
        kept.append(std::move(finding));
    }
    findings = std::move(kept);
}

} // namespace

QList<MetadataFinding> LibraryMetadataAnalyzer::analyze(
    const QList<Track>& tracks, const std::optional<QSet<QString>>& artworkCachedAlbumKeys,
    const std::optional<QSet<MetadataFindingKind>>& enabledKinds,
    const std::optional<QHash<qint64, EmbeddedTagPayload>>& embeddedSnapshotsByTrackId,
    const QSet<qint64>& embeddedRasterPresentTrackIds,
    const std::optional<QHash<qint64, QString>>& artworkBrowseAlbumStorageKeyByTrackId, const ProgressCallback& onProgress) const
{
    using namespace MetadataAnalysis;
    using Kind = MetadataFindingKind;
    // Paired with scanCompleted at the end; an early return in between would leave the logged
    // start without its end.
    MetadataAuditLog::scanStarted(tracks.size());
    // Rules that take allows ask the gate themselves. A rule without that parameter has to stand
    // behind an allows test here, or its findings would appear even when the kind is disabled.
    const KindGate allows(enabledKinds);
    const AnalyzerTicks tick(onProgress);
    QList<MetadataFinding> findings;

    // --- Per album ---
    const QList<AlbumGroup> groups = albumGroups(tracks);
    const qint64 albumCount = groups.size();
    const QString checkingAlbums = QStringLiteral("Checking albums");
    // The total is at least 1, so an empty library reports 0 of 1 and a receiver can divide by the
    // total.
    tick(0, checkingAlbums, 0, std::max<qint64>(albumCount, 1));
    const LibraryTracks libraryTracks(tracks);
    // Keeps the album ticks below 100 for any library size. With 480 albums the stride is 10, so
    // albums 1, 11, 21 and so on report, plus the last; below 96 albums the stride is 1 and each
    // one reports.
    const qint64 albumStride = albumCount >= 48 ? albumCount / 48 : 1;
    for (qint64 i = 1; i <= albumCount; ++i) {
        const AlbumGroup& group = groups[i - 1];
        // Loose groups skip the album-level rules and those comparing years or genres among album
        // peers, but still get the whitespace, placeholder, title annotation and artwork checks.
        const bool loose = isLooseAlbum(group.album);
        if (!loose)
            appendFindings(findings, albumLevelFindings(group.artist, group.album, group.tracks, group.key, libraryTracks, allows));
        if (allows(Kind::trimmableWhitespace))
            appendFindings(findings, trimFindings(group.tracks, group.artist, group.album));
        appendFindings(findings, placeholderFindings(group.tracks, group.artist, group.album, allows));
        if (!loose && allows(Kind::inconsistentYearInAlbum))
            appendFindings(findings, inconsistentYearFindings(group.artist, group.album, group.tracks, group.key));
        if (allows(Kind::catalogueAnnotatedAlbumTitle)) {
            appendFindings(findings, catalogueAnnotatedAlbumTitleFindings(group.artist, group.album, group.tracks, group.key));
            appendFindings(findings, discAnnotatedAlbumTitleFindings(group.artist, group.album, group.tracks, group.key));
        }
        if (!loose && allows(Kind::sparseGenreSuggestedFromAlbumPeers))
            appendFindings(findings, sparseGenreSuggestedFromAlbumPeersFindings(group.artist, group.album, group.tracks, group.key));
        // Without a set of cached keys nothing can be called missing, so the rule does not run. An
        // empty set is different: it says that no album is cached, and each one is examined.
        if (artworkCachedAlbumKeys && allows(Kind::missingAlbumArtwork))
            appendFindings(findings, artworkFindings(group.artist, group.album, group.key, *artworkCachedAlbumKeys,
                                             embeddedSnapshotsByTrackId, embeddedRasterPresentTrackIds,
                                             artworkBrowseAlbumStorageKeyByTrackId, group.tracks));
        // The album phase fills the range up to 0.38: album 241 of 480 gives 0.38 × 241 / 480,
        // about 0.19. Testing i - 1 lets the first album report, and the second test lets the
        // last.
        if ((i - 1) % albumStride == 0 || i == albumCount)
            tick(clampedFraction(0.38 * double(i) / double(albumCount)), checkingAlbums, i, std::max<qint64>(albumCount, 1));
    }

    // --- Library-wide ---
    tick(0.4, QStringLiteral("Library-wide checks"));
    if (allows(Kind::duplicateTrackAcrossLibrary))
        appendFindings(findings, libraryWideDuplicateFindings(tracks));
    if (allows(Kind::splitAlbumCandidate))
        appendFindings(findings, splitAlbumFindings(tracks));
    appendFindings(findings, aggregateTagGapFindings(tracks, allows));
    appendFindings(findings, digitOnlyGenrePlaceholderFindings(tracks, allows));
    appendFindings(findings, genreVocabularyAliasFindings(tracks, allows));
    if (allows(Kind::sparseGenreSuggestedFromArtistPeers)) {
        // Tracks the album peers already fill are not proposed again by the artist rule.
        QSet<qint64> excluded;
        // Relies on the album loop having run already. If the album-peer kind is disabled there
        // are no such findings, so excluded stays empty and the artist rule is not held back.
        for (const MetadataFinding& finding : std::as_const(findings)) {
            if (finding.kind == Kind::sparseGenreSuggestedFromAlbumPeers)
                excluded.unite(QSet<qint64>(finding.affectedTrackIds.cbegin(), finding.affectedTrackIds.cend()));
        }
        appendFindings(findings, sparseGenreSuggestedFromArtistPeersFindings(tracks, groups, excluded));
    }
    if (allows(Kind::zeroDurationTracks))
        appendFindings(findings, zeroDurationFindings(tracks));

    // --- Embedded tags and Various Artists paths ---
    tick(0.48, QStringLiteral("Embedded vs index numbers"));
    appendFindings(findings, embeddedVersusIndexNumberFindings(libraryTracks, embeddedSnapshotsByTrackId, allows));

    tick(0.52, QStringLiteral("VA indexed stem checks"));
    appendFindings(findings, vaIndexedStemEmbeddedVersusConventionFindings(tracks, embeddedSnapshotsByTrackId, allows));
    TrackProgressCallback onTrackProgress;
    if (tick.active()) {
        const qint64 trackStride = tracks.size() > 64 ? tracks.size() / 64 : 1;
        // Captures tick by reference, so the callback must not be kept beyond this run.
        onTrackProgress = [&tick, trackStride](qint64 done, qint64 total) {
            if (total <= 0)
                return;
            // This phase covers 0.56 to 0.78, just short of the next fixed tick at 0.8; halfway
            // gives 0.67. With 6400 tracks the stride is 100, and the last track reports even when
            // it is not a multiple.
            if (done % trackStride == 0 || done == total)
                tick(clampedFraction(0.56 + 0.22 * double(done) / double(total)), QStringLiteral("Path & VA suggestions"), done,
                     total);
        };
    }
    appendFindings(findings, vaPathVersusIndexedHotFindings(tracks, allows, onTrackProgress));

    tick(0.8, QStringLiteral("VA album cohort checks"));
    appendFindings(findings, vaCompiledByAlbumCohortFindings(tracks, allows));
    // Built once from all tracks and shared by the parenthetical, guest and collaboration rules
    // below.
    const FolderAlbumSiblingIndex siblingIndex = buildFolderAlbumSiblingIndex(tracks);

    // --- Title credits ---
    tick(0.82, QStringLiteral("Title parenthetical credits"));
    appendFindings(findings, titleParentheticalPerformerFindings(tracks, embeddedSnapshotsByTrackId, siblingIndex, allows));
    tick(0.845, QStringLiteral("Album guest tracks"));
    appendFindings(findings, titleAlbumGuestPerformerFindings(tracks, embeddedSnapshotsByTrackId, siblingIndex, allows));
    tick(0.865, QStringLiteral("Featured artist credits"));
    appendFindings(findings, titleFeaturedPerformerArtistsFindings(tracks, allows));
    tick(0.875, QStringLiteral("Collaboration partners"));
    appendFindings(findings, titleCollaborationPartnerArtistsFindings(tracks, siblingIndex, allows));
    tick(0.885, QStringLiteral("Remixer credits"));
    appendFindings(findings, titleRemixerCreditFindings(tracks, allows));
    tick(0.892, QStringLiteral("BPM in title"));
    appendFindings(findings, titleBPMAnnotationFindings(tracks, allows));
    tick(0.898, QStringLiteral("Credit abbreviations"));
    appendFindings(findings, titleCreditAbbreviationFindings(tracks, allows));

    // --- Artist stems (its fraction falls back below the previous tick's) ---
    tick(0.88, QStringLiteral("Artist stem checks"));
    appendFindings(findings, artistAmpersandCollaborationStemFindings(tracks, allows, libraryRoots));
    appendFindings(findings, artistAlbumTrackTitleStemFindings(tracks, allows));
    appendFindings(findings, artistTitleStemFindings(tracks, embeddedSnapshotsByTrackId, allows, libraryRoots));

    // --- Canonical facets and album consensus ---
    tick(0.93, QStringLiteral("Canonical facet checks"));
    appendFindings(findings, canonicalFacetConsistencyFindings(tracks, allows));
    appendFindings(findings, pathAttributedCanonicalSuggestionFindings(tracks, allows));
    // Whatever is enabled: the consensus rule withholds low risk from the flagged tracks.
    CompilationDiagnostics compilations = compilationAlbumDiagnostics(tracks);
    if (allows(Kind::compilationAlbumCandidate))
        appendFindings(findings, std::move(compilations.findings));
    // Just the findings were moved out of compilations above; the flagged ids are still whole.
    if (allows(Kind::albumArtistAlbumConsensusConflict))
        appendFindings(findings, albumArtistAlbumConsensusFindings(tracks, compilations.compilationFlaggedIds, allows));

    tick(0.98, QStringLiteral("Sorting findings"));
    // Every rule's patches pass the one gate: no present tag gives way to one source's words.
    MetadataPatchWitnessGate::Options gateOptions;
    // Hands over a pointer to the caller's snapshots rather than a copy, so they must live until
    // the gate has run.
    if (embeddedSnapshotsByTrackId)
        gateOptions.embeddedSnapshots = &*embeddedSnapshotsByTrackId;
    // The order of these steps matters: the no-op check has to see the patches as the gate leaves
    // them, and sorting comes last, on the findings that remain.
    MetadataPatchWitnessGate(tracks, gateOptions).admitFindings(findings);
    dropNoOpPatches(findings, tracks);
    sortFindings(findings);
    tick(1, QStringLiteral("Analyze complete"), tracks.size(), std::max<qint64>(tracks.size(), 1));
    MetadataAuditLog::scanCompleted(tracks.size(), findings);
    return findings;
}

// The path prefixes, in the order given, reach the two artist-stem rules that take libraryRoots.
LibraryMetadataAnalyzer LibraryMetadataAnalyzer::forFolders(const QList<LibraryFolderRoot>& folders)
{
    LibraryMetadataAnalyzer analyzer;
    for (const LibraryFolderRoot& folder : folders)
        analyzer.libraryRoots.append(folder.pathPrefix);
    return analyzer;
}

// Orders by the text of the kind, then album artist, album title and id. This gives a defined
// order to findings whose rules promise none. An index list is sorted instead of the findings
// themselves, so that each finding is moved just once into the result.
void LibraryMetadataAnalyzer::sortFindings(QList<MetadataFinding>& findings)
{
    struct SortKeys {
        QString kind;
        QString albumArtist;
        QString albumTitle;
        QString id;
    };
    // The texts are prepared once per finding rather than in each comparison. keys[i] belongs to
    // findings[i], so findings must not be reordered before the sort is done.
    std::vector<SortKeys> keys;
    keys.reserve(findings.size());
    for (const MetadataFinding& finding : std::as_const(findings))
        keys.push_back(SortKeys{toText(finding.kind), Text::canonicalForm(finding.albumArtist.value_or(QString())),
                                Text::canonicalForm(finding.albumTitle.value_or(QString())), Text::canonicalForm(finding.id)});
    std::vector<qsizetype> order(findings.size());
    std::iota(order.begin(), order.end(), 0);
    // The first differing key decides: within one kind the album artist counts before the title,
    // and the id matters only if both agree. Findings equal in all four keep the order in which
    // the rules added them.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        const SortKeys& a = keys[x];
        const SortKeys& b = keys[y];
        for (const auto field : {&SortKeys::kind, &SortKeys::albumArtist, &SortKeys::albumTitle, &SortKeys::id}) {
            if (const int comparison = MetadataAnalysis::compareScalarValues(a.*field, b.*field); comparison != 0)
                return comparison < 0;
        }
        return false;
    });
    QList<MetadataFinding> sorted;
    sorted.reserve(findings.size());
    // Each index occurs exactly once in order, so no finding is moved from twice.
    for (const qsizetype index : order)
        sorted.append(std::move(findings[index]));
    findings = std::move(sorted);
}

} // namespace kavro
