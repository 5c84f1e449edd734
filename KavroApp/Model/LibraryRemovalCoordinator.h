// A pending removal and the observable state of its confirmation: what is to be removed
// (LibraryRemovalRequest), whether linked-folder files also go from disk, and the progress of a
// running removal. One coordinator per model; main thread. Every setter notifies only on change.
#pragma once

#include <optional>
#include <variant>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/LibraryRemovalProvenancePlan.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

struct LibraryRemovalRequest {
    struct Album {
        QString artist;
        QString album;
        int trackCount = 0;
        QString release; // which release of the artist's title; "" for the only or the earliest one
        ArtworkKey key() const { return ArtworkKey{artist, album, release}; }
        friend bool operator==(const Album&, const Album&) = default;
    };
    // An artist or a genre, by name; the count is what the caller showed, never what is removed.
    struct Named {
        QString name;
        int trackCount = 0;
        friend bool operator==(const Named&, const Named&) = default;
    };
    struct Artist : Named {};
    struct Genre : Named {};
    using Albums = QList<AlbumSummary>;
    using Target = std::variant<Track, Album, Albums, Artist, Genre>;

    QUuid id = QUuid::createUuid(); // every request is a new one, even for the same target
    Target target;
    LibraryRemovalProvenancePlan provenancePlan;
    std::optional<qint64> libraryFolderId; // album, artist and genre removals stay inside it
    // The files of the songs counted as the sheet opened: the removal takes no song that joined since.
    std::optional<QSet<QString>> countedPaths;
    // Songs owed a reading are being read before the count: nothing is counted nor offered yet.
    bool readingSongs = false;

    friend bool operator==(const LibraryRemovalRequest&, const LibraryRemovalRequest&) = default;
};

class LibraryRemovalCoordinator final : public QObject {
    Q_OBJECT
    using OptionalRequest = std::optional<LibraryRemovalRequest>;
    KAVRO_OBSERVABLE(OptionalRequest, pendingRequest, setPendingRequest, public)
    KAVRO_OBSERVABLE(bool, deleteDeviceLocalFilesFromDisk, setDeleteDeviceLocalFilesFromDisk, public, false)
    KAVRO_OBSERVABLE(bool, isWorking, setIsWorking, private, false)
    KAVRO_OBSERVABLE(int, progressCompleted, setProgressCompleted, private, 0)
    KAVRO_OBSERVABLE(int, progressTotal, setProgressTotal, private, 0)
    KAVRO_OBSERVABLE(QString, progressLabel, setProgressLabel, private)
public:
    explicit LibraryRemovalCoordinator(QObject* parent = nullptr) : QObject(parent) {}

    // A total of 0 counts as 1: a removal that finds nothing still shows a whole bar.
    void beginRemoval(int total, const QString& label);
    // Completed is clamped to the total (the new one, when given, itself at least 1).
    void updateProgress(int completed, std::optional<int> total = std::nullopt,
                        const std::optional<QString>& label = std::nullopt);
    // Back to idle; the request and the checkbox stay.
    void resetProgress();
    // "3/10" while working with a total; none otherwise.
    std::optional<QString> progressSummary() const;
};

} // namespace kavro
