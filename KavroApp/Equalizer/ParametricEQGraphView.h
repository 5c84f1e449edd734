// The equaliser's response plot and the surface on which bands are dragged, picked, added and
// switched off. It owns only its pointer state: its owner hands in the samples, bands, colours and
// the edit callbacks, and the view calls back instead of writing any model. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QUuid>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "Playback/Equalizer/ParametricEQBand.h"
#include "Playback/Equalizer/ParametricEQCurve.h"

namespace kavro {

class ParametricEQGraphView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QList<ParametricEQCurveSample> samples;
        QList<ParametricEQBand> bands;
        qint64 selectedIndex = 0;
        std::function<void(qint64)> setSelectedIndex;
        bool enabled = false;
        std::function<QColor(int)> bandColor;
        QColor combinedStroke, gainGrid, frequencyGrid, scaleLabel, label;
        double plotBottomInset = 28;
        std::function<void(int, const ParametricEQBand&)> onBandChanged;
        std::function<void(double, double)> onAddBandAt;
        std::function<void()> onDisableSelectedBand;
        std::function<void(int, bool)> onToggleBandEnabled;
        ThemeTokens theme;
    };

    static constexpr double margin = 8;
    static constexpr double leftInset = 40;
    static constexpr double topInset = 14;
    static constexpr double rightInset = 14;
    static constexpr double hoverHitRadius = 34;
    static constexpr double hoverActivationDrag = 4;
    // log10(30000) - 1
    static constexpr double logSpan = 3.4771212547196626;

    // Plot geometry in the view's inner space (the 8-point margin removed).
    struct Geometry {
        double plotW = 1, plotH = 1, topY = topInset, bottomY = topInset + 1;
        double lower = -12, upper = 12;
        double x(double frequencyHz) const;
        double y(double gainDB) const;
        double frequencyAt(double px) const;
        double gainAt(double py) const;
        QRectF plot() const { return {leftInset, topY, plotW, plotH}; }
        static Geometry of(QSizeF inner, double plotBottomInset, const QList<ParametricEQBand>& bands);
    };

    // The grid and label tables, built once and shared.
    static const QList<double>& frequencyGridHz();
    static const QList<double>& frequencyAxisLabelHz();
    static double frequencyGridOpacity(double frequencyHz);
    static QString gainAxisLabel(double gainDB);
    static QString frequencyAxisLabel(double frequencyHz);
    static QString accessibilityLabel(const ParametricEQBand& band, int index);
    // Catmull-Rom through the points as cubic segments.
    static void appendSmoothCurve(QPainterPath& path, const QList<QPointF>& points, bool moveToStart);
    // The smooth curve's segments from first to last (points' indices), with the whole list's tangents.
    static void appendSmoothSegments(QPainterPath& path, const QList<QPointF>& points, qsizetype first, qsizetype last);
    // The parts of the smooth curve a pen reaching this far from it can paint inside region.
    static QPainterPath smoothCurveWithin(const QList<QPointF>& points, const QRegion& region, double reach);
    static QPainterPath filledCurvePath(const QList<QPointF>& points, double baselineY);
    // Half the widest stroke over a curve (the combined curve's glow) and a pixel of antialiasing.
    static constexpr double curvePad = 4;
    // What repainting the smooth curve through `was` (and a fill under it) as the one through `now`
    // covers, in the same space: each run of segments whose points moved, as strips of the union of
    // their old and new control hulls grown by `pad`. Pixels inside the fill stay as they are. A curve
    // that appears or goes covers all of itself, down to the baseline if one is given (its fill).
    static QRegion curveChange(const QList<QPointF>& was, const QList<QPointF>& now, double pad,
                               std::optional<double> baselineY = std::nullopt);
    // Where the curve through `now` is drawn during a drag when the one through `drawn` is on screen:
    // a point that moved less than a shade (settleDistance) keeps its drawn place, so a step repaints
    // only where the curve visibly moves. Compared with what is drawn, not the last exact place, so
    // it never drifts; the drag's end puts every point in place.
    static constexpr double settleDistance = 1.0 / 512;
    static QList<QPointF> settled(const QList<QPointF>& drawn, const QList<QPointF>& now);

    explicit ParametricEQGraphView(QWidget* parent = nullptr);
    ~ParametricEQGraphView() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    Geometry geometry() const;
    // The handle centre of band i in widget coordinates.
    QPointF handlePoint(int index) const;

    std::optional<int> hoveredBandIndex() const { return m_hovered; }
    std::optional<int> pinnedCalloutBandIndex() const { return m_pinned; }
    std::optional<int> calloutBandIndex() const { return m_pinned ? m_pinned : m_hovered; }
    QWidget* callout() const { return m_callout; }
    // How many band curves were rebuilt since the view was made; the combined one is not counted.
    int bandPathBuildsForDiagnostics() const { return m_bandPathBuilds; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BandPath {
        ParametricEQBand band;
        bool enabled = false;
        QRectF plot;
        double lower = 0, upper = 0;
        QList<QPointF> points; // as drawn: settled during a drag
        QList<QPointF> exact;
        QPainterPath curve;    // through points
        bool isExact = true;
    };
    // The combined curve as drawn, for the samples and scale of the last change.
    struct CombinedPath {
        bool valid = false;
        QRectF plot;
        double lower = 0, upper = 0;
        QList<QPointF> points;
        QPainterPath curve;
    };

    QPointF toInner(QPointF widgetPoint) const { return widgetPoint - QPointF(margin, margin); }
    int focusIndex() const;
    QPointF innerHandlePoint(const Geometry& g, const ParametricEQBand& band) const;
    std::optional<int> handleAt(QPointF inner) const;
    const BandPath& bandPath(const Geometry& g, const ParametricEQBand& band);
    void dragTo(int index, QPointF inner);
    // The plot points of a band's curve (none while it is off; from the cache when it holds them) or of samples.
    QList<QPointF> curvePoints(const Geometry& g, const ParametricEQBand& band) const;
    QList<QPointF> curvePoints(const Geometry& g, const QList<ParametricEQCurveSample>& samples) const;
    // What a band's change repaints of its curve, fill and handle, in inner space; the band's curve
    // is settled against the drawn one and cached as it will be drawn.
    QRegion bandChange(const Geometry& g, const ParametricEQBand& was, const ParametricEQBand& now);
    bool holds(const BandPath& path, const Geometry& g, const ParametricEQBand& band) const;
    // Repaints the settled curves at their exact place.
    void drawExact();
    static QRegion curveSegmentsChange(const QList<QPointF>& was, const QList<QPointF>& now, bool all, double pad,
                                       std::optional<double> baselineY);
    static QRectF segmentHull(const QList<QPointF>& points, qsizetype i);
    bool sameFrame(const Inputs& next, const Geometry& g, const Geometry& nextG) const;
    // The frequency grid (under the fills) and the gain grid (over them) for this size, scale and theme.
    void refreshGridLayers(const Geometry& g);
    // The curves of the bands under and over the focus band, which a drag of it leaves as they are.
    void refreshCurveLayers(const Geometry& g, const QList<std::pair<int, const BandPath*>>& bandPaths, int focus,
                            bool calloutShown);
    QPen bandCurvePen(int index, int focus, bool calloutShown) const;
    // Row ranges, top down, that together hold the region, each crossed by few enough of its spans
    // that a layer copied over it is blended on this thread.
    static QList<std::pair<int, int>> layerRowBands(const QRegion& region);
    // A transparent layer of the widget's size, drawn in plot coordinates.
    QPixmap plotLayer(qreal dpr, const std::function<void(QPainter&)>& draw) const;
    void pin(int index, QPointF anchorInner);
    void hoverAt(QPointF inner);
    void resetHoverInteraction();
    void dismissBandCallout();
    void refreshCallout();
    QPointF calloutCentre(const Geometry& g, int index) const;

    Inputs m_inputs;
    std::optional<int> m_hovered;
    std::optional<int> m_pinned;
    std::optional<QPointF> m_anchor;
    bool m_hoveringCallout = false;
    std::optional<QPointF> m_hoverBaseline;
    std::optional<int> m_dragging;

    struct GridKey {
        QSize size;
        qreal dpr = 0;
        QRectF plot;
        double lower = 0, upper = 0;
        QColor frequency, gain;
        bool operator==(const GridKey&) const = default;
    };
    GridKey m_gridKey;
    QPixmap m_frequencyGrid, m_gainGrid;

    struct CurveLayerKey {
        QSize size;
        qreal dpr = 0;
        QRectF plot;
        double lower = 0, upper = 0;
        bool enabled = false;
        int focus = -1;
        bool calloutShown = false;
        QList<std::pair<int, ParametricEQBand>> bands; // all but the focus band
        QList<QColor> colors;
        bool operator==(const CurveLayerKey&) const = default;
    };
    CurveLayerKey m_curveKey;
    QPixmap m_curvesBelow, m_curvesAbove;
    bool m_curvesBelowEmpty = true, m_curvesAboveEmpty = true; // nothing to copy

    QHash<QUuid, BandPath> m_bandPaths;
    QHash<QUuid, BandPath> m_changedPaths; // built by a change, taken into m_bandPaths by the next paint
    CombinedPath m_combined;
    int m_bandPathBuilds = 0;
    QPointer<QWidget> m_callout;
};

} // namespace kavro
