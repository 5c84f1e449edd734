// The application's settings window: a fixed 560 × 440 window with nine tabs in a sidebar on the
// left and the chosen tab's pane, scrolling, on the right. Another part of the app asks for a tab
// by setting a focus key to true before it opens the window; the window picks the tab and clears
// the key each time it shows. Only one pane exists at a time. Main thread.
#pragma once

#include <functional>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QScrollArea;

namespace kavro {

class LibraryModel;
class PlaybackEngine;
class PlaybackFormatPreferencesStore;
class SettingsStore;
class ThemeController;

enum class SettingsTab { appearance, general, playback, kavroWidget, services, library, kavroLibrarySync, audioAnalysis, metadata };

namespace SettingsFocusKeys {
inline const QString kavroWidget = QStringLiteral("playbackFlowFocusPlaybackSettingsTab");
inline const QString audioAnalysis = QStringLiteral("focusLibrarySettingsTab");
inline const QString kavroLibrarySync = QStringLiteral("kavroLibrarySyncFocusSettingsTab");
}

struct SettingsTabInfo {
    SettingsTab tab;
    QString label;
    QString symbol;
};

// The content of the settings window.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 560;
    static constexpr int fixedHeight = 440;
    static constexpr int sidebarWidth = 160;

    // Every tab in sidebar order.
    static const QList<SettingsTabInfo>& allTabs();

    // theme draws the Appearance pane's preset swatches; without one that pane derives its own.
    SettingsView(LibraryModel& library, PlaybackEngine& playback, SettingsStore& settings,
                 PlaybackFormatPreferencesStore& formatPreferences, ThemeController* theme = nullptr, QWidget* parent = nullptr);

    SettingsTab selectedTab() const noexcept { return m_selectedTab; }
    void selectTab(SettingsTab tab);
    // The focus checks, in their fixed order; all set keys are cleared, the last one wins.
    void applyFocusRequests();
    // Builds the shown pane anew, so it reads every stored value again (after a reset of all settings).
    void rebuildPane();
    qint64 settingsContentGeneration() const noexcept { return m_generation; }

    QWidget* pane() const { return m_pane; }
    QScrollArea* paneArea() const { return m_scroll; }
    QList<QAbstractButton*> sidebarRows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makePane(SettingsTab tab);

    LibraryModel& m_library;
    PlaybackEngine& m_playback;
    SettingsStore& m_settings;
    PlaybackFormatPreferencesStore& m_formatPreferences;
    ThemeController* m_theme;
    SettingsTab m_selectedTab = SettingsTab::appearance;
    qint64 m_generation = 0;
    QWidget* m_background = nullptr;
    QList<QAbstractButton*> m_rows;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_pane = nullptr;
};

// The top-level window around the view; its class name carries "Settings".
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(LibraryModel& library, PlaybackEngine& playback, SettingsStore& settings,
                   PlaybackFormatPreferencesStore& formatPreferences, ThemeController* theme = nullptr, QWidget* parent = nullptr);
    SettingsView* view() const { return m_view; }

private:
    SettingsView* m_view;
};

// Whether the window is the settings window: its class name contains "Settings", or its trimmed
// title contains "settings" (both ignoring case).
bool isSettingsWindow(const QWidget* window);

} // namespace kavro
