/*
 * Frames the response plot in a card and keeps it fed from the equaliser state and the theme. Any
 * of four change signals runs refresh, which packs samples, bands, colours and callbacks into one
 * Inputs value and hands it to the graph. Edits made in the graph come back through those
 * callbacks into the state. The graph and the optional overlay sit in a plot area without a
 * layout, so an event filter places them by hand.
 */
#include "KavroApp/Equalizer/ParametricEQCurveGraphSection.h"

#include "KavroApp/Equalizer/ParametricEQDrawing.h"
#include "KavroApp/Equalizer/ParametricEQGraphView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The plot's frame: a rounded well the graph and the overlay are clipped to.
class EqPlotArea final : public QWidget {
public:
    EqPlotArea(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& t = m_theme.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset centres the one-pixel border on whole pixels, which keeps it crisp
        // and inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(shape, withOpacity(t.background, 0.45));
        p.setPen(QPen(withOpacity(t.border, 0.4), 1));
        p.drawPath(shape);
    }
    void resizeEvent(QResizeEvent*) override
    {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        // A widget mask clips child widgets as well, so neither the graph nor the overlay can
        // paint over the rounded corners. It must follow each resize, since it is a fixed region.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

private:
    ThemeController& m_theme;
};

} // namespace

// The state and the theme are held by reference and must outlive the section. An overlay that is
// passed in becomes a child of the plot area, which then owns it.
ParametricEQCurveGraphSection::ParametricEQCurveGraphSection(ParametricEQState& state, PlaybackEngine&,
                                                             ThemeController& theme, double plotBottomInset,
                                                             QWidget* overlay, QWidget* parent)
    : QWidget(parent), m_state(state), m_theme(theme), m_plotBottomInset(plotBottomInset), m_overlay(overlay)
{
    setObjectName(QStringLiteral("parametricEQCurveSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    m_title = new QLabel(tr("EQ curve"));
    m_title->setFont(ThemeAssets::uiFont(11, QFont::DemiBold));
    header->addWidget(m_title);
    header->addStretch(1);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("bandCount"));
    QFont countFont = ThemeAssets::uiFont(9, QFont::Medium);
    countFont.setFamily(ThemeAssets::monospacedFontFamily);
    m_count->setFont(countFont);
    header->addWidget(m_count);
    column->addLayout(header);

    m_plotArea = new EqPlotArea(theme, this);
    m_plotArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Watched for resizes: with no layout in the plot area, its children get their geometry from
    // placeOverlay alone.
    m_plotArea->installEventFilter(this);
    m_graph = new ParametricEQGraphView(m_plotArea);
    if (m_overlay) {
        m_overlay->setParent(m_plotArea);
        m_overlay->installEventFilter(this);
    }
    column->addWidget(m_plotArea, 1);

    connect(&state, &ParametricEQState::bandsChanged, this, &ParametricEQCurveGraphSection::refresh);
    connect(&state, &ParametricEQState::isEnabledChanged, this, &ParametricEQCurveGraphSection::refresh);
    connect(&state, &ParametricEQState::selectedBandIndexChanged, this, &ParametricEQCurveGraphSection::refresh);
    connect(&theme, &ThemeController::tokensChanged, this, &ParametricEQCurveGraphSection::refresh);
    // The signals report later changes only, so the first fill is made here.
    refresh();
}

QString ParametricEQCurveGraphSection::countText() const
{
    return tr("%1 / %2 bands").arg(m_state.enabledBandCount()).arg(ParametricEQPreferences::bandCount);
}

void ParametricEQCurveGraphSection::refresh()
{
    const ThemeTokens& t = m_theme.tokens();
    ParametricEQGraphView::Inputs in;
    in.samples = m_state.curveSamples();
    in.bands = m_state.bands();
    in.selectedIndex = m_state.selectedBandIndex();
    in.setSelectedIndex = [this](qint64 index) { m_state.setSelectedBandIndex(index); };
    in.enabled = m_state.isEnabled();
    in.bandColor = ParametricEQDrawing::bandColor;
    in.combinedStroke = t.accent;
    in.gainGrid = withOpacity(t.border, 0.92);
    in.frequencyGrid = withOpacity(t.border, 0.92);
    in.scaleLabel = t.accent;
    in.label = t.muted;
    in.plotBottomInset = m_plotBottomInset;
    // Copies just the four fields listed, so the id and the filter type stay as the state holds
    // them.
    in.onBandChanged = [this](int index, const ParametricEQBand& band) {
        m_state.updateBand(index, [&](ParametricEQBand& stored) {
            stored.frequencyHz = band.frequencyHz;
            stored.gainDB = band.gainDB;
            stored.q = band.q;
            stored.isEnabled = band.isEnabled;
        });
    };
    in.onAddBandAt = [this](double frequencyHz, double gainDB) { m_state.enableNextBand(frequencyHz, gainDB); };
    in.onDisableSelectedBand = [this] { m_state.disableBand(m_state.selectedBandIndex()); };
    // Switching off takes the same disableBand route as the delete key; switching on only sets the
    // flag.
    in.onToggleBandEnabled = [this](int index, bool enabled) {
        if (enabled)
            m_state.updateBand(index, [](ParametricEQBand& band) { band.isEnabled = true; });
        else
            m_state.disableBand(index);
    };
    in.theme = t;
    m_graph->setInputs(std::move(in));
    m_count->setText(countText());
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, t.muted);
    m_count->setPalette(countPalette);
    // An empty optional compares unequal to any theme, so the first refresh asks for a paint of
    // the card.
    if (m_paintedTheme != t) {
        m_paintedTheme = t;
        update();
    }
}

void ParametricEQCurveGraphSection::placeOverlay()
{
    m_graph->setGeometry(m_plotArea->rect());
    if (!m_overlay)
        return;
    // An overlay that wants more than the plot's height is cut to it: a hint of 60 in a plot area
    // 200 tall gives y 140, a hint of 250 gives the full 200 at y 0.
    const int h = std::min(m_overlay->sizeHint().height(), m_plotArea->height());
    m_overlay->setGeometry(0, m_plotArea->height() - h, m_plotArea->width(), h);
    m_overlay->raise();
}

// A LayoutRequest reaches the overlay when its contents may need another size, so its height is
// worked out again. The base call's result lets the watched widget handle the event as usual.
bool ParametricEQCurveGraphSection::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_plotArea && event->type() == QEvent::Resize)
        || (watched == m_overlay && event->type() == QEvent::LayoutRequest))
        placeOverlay();
    return QWidget::eventFilter(watched, event);
}

void ParametricEQCurveGraphSection::paintEvent(QPaintEvent*)
{
    const ThemeTokens& t = m_theme.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(card, withOpacity(t.surface, 0.5));
    p.setPen(QPen(withOpacity(t.border, 0.45), 1));
    p.drawPath(card);
}

} // namespace kavro
