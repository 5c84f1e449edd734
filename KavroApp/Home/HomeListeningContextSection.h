// The Home row of shuffle mixes: one tile per built-in listening preset that matches at least one
// track, mood presets in a paged row under a short hint and the re-listen preset in an explore row
// of its own. Nothing shows (and no space is taken) while no preset matches. The counts and the
// actions are the model's; until it keeps them they come through setState and setActions, so in
// the application the section stays empty. Main thread.
#pragma once

#include "LibraryCore/Playlists/ListeningContextPresets.h"
#include "KavroApp/Home/ListeningContextTiles.h"
#include "KavroTheme/ThemeTokens.h"

#include <functional>
#include <optional>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kavro {

class HomePagedFixedTileRow;
class Scheduler;

class HomeListeningContextSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr double moodTileWidth = 148;
    static constexpr double moodRowHeight = 192;
    static constexpr double exploreTileWidth = 120;
    static constexpr double tileSpacing = 12;
    static constexpr double pagerButtonWidth = 64;

    // What the section reads of the model.
    struct State {
        ListeningContextPresets::MatchCounts listeningContextMatchCounts;
        qint64 tracksMissingGenreCount = 0;
        qint64 trackAnalysisIncompleteCount = 0;
    };
    struct Actions {
        std::function<void(const ListeningContextPreset&)> play;
        std::function<void(const ListeningContextPreset&)> browse;
        std::function<void(const ListeningContextPreset&)> save;
        std::function<void()> reloadCounts; // each time the section comes on screen
    };

    // The presets with a count above 0, in display order.
    static QList<ListeningContextPreset> availablePresets(const ListeningContextPresets::MatchCounts& counts);
    // The hint above the mood row; every rule yields a text.
    static std::optional<QString> listenSectionSubtitle(const State& state);

    HomeListeningContextSection(Scheduler& scheduler, QWidget* parent = nullptr);

    void setState(State state);
    // Rebuilds the tiles, whose menus show the actions not given as disabled.
    void setActions(Actions actions);
    void setTokens(const ThemeTokens& tokens);
    void setHomeContentWidth(double width);

    // Shown lists, empty when the row is absent.
    const QList<ListeningContextPreset>& moodPresets() const noexcept { return m_mood; }
    const QList<ListeningContextPreset>& explorePresets() const noexcept { return m_explore; }
    QLabel* hintLabel() const noexcept { return m_hint; }
    QList<ListeningContextTileView*> tiles() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    ListeningContextTileView::Actions tileActions(const ListeningContextPreset& preset) const;

    Scheduler& m_scheduler;
    State m_state;
    Actions m_actions;
    ThemeTokens m_tokens;
    double m_homeContentWidth = 720;
    QList<ListeningContextPreset> m_mood;
    QList<ListeningContextPreset> m_explore;
    QVBoxLayout* m_column;
    QLabel* m_hint = nullptr;
    HomePagedFixedTileRow* m_moodRow = nullptr;
    QWidget* m_exploreRow = nullptr;
};

} // namespace kavro
