// The one-time prompt after the first import that brings in tracks: "Analyze Audio?", the
// background-analysis switch, "Start now" (only with the switch on) and "Skip". Centred over a
// dimmed window; a click on the dim and Escape count as Skip. The card decides nothing: the spotlight
// presenter backs the switch and the two actions and removes the card. Main thread.
#pragma once

#include "KavroApp/Theme/CardOverlay.h"

#include <functional>

class QLabel;

namespace kavro {

class SpotlightSwitch;
class ThemeController;

class TrackAnalysisSpotlightOverlay final : public CardOverlay {
    Q_OBJECT
public:
    static constexpr int cardWidth = 400;
    static constexpr int cardInset = 22;

    TrackAnalysisSpotlightOverlay(ThemeController& theme, QWidget* parent);

    // The switch's binding: read on every refresh, written when the user flips it.
    std::function<bool()> analyzeAudioEnabled;
    std::function<void(bool)> setAnalyzeAudioEnabled;
    std::function<void()> onStartNow;
    // Also run by a click on the dim and by Escape.
    std::function<void()> onSkip;

    void refresh();

    SpotlightSwitch* analyzeSwitch() const { return m_switch; }
    CardActionButton* startNowButton() const { return m_startNow; }
    CardActionButton* skipButton() const { return m_skip; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();

    ThemeController& m_theme;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_switchLabel = nullptr;
    SpotlightSwitch* m_switch = nullptr;
    CardActionButton* m_startNow = nullptr;
    CardActionButton* m_skip = nullptr;
};

} // namespace kavro
