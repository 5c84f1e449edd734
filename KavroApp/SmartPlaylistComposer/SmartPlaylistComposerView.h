// The smart playlist composer, the drill page the router opens for the composer route: a bar with the
// way back, the save button and the options menu (live or snapshot, sort field and order); the
// header (cover, name, a preset's subtitle, the count line, Play and Shuffle all); the filter card
// (the analysis banner, the active filters, "Add filter" and the match control); then the preview
// table, "No matching tracks", or the empty composer's grid of filter cards. Its whole state is the
// model's session: every edit stores a changed copy and asks for a new preview. The filter picker
// shows as a window-modal sheet over it. Main thread.
#pragma once

#include <optional>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Playlists/SmartPlaylistFilterChoices.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroTheme/ThemeTokens.h"

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class BrowseSurfaceFactories;
class ConfigurableTrackListView;
class MotionPreference;
class PlaybackEngine;
class Scheduler;
class ShuffleAllButton;
class SmartPlaylistComposerCover;
class SmartPlaylistEditableRulesSummary;
class SmartPlaylistFilterPickerView;
namespace PlaylistPageChrome {
class ContentUnavailableView;
}

// The page's values that depend only on what it reads; pure.
namespace SmartPlaylistComposerFacts {
inline constexpr double kHorizontalPadding = 24;
inline constexpr double kTopPadding = 28;
inline constexpr double kBottomPadding = 12;
inline constexpr double kMaxContentWidth = 1920;
inline constexpr double kMinimumTableHeight = 260;
inline constexpr double kTwoChipColumnsWidth = 720;

enum class Content { noSession, preview, noMatch, empty };
Content content(const std::optional<SmartPlaylistComposerSession>& session, qsizetype previewCount);
// min(max(width − 48, 0), 1920).
double contentWidth(double width);
// "1 track" or "N tracks", then " · live preview" or " · snapshot preview" while a session is open.
// With more matches than the preview shows, the shown rows stand before the whole count: "250 of
// 988 tracks".
QString trackCountLabel(const std::optional<SmartPlaylistComposerSession>& session, qsizetype previewCount,
                        qint64 totalCount = -1);
// "Home" for a session that goes back to Home, else "Playlists".
QString backLabel(const std::optional<SmartPlaylistComposerSession>& session);
// The symbol of the session's listening preset; none without one or for an unknown id.
std::optional<QString> listeningContextSymbol(const std::optional<SmartPlaylistComposerSession>& session);
// "Save as playlist" for a preset's preview, "Save" when editing, else "Create".
QString primaryTitle(const std::optional<SmartPlaylistComposerSession>& session);
// The 18 genres with the most tracks, most first; equal counts keep the given order.
QStringList topGenreNames(const QList<BrowseTagSummary>& genres);
// "N tracks in your library still need audio analysis. …" (one track: "track").
QString analysisBannerText(qint64 pending);
// Every rule field the "Sort by" choice offers: all but search, in declaration order.
QList<SmartPlaylistRuleField> sortFields();
} // namespace SmartPlaylistComposerFacts

class SmartPlaylistComposerView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        LibraryModel* model = nullptr;
        PlaybackEngine* engine = nullptr;
        Scheduler* scheduler = nullptr;           // the main one when null
        BrowseEnvironment* environment = nullptr; // theme
        MotionPreference* motion = nullptr;       // the system's when null
    };
    // Which sheet is up: adding (in a category, or the grid) or editing a rule.
    struct FilterPickerPresentation {
        std::optional<SmartPlaylistFilterCategory> preselected;
        std::optional<SmartPlaylistRule> editing;
        // "add-" and the category (or "any"), or "edit-" and the rule's id.
        QString id() const;
    };

    explicit SmartPlaylistComposerView(Services services, QWidget* parent = nullptr);
    ~SmartPlaylistComposerView() override;

    static void registerDrill(BrowseSurfaceFactories& factories);

    SmartPlaylistComposerFacts::Content content() const;
    QString trackCountLabel() const;

    // The session's edits: each stores a changed copy of the session and refreshes the preview;
    // nothing without a session (and a rule id not in it replaces nothing).
    void appendRule(const SmartPlaylistRule& rule);
    void replaceRule(const QUuid& id, const SmartPlaylistRule& rule);
    void deleteRule(const QUuid& id);
    void setMatch(SmartPlaylistMatch match);
    void setLive(bool live);
    void setSortField(SmartPlaylistRuleField field);
    void setSortAscending(bool ascending);
    // Nothing with an empty preview.
    void playPreview();
    void shufflePreview();
    // A preset's preview saved as a playlist; nothing without a known preset.
    void saveListeningContextPreview();
    // Shows the filter picker (a new presentation replaces the one up).
    void presentFilterPicker(const FilterPickerPresentation& presentation);
    SmartPlaylistFilterPickerView* filterPicker() const;
    const std::optional<FilterPickerPresentation>& filterPickerPresentation() const noexcept { return m_presentation; }

    // The parts a test or a check drives.
    QToolButton* backButton() const noexcept { return m_back; }
    QPushButton* primaryButton() const noexcept { return m_primary; }
    QToolButton* optionsButton() const noexcept { return m_options; }
    QMenu* optionsMenu() const noexcept { return m_optionsMenu; }
    QLabel* titleLabel() const noexcept { return m_title; }
    QLabel* titleSymbol() const noexcept { return m_titleSymbol; }
    QString titleSymbolName() const { return m_titleSymbolName; }
    QLabel* subtitleLabel() const noexcept { return m_subtitle; }
    QLabel* countLabel() const noexcept { return m_count; }
    QWidget* actionRow() const noexcept { return m_actionRow; }
    QPushButton* playButton() const noexcept { return m_play; }
    ShuffleAllButton* shuffleAllButton() const noexcept { return m_shuffle; }
    QWidget* filterCard() const noexcept { return m_filterCard; }
    QWidget* analysisBanner() const noexcept { return m_banner; }
    QLabel* analysisBannerLabel() const noexcept { return m_bannerText; }
    QPushButton* analyzeNowButton() const noexcept { return m_analyzeNow; }
    SmartPlaylistEditableRulesSummary* activeFilters() const noexcept { return m_activeFilters; }
    QPushButton* addFilterButton() const noexcept { return m_addFilter; }
    QWidget* matchControl() const noexcept { return m_match; }
    QAbstractButton* matchButton(SmartPlaylistMatch match) const;
    QWidget* emptyComposer() const noexcept { return m_emptyComposer; }
    QList<QAbstractButton*> emptyComposerCards() const { return m_emptyCards; }
    int emptyComposerColumns() const;
    QWidget* noMatchState() const;
    QWidget* noSessionState() const;
    ConfigurableTrackListView* previewTrackList() const noexcept { return m_trackList; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildBar(QVBoxLayout* page);
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildFilterCard(QWidget* parent);
    QWidget* buildEmptyComposer(QWidget* parent);
    void buildOptionsMenu();
    void sync();
    void syncPreview();
    void layOut();
    void applyTokens(const ThemeTokens& tokens);
    // Copies the session, changes it, stores it and refreshes the preview; nothing without one.
    void edit(const std::function<void(SmartPlaylistComposerSession&)>& change);

    Services m_services;
    LibraryModel& m_model;
    ThemeTokens m_tokens;
    std::optional<FilterPickerPresentation> m_presentation;
    QPointer<SmartPlaylistFilterPickerView> m_picker;
    std::optional<QUuid> m_focusRule; // a rule the sheet made or changed, focused once its row shows

    QToolButton* m_back = nullptr;
    QPushButton* m_primary = nullptr;
    QToolButton* m_options = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QStackedWidget* m_pages = nullptr;
    PlaylistPageChrome::ContentUnavailableView* m_noSession = nullptr;
    QScrollArea* m_composerScroll = nullptr;
    QWidget* m_composer = nullptr;
    QWidget* m_topBlock = nullptr;
    QHBoxLayout* m_cardRow = nullptr; // the filter card, indented to the content's edge
    SmartPlaylistComposerCover* m_cover = nullptr;
    QLabel* m_titleSymbol = nullptr;
    QString m_titleSymbolName;
    ClampedTextLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_actionRow = nullptr;
    QPushButton* m_play = nullptr;
    ShuffleAllButton* m_shuffle = nullptr;
    QWidget* m_filterCard = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerSymbol = nullptr;
    QLabel* m_bannerText = nullptr;
    QPushButton* m_analyzeNow = nullptr;
    SmartPlaylistEditableRulesSummary* m_activeFilters = nullptr;
    QPushButton* m_addFilter = nullptr;
    QWidget* m_match = nullptr;
    QButtonGroup* m_matchGroup = nullptr;
    QStackedWidget* m_lower = nullptr;
    QWidget* m_tableArea = nullptr;
    ConfigurableTrackListView* m_trackList = nullptr;
    PlaylistPageChrome::ContentUnavailableView* m_noMatch = nullptr;
    QScrollArea* m_emptyScroll = nullptr;
    QWidget* m_emptyComposer = nullptr;
    QLabel* m_emptyHeading = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_emptyGrid = nullptr;
    QList<QAbstractButton*> m_emptyCards;
};

} // namespace kavro
