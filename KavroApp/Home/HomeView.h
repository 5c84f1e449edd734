// The Home section: HomeView is what the router shows for `home`; it holds HomeVariantClassic, which
// chooses among the skeleton (while skeletons are forced), the empty-library screen (while the Songs
// store counts no track, whatever folders exist) and the populated home: header with the library
// summary, the guide cards, the listening-context row and, once something was played, the
// highlight rows. It publishes the width its content may use (homeContentWidth) to those rows.
// Main thread.
#pragma once

#include "KavroApp/Home/HomeGuideCard.h"
#include "KavroTheme/ColorScheme.h"
#include "KavroTheme/ThemeTokens.h"

#include <functional>
#include <optional>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class HomeBrowseSkeletonView;
class HomeEmptyLibraryScreen;
class HomeEstablishedHighlightsView;
class HomeListeningContextSection;
class MotionPreference;
class Scheduler;

// The action cards in as many columns of at least 248 points as fit, 18 apart, stretched to fill
// the row. Cards carry their shadow room; the grid lays out the visible cards.
class HomeGuideCardGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr double minColumnWidth = 248;
    static constexpr double spacing = 18;

    // Columns for a width of visible cards (at least 1).
    static int columnCount(double width) noexcept;

    explicit HomeGuideCardGrid(QWidget* parent = nullptr);
    void setCards(const QList<HomeGuideCard*>& cards);
    const QList<HomeGuideCard*>& cards() const noexcept { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;
    QList<HomeGuideCard*> m_cards;
};

class HomeVariantClassic final : public QWidget {
    Q_OBJECT
public:
    enum class Screen { skeleton, emptyLibrary, populated };
    // What the populated home shows: tracks without listening yet, or with it.
    enum class LibraryState { noTracks, ready, established };

    static constexpr double cardSpacing = 18;
    static constexpr double cardMinWidth = 248;
    static constexpr double maxContentWidth = 1280;
    static constexpr double horizontalPadding = 24;

    // The width published to the Home rows for a trusted detail width: 48 less, never negative,
    // at most 1280.
    static double homeContentWidth(double base) noexcept;
    static QString headerTitle(LibraryState state);
    static QString headerSubtitle(LibraryState state);

    HomeVariantClassic(BrowseEnvironment& environment, MotionPreference& motion, Scheduler& scheduler,
                       QWidget* parent = nullptr);
    ~HomeVariantClassic() override;

    Screen screen() const noexcept { return m_screen; }
    LibraryState libraryState() const;
    double currentHomeContentWidth() const noexcept { return m_homeContentWidth; }
    // "Home" while the model's section is Home; a kept-alive Home never claims the title otherwise.
    std::optional<QString> navigationTitle() const;

    HomeGuideItem playItem() const;
    QList<HomeGuideItem> libraryActionItems() const;

    // The "New Playlist" card (the name prompt, then a new playlist) and "Sync Device", which shows
    // the pairing sheet over the window (one at a time) on the model's hub.
    std::function<void()> onCreatePlaylist;
    std::function<void()> onSyncDevice;
    // The pairing sheet while it is up; null otherwise.
    QDialog* devicePairingSheet() const { return m_pairingSheet.data(); }

    QLabel& titleLabel() const noexcept { return *m_title; }
    QLabel& subtitleLabel() const noexcept { return *m_subtitle; }
    QLabel& statsLabel() const noexcept { return *m_stats; }
    // The guide content's parts; null when the current state has none.
    HomeGuideCard* heroCard() const noexcept { return m_hero; }
    HomeGuideCardGrid* actionsGrid() const noexcept { return m_grid; }
    HomeListeningContextSection* listeningContextSection() const noexcept { return m_listening; }
    HomeEstablishedHighlightsView* highlights() const noexcept { return m_highlights; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildGuide(LibraryState state);
    void applyTokens();
    void publishContentWidth();
    void claimTitle();

    BrowseEnvironment& m_environment;
    MotionPreference& m_motion;
    Scheduler& m_scheduler;
    Screen m_screen = Screen::populated;
    std::optional<LibraryState> m_builtState;
    bool m_shownBefore = false;
    bool m_refreshWhenShown = false;
    double m_homeContentWidth = 720;
    QStackedLayout* m_stack;
    HomeBrowseSkeletonView* m_skeleton = nullptr;
    QPointer<QDialog> m_pairingSheet; // showingDevicePairingQR while set
    HomeEmptyLibraryScreen* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_stats = nullptr;
    QWidget* m_guide = nullptr;
    QVBoxLayout* m_guideLayout = nullptr;
    HomeGuideCard* m_hero = nullptr;
    HomeGuideCardGrid* m_grid = nullptr;
    HomeListeningContextSection* m_listening = nullptr;
    HomeEstablishedHighlightsView* m_highlights = nullptr;
};

class HomeView final : public QWidget {
    Q_OBJECT
public:
    HomeView(BrowseEnvironment& environment, MotionPreference& motion, Scheduler& scheduler, QWidget* parent = nullptr);
    // The surface the router builds for the Home section.
    static QWidget* make(BrowseEnvironment* environment);

    HomeVariantClassic& variant() const noexcept { return *m_variant; }

private:
    HomeVariantClassic* m_variant;
};

} // namespace kavro
