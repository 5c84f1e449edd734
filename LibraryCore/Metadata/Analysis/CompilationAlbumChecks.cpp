/*
 * Buckets the tracks by a text fingerprint, then looks inside each bucket for at least two
 * different album-artist tokens. Such a bucket puts its ids into the flagged set in every case,
 * but it yields a finding only while some track in it is not marked as a compilation. The findings
 * carry no patch and are not fixable, so they only ask the user to look.
 */
#include "LibraryCore/Metadata/Analysis/CompilationAlbumChecks.h"

#include <algorithm>
#include <QHash>
#include <QStringList>

#include "LibraryCore/Metadata/Analysis/AlbumConsensusChecks.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

QString compilationFingerprint(const Track& track)
{
    const std::optional<QString> genre = Text::trimmedNonEmpty(track.genre);
    // A missing year or genre becomes the word "null", so tracks lacking the same value still
    // group together: a 1999 album without a genre ends in "||1999||null". A track without a year
    // does not join one that has it.
    return normalizedConsensusToken(albumTitleForConsensus(track)) + QStringLiteral("||")
        + (track.year ? QString::number(*track.year) : QStringLiteral("null")) + QStringLiteral("||")
        + (genre ? normalizedConsensusToken(*genre) : QStringLiteral("null"));
}

CompilationDiagnostics compilationAlbumDiagnostics(const QList<Track>& tracks)
{
    OrderedTrackGroups<QString> groups;
    for (const Track& track : tracks) {
        // Loose files without an album are no release, let alone a compilation.
        if (isLooseAlbum(albumTitleForConsensus(track)))
            continue;
        groups.add(compilationFingerprint(track), &track);
    }

    CompilationDiagnostics diagnostics;
    groups.forEach(2, [&](const QString& fingerprint, const TrackRefs& members) {
        QSet<QString> tokens;
        for (const Track* track : members) {
            // A track whose token is empty does not count as divergence: two tracks by one album
            // artist and a third without a token make one token, and the group is dropped.
            const QString token = normalizedConsensusToken(displayAlbumArtistForConsensus(*track));
            if (!token.isEmpty())
                tokens.insert(token);
            if (tokens.size() >= 2)
                break;
        }
        if (tokens.size() < 2)
            return;

        // The ids are flagged before the check for marked compilations below, because the
        // consensus rule must hold back its fix from those albums too.
        const QList<qint64> ids = ascendingIds(members);
        for (const qint64 id : ids)
            diagnostics.compilationFlaggedIds.insert(id);
        // Every track flagged: the album is tagged as the compilation it is, nothing to review.
        if (std::all_of(members.cbegin(), members.cend(), [](const Track* track) {
                // Absent canonical tags or an unset flag count as not marked, so one such track
                // keeps the finding alive.
                return track->canonicalTags && track->canonicalTags->isCompilation.value_or(false);
            }))
            return;
        QStringList albumArtists;
        QSet<QString> seen;
        for (const Track* track : members) {
            const QString albumArtist = Text::trimmed(displayAlbumArtistForConsensus(*track));
            // Names are compared here in canonical form, not by token, and the first spelling met
            // is kept.
            if (!seen.contains(Text::canonicalForm(albumArtist))) {
                seen.insert(Text::canonicalForm(albumArtist));
                albumArtists.append(albumArtist);
            }
        }
        // Texts the user's order finds equal keep a fixed order: by text order.
        std::sort(albumArtists.begin(), albumArtists.end(), [](const QString& a, const QString& b) {
            const int order = caseInsensitiveCollator().compare(a, b);
            return order != 0 ? order < 0 : textOrderLess(a, b);
        });
        const Track& first = *members.first();
        diagnostics.findings.append(makeFinding(
            QStringLiteral("compAlbum|") + fingerprint, MetadataFindingKind::compilationAlbumCandidate,
            QStringLiteral("Possible compilation album · ") + first.album,
            QString::number(members.size()) + QStringLiteral(" tracks share normalized album/year/genre fingerprint (")
                + fingerprint + QStringLiteral(") while album-artist strings diverge: ")
                + albumArtists.join(QStringLiteral(" · ")) + QStringLiteral(". Review VA tagging vs per-track artists."),
            displayAlbumArtistForConsensus(first), first.album, ids, {}, false, MetadataAutoFixRisk::medium));
    });
    return diagnostics;
}

} // namespace kavro::MetadataAnalysis
