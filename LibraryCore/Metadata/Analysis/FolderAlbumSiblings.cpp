/*
 * Groups tracks under a key made of folder and folded album title, and finds the artist that
 * dominates such a group. The index holds pointers into the track list it was built from, so that
 * list must outlive it and stay unchanged. Lookups compute the key the same way as the build does.
 */
#include "LibraryCore/Metadata/Analysis/FolderAlbumSiblings.h"

#include <algorithm>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {

QString folderOf(QStringView path)
{
    // Trailing slashes are dropped first, so "/m/Album/" yields "/m". A path without a slash, or
    // with only a leading one, yields an empty folder.
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    const qsizetype slash = path.first(end).lastIndexOf(u'/');
    return slash < 0 ? QString() : path.first(slash).toString();
}

} // namespace

QString folderAlbumCompoundKey(const Track& track)
{
    static const QString unknownAlbum = collapsedLowercased(u"Unknown Album");
    const QString title = collapsedLowercased(track.album);
    if (title.isEmpty() || title == unknownAlbum)
        return {};
    // The folder keeps its case while the title is folded. The separator stops the end of one from
    // running into the start of the other.
    return folderOf(track.path) + QChar(0x1E) + title;
}

FolderAlbumSiblingIndex buildFolderAlbumSiblingIndex(const QList<Track>& tracks)
{
    FolderAlbumSiblingIndex index;
    // Only a size hint, capped for large libraries: 1000 tracks reserve 250 entries.
    index.siblings.reserve(std::min<qsizetype>(tracks.size() / 4, 4096));
    for (const Track& track : tracks) {
        if (const QString key = folderAlbumCompoundKey(track); !key.isEmpty())
            index.siblings[key].append(&track);
    }
    return index;
}

TrackRefs folderAlbumSiblingTracks(const Track& track, const FolderAlbumSiblingIndex& index)
{
    if (const QString key = folderAlbumCompoundKey(track); !key.isEmpty()) {
        if (const auto found = index.siblings.constFind(key); found != index.siblings.cend())
            return *found;
    }
    // This points at the caller's own track, so the result must not outlive it.
    return {&track};
}

std::optional<QString> cohesiveAlbumDominantArtist(const TrackRefs& siblings)
{
    if (siblings.size() < 2)
        return std::nullopt;
    for (const Track* track : siblings) {
        // One track with such an album artist, or with the compilation flag, rules out the whole
        // release.
        const std::optional<QString>& albumArtist = track->canonicalTags ? track->canonicalTags->albumArtist : std::nullopt;
        if (LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(albumArtist.value_or(QString()),
                                                                 track->canonicalTags && track->canonicalTags->isCompilation.value_or(false)))
            return std::nullopt;
    }
    struct Tally {
        qsizetype count = 0;
        QString display;
    };
    QHash<QString, Tally> tallies;
    for (const Track* track : siblings) {
        const QString artist = Text::trimmed(track->artist);
        if (artist.isEmpty() || artist == u"Unknown Artist")
            continue;
        Tally& tally = tallies[comparisonFold(artist)];
        ++tally.count;
        // Among spellings that fold alike, the last one met is returned.
        tally.display = artist;
    }
    qsizetype best = 0;
    qsizetype atBest = 0;
    const Tally* winner = nullptr;
    for (const Tally& tally : std::as_const(tallies)) {
        if (tally.count > best) {
            best = tally.count;
            atBest = 1;
            winner = &tally;
        } else if (tally.count == best) {
            ++atBest;
        }
    }
    if (!winner || best < 2 || atBest > 1)
        return std::nullopt;
    // The share is taken of all siblings, including those skipped above for a blank or unknown
    // artist: 7 of 10 passes, 2 of 3 does not.
    if (double(best) / double(siblings.size()) < 0.7)
        return std::nullopt;
    return winner->display;
}

} // namespace kavro::MetadataAnalysis
