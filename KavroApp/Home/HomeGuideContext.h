// What the Home header and action cards need from the model: the one-line library summary and the
// four library actions. Built on demand and never stored; it reads the model and starts model work.
// Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QString>

namespace kavro {

class LibraryModel;
class PlaybackEngine;

struct HomeQuickLink {
    QString id; // stable: the card keeps it and its tint follows it
    QString title;
    QString subtitle;
    QString symbol;
    std::function<void()> action;
};

class HomeGuideContext {
public:
    using Action = std::function<void()>;

    HomeGuideContext(LibraryModel& model, PlaybackEngine* playback) : m_model(model), m_playback(playback) {}

    // "1532 tracks · 120 albums · 2 folders"; none while the Songs store counts no track (whatever
    // folders are registered).
    std::optional<QString> statsLine() const;
    static std::optional<QString> statsLine(qint64 tracks, qsizetype albums, qsizetype folders);

    // "Create a playlist", "Add music", "Fix metadata" and "Sync Device", in that order. The two
    // arguments open prompts the caller owns.
    QList<HomeQuickLink> libraryActionLinks(Action onCreatePlaylist, Action onSyncDevice) const;

    // The add-folder flow (picker, registration, indexing) as the model's cancellable library work;
    // returns at once.
    void addLibraryFolder() const;

    LibraryModel& model() const noexcept { return m_model; }
    PlaybackEngine* playback() const noexcept { return m_playback; }

private:
    LibraryModel& m_model;
    PlaybackEngine* m_playback; // held for callers; nothing here reads it
};

} // namespace kavro
