// Where grid tiles are really drawn, frame by frame, for the resize stress harnesses. Armed only when
// the process starts with KAVRO_GRID_RESIZE_STRESS=1 (either build): the grids' paint passes then
// report each visible tile's top edge and horizontal extent in window coordinates (y downwards from
// the window's top left), forget tiles that leave, and the inline panel reports its extent. One key
// may be tracked, which records every top-edge report with its time. Disarmed, the grids pay one
// flag test per paint and the tables stay empty. Main thread.
#pragma once

#include <map>
#include <optional>
#include <QHash>
#include <QList>
#include <QString>

class QWidget;

namespace kavro::AlbumGridVisualProbe {

struct Range {
    double lower = 0;
    double upper = 0;
};
struct TimelineSample {
    double uptime = 0;
    double minY = 0;
};

// Read once, at first use, from the environment.
bool isArmed();

// The tables, read directly by the harnesses.
QHash<QString, double>& minYByKey();
QHash<QString, Range>& xRangeByKey();
QHash<QString, double>& lastNoteUptimeByKey();
qint64 trackedSampleCount();
const QList<TimelineSample>& trackedTimeline();
std::optional<Range> trackedMinYRange();
std::optional<Range>& panelXRange();

// The writes of one reporting instance (owner tells two instances of one key apart).
void note(const QString& key, double minY, quintptr owner);
void noteX(const QString& key, Range range, quintptr owner);
void forget(const QString& key, quintptr owner);
// A cell widget as it is drawn now, under key: its top edge and horizontal extent in its window
// (the artist grid's "artist:" + name, the tag grids' "tag:" + name).
void noteWidget(const QString& key, const QWidget& cell);
// Starts tracking the key, or stops with none.
void track(const std::optional<QString>& key);

// One paint pass of a grid: the tiles it drew (key, window rect); the tiles of its previous pass
// that are missing now are forgotten. pass identifies the reporting grid.
struct PaintedTile {
    QString key;
    double top = 0;
    double left = 0;
    double right = 0;
};
void notePaintPass(quintptr pass, const QList<PaintedTile>& tiles);
// Tests: empties every table and restores the environment's arming.
void resetForTesting(std::optional<bool> armed = std::nullopt);

} // namespace kavro::AlbumGridVisualProbe
