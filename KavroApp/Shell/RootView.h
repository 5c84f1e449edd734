// The main window's central widget: the sidebar column and the detail column side by side in a
// splitter. The detail column holds the routed surface, the placeholder shell of a section still
// being built and the now-playing bar, docked below the content (style "bar") or floating over it
// ("compact"). It measures its width, holds width changes back during a live window resize and
// publishes the settled width to every surface through the browse environment. The first time it
// is shown it binds the model, then the desktop integration, to the engine. One per main window;
// main thread.
#pragma once

#include "KavroApp/Indexing/FirstLibraryFolderImportSheet.h"
#include "KavroApp/Removal/LibraryRemovalConfirmationSheet.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Shell/RootModelSources.h"

#include <functional>
#include <optional>
#include <QPointer>
#include <QSet>
#include <QSplitter>
#include <QUuid>

namespace kavro {

class BrowseEnvironment;
class FeatureSpotlightPresenter;
class IndexingOverlay;
class CardOverlay;
class LibraryDamagedOverlay;
class LibraryFolderDropTarget;
class PlaybackBarLargeArtworkOverlay;
class PlaybackFailureOverlay;
class InterruptedImportNotice;
class PendingFileTagWritesNotice;
class LegacyPairingPrompt;
class PlaybackProblemAlert;
class RootSupportBadge;
class SystemPlaybackIntegration;
class TrackMetadataEditorView;
class SettingsStore;
class UncleanShutdownRecoveryOverlay;
class TrackAnalysisOverlay;
class TrackAnalysisSidebarRestoreControl;

// The settled detail width and the width measured during a live resize. Pure; the detail column
// feeds it its sizes.
struct DetailWidthTracker {
    double detailContentWidth = 1200;
    double liveResizePendingDetailWidth = 0; // 0: none pending

    // The column shows (anew): its width is taken at once, live resize or not.
    void appeared(double width) { detailContentWidth = width; }
    // A later size: jitter of half a point or less is ignored; during a live resize it waits.
    void sizeChanged(double width, bool liveResizeActive);
    // Applies a pending width over 100 points that differs by more than half a point.
    void liveResizeEnded();
};

class RootView final : public QSplitter {
    Q_OBJECT
public:
    using Section = LibraryNavigation::Section;

    RootView(BrowseEnvironment& environment, SystemPlaybackIntegration& systemPlayback, RootModelSources& sources,
             SettingsStore& settings, QWidget* parent = nullptr);

    // Open an auxiliary window by identifier, and the settings window; installed on the model as
    // its window actions each time the view shows.
    std::function<void(const QString& identifier)> openWindow;
    std::function<void()> openSettings;

    // ---- Sidebar snapshot ----
    // "id:sortOrder:name" per playlist, joined with "|".
    static QString playlistSignature(const QList<Playlist>& playlists);
    // "id:isVisible:sortOrder:label" per folder, joined with "|".
    static QString libraryFoldersSignature(const QList<LibraryFolderRoot>& folders);
    // Advertising flag, hub name and "id:name:platform:pairedAt" per device, joined with "::".
    static QString pairedDevicesSignature(const RootModelSources::LanHub& hub);
    // The playlist of a playlist drill; nothing for any other route or none.
    static std::optional<qint64> selectedPlaylistId(const std::optional<LibraryNavigation::DrillRoute>& drill);
    SidebarPanel sidebarSnapshot() const;
    SidebarPanelColumn* sidebar() const { return m_sidebar; }

    // ---- Detail column ----
    // Whether a placeholder shell of the picked section covers the surface until the model catches up.
    static bool showsOptimisticContentShell(Section selected, Section content, const QSet<Section>& keepAliveWarm,
                                            const QSet<Section>& ephemeralParkWarm);
    // "compact" is the compact style; any other text the bar style.
    static PlaybackBarStyle playbackBarStyle(const QString& settingValue);
    // The line shown after the window title, or nothing: off by option, in Search, or empty.
    static std::optional<QString> statusSubtitle(bool showStatusLine, Section navigationSection, const QString& line);

    const DetailWidthTracker& detailWidth() const noexcept { return m_width; }
    PlaybackBarStyle barStyle() const noexcept { return m_style; }
    // Reads "playbackBarStyle" again; an animated change slides and fades the floating bar.
    void reloadPlaybackBarStyle(bool animated);
    QWidget* detailColumn() const { return m_detail; }
    QWidget* detailContent() const { return m_content; }
    // The one toolbar strip over the content (BrowseToolbarHost fills it).
    QWidget* toolbarStrip() const { return m_toolbarStrip; }
    QWidget* dockedBar() const { return m_dockedBar; }
    QWidget* floatingBar() const { return m_floatingBar; }
    QWidget* optimisticShell() const { return m_optimisticShell; }
    // Library work over the content: the progress overlay, folder drops, the first-folder sheet.
    IndexingOverlay* indexingOverlay() const { return m_indexingOverlay; }
    LibraryFolderDropTarget* folderDropTarget() const { return m_folderDropTarget; }
    FirstLibraryFolderImportSheet* firstFolderSheet() const { return m_firstFolderSheet; }
    // The tag editor sheet while the model holds an editor session; null otherwise.
    TrackMetadataEditorView* metadataEditorSheet() const;
    // The removal confirmation while the model holds a request; null otherwise.
    LibraryRemovalConfirmationOverlay* removalOverlay() const { return m_removalOverlay; }
    // The shown card the keys belong to: the highest.
    CardOverlay* topCard() const;
    UncleanShutdownRecoveryOverlay* recoveryOverlay() const { return m_recoveryOverlay; }
    // Why nothing plays when there is no audio output.
    PlaybackProblemAlert* playbackProblemAlert() const { return m_playbackProblemAlert; }
    LegacyPairingPrompt* legacyPairingPrompt() const { return m_legacyPairingPrompt; }
    PendingFileTagWritesNotice* pendingFileTagWritesNotice() const { return m_pendingFileTagWrites; }
    InterruptedImportNotice* interruptedImportNotice() const { return m_interruptedImport; }
    // The cards over the content while the model holds a large-artwork track or a playback failure.
    PlaybackBarLargeArtworkOverlay* largeArtworkOverlay() const;
    PlaybackFailureOverlay* playbackFailureOverlay() const;
    // The diagnostic report export the failure card offers; the button is disabled while unset.
    std::function<void()> exportDiagnosticReport;
    // The one-time feature cards over the content.
    FeatureSpotlightPresenter* featureSpotlights() const { return m_spotlights; }
    TrackAnalysisOverlay* analysisOverlay() const { return m_analysisOverlay; }
    TrackAnalysisSidebarRestoreControl* analysisCapsule() const { return m_analysisCapsule; }
    // The sidebar column collapses, or comes back at the width it had.
    void toggleSidebar();
    bool sidebarCollapsed() const;
    // The stress bisect's Test3 grid in the detail column (test3direct, test3fixed); null otherwise.
    QWidget* stressTest3Surface() const { return m_stressTest3Surface; }
    // The support build's badge at the top of the window; null in the regular build.
    RootSupportBadge* supportBadge() const;
    // The support build's badge, made once (the support build makes it at start).
    void showSupportBadge();
    // The overlays over the content as they are stacked now, bottom first.
    QList<QWidget*> overlayStackingOrder() const;
    // "Kavro — <status line>" while the status line shows; none otherwise.
    std::optional<QString> statusWindowTitle() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class RootDetailColumn;
    void appear();
    void detailShown(double width);
    void detailResized(double width);
    void liveResizeEnded();
    void publishWidth();
    void refreshSidebar();
    void refreshOptimisticShell();
    void followReadingOrder();
    void refreshChrome(bool animated);
    void layoutFloatingBar();
    void refreshSubtitle();
    void refreshSidebarCollapsed();
    void refreshFirstFolderSheet();
    void refreshMetadataEditorSheet();
    void refreshCards();
    void connectStressShell();
    void setStressMinimalShell(bool enabled);
    void applyDetailBisect();
    void restackOverlays();
    QWidget* overlayHost() const;
    void refreshRemovalOverlay();

    BrowseEnvironment& m_environment;
    SystemPlaybackIntegration& m_systemPlayback;
    RootModelSources& m_sources;
    SettingsStore& m_settings;
    bool m_didBindPlayback = false;
    DetailWidthTracker m_width;
    PlaybackBarStyle m_style = PlaybackBarStyle::bar;
    SidebarPanelColumn* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QWidget* m_toolbarStrip = nullptr;
    PendingFileTagWritesNotice* m_pendingFileTagWrites = nullptr;
    InterruptedImportNotice* m_interruptedImport = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_router = nullptr;
    QWidget* m_optimisticShell = nullptr;
    std::optional<Section> m_optimisticShellSection;
    QWidget* m_dockedBar = nullptr;
    QWidget* m_floatingBar = nullptr;
    IndexingOverlay* m_indexingOverlay = nullptr;
    LibraryFolderDropTarget* m_folderDropTarget = nullptr;
    QPointer<FirstLibraryFolderImportSheet> m_firstFolderSheet;
    QPointer<LibraryRemovalConfirmationOverlay> m_removalOverlay;
    QPointer<QWidget> m_metadataEditorOpener; // what had the keys as the tag editor opened
    QUuid m_firstFolderSheetPromptId;
    QPointer<QWidget> m_firstFolderAskedFrom; // the window the first-folder question stood over, for its chooser
    QPointer<TrackMetadataEditorView> m_metadataEditorSheet;
    UncleanShutdownRecoveryOverlay* m_recoveryOverlay = nullptr;
    PlaybackProblemAlert* m_playbackProblemAlert = nullptr;
    LegacyPairingPrompt* m_legacyPairingPrompt = nullptr;
    QPointer<PlaybackBarLargeArtworkOverlay> m_largeArtworkOverlay;
    QPointer<PlaybackFailureOverlay> m_failureOverlay;
    QPointer<LibraryDamagedOverlay> m_damagedOverlay;
    FeatureSpotlightPresenter* m_spotlights = nullptr;
    TrackAnalysisOverlay* m_analysisOverlay = nullptr;
    TrackAnalysisSidebarRestoreControl* m_analysisCapsule = nullptr;
    // The resize stress's shell: the plain test grid in place of the split, the bar hidden.
    QWidget* m_stressTestGrid = nullptr;
    bool m_stressHidePlayback = false;
    // The detail column's bisect shell: no playback chrome, no width measurement, the Test3 grid.
    bool m_bisectHidesPlayback = false;
    bool m_bisectMeasuresWidth = true;
    QWidget* m_stressTest3Surface = nullptr;
    int m_sidebarWidthBeforeCollapse = 0;
    QPointer<RootSupportBadge> m_supportBadge; // a child of the window
    QPointer<QWidget> m_watchedTitleWindow;
    bool m_applyingTitle = false;
};

} // namespace kavro
