// Whether the tile-size slider holds its distance to the window content's trailing and bottom
// edges while the window is resized. A probe view (an event filter on the slider's capsule) reports
// the capsule's rectangle whenever it is laid out; a stress sweep arms the probe, forces a report
// after each step and disarms it for a verdict: a drift of more than 3.5 points, fewer than four
// reports or a settle tile jump (more than 2.5 points within 0.55 s) fails. Its lines go to the
// live log ("slider.chrome."). Main thread.
#pragma once

#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace kavro::BrowseTileSizeSliderChromeProbe {

struct Sample {
    double trailing = 0; // content's right edge less the slider's
    double bottom = 0;   // content's bottom edge less the slider's (y grows downwards here)
    double width = 0;
    double height = 0;
};

struct State {
    std::optional<Sample> latest;
    bool armed = false;
    std::optional<Sample> baseline;
    qint64 armedSampleCount = 0;
    double maxTrailingJitter = 0;
    double maxBottomJitter = 0;
    qint64 settleTileJumps = 0;
    std::optional<double> settleWatchTile;
    double settleWatchUntilUptime = 0;
    std::optional<double> preferredAlbumTile;
    std::optional<double> preferredArtistTile;
    std::optional<double> preferredGenreTile;
};
State& state();
// The run's start: everything back but the preferences, which are read again.
void resetForRun();

void refreshPreferredTiles();
void noteLayout(const Sample& sample);
void armBaseline(const QString& reason);
void forceSampleIfPossible();
struct Score {
    bool ok = true;
    QString detail;
};
Score disarmAndScore(const QString& reason);
void noteSettleTile(double computed, double preferred, const QString& surface);

// The probe view over a slider: reports its rectangle at every layout; the last one laid out is active.
class ProbeView final : public QObject {
    Q_OBJECT
public:
    explicit ProbeView(QWidget* slider);
    static ProbeView* active();
    bool isOnScreen() const;
    void report();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_slider;
};

// Tests: the uptime the watch reads (null: the process's).
void setUptimeForTesting(double (*uptime)());

} // namespace kavro::BrowseTileSizeSliderChromeProbe
