// Album-folder consensus: looks at the tracks of one release folder at a time, decides whether they
// disagree on their artist or on the spelling of their album title, proposes per track the spelling
// the folder supports best, and describes each disagreeing folder as an Issue. Pure functions of
// indexed Track values (id, path, title, artist, album, genre, and the album artist and compilation
// flag of canonicalTags when loaded); no state, any thread. The only ambient input is the locale of
// the issue lists' sort.
//
// Results do not depend on hash order: groups come out sorted by release folder, then album key
// (smaller text first), and a group's patches in the order of its tracks.
//
// Artist consensus is held back where one artist per folder is not expected: a folder whose tracks
// carry a Various Artists album artist or the compilation flag keeps every track's artist, and so
// does a folder whose preferred artist is not also the artist of a strict majority of its
// artist-carrying tracks. Callers that want this must load canonicalTags on the tracks. Even then
// only a placeholder or a spelling of the preferred name (its letters and digits folded alike)
// gives way: another name is a credit. Every patch passes MetadataPatchWitnessGate.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Model/PlaceholderNames.h"

namespace kavro::AlbumFolderMetadataConsensus {

inline constexpr QStringView unknownArtistPlaceholder = PlaceholderNames::unknownArtist;
inline constexpr QStringView unknownAlbumPlaceholder = PlaceholderNames::unknownAlbum;
// Separates the folder from the album key in group and issue keys.
inline constexpr QChar keySeparator = QChar(0x1E);

struct FolderGroup {
    QString releaseFolderPath; // the track path without its last component
    QString albumTitle; // the normalised album key the group was formed on
    QList<Track> tracks; // input order

    friend bool operator==(const FolderGroup&, const FolderGroup&) = default;
};

struct SuggestedPatch {
    qint64 trackId = 0;
    std::optional<QString> artist; // absent: keep
    std::optional<QString> title; // never set here
    std::optional<QString> album; // absent: keep

    friend bool operator==(const SuggestedPatch&, const SuggestedPatch&) = default;
};

struct Issue {
    QString id; // issueKey of the group
    QString releaseFolderPath;
    QString albumTitle; // preferred spelling, else the group's album key
    QStringList distinctArtists; // sorted, localized and case-insensitive
    QStringList distinctAlbums; // sorted likewise
    int affectedTrackCount = 0;
    int patchableTrackCount = 0;
    bool isResolvable = false;

    // Texts compare by canonical equivalence (NFC), lists element by element.
    friend bool operator==(const Issue& a, const Issue& b);
};

size_t qHash(const Issue& issue, size_t seed = 0) noexcept;

// Groups by direct parent folder and normalised album key; tracks whose album is blank or the
// album placeholder join no group.
QList<FolderGroup> folderGroups(const QList<Track>& tracks);

// The tracks of the group whose artist or album deviate from the folder's consensus; none for
// groups of fewer than two tracks.
QList<SuggestedPatch> suggestedPatches(const FolderGroup& group);
// Every group's patches, concatenated in list order.
QList<SuggestedPatch> suggestedPatches(const QList<FolderGroup>& groups);

std::optional<Issue> detectIssue(const FolderGroup& group);
QList<Issue> detectIssues(const QList<Track>& tracks);

QString issueKey(const QString& releaseFolderPath, const QString& albumTitle);
// Absent when the track joins no group; otherwise equal to the id of its group's issue.
std::optional<QString> issueKey(const Track& track);

// The issues by release folder path (localized, case-insensitive; ties keep their order).
QList<Issue> sortedByReleaseFolder(QList<Issue> issues);

// The issues (in list order) whose id is the key of one of the tracks.
QList<Issue> issuesAffectingAlbumTracks(const QList<Track>& tracks, const QList<Issue>& issues);

} // namespace kavro::AlbumFolderMetadataConsensus
