// What the floating widget shows while collapsed: a thin translucent capsule (the minimal bar), or a
// 34-high pill with the track's artwork and "artist — title" running as a radio marquee (the
// artwork ticker). The widget view places it (and a second one as the position-hint ghost) and
// fades, scales and sizes it. Reads the engine's current track and the theme; main thread.
#pragma once

#include "KavroApp/Model/PlaybackFlowPreferences.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Model/Track.h"

#include <optional>
#include <QPointer>
#include <QWidget>

namespace kavro {

class BrowseEnvironment;
class Clock;
class MotionPreference;
class PlaybackFlowRadioMarquee;
class TrackArtworkThumb;

class PlaybackFlowCollapsedPeek final : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimalBarHeight = 10;
    static constexpr double tickerHeight = 34;
    // The widget reaches this far around the capsule, so the capsule's soft shadow is not cut.
    static constexpr int shadowMargin = 2;

    PlaybackFlowCollapsedPeek(BrowseEnvironment& environment, MotionPreference& motion, const Clock& clock,
                              QWidget* parent = nullptr);

    void setStyle(PlaybackFlowCollapsedStyle style);
    PlaybackFlowCollapsedStyle style() const noexcept { return m_style; }
    static double contentHeight(PlaybackFlowCollapsedStyle style);

    // "artist — title" of the trimmed texts, the one that is there, or "Nothing playing" without a track.
    static QString marqueeText(const std::optional<Track>& track);
    // The capsule's rectangle in the widget (inside the shadow margin).
    QRectF capsuleRect() const;
    PlaybackFlowRadioMarquee* marquee() const { return m_marquee; }

    // Paints a peek of this style into rect (the capsule's own rectangle): for previews that draw
    // the widget in miniature without an engine.
    static void paintCapsule(QPainter& painter, const QRectF& capsule, const ThemeTokens& tokens, ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshTrack();
    void refreshTheme();
    void layoutContent();

    BrowseEnvironment& m_environment;
    PlaybackFlowCollapsedStyle m_style = PlaybackFlowCollapsedStyle::minimalBar;
    PlaybackFlowRadioMarquee* m_marquee = nullptr;
    QPointer<TrackArtworkThumb> m_thumb;
    std::optional<qint64> m_thumbTrackId;
};

} // namespace kavro
