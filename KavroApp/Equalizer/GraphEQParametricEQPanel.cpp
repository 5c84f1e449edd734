/*
 * Lays a translucent knob panel over the curve graph and binds its controls to the selected band.
 * The controls hold callbacks, so a new selection redirects all of them without rewiring. Edits go
 * to the state, whose signals call refresh(); this pushes labels, colours and the enabled look,
 * and compares with the band and theme shown last to decide which surfaces, knobs and menus to
 * repaint.
 */
#include "KavroApp/Equalizer/GraphEQParametricEQPanel.h"

#include "KavroApp/Equalizer/ParametricEQDrawing.h"
#include "KavroApp/Equalizer/ParametricEQBandSelector.h"
#include "KavroApp/Equalizer/ParametricEQPopUpPicker.h"
#include "KavroApp/Equalizer/ParametricEQRotaryKnob.h"
#include "KavroApp/Equalizer/ParametricEQCurveGraphSection.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kavro {

namespace {

// The knob panel's translucent surface, tinted by the selected band's colour.
class KnobPanelSurface final : public QWidget {
public:
    KnobPanelSurface(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {}
    // Setting this does not repaint: refresh() assigns it and calls update().
    QColor accent;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& t = m_theme.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath shape;
        shape.addRoundedRect(r, 16, 16);
        p.setClipPath(shape);
        // The layers blend in painting order: the two theme fills first, then the glow, the sheen
        // and the edge in the band's colour. Reordering them changes the tint.
        p.fillPath(shape, withOpacity(t.background, 0.55));
        p.fillPath(shape, withOpacity(t.surface, 0.08));
        QRadialGradient glow(QPointF(r.width() * 0.22, r.height() * 0.18), 200);
        // Gradient stops are fractions of the radius 200, so 8 becomes 0.04. Equal alpha at 0 and
        // 0.04 gives a flat core; the next stops split the remainder into thirds, at 0.36 and
        // 0.68.
        const double inner = 8.0 / 200;
        glow.setColorAt(0, withOpacity(accent, 0.2));
        glow.setColorAt(inner, withOpacity(accent, 0.2));
        glow.setColorAt(inner + (1 - inner) / 3, withOpacity(accent, 0.1));
        glow.setColorAt(inner + 2 * (1 - inner) / 3, withOpacity(accent, 0.03));
        glow.setColorAt(1, Qt::transparent);
        p.fillPath(shape, glow);
        QLinearGradient sheen(r.topLeft(), r.bottomRight());
        sheen.setColorAt(0, withOpacity(accent, 0.1));
        sheen.setColorAt(0.45, withOpacity(accent, 0.05));
        sheen.setColorAt(0.85, Qt::transparent);
        sheen.setColorAt(1, withOpacity(accent, 0.04));
        p.fillPath(shape, sheen);
        QLinearGradient edge(r.topLeft(), r.bottomRight());
        edge.setColorAt(0, withOpacity(accent, 0.28));
        edge.setColorAt(0.4, withOpacity(accent, 0.12));
        edge.setColorAt(1, withOpacity(t.border, 0.1));
        p.setPen(QPen(QBrush(edge), 0.5));
        p.drawPath(shape);
    }

private:
    ThemeController& m_theme;
};

} // namespace

QString GraphEQParametricEQPanel::frequencyLabel(double frequencyHz)
{
    if (frequencyHz < 1000)
        return ParametricEQDrawing::printed("%.0f Hz", frequencyHz);
    const double k = frequencyHz / 1000;
    // Only an exact multiple of 1000 drops the decimal: 2000 gives "2K", while 2040 is not whole
    // and gives "2.0K".
    if (k == std::floor(k))
        return QString::number(static_cast<long long>(k)) + QLatin1Char('K');
    return ParametricEQDrawing::printed("%.1fK", k);
}

GraphEQParametricEQPanel::GraphEQParametricEQPanel(ParametricEQState& state, PlaybackEngine& playback,
                                                   ThemeController& theme, QWidget* parent)
    : QWidget(parent), m_state(state), m_theme(theme)
{
    setObjectName(QStringLiteral("graphEQPanel"));
    // The knob panel with its outer margin: 8 at the sides, 16 below.
    auto* overlay = new QWidget;
    auto* outer = new QHBoxLayout(overlay);
    outer->setContentsMargins(8, 0, 8, 16);
    auto* surface = new KnobPanelSurface(theme, overlay);
    surface->setObjectName(QStringLiteral("knobPanel"));
    // Kept as a plain QWidget; refresh() casts it back, so nothing but a KnobPanelSurface may be
    // stored here.
    m_knobPanel = surface;
    outer->addWidget(surface);
    auto* row = new QHBoxLayout(surface);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignBottom);

    // Each control reads the selected band when it is read and writes the band selected then.
    const auto edit = [this](auto change) {
        m_state.updateBand(m_state.selectedBandIndex(), change);
    };
    const auto selected = [this] { return m_state.clampedBand(m_state.selectedBandIndex()); };
    m_bandSelector = new ParametricEQBandSelector(surface);
    m_bandSelector->bands = [this] { return m_state.bands(); };
    m_bandSelector->selectedIndex = [this] { return m_state.selectedBandIndex(); };
    m_bandSelector->setSelectedIndex = [this](qint64 index) { m_state.setSelectedBandIndex(index); };
    // Enables the band it is given, which need not be the selected one, so it does not go through
    // edit.
    m_bandSelector->onEnableBand = [this](qint64 index) {
        m_state.updateBand(index, [](ParametricEQBand& band) { band.isEnabled = true; });
    };
    row->addWidget(m_bandSelector, 0, Qt::AlignBottom);

    // Everything that differs between the knobs sits in one row, including the address of the
    // member that receives the finished knob and the band field it drives.
    struct KnobSetup {
        ParametricEQRotaryKnob** knob;
        ParametricEQKnobSize size;
        QString title;
        double lower, upper, step;
        ParametricEQKnobValueMapping mapping;
        ParametricEQKnobScaleLabels labels;
        double ParametricEQBand::*field;
    };
    // The rows are also the order from left to right. The frequency knob is logarithmic because
    // its range spans more than three decades: on a linear scale, 10 to 1000 Hz would take up only
    // about 3% of the travel.
    const KnobSetup knobs[] = {
        {&m_frequency, ParametricEQKnobSize::regular, tr("Freq"), 10, 30000, 1, ParametricEQKnobValueMapping::logarithmic,
         {QStringLiteral("10"), QStringLiteral("30K"), std::nullopt}, &ParametricEQBand::frequencyHz},
        {&m_gain, ParametricEQKnobSize::large, tr("Gain"), -30, 30, 0.1, ParametricEQKnobValueMapping::linear,
         {QStringLiteral("\u221230"), QStringLiteral("+30"), QStringLiteral("0 dB")}, &ParametricEQBand::gainDB},
        {&m_q, ParametricEQKnobSize::regular, tr("Q"), 0.5, 8, 0.01, ParametricEQKnobValueMapping::linear,
         {QStringLiteral("0.5"), QStringLiteral("8"), QStringLiteral("1")}, &ParametricEQBand::q},
    };
    auto* knobRow = new QHBoxLayout;
    knobRow->setSpacing(0);
    for (const KnobSetup& k : knobs) {
        auto* knob = new ParametricEQRotaryKnob(k.size, surface);
        knob->setTitle(k.title);
        knob->setRange(k.lower, k.upper);
        knob->setStep(k.step);
        knob->setValueMapping(k.mapping);
        knob->setScaleLabels(k.labels);
        // Copies the member pointer out of the table row, since the table is gone when the knob
        // asks for its value. setValue does the same.
        knob->value = [selected, field = k.field] { return selected().*field; };
        knob->setValue = [edit, field = k.field](double v) { edit([&](ParametricEQBand& band) { band.*field = v; }); };
        knobRow->addWidget(knob, 0, Qt::AlignBottom);
        *k.knob = knob;
    }
    // The small knobs overlap the large middle one's box by 16 points.
    knobRow->setSpacing(-16);
    // This stretch and the one after the knobs share the spare width equally, which keeps the
    // knobs midway between the band selector and the pickers.
    row->addStretch(1);
    row->addLayout(knobRow);
    row->addStretch(1);
    auto* pickers = new QVBoxLayout;
    pickers->setSpacing(4);
    m_slope = new ParametricEQSlopeSelector(ParametricEQPreferences::supportedSlopesDBPerOctave, surface);
    m_slope->slopeDBPerOctave = [selected] { return selected().slopeDBPerOctave; };
    m_slope->setSlopeDBPerOctave = [edit](qint64 slope) { edit([&](ParametricEQBand& band) { band.slopeDBPerOctave = slope; }); };
    m_shape = new ParametricEQShapeSelector(surface);
    m_shape->picker()->filterType = [selected] { return selected().filterType; };
    m_shape->picker()->setFilterType = [edit](ParametricEQFilterType type) {
        edit([&](ParametricEQBand& band) { band.filterType = type; });
    };
    pickers->addWidget(m_slope, 0, Qt::AlignRight);
    pickers->addWidget(m_shape, 0, Qt::AlignRight);
    row->addLayout(pickers);

    // The section receives the finished overlay and stands alone in the panel's layout; the knob
    // panel is not laid out beside it.
    m_section = new ParametricEQCurveGraphSection(state, playback, theme, plotBottomInset, overlay, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_section);

    connect(&state, &ParametricEQState::bandsChanged, this, &GraphEQParametricEQPanel::refresh);
    connect(&state, &ParametricEQState::selectedBandIndexChanged, this, &GraphEQParametricEQPanel::refresh);
    connect(&state, &ParametricEQState::isEnabledChanged, this, &GraphEQParametricEQPanel::refresh);
    // The knob panel takes the scheme's colours when it changes, not at the next edit.
    connect(&theme, &ThemeController::tokensChanged, this, &GraphEQParametricEQPanel::refresh);
    // Fills the controls for the first time, as the connections above only answer later changes.
    refresh();
}

void GraphEQParametricEQPanel::refresh()
{
    const qint64 s = m_state.selectedBandIndex();
    // One copy of the band serves the whole pass, so labels, knobs and picker all show the same
    // moment.
    const ParametricEQBand band = m_state.clampedBand(s);
    const QColor accent = ParametricEQDrawing::bandColor(s);
    const ThemeTokens& t = m_theme.tokens();
    // The surface is translucent over the plot: repainting it repaints the plot behind, so only on a change.
    auto* surface = static_cast<KnobPanelSurface*>(m_knobPanel);
    // Compares with m_shownTheme while it still holds the previous theme, so this has to stay
    // above the assignment further down.
    if (surface->accent != accent || m_shownTheme != t) {
        surface->accent = accent;
        m_knobPanel->update();
    }
    // Stores the new band and yields the one shown before in a single step. An empty result means
    // there is nothing to compare with, and the checks below treat that as a change.
    const std::optional<ParametricEQBand> shown = std::exchange(m_shownBand, band);
    // Must be worked out before the next line overwrites m_shownTheme, or a theme change would
    // never be noticed.
    const bool themeChanged = m_shownTheme != t;
    m_shownTheme = t;
    m_bandSelector->setColors(accent, t);
    m_bandSelector->sync();
    m_frequency->setValueLabel(frequencyLabel(band.frequencyHz));
    m_gain->setValueLabel(ParametricEQDrawing::printed("%+.1f dB", band.gainDB));
    m_q->setValueLabel(ParametricEQDrawing::printed("%.2f", band.q));
    // Set on every pass, because a new shape and a new selection can both change whether the band
    // has a gain.
    m_gain->setKnobEnabled(gainKnobEnabled(band.filterType));
    const std::pair<ParametricEQRotaryKnob*, double ParametricEQBand::*> knobs[] = {
        {m_frequency, &ParametricEQBand::frequencyHz}, {m_gain, &ParametricEQBand::gainDB}, {m_q, &ParametricEQBand::q}};
    for (const auto& [knob, field] : knobs) {
        knob->setAccent(accent);
        knob->setChrome(t);
        // Each knob looks at its own field only. Dragging the frequency from 1000 to 1200 Hz asks
        // for a repaint of that knob and leaves gain and Q alone.
        if (themeChanged || !shown || (*shown).*field != band.*field)
            knob->update();
    }
    m_slope->sync();
    m_shape->setTheme(t);
    m_shape->picker()->setAccent(accent);
    // Its face and menu read the bound shape when painted and shown; a drag step leaves the shape.
    if (themeChanged || !shown || shown->filterType != band.filterType) {
        m_shape->picker()->updateMenuCheckmarks();
        m_shape->picker()->update();
    }
    // While the equaliser is off the panel, curve included, is faded and takes no pointer input.
    const bool on = m_state.isEnabled();
    // Disabling the panel disables its children too, so the graph and the knobs need no calls of
    // their own.
    setEnabled(on);
    if (on) {
        // Removing the effect deletes it, so graphicsEffect() is null again and the next
        // switch-off builds a new one.
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        // Built once per off period: further refreshes while off find the effect in place. The
        // panel owns it.
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.52);
        setGraphicsEffect(fade);
    }
}

} // namespace kavro
