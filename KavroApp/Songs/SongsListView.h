// The Songs section: the whole library as one configurable track table fed page by page from the
// model's Songs store, under the "Songs" headline with play and shuffle; a skeleton while the first
// page loads, an error state and two empty states. Sets the window title to the count while shown.
// Main thread.
#pragma once

#include <functional>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace kavro {

class BrowseEnvironment;
class ConfigurableTrackListView;
class LibraryModel;
class PlaybackEngine;
class Scheduler;
struct Track;

class SongsListView final : public QWidget {
    Q_OBJECT
public:
    enum class Content { skeleton, error, noMatches, empty, list };

    SongsListView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, QWidget* parent = nullptr);
    // The surface the router builds for the Songs section.
    static QWidget* make(BrowseEnvironment* environment);

    void setTokens(const ThemeTokens& tokens);
    void setForceSkeleton(bool force);

    // "Songs", or "Songs (N)" with N the whole list's count.
    static QString title(qint64 totalCount);
    // "1 song", else the count and " songs": the whole count when known, else the loaded rows.
    static QString headlineSubtitle(qint64 totalCount, qint64 loaded);
    QString title() const;
    Content content() const noexcept { return m_content; }
    ConfigurableTrackListView& list() const noexcept { return *m_list; }
    QLabel& subtitleLabel() const noexcept { return *m_subtitle; }

    // Plays the loaded list from the track; nothing for a track not among them.
    void play(const Track& track);
    void playAll();
    void shuffleAll();
    // Where "Save as Smart Playlist…" goes once the composer exists; a no-op until then.
    std::function<void(const QString& query)> onSaveSmartPlaylist;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    LibraryModel& m_model;
    PlaybackEngine* m_playback;
    ConfigurableTrackListView* m_list;
    QLabel* m_headline;
    QLabel* m_subtitle;
    QPushButton* m_play;
    QPushButton* m_shuffle;
    QPushButton* m_save;
    QStackedLayout* m_stack;
    QWidget* m_listPage;
    QLabel* m_skeleton;
    QWidget* m_emptyPage;
    QLabel* m_emptyTitle;
    QLabel* m_emptyDescription;
    Content m_content = Content::list;
    bool m_forceSkeleton = false;
};

} // namespace kavro
