// The record on disk of an import into the managed folder, kept beside its copies under a hidden
// name until the library lists them and ties each to its source: a killed import is found at the
// next launch, finished when every copy was made, else named with what it had copied so the user
// can resume it or take the copies back. One line of JSON per step, appended (a kill cuts at most
// the last line, which reading skips); each copy's line is written before the copy takes its
// name, so no copy is ever made that the journal does not know. Written by the importer's worker,
// read and removed by the model's workers; no two runs write one journal at once.
#pragma once

#include <optional>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Model/LibraryImportSettings.h"

namespace kavro {

class LibraryImportJournal {
public:
    static constexpr QStringView kFilePrefix = u".kavro-import-";

    // Who the import is for, when it starts.
    struct Opening {
        QString label;                       // the source folder's name, as the user reads it
        std::optional<qint64> sourceFolderId; // the linked library folder imported, if it is one
    };
    // What a journal says.
    struct State {
        QString path; // the journal's own file
        QString source;
        QString label;
        QString destinationRoot;
        std::optional<qint64> sourceFolderId;
        LibraryImportSettings settings;
        int total = 0;                        // audio files the last run found under the source
        QList<TrackImportLineageLink> copies;  // made (or being made) by the runs, in order
        QList<TrackImportLineageLink> skipped; // already there: tied too, never taken back
        QStringList madeFolders;
        QStringList covers;
        bool copyingFinished = false; // the last run went through every file
        int failedCount = 0;          // of that last run
        friend bool operator==(const State&, const State&) = default;
    };

    // Opens the journal of a run over source into destinationRoot: the pending one of the same
    // source and destination when there is one (a resumed import, or one started again), else a
    // new file. Throws StorageError when it cannot be written: an import is never run unrecorded.
    static LibraryImportJournal begin(const QString& source, const QString& destinationRoot, const LibraryImportSettings& settings,
                                      int total, const Opening& opening);
    LibraryImportJournal() = default;

    const QString& path() const noexcept { return m_path; }
    // Before the copy is begun: the folders made for it; then the cover put beside it, if one was.
    void recordCopy(const TrackImportLineageLink& link, const QStringList& madeFolders);
    void recordCover(const QString& cover);
    void recordSkipped(const TrackImportLineageLink& link);
    // The run went through every file.
    void recordFinished(const LibraryImportResult& result);

    // The journals found in the managed folder, oldest first. Never throws.
    static QList<State> pending(const QString& destinationRoot);
    static std::optional<State> read(const QString& path);
    // The copies of a journal that are on disk now.
    static QStringList presentCopies(const State& state);
    // The result to finish a journal with: every present copy and every skipped file tied.
    static LibraryImportResult resultOf(const State& state);
    // Deletes the present copies, the covers and the folders left empty; returns the copies deleted.
    static QStringList removeCopies(const State& state);
    static void remove(const QString& path);

private:
    void append(const QJsonObject& line);
    QString m_path;
};

} // namespace kavro
