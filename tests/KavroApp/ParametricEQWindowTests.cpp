// The Equalizer window, its response plot and the compact popover, driven through the widgets the
// window and the extras strip really hold.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Equalizer/BandEQParametricEQPanel.h"
#include "KavroApp/Equalizer/GraphEQParametricEQPanel.h"
#include "KavroApp/Equalizer/ParametricEQBandHoverCallout.h"
#include "KavroApp/Equalizer/ParametricEQDrawing.h"
#include "KavroApp/Equalizer/ParametricEQCurveGraphSection.h"
#include "KavroApp/Equalizer/ParametricEQGraphView.h"
#include "KavroApp/Equalizer/ParametricEQPopUpPicker.h"
#include "KavroApp/Equalizer/ParametricEQPresetSelector.h"
#include "KavroApp/Equalizer/ParametricEQRotaryKnob.h"
#include "KavroApp/Equalizer/ParametricEQWindowView.h"
#include "KavroApp/Equalizer/SimpleEQPopoverView.h"
#include "KavroApp/Equalizer/ParametricEQBandSelector.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanel.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQState.h"
#include "Playback/PlaybackEngineHarness.h"
#include "DisabledLookProbe.h"
#include "PointerEvents.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QApplication>
#include <QBackingStore>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonArray>
#include <QWheelEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolButton>

using namespace kavro;

namespace {

using Graph = ParametricEQGraphView;

Graph::Geometry geometryOf(double width, double height, const QList<ParametricEQBand>& bands = {})
{
    return Graph::Geometry::of({width, height}, 28, bands);
}

// A pointer moving over the widget with no button held, as the window system delivers it.
void hover(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// The knob as it was drawn before its still parts were cached, every part straight onto the target.
void paintKnobWhole(QPainter& p, const ParametricEQRotaryKnob& knob, const QColor& accent, const ThemeTokens& chrome)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ParametricEQKnobMetrics m = ParametricEQKnobMetrics::of(knob.knobSize());
    const bool enabled = knob.isKnobEnabled();
    const double c = m.box / 2.0;
    const double ring = m.ringRadius();
    const QRectF ringRect(c - ring, c - ring, 2 * ring, 2 * ring);
    const double position = knob.fraction(knob.currentValue());
    const QColor fillColor = enabled ? accent : chrome.muted;
    const int start = int((90.0 - ParametricEQRotaryKnob::sweepStartDegrees) * 16);
    p.save();
    p.setOpacity(enabled ? 1.0 : 0.45);
    p.setPen(QPen(withOpacity(chrome.border, enabled ? 0.38 : 0.22), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(ringRect, start, int(-ParametricEQRotaryKnob::trackTrimEnd * 360 * 16));
    const double fill = ParametricEQRotaryKnob::trackTrimEnd * position;
    if (fill > 0.001) {
        const int span = int(std::round(-fill * 360 * 16));
        for (const auto& [opacity, width] : {std::pair{0.18, 8.0}, std::pair{0.35, 5.0}, std::pair{1.0, 3.5}}) {
            p.setPen(QPen(withOpacity(fillColor, opacity), width, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(ringRect, start, span);
        }
    }
    if (position > 0.02) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(chrome.border, enabled ? 0.45 : 0.28));
        p.drawEllipse(knob.pointOnDial(ring, ParametricEQRotaryKnob::sweepStartDegrees), 1.25, 1.25);
    }
    const QPointF cap = knob.pointOnDial(ring, ParametricEQRotaryKnob::sweepStartDegrees + ParametricEQRotaryKnob::sweepDegrees * position);
    const double capR = m.capDiameter / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor);
    p.drawEllipse(cap, capR, capR);
    p.setPen(QPen(withOpacity(chrome.foreground, enabled ? 0.3 : 0.15), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(cap, capR - 0.5, capR - 0.5);
    const double dialR = m.dial / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(chrome.surface, 0.92));
    p.drawEllipse(QPointF(c, c), dialR, dialR);
    p.setPen(QPen(withOpacity(chrome.border, 0.45), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(c, c), dialR - 0.5, dialR - 0.5);
    p.setPen(QPen(withOpacity(chrome.border, 0.22), m.haloWidth()));
    p.drawEllipse(QPointF(c, c), dialR - 7, dialR - 7);
    if (const auto& labels = knob.scaleLabels()) {
        QFont font(ThemeAssets::monospacedFontFamily);
        font.setPixelSize(8);
        font.setWeight(QFont::Medium);
        p.setFont(font);
        p.setPen(withOpacity(chrome.muted, enabled ? 0.68 : 0.4));
        const auto label = [&](const QString& text, double degrees) {
            const QPointF at = QPointF(c, c) + knob.scaleLabelOffset(degrees);
            p.drawText(QRectF(at.x() - 30, at.y() - 6, 60, 12), Qt::AlignCenter, text);
        };
        label(labels->bottomLeading, ParametricEQRotaryKnob::sweepStartDegrees);
        label(labels->bottomTrailing, -ParametricEQRotaryKnob::sweepStartDegrees);
        if (labels->top)
            label(*labels->top, 0.0);
    }
    QFont font(ThemeAssets::monospacedFontFamily);
    font.setWeight(QFont::DemiBold);
    double px = m.readoutPoints;
    font.setPixelSize(int(px));
    while (px > m.readoutPoints * 0.65 && QFontMetricsF(font).horizontalAdvance(knob.valueLabel()) > m.dial - 8) {
        px -= 0.5;
        font.setPointSizeF(-1);
        font.setPixelSize(std::max(1, int(std::round(px))));
    }
    p.setFont(font);
    p.setPen(enabled ? chrome.foreground : chrome.muted);
    p.drawText(QRectF(c - m.dial / 2, c - 8, m.dial, 16), Qt::AlignCenter, knob.valueLabel());
    p.restore();
    p.setFont(ThemeAssets::uiFont(10, QFont::Medium));
    p.setPen(withOpacity(chrome.muted, enabled ? 0.72 : 0.45));
    p.drawText(QRectF(0, m.box - 4, m.box, ParametricEQRotaryKnob::titleHeight), Qt::AlignHCenter | Qt::AlignTop,
               knob.title().toUpper());
}

int largestDifference(const QImage& a, const QImage& b);

// The card as it was drawn before its frame was cached.
void paintCalloutWhole(QPainter& p, const ParametricEQBandHoverCallout& card, const QColor& accent, const ThemeTokens& chrome)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -1.5), 6, 6);
    p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, int(255 * 0.12 * 0.5)));
    p.fillPath(shape, withOpacity(chrome.surface, 0.72 * 0.9));
    p.fillPath(shape, withOpacity(chrome.background, 0.22));
    p.setPen(QPen(withOpacity(accent, 0.38), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    const double left = 7 + 18 + 6, columnWidth = card.width() - left - 6 - 16 - 7;
    p.setPen(withOpacity(chrome.foreground, 0.62));
    const QStringList lines = card.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        double px = 11;
        const auto font = [&] {
            QFont f(ThemeAssets::monospacedFontFamily);
            f.setPixelSize(std::max(1, int(std::round(px))));
            f.setWeight(QFont::Medium);
            return f;
        };
        while (px > 11 * 0.7 && QFontMetricsF(font()).horizontalAdvance(lines[i]) > columnWidth)
            px -= 0.5;
        p.setFont(font());
        p.drawText(QRectF(left, 6 + i * 17, columnWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font()).elidedText(lines[i], Qt::ElideRight, int(columnWidth)));
    }
}

// How far the widget's own painting, over a ground, lies from `whole` painted over the same ground.
int differenceFromWhole(QWidget* widget, const QColor& ground, const std::function<void(QPainter&)>& whole)
{
    QImage drawn(widget->size(), QImage::Format_ARGB32_Premultiplied), expected = drawn;
    drawn.fill(ground);
    expected.fill(ground);
    widget->render(&drawn, {}, {}, {});
    QPainter p(&expected);
    whole(p);
    p.end();
    return largestDifference(drawn, expected);
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (const int shift : {0, 8, 16, 24})
                largest = std::max(largest, std::abs(int((a.pixel(x, y) >> shift) & 0xff) - int((b.pixel(x, y) >> shift) & 0xff)));
    return largest;
}

ParametricEQBand band(double frequencyHz, double gainDB, ParametricEQFilterType type = ParametricEQFilterType::bell,
                      bool enabled = true)
{
    return ParametricEQBand(QUuid::createUuid(), frequencyHz, gainDB, 1.0, type, 12, enabled);
}

TEST(ParametricEQGraphTables, PointerAndBandMappingsPinTheAxisEnds)
{
    const auto g = geometryOf(454, 442); // plot 400 x 400
    ASSERT_DOUBLE_EQ(g.plotW, 400);
    struct Case {
        double frequencyHz, x;
    };
    for (const Case c : {Case{10, 40}, Case{30000, 440}, Case{1, 40 - 400 / Graph::logSpan}}) {
        EXPECT_NEAR(g.x(c.frequencyHz), c.x, 1e-9) << c.frequencyHz;
    }
    EXPECT_DOUBLE_EQ(g.frequencyAt(40), 10);
    EXPECT_DOUBLE_EQ(g.frequencyAt(-50), 10) << "left of the plot";
    EXPECT_NEAR(g.frequencyAt(440), 30000, 1e-6);
    EXPECT_NEAR(g.frequencyAt(900), 30000, 1e-6) << "never beyond 30 kHz";
    EXPECT_NEAR(g.frequencyAt(g.x(1000)), 1000, 1e-6);
    EXPECT_DOUBLE_EQ(g.y(12), g.topY);
    EXPECT_DOUBLE_EQ(g.y(-12), g.bottomY);
    EXPECT_DOUBLE_EQ(g.gainAt(-1000), 30) << "clamped";
    EXPECT_DOUBLE_EQ(g.gainAt(g.bottomY + 10000), -30);

    const auto tiny = geometryOf(10, 10);
    EXPECT_EQ(tiny.plotW, 1);
    EXPECT_EQ(tiny.plotH, 1);
}

TEST(ParametricEQGraphTables, GridOpacitiesLinesAndLabels)
{
    struct Case {
        double frequencyHz, opacity;
    };
    for (const Case c : {Case{10, 0.58}, Case{20, 0.706}, Case{50, 0.874}, Case{500, 0.819}, Case{5000, 0.819},
                         Case{20000, 0.58}, Case{100, 1.0}, Case{30000, 1.0}, Case{70, 0.58}}) {
        EXPECT_NEAR(Graph::frequencyGridOpacity(c.frequencyHz), c.opacity, 0.001) << c.frequencyHz;
    }
    EXPECT_EQ(Graph::frequencyGridHz().size(), 29);
    EXPECT_FALSE(Graph::frequencyGridHz().contains(70));

    // 12 dB stays on the normal scale, 12.01 dB on an enabled band widens it; an off band does not.
    const auto lines = [](QList<ParametricEQBand> bands) {
        const auto g = geometryOf(400, 400, bands);
        return ParametricEQGraphGainScale::gridLines({g.lower, g.upper}).size();
    };
    EXPECT_EQ(lines({band(1000, 12)}), 9);
    EXPECT_EQ(lines({band(1000, 12.01)}), 21);
    EXPECT_EQ(lines({band(1000, -20, ParametricEQFilterType::bell, false)}), 9);

    EXPECT_EQ(Graph::gainAxisLabel(-12), u"\u221212"_qs);
    EXPECT_EQ(Graph::gainAxisLabel(9), u"+9"_qs);
    EXPECT_EQ(Graph::gainAxisLabel(-3.5), u"\u22123"_qs);
    const QStringList axis{u"10"_qs, u"100"_qs, u"1K"_qs, u"10K"_qs, u"30K"_qs};
    for (int i = 0; i < axis.size(); ++i)
        EXPECT_EQ(Graph::frequencyAxisLabel(Graph::frequencyAxisLabelHz()[i]), axis[i]);
    EXPECT_EQ(Graph::frequencyAxisLabel(1500), u"1.5K"_qs);
    EXPECT_EQ(Graph::accessibilityLabel(band(1000.9, 2.5), 2), u"Bell band 3, 1000 hertz, 2.5 decibels"_qs);
}

TEST(ParametricEQGraphTables, SmoothCurvePassesThroughEveryPointWithCubics)
{
    const QList<QPointF> points{{0, 0}, {10, 5}, {20, -5}, {30, 0}};
    QPainterPath path;
    Graph::appendSmoothCurve(path, points, true);
    // A move, then three cubic segments (each one curve element and two control points).
    ASSERT_EQ(path.elementCount(), 1 + 3 * 3);
    for (int segment = 0; segment < 3; ++segment)
        EXPECT_EQ(path.elementAt(1 + segment * 3).type, QPainterPath::CurveToElement);
    for (int i = 1; i < points.size(); ++i)
        EXPECT_EQ(QPointF(path.elementAt(i * 3)), points[i]);
    // First control point: p0 + (p1 - p0) / 6, the index below 0 taken as 0.
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(10.0 / 6, 5.0 / 6));

    QPainterPath two;
    Graph::appendSmoothCurve(two, {{0, 0}, {5, 5}}, true);
    EXPECT_EQ(two.elementCount(), 2) << "a straight line";
    EXPECT_TRUE(Graph::filledCurvePath({{0, 0}}, 10).isEmpty());
}

TEST(ParametricEQGraphTables, ACurveChangeCoversTheSplineSegmentsAMovedPointBends)
{
    QList<QPointF> flat;
    for (int i = 0; i < 20; ++i)
        flat.append({10.0 * i, 50});
    EXPECT_TRUE(Graph::curveChange(flat, flat, 4).isEmpty());

    // Point 10 (x 100) up by 30: the segments from 8 (x 80-90, whose end tangent reads it) to 11
    // (x 110-120) bend, the rest stays.
    QList<QPointF> moved = flat;
    moved[10].ry() -= 30;
    const QRegion r = Graph::curveChange(flat, moved, 4);
    for (const QPoint inside : {QPoint(85, 50), QPoint(100, 20), QPoint(100, 50), QPoint(118, 50)})
        EXPECT_TRUE(r.contains(inside)) << inside.x() << "," << inside.y();
    for (const QPoint outside : {QPoint(70, 50), QPoint(130, 50), QPoint(100, 70)})
        EXPECT_FALSE(r.contains(outside)) << outside.x() << "," << outside.y();

    // A curve that appears covers itself and, given a baseline, the fill down to it.
    const QRegion appears = Graph::curveChange({}, flat, 4, 90.0);
    EXPECT_TRUE(appears.contains(QPoint(5, 50)) && appears.contains(QPoint(185, 88)));
    EXPECT_FALSE(appears.contains(QPoint(100, 96)));
}

TEST(ParametricEQReadouts, FrequencyAndGainTexts)
{
    struct Case {
        double hz;
        const char16_t *graph, *band, *popover;
    };
    const Case cases[] = {
        {440, u"440 Hz", u"440", u"440"},         {999.6, u"1000 Hz", u"1000", u"1000"},
        {1000, u"1K", u"1.0 k", u"1k"},           {1500, u"1.5K", u"1.5 k", u"1.5k"},
        {12500, u"12.5K", u"12.5 k", u"12.5k"},   {30000, u"30K", u"30.0 k", u"30k"},
        {16020, u"16.0K", u"16.0 k", u"16k"},     {1234.56, u"1.2K", u"1.2 k", u"1.2k"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GraphEQParametricEQPanel::frequencyLabel(c.hz), QString::fromUtf16(c.graph)) << c.hz;
        EXPECT_EQ(BandEQParametricEQPanel::frequencyLabel(c.hz), QString::fromUtf16(c.band)) << c.hz;
        EXPECT_EQ(SimpleEQPopoverView::frequencyLabel(c.hz), QString::fromUtf16(c.popover)) << c.hz;
    }
    EXPECT_EQ(SimpleEQPopoverView::gainLabel(0.04), u"0"_qs);
    EXPECT_EQ(SimpleEQPopoverView::gainLabel(-0.04), u"0"_qs);
    EXPECT_EQ(SimpleEQPopoverView::gainLabel(2.5), u"+2"_qs) << "printf rounds halves to even";
    EXPECT_EQ(SimpleEQPopoverView::gainLabel(-6), u"-6"_qs);
}

class EqualizerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        engine.onParametricEQRoutingMutationPhaseForDiagnostics = [this](PlaybackEngine::ParametricEQRoutingMutationPhase phase) {
            if (phase == PlaybackEngine::ParametricEQRoutingMutationPhase::willBegin)
                ++routingMutations;
        };
        state().setEnabled(true);
        state().applyPreset(ParametricEQPreset::warmth());
        window = openWindow();
        ASSERT_TRUE(window);
    }
    void TearDown() override
    {
        window.reset();
        SettingsStore::setStandard(nullptr);
    }
    ParametricEQState& state() { return engine.parametricEQ(); }
    // A window on the engine's equaliser at 760x740, shown and painted; none if it never showed.
    std::unique_ptr<ParametricEQWindowView> openWindow()
    {
        auto opened = std::make_unique<ParametricEQWindowView>(engine, theme);
        opened->resize(760, 740);
        opened->show();
        return QTest::qWaitForWindowExposed(opened.get()) ? std::move(opened) : nullptr;
    }
    // A window of its own over another engine, opened in Band EQ at the size, shown and with its band
    // strip laid out; none if it never showed.
    static std::unique_ptr<ParametricEQWindowView> openBandWindow(PlaybackEngine& over, ThemeController& chrome,
                                                                  QSize size = QSize(760, 740))
    {
        over.parametricEQ().setDisplayMode(ParametricEQDisplayMode::bandEQ);
        auto opened = std::make_unique<ParametricEQWindowView>(over, chrome);
        opened->resize(size);
        opened->show();
        if (!QTest::qWaitForWindowExposed(opened.get()) || !opened->bandPanel())
            return nullptr;
        QScrollArea* strip = bandStrip(*opened);
        if (!strip || !QTest::qWaitFor([&] { return strip->isVisible() && strip->width() > 0; }))
            return nullptr;
        return opened;
    }
    static QScrollArea* bandStrip(ParametricEQWindowView& view)
    {
        return view.bandPanel()->findChild<QScrollArea*>(u"bandColumns"_qs);
    }
    Graph* graph() { return window->graphPanel()->section()->graph(); }
    QPoint handle(int index) { return graph()->handlePoint(index).toPoint(); }
    // Lets only band `index` be on, as a band of this shape at this place.
    void onlyBand(int index, ParametricEQFilterType type, double hz, double gain)
    {
        for (int i = 0; i < 8; ++i)
            state().updateBand(i, [&](ParametricEQBand& b) {
                b.isEnabled = i == index;
                if (i == index) {
                    b.filterType = type;
                    b.frequencyHz = hz;
                    b.gainDB = gain;
                }
            });
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    // The test's own store: the process-wide one outlives the test and would carry its mode into the next.
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    int routingMutations = 0;
    std::unique_ptr<ParametricEQWindowView> window;
};

TEST_F(EqualizerWindowTest, HoverWaitsForFourPointsThenAClickPinsTheCallout)
{
    onlyBand(2, ParametricEQFilterType::bell, 1000, 6);
    const QPoint h = handle(2);
    hover(graph(), h + QPoint(10, 0));
    hover(graph(), h + QPoint(12, 0));
    EXPECT_FALSE(graph()->hoveredBandIndex()) << "moved less than 4 pt since the pointer arrived";
    hover(graph(), h + QPoint(14, 0));
    EXPECT_EQ(graph()->hoveredBandIndex(), 2);
    ASSERT_TRUE(graph()->callout());
    EXPECT_TRUE(graph()->callout()->isVisible());
    hover(graph(), h + QPoint(0, 60));
    EXPECT_FALSE(graph()->hoveredBandIndex()) << "beyond 34 pt";

    state().setSelectedBandIndex(0);
    QTest::mouseClick(graph(), Qt::LeftButton, {}, h);
    EXPECT_EQ(graph()->pinnedCalloutBandIndex(), 2);
    EXPECT_EQ(state().selectedBandIndex(), 2);
    // Hovering elsewhere keeps the pin; a click on the empty plot closes it.
    hover(graph(), QPoint(60, 40));
    EXPECT_EQ(graph()->calloutBandIndex(), 2);
    QTest::mouseClick(graph(), Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_FALSE(graph()->calloutBandIndex());
    EXPECT_FALSE(graph()->callout()->isVisible());
}

TEST_F(EqualizerWindowTest, DraggingMovesTheBandAndRebuildsOnlyItsCurve)
{
    onlyBand(0, ParametricEQFilterType::lowCut, 100, 0);
    state().updateBand(3, [](ParametricEQBand& b) {
        b.isEnabled = true;
        b.frequencyHz = 1000;
        b.gainDB = 3;
    });
    const ParametricEQBand before = state().bands()[0];
    graph()->repaint();
    const int builds = graph()->bandPathBuildsForDiagnostics();
    QPoint at = handle(0);
    QTest::mousePress(graph(), Qt::LeftButton, {}, at);
    QTest::mouseMove(graph(), at + QPoint(60, -80));
    QTest::mouseRelease(graph(), Qt::LeftButton, {}, at + QPoint(60, -80));
    const ParametricEQBand after = state().bands()[0];
    EXPECT_GT(after.frequencyHz, before.frequencyHz * 1.5);
    EXPECT_EQ(after.gainDB, 0) << "a low cut drags only along the frequency axis";
    EXPECT_EQ(after.filterType, ParametricEQFilterType::lowCut);
    EXPECT_EQ(after.id, before.id);
    graph()->repaint();
    EXPECT_EQ(graph()->bandPathBuildsForDiagnostics(), builds + 1) << "band 4's curve came from the cache";
    EXPECT_EQ(graph()->pinnedCalloutBandIndex(), 0);
    // The knob panel follows the band the drag selected: a cut has no gain to turn.
    GraphEQParametricEQPanel* panel = window->graphPanel();
    EXPECT_FALSE(panel->gainKnob()->isKnobEnabled());
    EXPECT_EQ(panel->gainKnob()->valueLabel(), u"+0.0 dB"_qs);
    EXPECT_EQ(panel->frequencyKnob()->valueLabel(), GraphEQParametricEQPanel::frequencyLabel(after.frequencyHz));

    // A bell follows the pointer in both axes, past the plot's edge to 30 kHz and beyond 12 dB.
    at = handle(3);
    QTest::mousePress(graph(), Qt::LeftButton, {}, at);
    QTest::mouseMove(graph(), QPoint(graph()->width() + 40, 2));
    QTest::mouseRelease(graph(), Qt::LeftButton, {}, QPoint(graph()->width() + 40, 2));
    EXPECT_DOUBLE_EQ(state().bands()[3].frequencyHz, 30000);
    EXPECT_GT(state().bands()[3].gainDB, 12);
    EXPECT_TRUE(ParametricEQGraphGainScale::isExtended(state().bands()));
}

// The plot a drag leaves is the plot a window opened on the same bands draws, through a drag that
// extends the gain scale and one that brings it back.
TEST_F(EqualizerWindowTest, ADraggedPlotDrawsAsAWindowOpenedOnTheSameBands)
{
    onlyBand(3, ParametricEQFilterType::bell, 1000, 3);
    // Bands under and over the dragged one, whose curves a drag leaves alone.
    for (const auto& [index, hz, gain] : {std::tuple{1, 200.0, -4.0}, std::tuple{6, 4000.0, 5.0}})
        state().updateBand(index, [&](ParametricEQBand& b) {
            b.isEnabled = true;
            b.filterType = ParametricEQFilterType::bell;
            b.frequencyHz = hz;
            b.gainDB = gain;
        });
    const auto plot = [](Graph* view) {
        QImage image(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(view->devicePixelRatioF());
        image.fill(Qt::transparent);
        view->render(&image, {}, {}, QWidget::DrawWindowBackground); // the plot without its callout
        return image;
    };
    graph()->repaint();
    // Band 3 past +12 dB and back into the scale, then band 6 (the focus moves, band 3 joins the
    // curves under it).
    for (const auto& [band, extended] : {std::pair{3, true}, std::pair{3, false}, std::pair{6, false}}) {
        const QPoint at = handle(band);
        const QPoint to = extended ? QPoint(at.x() + 30, 2) : QPoint(at.x() - 30, graph()->handlePoint(band).toPoint().y() + 150);
        QTest::mousePress(graph(), Qt::LeftButton, {}, at);
        QTest::mouseMove(graph(), to);
        QTest::mouseRelease(graph(), Qt::LeftButton, {}, to);
        ASSERT_EQ(ParametricEQGraphGainScale::isExtended(state().bands()), extended) << state().bands()[3].gainDB;
        QTest::mouseClick(graph(), Qt::LeftButton, {}, QPoint(60, 40)); // the empty plot closes the callout
        ASSERT_FALSE(graph()->calloutBandIndex());
        const auto fresh = openWindow();
        ASSERT_TRUE(fresh);
        Graph* opened = fresh->graphPanel()->section()->graph();
        ASSERT_EQ(opened->size(), graph()->size());
        EXPECT_TRUE(plot(graph()) == plot(opened)) << "band " << band << " extended " << extended;
    }
}

// A drag step repaints only what its change covers: the window's backing store, painted step by
// step, must hold the plot a window opened on the same bands paints whole.
TEST_F(EqualizerWindowTest, ADragPaintedStepByStepLeavesThePlotAFreshWindowPaints)
{
    onlyBand(3, ParametricEQFilterType::bell, 1000, 3);
    for (const auto& [index, type, hz, gain] : {std::tuple{0, ParametricEQFilterType::lowShelf, 120.0, 4.0},
                                                std::tuple{5, ParametricEQFilterType::bell, 3000.0, -5.0},
                                                std::tuple{7, ParametricEQFilterType::highCut, 14000.0, 0.0}})
        state().updateBand(index, [&](ParametricEQBand& b) {
            b.isEnabled = true;
            b.filterType = type;
            b.frequencyHz = hz;
            b.gainDB = gain;
        });
    // What the window shows: its backing store, cut to the plot.
    const auto shown = [](QWidget* top, Graph* view) {
        auto* store = dynamic_cast<QImage*>(top->backingStore()->paintDevice());
        const qreal dpr = store ? store->devicePixelRatio() : 1;
        const QRect at(QRectF(QRectF(view->mapTo(top, QPoint()), view->size()).topLeft() * dpr, QSizeF(view->size()) * dpr).toRect());
        return store ? store->copy(at) : QImage();
    };
    for (const ColorScheme s : {ColorScheme::Light, ColorScheme::Dark}) {
        SCOPED_TRACE(s == ColorScheme::Dark ? "dark" : "light");
        scheme.set(s); // the plot takes its colours from the theme's tokens
        window->repaint();
        QRegion painted;
        struct PaintedRegion final : QObject {
            QRegion* into;
            explicit PaintedRegion(QRegion* r) : into(r) {}
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    *into += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } probe(&painted);
        graph()->installEventFilter(&probe);
        // Right and up, then back down past the start: the band's curve, its fill and the combined
        // curve move under and over the other bands' curves and into the knob panel's corner. Then
        // a point at a time, right and back: far from the band each step moves the curves by less
        // than a shade, and only what is drawn, not the last exact place, tells when they must move.
        QList<QPoint> steps{QPoint(9, -6), QPoint(9, -6), QPoint(9, -6), QPoint(-4, 20), QPoint(-4, 20), QPoint(-30, 25)};
        for (int i = 0; i < 60; ++i)
            steps.append(QPoint(i < 40 ? 1 : -1, 0));
        QPoint at = handle(3);
        QTest::mousePress(graph(), Qt::LeftButton, {}, at);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        for (const QPoint step : steps) {
            at += step;
            painted = QRegion();
            QTest::mouseMove(graph(), at);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            ASSERT_FALSE(painted.isEmpty()) << "the step painted nothing";
            qint64 area = 0;
            for (const QRect& r : painted)
                area += qint64(r.width()) * r.height();
            EXPECT_LT(area, qint64(graph()->width()) * graph()->height() / 4) << "step to " << at.x() << "," << at.y() << " repainted most of the plot";
        }
        QTest::mouseRelease(graph(), Qt::LeftButton, {}, at);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        graph()->removeEventFilter(&probe);
        ASSERT_EQ(graph()->pinnedCalloutBandIndex(), 3);
        ASSERT_FALSE(ParametricEQGraphGainScale::isExtended(state().bands()));

        const auto fresh = openWindow();
        ASSERT_TRUE(fresh);
        Graph* opened = fresh->graphPanel()->section()->graph();
        ASSERT_EQ(opened->size(), graph()->size());
        // The same band's callout up, by hovering its handle: the same focus and the same card.
        const QPoint h = opened->handlePoint(3).toPoint();
        hover(opened, h + QPoint(8, 0));
        hover(opened, h + QPoint(13, 0));
        ASSERT_EQ(opened->calloutBandIndex(), 3);
        fresh->repaint();
        const QImage live = shown(window.get(), graph()), whole = shown(fresh.get(), opened);
        ASSERT_FALSE(live.isNull());
        ASSERT_EQ(live.size(), whole.size());
        // Within one level: Qt steps the knob panel's diagonal and radial gradients along each span
        // from where the span starts, so a part repainted alone can round one level apart.
        EXPECT_LE(largestDifference(live, whole), 1) << "the plot painted step by step differs from one painted whole";
    }
}

// The knobs keep their track and dial face as pictures: turned, faded and in either scheme they
// look as when every part was drawn each time.
TEST_F(EqualizerWindowTest, KnobsDrawTheirCachedStillPartsAsWhenDrawnWhole)
{
    GraphEQParametricEQPanel* panel = window->graphPanel();
    const auto compare = [&](ParametricEQRotaryKnob* knob, const char* what) {
        // Over a solid ground, as the panel is, and over nothing, which shows every part's own alpha.
        for (const QColor ground : {theme.tokens().background, QColor(Qt::transparent)}) {
            const int difference = differenceFromWhole(knob, ground, [&](QPainter& p) {
                paintKnobWhole(p, *knob, ParametricEQDrawing::bandColor(state().selectedBandIndex()), theme.tokens());
            });
            // A picture laid over the ground rounds each of its pixels once more than parts drawn one
            // by one; the faded knob's 0.45 opacity makes that up to three levels.
            EXPECT_LE(difference, 3) << what << " knob, ground alpha " << ground.alpha();
        }
    };
    for (const ColorScheme s : {ColorScheme::Light, ColorScheme::Dark}) {
        SCOPED_TRACE(s == ColorScheme::Dark ? "dark" : "light");
        scheme.set(s);
        onlyBand(2, ParametricEQFilterType::bell, 1000, 6);
        state().setSelectedBandIndex(2);
        ParametricEQRotaryKnob* frequency = panel->frequencyKnob();
        // Turned up by a drag on the knob itself; compared while held and after the snap.
        const QPoint on(frequency->width() / 2, frequency->width() / 2);
        QTest::mousePress(frequency, Qt::LeftButton, {}, on);
        QTest::mouseMove(frequency, on - QPoint(0, 30));
        ASSERT_GT(state().bands()[2].frequencyHz, 1500);
        compare(frequency, "held frequency");
        QTest::mouseRelease(frequency, Qt::LeftButton, {}, on - QPoint(0, 30));
        compare(frequency, "frequency");
        // A cut has no gain: that knob is drawn faded.
        onlyBand(2, ParametricEQFilterType::lowCut, 200, 0);
        ASSERT_FALSE(panel->gainKnob()->isKnobEnabled());
        compare(panel->gainKnob(), "faded gain");
    }
}

// The band card keeps its shadow, material and border as one picture while its texts follow a drag.
TEST_F(EqualizerWindowTest, TheBandCardDrawsItsCachedFrameAsWhenDrawnWhole)
{
    for (const ColorScheme s : {ColorScheme::Light, ColorScheme::Dark}) {
        SCOPED_TRACE(s == ColorScheme::Dark ? "dark" : "light");
        scheme.set(s);
        onlyBand(2, ParametricEQFilterType::bell, 1000, 6);
        QPoint at = handle(2);
        QTest::mousePress(graph(), Qt::LeftButton, {}, at);
        for (const QPoint step : {QPoint(20, -10), QPoint(20, 30)}) {
            QTest::mouseMove(graph(), at += step);
            auto* card = qobject_cast<ParametricEQBandHoverCallout*>(graph()->callout());
            ASSERT_TRUE(card && card->isVisible());
            ASSERT_EQ(card->lines().value(1), ParametricEQBandHoverCallout::valueLines(2, state().bands()[2]).value(1));
            for (const QColor ground : {theme.tokens().background, QColor(Qt::transparent)})
                EXPECT_LE(differenceFromWhole(card, ground, [&](QPainter& p) {
                    paintCalloutWhole(p, *card, ParametricEQDrawing::bandColor(2), theme.tokens());
                }), 2) << "ground alpha " << ground.alpha();
        }
        QTest::mouseRelease(graph(), Qt::LeftButton, {}, at);
    }
}

TEST_F(EqualizerWindowTest, DoubleClickAddsTheNextBandAndDeleteSwitchesTheSelectedOneOff)
{
    onlyBand(0, ParametricEQFilterType::bell, 100, 0);
    state().updateBand(1, [](ParametricEQBand& b) { b.filterType = ParametricEQFilterType::bell; });
    const auto g = graph()->geometry();
    const QPoint at(static_cast<int>(Graph::margin + g.x(2000)), static_cast<int>(Graph::margin + g.y(6)));
    test::doubleClick(graph(), at);
    ASSERT_TRUE(state().bands()[1].isEnabled);
    EXPECT_NEAR(state().bands()[1].frequencyHz, 2000, 40);
    EXPECT_NEAR(state().bands()[1].gainDB, 6, 0.2);
    EXPECT_EQ(state().selectedBandIndex(), 1);

    // Delete and Backspace switch the selected band off and go no further.
    graph()->setFocus();
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
        QCoreApplication::sendEvent(graph(), &override);
        EXPECT_TRUE(override.isAccepted());
    }
    QTest::keyClick(graph(), Qt::Key_Delete);
    EXPECT_FALSE(state().bands()[1].isEnabled);

    // With the equaliser off, or outside the plot, a double-click adds nothing.
    test::doubleClick(graph(), QPoint(2, 2));
    EXPECT_FALSE(state().bands()[1].isEnabled);
    state().setEnabled(false);
    window->graphPanel()->setEnabled(true); // reach the view past the faded panel
    test::doubleClick(graph(), at);
    EXPECT_FALSE(state().bands()[1].isEnabled);
}

TEST_F(EqualizerWindowTest, APresetChosenAgainRestoresItsBandsAfterAnEdit)
{
    // Chosen in the window's preset menu, as a user picks it.
    const auto choose = [this](const QString& name) {
        QAction* entry = test::menuEntry(window->presetSelector()->picker()->menu(), name);
        ASSERT_TRUE(entry) << name.toStdString();
        entry->trigger();
    };
    choose(u"Bass boost"_qs);
    EXPECT_EQ(state().selectedPresetID(), u"bassBoost"_qs);
    const auto boosted = state().bands();
    const int selected = static_cast<int>(state().selectedBandIndex());
    QTest::mousePress(graph(), Qt::LeftButton, {}, handle(selected));
    QTest::mouseMove(graph(), handle(selected) + QPoint(50, 30));
    QTest::mouseRelease(graph(), Qt::LeftButton, {}, handle(selected));
    ASSERT_NE(state().bands(), boosted);
    EXPECT_EQ(window->presetSelector()->picker()->shownTitle(), u"Bass boost"_qs) << "an edit keeps the preset's name";
    choose(u"Bass boost"_qs);
    EXPECT_EQ(state().bands(), boosted);

    // "Save custom" adds the Custom entry and selects it.
    window->saveCustomButton()->click();
    EXPECT_EQ(state().selectedPresetID(), u"custom"_qs);
    EXPECT_TRUE(test::menuEntry(window->presetSelector()->picker()->menu(), u"Custom"_qs));
}

TEST_F(EqualizerWindowTest, ModesSwapThePanelAndTheCurveSwitchAndTypedValuesClamp)
{
    EXPECT_FALSE(window->curveSwitch()->isVisible());
    window->modeButton(0)->click();
    EXPECT_EQ(state().displayMode(), ParametricEQDisplayMode::bandEQ);
    ASSERT_TRUE(window->bandPanel());
    EXPECT_TRUE(window->curveSwitch()->isVisible());
    EXPECT_FALSE(window->bandPanel()->section());
    window->curveSwitch()->click();
    ASSERT_TRUE(window->bandPanel()->section());
    EXPECT_GE(window->bandPanel()->section()->minimumHeight(), 220);
    EXPECT_EQ(window->bandPanel()->section()->countText(), QStringLiteral("%1 / 8 bands").arg(state().enabledBandCount()));

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QLineEdit* frequency = window->bandPanel()->columns()[0].frequency;
    struct Case {
        const char* typed;
        double stored;
    };
    for (const Case c : {Case{"50000", 30000}, Case{"5", 10}, Case{"abc", 10}, Case{"", 10}}) {
        frequency->setFocus();
        frequency->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(frequency, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(state().bands()[0].frequencyHz, c.stored) << c.typed;
    }
    EXPECT_EQ(frequency->text(), u"10"_qs) << "letters leave the stored value showing";
    state().updateBand(0, [](ParametricEQBand& b) { b.frequencyHz = 30000; });
    EXPECT_EQ(frequency->text(), u"30,000"_qs);
    QLocale::setDefault(QLocale::c());
}

// A band that is off looks off (its card fades, its texts take the secondary ink) but its texts and
// its toggle still read at 4.5:1 on the card, light and dark, and it stays editable.
TEST_F(EqualizerWindowTest, AnOffBandsTextsAndToggleReadOnItsFadedCardAndStayEditable)
{
    const QPalette before = QApplication::palette();
    window->modeButton(0)->click();
    ASSERT_TRUE(window->bandPanel());
    for (int i = 0; i < 8; ++i)
        state().updateBand(i, [i](ParametricEQBand& b) {
            b.isEnabled = i < 2;
            b.filterType = ParametricEQFilterType::bell;
        });
    state().setSelectedBandIndex(0);
    const auto& columns = window->bandPanel()->columns();
    const auto look = [&](QWidget* control) {
        return test::strongestContrast(window->grab(QRect(control->mapTo(window.get(), QPoint()), control->size())).toImage());
    };
    const auto unit = [](const BandEQParametricEQPanel::Column& c) {
        for (QLabel* label : c.frame->findChildren<QLabel*>())
            if (label->text() == u"Hz"_qs)
                return label;
        return static_cast<QLabel*>(nullptr);
    };
    for (const ColorScheme s : {ColorScheme::Light, ColorScheme::Dark}) {
        scheme.set(s);
        ThemeApplication::applyToApplication(theme.tokens(), s);
        QApplication::processEvents();
        const auto& on = columns[1];
        const auto& off = columns[2];
        const char* name = s == ColorScheme::Dark ? "dark" : "light";
        EXPECT_GE(look(off.enabled), 4.5) << name << ": the \"Off\" toggle";
        EXPECT_EQ(off.enabled->text(), u"Off"_qs);
        struct Pair {
            const char* what;
            QWidget* on;
            QWidget* off;
        };
        for (const Pair p : {Pair{"title", on.title, off.title}, Pair{"slope", on.slope->picker(), off.slope->picker()},
                             Pair{"unit", unit(on), unit(off)}, Pair{"gain field", on.gain, off.gain}}) {
            ASSERT_TRUE(p.on && p.off) << p.what;
            const double onLook = look(p.on);
            const double offLook = look(p.off);
            EXPECT_GE(offLook, 4.5) << name << ": the off band's " << p.what;
            EXPECT_LT(offLook, onLook - 0.5) << name << ": the off band's " << p.what << " reads like an on band's";
        }
    }
    // Still editable: a typed gain is stored, and its toggle switches it on.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto& off = columns[2];
    off.gain->setFocus();
    off.gain->setText(u"-3.5"_qs);
    QTest::keyClick(off.gain, Qt::Key_Return);
    QLocale::setDefault(QLocale::c());
    EXPECT_DOUBLE_EQ(state().bands()[2].gainDB, -3.5);
    EXPECT_FALSE(state().bands()[2].isEnabled);
    off.enabled->click();
    EXPECT_TRUE(state().bands()[2].isEnabled);
    QApplication::setPalette(before);
}

// The graph panel's band picker shows the band's colour made to read on its chrome.
TEST_F(EqualizerWindowTest, TheBandPickerTitleReadsOnItsChrome)
{
    const QPalette before = QApplication::palette();
    for (const ColorScheme s : {ColorScheme::Light, ColorScheme::Dark})
        for (int band = 0; band < 8; ++band) {
            scheme.set(s);
            ThemeApplication::applyToApplication(theme.tokens(), s);
            state().updateBand(band, [](ParametricEQBand& b) { b.isEnabled = true; });
            state().setSelectedBandIndex(band);
            auto* picker = window->graphPanel()->findChild<ParametricEQBandSelector*>()->picker();
            ASSERT_EQ(picker->shownTitle(), QStringLiteral("Band %1").arg(band + 1));
            const QColor ground = theme.tokens().surface;
            EXPECT_GE(Oklch::contrastRatio(picker->textColor(), ground), 4.5) << "band " << band + 1;
            const QImage face = window->grab(QRect(picker->mapTo(window.get(), QPoint()), picker->size())).toImage();
            EXPECT_GE(test::strongestContrast(face), 4.5) << "band " << band + 1;
        }
    QApplication::setPalette(before);
}

// The pickers draw their own faces (preset, band, shape): disabled, each must fade, in either scheme.
TEST_F(EqualizerWindowTest, ThePickersFadeWhenDisabled)
{
    const QPalette before = QApplication::palette();
    QList<QWidget*> pickers;
    pickers.append(window->findChild<ParametricEQPresetSelector*>()->findChild<ParametricEQPopUpPicker*>());
    pickers.append(window->graphPanel()->findChild<ParametricEQBandSelector*>()->picker());
    pickers.append(window->graphPanel()->findChild<ParametricEQShapePopUpPicker*>());
    for (const ColorScheme s : {ColorScheme::Light, ColorScheme::Dark}) {
        scheme.set(s);
        ThemeApplication::applyToApplication(theme.tokens(), s);
        for (QWidget* picker : pickers) {
            ASSERT_TRUE(picker && picker->isVisible());
            const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*picker);
            EXPECT_TRUE(look.fades()) << (s == ColorScheme::Dark ? "dark " : "light ") << picker->metaObject()->className() << ": "
                                      << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
        }
    }
    QApplication::setPalette(before);
}

// At 760 x 740 the eight columns do not fit: their strip scrolls sideways (a bar shows, either wheel
// moves it), band 8 comes into view, and a gain typed there is stored.
TEST_F(EqualizerWindowTest, BandColumnsScrollToTheEighthBandInANarrowWindow)
{
    // A window of its own over an engine that stores into this test's settings, opened in Band EQ.
    window.reset();
    OfflineOutput ownOutput;
    PlaybackEngine own(ownOutput, scheduler, settings);
    own.parametricEQ().setEnabled(true);
    const std::unique_ptr<ParametricEQWindowView> opened = openBandWindow(own, theme);
    ASSERT_TRUE(opened);
    ParametricEQWindowView& narrow = *opened;
    QScrollArea* strip = bandStrip(narrow);
    EXPECT_LE(strip->mapTo(&narrow, QPoint(strip->width(), 0)).x(), narrow.width()) << "the strip ends inside the window";
    QScrollBar* bar = strip->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "eight columns are wider than the strip";
    EXPECT_TRUE(bar->isVisible());
    const BandEQParametricEQPanel::Column& last = narrow.bandPanel()->columns().last();
    const auto lastInView = [&] {
        const QRect shown = QRect(last.frame->mapTo(strip->viewport(), QPoint(0, 0)), last.frame->size());
        return strip->viewport()->rect().contains(shown);
    };
    // A sideways wheel, and the plain wheel most mice have, each bring band 8 into view.
    for (const QPoint delta : {QPoint(-120, 0), QPoint(0, -120)}) {
        bar->setValue(0);
        EXPECT_FALSE(lastInView());
        for (int i = 0; i < 40 && !lastInView(); ++i) {
            const QPoint at = strip->viewport()->rect().center();
            QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(strip->viewport(), &wheel);
        }
        ASSERT_TRUE(lastInView()) << "the wheel (" << delta.x() << ", " << delta.y() << ") never brought band 8 into view";
    }

    // Band 8 as a bell (a cut has no gain), switched on: its gain field takes a typed value.
    own.parametricEQ().updateBand(7, [](ParametricEQBand& b) { b.filterType = ParametricEQFilterType::bell; });
    if (!last.enabled->isChecked())
        last.enabled->click();
    ASSERT_TRUE(own.parametricEQ().bands().last().isEnabled);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    narrow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&narrow));
    last.gain->setFocus();
    last.gain->selectAll();
    QTest::keyClicks(last.gain, u"-4.5"_qs);
    QTest::keyClick(last.gain, Qt::Key_Return);
    QLocale::setDefault(QLocale::c());
    const QJsonArray bands =
        QJsonDocument::fromJson(settings.bytesValue(ParametricEQPreferences::bandsJSONKey).value_or(QByteArray())).array();
    ASSERT_EQ(bands.size(), 8);
    EXPECT_DOUBLE_EQ(bands.last().toObject().value(u"gainDB"_qs).toDouble(), -4.5);
}

// With the equaliser off, Band EQ shows its columns faded over the window and nothing else: the gap
// between two columns is the window's own background (an effect over the scrolling strip showed
// what had been drawn under it). A click selects no band; the strip still scrolls to band 8.
TEST_F(EqualizerWindowTest, WithTheEqualizerOffBandEQShowsItsFadedColumnsAndStillScrolls)
{
    window.reset();
    OfflineOutput ownOutput;
    PlaybackEngine own(ownOutput, scheduler, settings);
    own.parametricEQ().setEnabled(false);
    const std::unique_ptr<ParametricEQWindowView> opened = openBandWindow(own, theme);
    ASSERT_TRUE(opened);
    ParametricEQWindowView& off = *opened;
    QScrollArea* strip = bandStrip(off);
    const QList<BandEQParametricEQPanel::Column>& columns = off.bandPanel()->columns();

    // The gap right of each column, as drawn now and as drawn with the equaliser on.
    const auto gaps = [&] {
        const QImage shot = off.grab().toImage();
        QList<QColor> found;
        for (int i = 0; i < 4; ++i) {
            const QRect frame(columns[i].frame->mapTo(&off, QPoint(0, 0)), columns[i].frame->size());
            found.append(shot.pixelColor((QPointF(frame.right() + 6, frame.center().y()) * shot.devicePixelRatio()).toPoint()));
        }
        return found;
    };
    const QList<QColor> faded = gaps();

    const qint64 selected = own.parametricEQ().selectedBandIndex();
    QTest::mouseClick(columns[2].frame, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(own.parametricEQ().selectedBandIndex(), selected) << "a click while off selects no band";

    QScrollBar* bar = strip->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (int i = 0; i < 40 && bar->value() < bar->maximum(); ++i) {
        const QPoint at = strip->viewport()->rect().center();
        QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &wheel);
    }
    EXPECT_EQ(bar->value(), bar->maximum()) << "the wheel scrolls the strip while the equaliser is off";

    bar->setValue(0);
    own.parametricEQ().setEnabled(true);
    const QList<QColor> shown = gaps();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(faded[i].name(), shown[i].name()) << "the gap right of band " << i + 1;
}

// A fresh install's window names Warmth and shows Warmth's bands before the first switch-on, and
// the switch-on keeps them.
TEST_F(EqualizerWindowTest, BeforeTheFirstSwitchOnThePresetNamedIsTheOneShown)
{
    window.reset();
    InMemorySettingsStore fresh;
    OfflineOutput ownOutput;
    PlaybackEngine own(ownOutput, scheduler, fresh);
    const std::unique_ptr<ParametricEQWindowView> opened = openBandWindow(own, theme, QSize(1280, 800));
    ASSERT_TRUE(opened);
    ParametricEQWindowView& first = *opened;
    const auto shown = [&] {
        QStringList shapes;
        for (const BandEQParametricEQPanel::Column& c : first.bandPanel()->columns())
            shapes.append(c.enabled->isChecked() ? c.shape->currentText() : u"off"_qs);
        return first.presetSelector()->picker()->text() + u": "_qs + first.bandPanel()->countLabel()->text() + u" ("_qs
            + shapes.join(u", "_qs) + u')';
    };
    const QString warmth = u"Warmth: 3 / 8 active (off, Low shelf, Bell, off, off, off, off, High cut)"_qs;
    EXPECT_EQ(shown(), warmth);
    own.parametricEQ().setEnabled(true);
    EXPECT_EQ(shown(), warmth);
}

TEST_F(EqualizerWindowTest, SwitchingInTheWindowOrThePopoverRoutesOncePerChange)
{
    settings.setBool(ParametricEQPreferences::featureAvailableKey, true);
    routingMutations = 0;
    window->enabledSwitch()->click();
    EXPECT_FALSE(state().isEnabled());
    EXPECT_EQ(routingMutations, 1);
    window->enabledSwitch()->click();
    EXPECT_EQ(routingMutations, 2);

    // The popover over the extras strip, open beside the window.
    BrowseEnvironment environment{model, engine, theme};
    PlaybackExtrasPanelSession session{scheduler};
    session.setExpanded(true, false);
    PlaybackExtrasPanel strip(environment, session, settings);
    strip.resize(900, PlaybackExtrasPanel::stripHeight);
    strip.show();
    QTest::mouseClick(strip.equalizerTile(), Qt::LeftButton);
    ASSERT_TRUE(strip.isEqualizerPopoverShown());
    SimpleEQPopoverView* popover = strip.equalizerPopover();
    QTRY_VERIFY(popover->isVisible());
    EXPECT_TRUE(session.isInteractionHeld());
    routingMutations = 0;
    popover->enabledSwitch()->click();
    EXPECT_FALSE(state().isEnabled());
    EXPECT_FALSE(window->enabledSwitch()->isChecked()) << "the window follows";
    EXPECT_EQ(routingMutations, 1) << "two views on screen still route once";

    // Hidden, the window no longer routes; the popover alone does.
    window->hide();
    popover->enabledSwitch()->click();
    EXPECT_EQ(routingMutations, 2);

    // Escape closes it and the strip's flag follows; a closed popover routes nothing.
    QTest::keyClick(popover, Qt::Key_Escape);
    QTRY_VERIFY(!popover->isVisible());
    EXPECT_FALSE(strip.isEqualizerPopoverShown());
    EXPECT_FALSE(session.isInteractionHeld());
    state().setEnabled(false);
    EXPECT_EQ(routingMutations, 2);
}

TEST_F(EqualizerWindowTest, PopoverStripsSetHalfDecibelGainsAndOpenTheWindow)
{
    settings.setBool(ParametricEQPreferences::featureAvailableKey, true);
    int opened = 0, closedByHost = 0;
    model.openParametricEQWindowAction = [&] { ++opened; };
    SimpleEQPopoverView popover(model, engine, theme, settings, [&] { ++closedByHost; });
    popover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
    SimpleEQGainStrip* strip = popover.columns()[6].strip;
    ASSERT_EQ(strip->height(), 110);
    struct Case {
        double y, gain;
    };
    // 24 dB over 110 points; a press sets the gain at its point, rounded to 0.5 dB.
    for (const Case c : {Case{0, 12}, Case{55, 0}, Case{-20, 12}, Case{500, -12}, Case{40, 3.5}, Case{41, 3.0}}) {
        EXPECT_DOUBLE_EQ(strip->gainAt(c.y), c.gain) << c.y;
    }
    state().updateBand(6, [](ParametricEQBand& b) {
        b.filterType = ParametricEQFilterType::bell;
        b.isEnabled = false;
    });
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, 40));
    EXPECT_TRUE(state().bands()[6].isEnabled) << "a gain edit switches the band on";
    EXPECT_DOUBLE_EQ(state().bands()[6].gainDB, 3.5);
    EXPECT_EQ(popover.columns()[6].gain->text(), u"+4"_qs);

    // Screen readers see a slider and step it by half a decibel.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(strip);
    ASSERT_TRUE(reader && reader->valueInterface() && reader->actionInterface());
    EXPECT_EQ(reader->text(QAccessible::Name), u"Band 7 gain"_qs);
    EXPECT_DOUBLE_EQ(reader->valueInterface()->currentValue().toDouble(), 3.5);
    reader->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(state().bands()[6].gainDB, 4.0);
    reader->valueInterface()->setCurrentValue(40.0);
    EXPECT_DOUBLE_EQ(state().bands()[6].gainDB, 12.0) << "clamped to the strip's range";

    // Warmth's band 8 is a high cut: its strip takes no gain.
    ASSERT_EQ(state().bands()[7].filterType, ParametricEQFilterType::highCut);
    QTest::mouseClick(popover.columns()[7].strip, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(state().bands()[7].gainDB, 0);

    popover.columns()[6].toggle->click();
    EXPECT_FALSE(state().bands()[6].isEnabled);
    EXPECT_EQ(popover.columns()[6].toggle->accessibleName(), u"Enable band 7"_qs);

    popover.openWindowButton()->click();
    EXPECT_EQ(closedByHost, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(popover.isVisible());
    settings.setBool(ParametricEQPreferences::featureAvailableKey, false);
    popover.show();
    popover.openWindowButton()->click();
    EXPECT_EQ(opened, 1) << "no window while the feature is off";
}

} // namespace
