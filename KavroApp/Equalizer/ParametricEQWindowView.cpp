/*
 * Builds the controls once and rebuilds the page around them whenever the display mode changes. A
 * control writes to the shared equaliser state, and the state's change signals come back to
 * refreshControls, which sets the controls from it, so the state stays the single source of what
 * is shown. Applying a preset or saving the custom one changes the state first and then pushes the
 * bands to the engine. Show and hide events start and stop this view's share of the routing
 * follower.
 */
#include "KavroApp/Equalizer/ParametricEQWindowView.h"

#include "KavroApp/Equalizer/BandEQParametricEQPanel.h"
#include "KavroApp/Equalizer/GraphEQParametricEQPanel.h"
#include "KavroApp/Equalizer/ParametricEQPresetSelector.h"
#include "KavroApp/Equalizer/ParametricEQRoutingFollower.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include <algorithm>
#include <initializer_list>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavro {

ParametricEQWindowView::ParametricEQWindowView(PlaybackEngine& playback, ThemeController& theme, QWidget* parent)
    : QWidget(parent), m_playback(playback), m_state(playback.parametricEQ()), m_theme(theme)
{
    setObjectName(QStringLiteral("parametricEQWindowView"));
    setMinimumSize(minimumWidth, minimumHeight);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    // The kept controls are created without a parent; rebuildModePanel gives them one when it lays
    // them out.
    m_enabled = new QCheckBox(tr("EQ enabled"));
    m_enabled->setObjectName(QStringLiteral("eqEnabled"));
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_state.setEnabled(on); });

    // The two modes as one segmented control, "Band EQ" then "Graph EQ".
    auto* modes = new QButtonGroup(this);
    m_bandMode = new QToolButton;
    m_graphMode = new QToolButton;
    for (QToolButton* button : {m_bandMode, m_graphMode}) {
        // A click keeps the keys on the segment, as on "EQ enabled" beside it.
        button->setFocusPolicy(Qt::StrongFocus);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFixedWidth(96);
        // The group is exclusive by default, so clicking the segment already chosen leaves it
        // checked.
        modes->addButton(button);
    }
    m_bandMode->setText(label(ParametricEQDisplayMode::bandEQ));
    m_graphMode->setText(label(ParametricEQDisplayMode::graphEQ));
    // Bound to clicked, not toggled: setChecked in refreshControls emits no clicked, so showing
    // the mode never writes it back.
    connect(m_bandMode, &QToolButton::clicked, this, [this] { m_state.setDisplayMode(ParametricEQDisplayMode::bandEQ); });
    connect(m_graphMode, &QToolButton::clicked, this, [this] { m_state.setDisplayMode(ParametricEQDisplayMode::graphEQ); });

    m_curve = new QCheckBox(tr("Show EQ curve"));
    connect(m_curve, &QCheckBox::toggled, this, [this](bool on) { m_state.setShowBandEQCurve(on); });

    m_presetCaption = new QLabel(tr("Preset"));
    m_presetCaption->setFont(ThemeAssets::uiFont(11, QFont::Medium));
    m_presets = new ParametricEQPresetSelector;
    m_presets->setObjectName(QStringLiteral("presets"));
    m_presets->presets = [this] { return m_state.menuPresets(); };
    m_presets->selectedPresetID = [this] { return m_state.selectedPresetID(); };
    m_presets->setSelectedPresetID = [this](const QString& id) { m_state.setSelectedPresetID(id); };
    m_presets->onApply = [this](const ParametricEQPreset& preset) { applyPreset(preset.id); };
    m_saveCustom = new QPushButton(tr("Save custom"));
    m_saveCustom->setToolTip(tr("Store the current band settings as your Custom preset."));
    connect(m_saveCustom, &QPushButton::clicked, this, [this] {
        m_state.saveCurrentBandsAsCustom();
        // Must follow the save, so that the engine is synced with the state as the save left it.
        m_playback.syncParametricEQToGraph();
    });

    // The mode change is not in the list below because the rebuild ends in refreshControls itself.
    connect(&m_state, &ParametricEQState::displayModeChanged, this, &ParametricEQWindowView::rebuildModePanel);
    for (auto signal : {&ParametricEQState::isEnabledChanged, &ParametricEQState::showBandEQCurveChanged,
                        &ParametricEQState::selectedPresetIDChanged, &ParametricEQState::hasCustomPresetChanged})
        connect(&m_state, signal, this, &ParametricEQWindowView::refreshControls);
    connect(&theme, &ThemeController::tokensChanged, this, [this] {
        refreshControls();
        update();
    });
    // Comes last: it lays out and refreshes the controls made above, so each must exist by now.
    rebuildModePanel();
}

// If no hide event came first, destroying m_routingFollow gives up this view's share of the
// following.
ParametricEQWindowView::~ParametricEQWindowView() = default;

void ParametricEQWindowView::applyPreset(const QString& presetID)
{
    // An id the state does not know changes nothing and leaves the engine alone.
    const auto preset = m_state.preset(presetID);
    if (!preset)
        return;
    m_state.applyPreset(*preset);
    m_playback.syncParametricEQToGraph();
}

// Builds a fresh page for the current mode, moves the kept controls into it, and only then retires
// the old page. The order matters: a control still parented to the old page would be deleted with
// it.
void ParametricEQWindowView::rebuildModePanel()
{
    const bool graph = m_state.displayMode() == ParametricEQDisplayMode::graphEQ;
    // The kept control with the keys (the segment just chosen) keeps them: moved into the new
    // layout it loses the focus, and the window held it nowhere.
    const std::initializer_list<QWidget*> kept{m_enabled, m_bandMode, m_graphMode, m_curve, m_presets, m_saveCustom};
    QWidget* keys = QApplication::focusWidget();
    const bool keptKeys = keys && std::find(kept.begin(), kept.end(), keys) != kept.end();
    // The title and the controls row move into the new layout; the old panel goes.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(graph ? 12 : 16);

    auto* title = new QLabel(tr("Equalizer"));
    title->setObjectName(QStringLiteral("title"));
    title->setFont(ThemeAssets::uiFont(20, QFont::DemiBold));
    column->addWidget(title);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    controls->addWidget(m_enabled);
    auto* segmented = new QHBoxLayout;
    segmented->setSpacing(0);
    segmented->addWidget(m_bandMode);
    segmented->addWidget(m_graphMode);
    controls->addLayout(segmented);
    controls->addWidget(m_curve);
    controls->addWidget(m_presetCaption);
    controls->addWidget(m_presets);
    controls->addWidget(m_saveCustom);
    controls->addStretch(1);
    // The row has no parent widget until this call; here its controls become children of the new
    // page and leave the old one.
    column->addLayout(controls);

    // Only the current mode's panel pointer is set again below, so graphPanel() is null in band
    // mode and bandPanel() is null in graph mode.
    m_graphPanel = nullptr;
    m_bandPanel = nullptr;
    QWidget* host = content;
    if (graph) {
        m_graphPanel = new GraphEQParametricEQPanel(m_state, m_playback, m_theme);
        column->addWidget(m_graphPanel, 1);
    } else {
        m_bandPanel = new BandEQParametricEQPanel(m_state, m_playback, m_theme);
        column->addWidget(m_bandPanel);
        // The band panel takes no stretch, so spare height gathers beneath it; the graph panel
        // above takes the spare height itself.
        column->addStretch(1);
        auto* scroller = new QScrollArea;
        scroller->setObjectName(QStringLiteral("bandModeScroller"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        // A page wider than the window (the controls row at the narrowest width) scrolls rather than
        // running past the window's edge, so the band strip is never given more than the window shows.
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setWidget(content);
        // Has to come after setWidget, which turns the page's background filling on. With both
        // fills off, the background drawn by paintEvent shows through.
        scroller->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        host = scroller;
    }
    // Null on the first build, from the constructor. Later the old page is hidden at once because
    // its deletion waits for the event loop, and it would otherwise stay visible until then.
    if (m_panelHost) {
        m_layout->removeWidget(m_panelHost);
        m_panelHost->hide();
        m_panelHost->deleteLater();
    }
    m_panelHost = host;
    m_layout->addWidget(host);
    // Moved into the new layout, the kept controls show again at once, not on the next event turn.
    for (QWidget* control : std::initializer_list<QWidget*>{m_enabled, m_bandMode, m_graphMode, m_presetCaption, m_presets, m_saveCustom})
        control->setVisible(true);
    // Left out of the loop above because it belongs to band mode only.
    m_curve->setVisible(!graph);
    host->setVisible(true);
    refreshControls();
    // The visibility test matters for the curve switch: if it held the keys when graph mode was
    // chosen, it is hidden now and does not get them back.
    if (keptKeys && keys->isVisible() && !keys->hasFocus())
        keys->setFocus(Qt::OtherFocusReason);
}

// Copies the state and theme into the controls, and can run at any time after they are built.
void ParametricEQWindowView::refreshControls()
{
    const ThemeTokens& t = m_theme.tokens();
    // Without the blockers, setChecked would emit toggled and write the value straight back to the
    // state.
    const QSignalBlocker enabled(m_enabled), curve(m_curve);
    m_enabled->setChecked(m_state.isEnabled());
    m_curve->setChecked(m_state.showBandEQCurve());
    const bool graph = m_state.displayMode() == ParametricEQDisplayMode::graphEQ;
    // In an exclusive group, checking one segment clears the other, and unchecking the checked one
    // directly has no effect. So the call passing true does the switching, whichever of the two it
    // is.
    m_graphMode->setChecked(graph);
    m_bandMode->setChecked(!graph);
    // Changes one colour in a copy of the label's palette, keeping its other roles.
    QPalette caption = m_presetCaption->palette();
    caption.setColor(QPalette::WindowText, t.muted);
    m_presetCaption->setPalette(caption);
    m_presets->setTheme(t);
    m_presets->setAccent(t.foreground);
    m_presets->sync();
}

void ParametricEQWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Also syncs the bands to the engine, so changes made while the window was hidden are picked
    // up; a repeated show event does nothing.
    m_routingFollow.shown();
}

void ParametricEQWindowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_routingFollow.hidden();
}

void ParametricEQWindowView::paintEvent(QPaintEvent*)
{
    // Reads the colour at each paint, which is why a theme change needs only update().
    QPainter(this).fillRect(rect(), m_theme.tokens().background);
}

} // namespace kavro
