// What the simple track rows share however their list built them: the leading slot's phase, the
// trailing slot's width, the row's geometry (the heart and stars placed by the track table's own
// cell layout, so the one hit-test of TrackListRowPainter::cellAt serves these rows too), and the
// painter. Main thread (painting); the rest is pure.
#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QRectF>

#include "KavroApp/TrackList/TrackListTableRow.h"
#include "KavroApp/TrackList/TrackRowValues.h"
#include "KavroTheme/ThemeTokens.h"

class QPainter;

namespace kavro {

// What the leading slot shows, in this order.
enum class TrackRowLeadingSlotPhase { number, playingIndicator, playButton, pauseButton };

namespace TrackRowChrome {

inline constexpr double kCornerRadius = 6;
inline constexpr double kTrailingSpacing = 4;
inline constexpr double kHeartSide = 18;
// The settings key that keeps rated tracks' stars visible at rest.
inline constexpr QStringView showRatingsOnTrackRowKey = u"showRatingsOnTrackRow";

// The current row shows its bars unless the pointer is on its leading slot (then pause while playing,
// else play); any other row shows play while hovered, else its number.
TrackRowLeadingSlotPhase leadingSlotPhase(bool isCurrentRow, bool transportIsPlaying, bool rowHovered, bool leadingSlotHovered);
// The duration box, plus the stars (70 and spacing) while they show, plus the heart (18 and spacing);
// at least the hovered minimum while hovered: 66 at rest, 80 hovered, 140 with stars at regular.
double trailingMinWidth(const TrackRowMetrics& metrics, bool starsShown, bool rowHovered);
// Whether the star cell takes room: rating controls on and the row hovered, or the setting on and a rating.
bool starsShown(bool showRatingControls, bool rowHovered, bool showRatingsSetting, int rating);
// The playing row's background, else the hover tint, else none (an invalid colour).
QColor rowBackground(const ThemeTokens& tokens, bool isCurrentRow, bool rowHovered);
// The ring round the row the keys act on (the last one clicked or moved to), while its list has focus.
void paintKeyRowRing(QPainter& painter, const QRectF& row, const ThemeTokens& tokens);

} // namespace TrackRowChrome

// Where the parts of one row lie, for painting and for pointer hits.
struct TrackRowLayout {
    QRectF row;
    QRectF leadingBox;  // the leading slot's hover area
    QRectF innerBox;    // number, bars and the play or pause control
    QRectF title;
    QRectF trailing;
    QRectF stars;       // empty while the stars do not show
    QRectF heart;
    QRectF duration;    // the duration text, and the menu button in its place while hovered
    QRectF menuButton;
    // The heart and stars as track table cells, for TrackListRowPainter::cellAt(cellRow, row, ...).
    TrackListTableRow cellRow;

    static TrackRowLayout compute(const QRectF& rect, const TrackRowMetrics& metrics, double trailingMinWidth, bool starsShown);
    // The heart or star under a point (the heart only while it shows).
    TrackListCellHit cellAt(const QPointF& point, bool heartShown) const;
};

// Everything a row draws, decided before painting.
struct TrackRowPaintState {
    qint64 trackId = 0;
    int displayNumber = 0;
    QString title;
    QString durationText;
    TrackRowLeadingSlotPhase phase = TrackRowLeadingSlotPhase::number;
    bool isCurrentRow = false;
    bool transportIsPlaying = false;
    bool rowHovered = false;
    bool showsBottomBorder = true;
    bool heartShown = false;
    bool displayedFavourite = false;
    int displayedRating = 0;
    bool reduceMotion = false;
    double barsTime = 0; // seconds on a monotonic clock
};

class TrackRowPainter {
public:
    explicit TrackRowPainter(ThemeTokens tokens);
    const ThemeTokens& tokens() const noexcept { return m_tokens; }
    void paint(QPainter& painter, const TrackRowLayout& layout, const TrackRowMetrics& metrics, const TrackRowPaintState& state);

private:
    const QPixmap& glyph(const QString& symbol, int side, const QColor& color, qreal dpr);

    ThemeTokens m_tokens;
    QHash<QString, QPixmap> m_glyphs;
};

} // namespace kavro
