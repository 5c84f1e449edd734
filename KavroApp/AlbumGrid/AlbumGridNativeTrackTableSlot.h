// One track slot of the album panel's table-drawn track list, as geometry and a painter: the
// number, title and duration, the hover chrome (play button, heart, menu button), the now-playing
// background and its three bars. Each table row holds two slots side by side. Painted by the row
// delegate; pure apart from painting. Main thread.
#pragma once

#include <array>
#include <optional>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRectF>

#include "KavroApp/TrackList/TrackRowValues.h"
#include "KavroTheme/ThemeTokens.h"

class QPainter;

namespace kavro {

namespace AlbumGridNativeTrackSlot {

// The element in the leading place.
enum class LeadingPhase { number, playingBars, play, pause };
enum class Background { clear, hover, nowPlaying };

struct State {
    std::optional<TrackListPreparedRow> row; // none: the slot is hidden
    bool isRowHovered = false;
    bool isLeadingHovered = false; // the pointer over the leading box
    std::optional<qint64> nowPlayingTrackId;
    bool transportIsPlaying = false;
    bool isNowPlaying() const { return row && nowPlayingTrackId && row->track.id == *nowPlayingTrackId; }
};

// What a slot shows in a state.
struct Presentation {
    LeadingPhase phase = LeadingPhase::number;
    bool heartShown = false;
    bool heartFilled = false;
    bool durationShown = true;
    bool menuShown = false;
    bool barsAnimating = false;
    Background background = Background::clear;
    friend bool operator==(const Presentation&, const Presentation&) = default;
};

LeadingPhase leadingPhase(const State& state);
Presentation present(const State& state);

// The parts of a slot laid out in its bounds (a 37-point row gives a 21-point content box with
// every part 20 points high and centred).
struct Layout {
    QRectF leading;  // the 32 x 20 box the pointer hovers for play and pause
    QRectF glyph;    // number, bars or play button: 28 x 20 inside the leading box
    QRectF title;    // never narrower than 0
    QRectF heart;    // 20 x 20 at the trailing box's start
    QRectF menu;     // 36 x 20 at the trailing end
    QRectF duration; // 44 x 20 at the trailing end (shown when the menu button is not)
    QRectF border;   // the 1-point separator along the bottom edge
};
Layout layout(const QRectF& bounds);

// The three bars in a glyph box at phase (radians; one cycle a second while playing): 2.5 points
// wide with 2-point gaps, centred; 35 % of the height (at least 4 points) when still.
std::array<QRectF, 3> barRects(const QRectF& box, double phase, bool animating);
// The phase of a clock time in seconds: 2 pi times its fractional part.
double barPhase(double seconds);

class Painter {
public:
    explicit Painter(ThemeTokens tokens);
    const ThemeTokens& tokens() const noexcept { return m_tokens; }
    // Paints the slot in bounds; a state without a row paints nothing. phase animates the bars.
    void paint(QPainter& painter, const QRectF& bounds, const State& state, double phase);

private:
    const QPixmap& glyph(const QString& symbol, int side, const QColor& color, qreal dpr);

    ThemeTokens m_tokens;
    QFont m_titleFont;
    QFont m_smallFont;
    QFont m_digitsFont;
    QHash<QString, QPixmap> m_glyphs;
};

} // namespace AlbumGridNativeTrackSlot

} // namespace kavro
