// The Songs section: the whole library as one configurable track table fed page by page from the
// model's Songs store, under the "Songs" headline with play and shuffle; a skeleton while the first
// page loads, an error state and two empty states (none while indexing runs: the list shows, empty,
// and fills). Its toolbar cluster (search field, play and shuffle, and "Save as Smart Playlist…"
// while a search is in force) goes into the window's toolbar strip while Songs owns the chrome.
// Sets the window title to the count while shown. Main thread.
#pragma once

#include <functional>
#include <QWidget>

#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QStackedLayout;

namespace kavro {

class BrowseEnvironment;
class BrowseToolbarIconButton;
class BrowseToolbarPrimaryActions;
class BrowseTrackListSkeletonView;
class ConfigurableTrackListView;
class LibraryModel;
class PlaybackEngine;
class Scheduler;
struct SmartPlaylistRules;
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
    // The toolbar cluster (in the window's strip while Songs owns the chrome) and its parts.
    BrowseToolbarPrimaryActions& toolbar() const noexcept { return *m_toolbar; }
    QLineEdit& searchField() const;
    QToolButton& saveSmartPlaylistButton() const noexcept { return *m_save; }
    BrowseToolbarIconButton& toolbarPlayButton() const noexcept { return *m_toolbarPlay; }
    BrowseToolbarIconButton& toolbarShuffleButton() const noexcept { return *m_toolbarShuffle; }
    BrowseHeadlineTitleRow& headline() const noexcept { return *m_headline; }
    QPushButton& playButton() const noexcept { return *m_headline->playButton(); }
    // Songs is the content section and no drill page covers it.
    bool ownsNavigationChrome() const;
    BrowseTrackListSkeletonView& skeleton() const noexcept { return *m_skeleton; }

    // The whole list the headline counts, read as it is now: played from the track (the track alone
    // when the list no longer holds it), from its first row, or shuffled from all of it.
    void play(const Track& track);
    void playAll();
    void shuffleAll();
    // Opens the smart-playlist composer with a name and the rules of the Songs filter and sort.
    // Unset (a view built alone), "Save as Smart Playlist…" is shown disabled; the window sets it.
    void setOnSaveSmartPlaylist(std::function<void(const QString& name, const SmartPlaylistRules& rules)> open);
    // "Save as Smart Playlist…": asks for a name (suggested from the typed search) and, on
    // Continue with a filter applied, switches to Playlists and opens the composer.
    void saveAsSmartPlaylist();
    // Continue in that alert: false (and nothing done) when the applied filter is blank.
    bool continueSaveAsSmartPlaylist(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    LibraryModel& m_model;
    PlaybackEngine* m_playback;
    ConfigurableTrackListView* m_list;
    BrowseHeadlineTitleRow* m_headline;
    QLabel* m_subtitle;
    QToolButton* m_save;
    BrowseToolbarIconButton* m_toolbarPlay;
    BrowseToolbarIconButton* m_toolbarShuffle;
    BrowseToolbarPrimaryActions* m_toolbar;
    std::function<void(const QString&, const SmartPlaylistRules&)> m_openComposer;
    QStackedLayout* m_stack;
    QWidget* m_listPage;
    BrowseTrackListSkeletonView* m_skeleton;
    QWidget* m_emptyPage;
    QLabel* m_emptyTitle;
    QLabel* m_emptyDescription;
    Content m_content = Content::list;
    bool m_forceSkeleton = false;
};

} // namespace kavro
