#include "KavroApp/Equalizer/GraphEQParametricEQPanel.h"

#include "KavroApp/Equalizer/ParametricEQDrawing.h"
#include "KavroApp/Equalizer/ParametricEQControlSlot.h"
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

namespace kavro {

namespace {

// The knob panel's translucent surface, tinted by the selected band's colour.
class KnobPanelSurface final : public QWidget {
public:
    KnobPanelSurface(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {}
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
        p.fillPath(shape, withOpacity(t.background, 0.55));
        p.fillPath(shape, withOpacity(t.surface, 0.08));
        QRadialGradient glow(QPointF(r.width() * 0.22, r.height() * 0.18), 200);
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
    m_knobPanel = surface;
    outer->addWidget(surface);
    auto* row = new QHBoxLayout(surface);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignBottom);

    // Until the equaliser controls are in, each holds its place, disabled, with the value it would show.
    m_bandSelector = new ParametricEQControlSlot(tr("Band"), {72, 40}, surface);
    row->addWidget(m_bandSelector, 0, Qt::AlignBottom);
    auto* knobs = new QHBoxLayout;
    knobs->setSpacing(0);
    m_frequency = new ParametricEQControlSlot(tr("Freq"), {92, 110}, surface);
    m_gain = new ParametricEQControlSlot(tr("Gain"), {132, 132}, surface);
    m_q = new ParametricEQControlSlot(tr("Q"), {92, 110}, surface);
    knobs->addWidget(m_frequency, 0, Qt::AlignBottom);
    knobs->addWidget(m_gain, 0, Qt::AlignBottom);
    knobs->addWidget(m_q, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addLayout(knobs);
    row->addStretch(1);
    auto* pickers = new QVBoxLayout;
    pickers->setSpacing(4);
    m_slope = new ParametricEQControlSlot(tr("Slope"), {96, 26}, surface);
    m_shape = new ParametricEQControlSlot(tr("Shape"), {96, 40}, surface);
    pickers->addWidget(m_slope, 0, Qt::AlignRight);
    pickers->addWidget(m_shape, 0, Qt::AlignRight);
    row->addLayout(pickers);

    m_section = new ParametricEQCurveGraphSection(state, playback, theme, plotBottomInset, overlay, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_section);

    connect(&state, &ParametricEQState::bandsChanged, this, &GraphEQParametricEQPanel::refresh);
    connect(&state, &ParametricEQState::selectedBandIndexChanged, this, &GraphEQParametricEQPanel::refresh);
    connect(&state, &ParametricEQState::isEnabledChanged, this, &GraphEQParametricEQPanel::refresh);
    refresh();
}

void GraphEQParametricEQPanel::refresh()
{
    const qint64 s = m_state.selectedBandIndex();
    const ParametricEQBand band = m_state.clampedBand(s);
    const QColor accent = ParametricEQDrawing::bandColor(s);
    static_cast<KnobPanelSurface*>(m_knobPanel)->accent = accent;
    m_knobPanel->update();
    m_bandSelector->setValueText(tr("Band %1").arg(s + 1));
    m_frequency->setValueText(frequencyLabel(band.frequencyHz));
    m_gain->setValueText(ParametricEQDrawing::printed("%+.1f dB", band.gainDB));
    m_q->setValueText(ParametricEQDrawing::printed("%.2f", band.q));
    m_slope->setValueText(ParametricEQPreferences::slopeLabel(band.slopeDBPerOctave));
    m_shape->setValueText(label(band.filterType));
    for (ParametricEQControlSlot* slot : {m_bandSelector, m_frequency, m_gain, m_q, m_slope, m_shape})
        slot->setAccent(accent);
    // While the equaliser is off the panel, curve included, is faded and takes no pointer input.
    const bool on = m_state.isEnabled();
    setEnabled(on);
    if (on) {
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.52);
        setGraphicsEffect(fade);
    }
}

} // namespace kavro
