/*
 * Sorts tracks into managed copies and the user's own files, testing the path first and the folder
 * id second. Both public functions go through classifyWithRoot(): classify() looks up the managed
 * root for its single track, while plan() looks it up once and reuses it for the whole list.
 */
#include "LibraryCore/Model/LibraryTrackProvenance.h"

#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro::LibraryTrackProvenanceClassifier {

namespace {

// The managed folder, resolved once per plan; none when it cannot be located.
std::optional<QString> comparableMusicRoot(SettingsStore& settings)
{
    try {
        return MediaFolderLocation::resolvedComparablePath(MediaFolderLocation::resolvedMusicDirectory(settings, false));
    } catch (const std::exception&) {
        // With no root, insideRoot() answers false for every path, so the folder id alone decides.
        return std::nullopt;
    }
}

bool insideRoot(const QString& path, const std::optional<QString>& root)
{
    if (!root || path.isEmpty())
        return false;
    const QString candidate = MediaFolderLocation::resolvedComparablePath(path);
    if (candidate == *root)
        return true;
    // The closing slash keeps sibling folders out: with root "/m/Music", the path
    // "/m/Music2/a.mp3" shares the prefix but doesn't start with "/m/Music/". A root that already
    // ends in a slash, as "/" does, must not get a second one, or nothing below it would match.
    const QString withSlash = root->endsWith(u'/') ? *root : *root + u'/';
    return candidate.startsWith(withSlash);
}

LibraryTrackProvenance classifyWithRoot(const QString& path, std::optional<qint64> folderId,
                                        const QSet<qint64>& corpusFolderIds, const std::optional<QString>& root)
{
    // The path wins over the folder id, so a file inside the root is a managed copy even when its
    // track has no folder id.
    if (insideRoot(path, root))
        return LibraryTrackProvenance::kavroLibraryCorpus;
    if (folderId && corpusFolderIds.contains(*folderId))
        return LibraryTrackProvenance::kavroLibraryCorpus;
    return LibraryTrackProvenance::deviceLocal;
}

} // namespace

LibraryTrackProvenance classify(const QString& path, std::optional<qint64> libraryFolderId,
                                const QSet<qint64>& kavroLibraryFolderIds, SettingsStore& settings)
{
    return classifyWithRoot(path, libraryFolderId, kavroLibraryFolderIds, comparableMusicRoot(settings));
}

LibraryRemovalProvenancePlan plan(const QList<TrackPathAndFolder>& tracks, const QSet<qint64>& kavroLibraryFolderIds,
                                  SettingsStore& settings)
{
    LibraryRemovalProvenancePlan result;
    // An empty list returns before the managed folder is looked up.
    if (tracks.isEmpty())
        return result;
    const std::optional<QString> root = comparableMusicRoot(settings);
    for (const TrackPathAndFolder& track : tracks) {
        if (classifyWithRoot(track.path, track.libraryFolderId, kavroLibraryFolderIds, root)
            == LibraryTrackProvenance::kavroLibraryCorpus)
            result.kavroLibraryPaths.append(track.path);
        else
            result.deviceLocalPaths.append(track.path);
    }
    result.kavroLibraryTrackCount = int(result.kavroLibraryPaths.size());
    result.deviceLocalTrackCount = int(result.deviceLocalPaths.size());
    return result;
}

} // namespace kavro::LibraryTrackProvenanceClassifier
