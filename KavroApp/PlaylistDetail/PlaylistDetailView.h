// The page of one playlist, the drill the router opens for a playlist route: a bar with the way back
// and the actions menu (Edit Rules…, Rename, Delete), the header (cover mosaic, name, count line with
// the live or snapshot mark, a smart playlist's rule chips, Play, Shuffle all and a snapshot's Refresh),
// then the entries in the configurable track table, a loading indicator or the empty state. The page
// keeps no playlist state of its own: entries, counts and covers are the model's, and every action is
// a model operation. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Model/PlaylistEntry.h"
#include "LibraryCore/Playlists/Playlist.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class BrowseSurfaceFactories;
class ConfigurableTrackListView;
class PlaybackEngine;
class PlaylistCoverMosaicWidget;
class Scheduler;
class SettingsStore;
class ShuffleAllButton;
class SmartPlaylistRulesSummary;
namespace PlaylistPageChrome {
class ContentUnavailableView;
}

// The page's values that depend only on what it reads; pure.
namespace PlaylistDetailFacts {
inline constexpr double kHorizontalPadding = 24;
inline constexpr double kTopPadding = 28;
inline constexpr double kBottomPadding = 12;
inline constexpr double kCompactBarClearance = 40;
inline constexpr int kCoverSide = 148;
inline constexpr double kCoverCornerRadius = 10;
inline constexpr int kMaxCoverAlbums = 4;

enum class Content { loading, table, empty };

// The drill route's record when it is this playlist (fresh after a rename), else the one built with.
Playlist resolvedPlaylist(const Playlist& built, const std::optional<LibraryNavigation::DrillRoute>& drill);
// The first four albums in the entries' order of first appearance, each the album its artwork is
// stored under (artworkKey of the entry's track: a compilation's headliner, not the performer);
// without entries the model's stored cover albums of the playlist (none when it has none).
QList<AlbumSummary> coverAlbums(const QList<PlaylistEntry>& entries, const std::function<ArtworkKey(const Track&)>& artworkKey,
                                const LibraryModel::PlaylistCovers& stored, qint64 playlistId);
// "1 track" or "N tracks" of the entries, or of the stored count while there are none (of the whole
// list's count while only its first screen is read); a smart playlist adds " · live" or " · snapshot".
QString trackCountLabel(const Playlist& resolved, const QList<PlaylistEntry>& entries,
                        const LibraryModel::PlaylistCounts& stored, std::optional<qint64> pendingTotal = std::nullopt);
// 40 under the compact floating bar while a track is loaded; 0 for any other style or none loaded.
double playbackOverlayClearance(const std::optional<QString>& barStyleRaw, bool hasCurrentTrack);
// What is left of the height under the header (none when the bottom padding and clearance take it all).
double tableHeight(double availableHeight, double bottomPadding, double clearance);
Content content(bool loading, bool hasEntries);
// "No matching tracks" for a smart playlist, "No tracks" for an ordinary one, and their descriptions.
QString emptyTitle(const Playlist& resolved);
QString emptyDescription(const Playlist& resolved);
} // namespace PlaylistDetailFacts

class PlaylistDetailView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        LibraryModel* model = nullptr;
        PlaybackEngine* engine = nullptr;
        SettingsStore* settings = nullptr;        // "playbackBarStyle"
        Scheduler* scheduler = nullptr;           // the main one when null
        BrowseEnvironment* environment = nullptr; // theme and artwork
    };

    PlaylistDetailView(Playlist playlist, Services services, QWidget* parent = nullptr);
    ~PlaylistDetailView() override;

    // Puts the page into the factories for the playlist drill.
    static void registerDrill(BrowseSurfaceFactories& factories);

    const Playlist& playlist() const noexcept { return m_playlist; }
    Playlist resolvedPlaylist() const;
    QString currentPlaylistName() const { return resolvedPlaylist().name; }
    QList<AlbumSummary> playlistCoverAlbums() const;
    QString playlistTrackCountLabel() const;
    double playbackOverlayClearance() const;
    PlaylistDetailFacts::Content content() const;
    // The table's height now (the last layout's).
    double tableHeight() const noexcept { return m_tableHeight; }

    // Nothing without entries; all entries' tracks in order, from the first. Asked while only the
    // first screen of entries is read, each of these plays once the whole list is in.
    void playAll();
    void shuffleAll();
    // From the first row holding this entry id (not the first copy of its track); nothing once the
    // entry has left the list.
    void play(const PlaylistEntry& entry);

    // Rename: the dialog opens pre-filled with the current name; a blank answer changes nothing.
    void beginRename();
    bool isShowingRename() const noexcept { return m_showingRename; }
    const QString& renamePlaylistName() const noexcept { return m_renamePlaylistName; }
    // The dialog's two answers, as its buttons give them.
    void confirmRename(const QString& text);
    void cancelRename();
    // "Edit Rules…": the composer over the playlist's name and rules (the live flag is the
    // playlist's); nothing for a playlist without rules.
    void editRules();

    // The parts a test or a check drives.
    QAbstractButton* backButton() const;
    QToolButton* actionsButton() const { return m_actions; }
    QMenu* actionsMenu() const { return m_actionsMenu; }
    QAction* editRulesAction() const { return m_editRules; }
    QAction* renameAction() const { return m_rename; }
    QAction* deleteAction() const { return m_delete; }
    PlaylistCoverMosaicWidget* cover() const { return m_cover; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    SmartPlaylistRulesSummary* rulesSummary() const { return m_rules; }
    QWidget* actionRow() const { return m_actionRow; }
    QPushButton* playButton() const { return m_play; }
    ShuffleAllButton* shuffleAllButton() const { return m_shuffle; }
    QPushButton* refreshButton() const { return m_refresh; }
    QWidget* loadingIndicator() const { return m_loading; }
    QWidget* emptyState() const;
    QLabel* emptyTitleLabel() const;
    ConfigurableTrackListView* trackList() const { return m_trackList; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildBar(QVBoxLayout* page);
    void buildHeader(QVBoxLayout* page);
    void buildContent(QVBoxLayout* page);
    void sync();
    void syncEntries();
    // Keeps play for when the whole list is in, if only its first screen is: true when kept.
    bool playWhenComplete(std::function<void()> play);
    void layOutTable();
    void applyTokens(const ThemeTokens& tokens);

    Playlist m_playlist;
    Services m_services;
    LibraryModel& m_model;
    ThemeTokens m_tokens;
    bool m_showingRename = false;
    QString m_renamePlaylistName;
    double m_tableHeight = 0;
    // The play asked while the rest of the entries were read.
    std::function<void()> m_playWhenComplete;

    QToolButton* m_back = nullptr;
    QToolButton* m_actions = nullptr;
    QMenu* m_actionsMenu = nullptr;
    QAction* m_editRules = nullptr;
    QAction* m_rename = nullptr;
    QAction* m_delete = nullptr;
    QWidget* m_header = nullptr;
    PlaylistCoverMosaicWidget* m_cover = nullptr;
    ClampedTextLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    SmartPlaylistRulesSummary* m_rules = nullptr;
    QWidget* m_actionRow = nullptr;
    QPushButton* m_play = nullptr;
    ShuffleAllButton* m_shuffle = nullptr;
    QPushButton* m_refresh = nullptr;
    QStackedWidget* m_contentStack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_tableArea = nullptr;
    ConfigurableTrackListView* m_trackList = nullptr;
    PlaylistPageChrome::ContentUnavailableView* m_empty = nullptr;
};

} // namespace kavro
