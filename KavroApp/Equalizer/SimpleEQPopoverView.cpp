/*
 * Builds the small equaliser popup and draws the per-band gain strips inside it. A press, drag or
 * assistive step on a strip goes through its callback to writeGain, which changes the band in the
 * shared ParametricEQState. The strips, labels and buttons keep no settings of their own: the
 * state's signals lead to refresh, which copies the current values back into the widgets. Strip
 * geometry runs both ways, with gainAt turning a height into a gain and paintEvent turning a gain
 * into a height, so the two formulas must stay inverses of each other.
 */
#include "KavroApp/Equalizer/SimpleEQPopoverView.h"
#include "KavroApp/Support/SteppedValueAccessible.h"

#include "KavroApp/Equalizer/ParametricEQDrawing.h"
#include "KavroApp/Equalizer/ParametricEQPresetSelector.h"
#include "KavroApp/Equalizer/ParametricEQRoutingFollower.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kavro {

namespace {

// Labels take their colour from WindowText and buttons from ButtonText, so setting both lets one
// helper serve either kind. The palette is copied first, which leaves its other roles as they
// were.
void setEqTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// Screen readers read the strip as a slider and step it by half a decibel, as a drag does.
class SimpleEQGainStripAccessible final : public SteppedValueAccessible {
public:
    explicit SimpleEQGainStripAccessible(SimpleEQGainStrip* strip) : SteppedValueAccessible(strip, QAccessible::Slider) {}
    // The cast holds because the constructor accepts nothing but a SimpleEQGainStrip.
    SimpleEQGainStrip* strip() const { return static_cast<SimpleEQGainStrip*>(widget()); }

    QVariant currentValue() const override { return strip()->gainDB; }
    // Going through stepTo gives assistive tools the same rounding, range and callback as a
    // pointer, and leaves gainDB to be updated by refresh.
    void setCurrentValue(const QVariant& value) override { strip()->stepTo(value.toDouble()); }
    QVariant maximumValue() const override { return strip()->upper; }
    QVariant minimumValue() const override { return strip()->lower; }
    QVariant minimumStepSize() const override { return 0.5; }

protected:
    QString accessibleNameText() const override { return strip()->accessibleName(); }
    QString accessibleValueText() const override { return SimpleEQPopoverView::gainLabel(strip()->gainDB); }
    // Matches the conditions stepTo checks, so a step is not offered for a strip that would ignore
    // it.
    bool isSteppable() const override { return strip()->isEnabled() && strip()->allowsDrag; }
    void step(int direction) override { strip()->stepTo(strip()->gainDB + 0.5 * direction); }
};

} // namespace

// ---- Gain strip ----

SimpleEQGainStrip::SimpleEQGainStrip(QWidget* parent) : QWidget(parent)
{
    installSteppedValueAccessible<SimpleEQGainStrip, SimpleEQGainStripAccessible>();
    setMinimumWidth(12);
}

void SimpleEQGainStrip::stepTo(double value)
{
    // Qt withholds mouse events from a disabled widget, but a call from an accessibility tool
    // arrives directly, so isEnabled is tested here. It is also false while the parent band row is
    // disabled.
    if (!allowsDrag || !isEnabled() || !onGainChanged)
        return;
    // Rounds to the half-decibel grid first and clamps second, so the result stays in range even
    // if a limit is off the grid. A step up from 0.3 asks for 0.8, which becomes 1.0. The callback
    // receives the value; gainDB itself is not touched here.
    onGainChanged(std::clamp(std::round(value * 2) / 2, lower, upper));
}

double SimpleEQGainStrip::gainAt(double y) const
{
    // At least 1, so a strip without height does not divide by zero.
    const double h = std::max(1, height());
    // During a drag the pointer can leave the strip while events keep coming; clamping holds the
    // gain at the nearer end.
    const double clampedY = std::clamp(y, 0.0, h);
    // Heights grow downwards while gain grows upwards, hence the 1 minus. On a strip 110 high with
    // range -12 to 12, y = 30 gives about 5.45, which rounds to 5.5; y = 0 gives 12 and y = 110
    // gives -12.
    const double value = lower + (upper - lower) * (1 - clampedY / h);
    return std::round(value * 2) / 2;
}

void SimpleEQGainStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const double span = upper - lower;
    // An empty range would divide by zero, so the thumb then rests in the middle.
    const double fraction = span > 0 ? (gainDB - lower) / span : 0.5;
    const double mid = h / 2, y = (1 - fraction) * h;
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(w / 2 - 2.5, 0, 5, h), 2.5, 2.5);
    p.setBrush(withOpacity(accent, 0.55));
    // The level starts at the strip's middle, which stands for 0 dB when the range is symmetric.
    // The min and abs let it grow either way: with height 110 and range -12 to 12, a gain of 6
    // fills from 27.5 to 55, and -6 fills from 55 to 82.5.
    p.drawRoundedRect(QRectF(w / 2 - 2.5, std::min(mid, y), 5, std::abs(mid - y)), 2.5, 2.5);
    p.setBrush(accent);
    p.drawEllipse(QPointF(w / 2, y), 6, 6);
}

void SimpleEQGainStrip::mousePressEvent(QMouseEvent* event)
{
    if (allowsDrag && event->button() == Qt::LeftButton && onGainChanged)
        onGainChanged(gainAt(event->position().y()));
}

void SimpleEQGainStrip::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports no single button, so the held buttons are tested instead of button() as
    // in the press handler.
    if (allowsDrag && (event->buttons() & Qt::LeftButton) && onGainChanged)
        onGainChanged(gainAt(event->position().y()));
}

// ---- Popover ----

QString SimpleEQPopoverView::frequencyLabel(double frequencyHz)
{
    if (frequencyHz >= 1000) {
        const double k = frequencyHz / 1000;
        // Values within 0.05 above a whole number drop the decimal: 1040 Hz reads "1k", while 2400
        // Hz reads "2.4k".
        if (k - std::floor(k) < 0.05)
            return QString::number(static_cast<long long>(std::floor(k))) + QLatin1Char('k');
        char text[32];
        std::snprintf(text, sizeof text, "%.1fk", k);
        return QString::fromLatin1(text);
    }
    return QString::number(static_cast<long long>(std::round(frequencyHz)));
}

QString SimpleEQPopoverView::gainLabel(double gainDB)
{
    // Without this, 0.04 would print as "+0" and -0.04 as "-0".
    if (std::abs(gainDB) < 0.05)
        return QStringLiteral("0");
    char text[32];
    std::snprintf(text, sizeof text, "%+.0f", gainDB);
    return QString::fromLatin1(text);
}

// The references are kept for the popup's lifetime, so the model, engine, theme and settings must
// outlive it. The closing refresh reads the widgets through their member pointers, so it has to
// come after they have been built.
SimpleEQPopoverView::SimpleEQPopoverView(LibraryModel& model, PlaybackEngine& playback, ThemeController& theme,
                                         SettingsStore& settings, std::function<void()> onOpenParametricEQ,
                                         double stripHeight, double gainLower, double gainUpper, QWidget* parent)
    : QWidget(parent, Qt::Popup), m_model(model), m_playback(playback), m_state(playback.parametricEQ()),
      m_theme(theme), m_settings(settings), m_onOpenParametricEQ(std::move(onOpenParametricEQ)), m_lower(gainLower),
      m_upper(gainUpper)
{
    setObjectName(QStringLiteral("simpleEQPopover"));
    setFixedWidth(340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    // Widgets and nested layouts are created without a parent; adding them to the column layout
    // gives them to this popup, which then deletes them.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* title = new QLabel(tr("Equalizer"));
    title->setFont(ThemeAssets::uiFont(13, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_enabled = new QCheckBox;
    m_enabled->setAccessibleName(tr("EQ enabled"));
    m_enabled->setToolTip(tr("EQ on"));
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_state.setEnabled(on); });
    header->addWidget(m_enabled);
    m_presets = new ParametricEQPresetSelector;
    m_presets->setObjectName(QStringLiteral("presets"));
    // The selector asks for its presets and selection through these callbacks and so reads the
    // live state instead of a copy.
    m_presets->presets = [this] { return m_state.menuPresets(); };
    m_presets->selectedPresetID = [this] { return m_state.selectedPresetID(); };
    m_presets->setSelectedPresetID = [this](const QString& id) { m_state.setSelectedPresetID(id); };
    m_presets->onApply = [this](const ParametricEQPreset& preset) { applyPreset(preset.id); };
    header->addWidget(m_presets);
    column->addLayout(header);

    m_bandsRow = new QWidget;
    auto* bands = new QHBoxLayout(m_bandsRow);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(6);
    for (int i = 0; i < ParametricEQPreferences::bandCount; ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(5);
        Column c;
        c.frequency = new QLabel;
        c.frequency->setFont(ThemeAssets::uiFont(9, QFont::DemiBold));
        c.frequency->setAlignment(Qt::AlignCenter);
        c.strip = new SimpleEQGainStrip;
        c.strip->setFixedHeight(static_cast<int>(stripHeight));
        c.strip->lower = gainLower;
        c.strip->upper = gainUpper;
        // The index is captured by value, and it ties column i to band i of the state; refresh
        // relies on the same pairing.
        c.strip->onGainChanged = [this, i](double value) { writeGain(i, value); };
        c.gain = new QLabel;
        QFont mono = ThemeAssets::uiFont(10, QFont::DemiBold);
        mono.setFamily(ThemeAssets::monospacedFontFamily);
        c.gain->setFont(mono);
        c.gain->setAlignment(Qt::AlignCenter);
        c.toggle = new QToolButton;
        c.toggle->setAutoRaise(true);
        c.toggle->setFixedSize(18, 18);
        connect(c.toggle, &QToolButton::clicked, this, [this, i] {
            // Flips the stored flag, not the button, whose icon and accessible name are set in
            // refresh.
            m_state.updateBand(i, [](ParametricEQBand& band) { band.isEnabled = !band.isEnabled; });
        });
        cell->addWidget(c.frequency);
        cell->addWidget(c.strip);
        cell->addWidget(c.gain);
        cell->addWidget(c.toggle, 0, Qt::AlignHCenter);
        bands->addLayout(cell, 1);
        m_columns.append(c);
    }
    column->addWidget(m_bandsRow);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_open = new QPushButton(tr("Show parametric EQ"));
    m_open->setObjectName(QStringLiteral("showParametricEQ"));
    m_open->setFlat(true);
    m_open->setFont(ThemeAssets::uiFont(11, QFont::Medium));
    m_open->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    m_open->setStyleSheet(QStringLiteral("text-align: left; border: none; padding: 2px 0;"));
    m_open->setToolTip(tr("Open the full Equalizer window"));
    pointerHandContinuousHover(m_open);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_onOpenParametricEQ)
            m_onOpenParametricEQ();
        // Closing runs hideEvent and with it onClosed, before the window is opened. The lines
        // after it still read members, so onClosed must not delete this view on the spot.
        close();
        if (ParametricEQPreferences::isFeatureAvailable(m_settings) && m_model.openParametricEQWindowAction)
            m_model.openParametricEQWindowAction();
    });
    column->addWidget(m_open);

    // The braced list compiles only while the listed signals share one signature.
    for (auto signal : {&ParametricEQState::bandsChanged, &ParametricEQState::isEnabledChanged,
                        &ParametricEQState::selectedPresetIDChanged, &ParametricEQState::hasCustomPresetChanged})
        connect(&m_state, signal, this, &SimpleEQPopoverView::refresh);
    connect(&theme, &ThemeController::tokensChanged, this, &SimpleEQPopoverView::refresh);
    refresh();
}

SimpleEQPopoverView::~SimpleEQPopoverView() = default;

void SimpleEQPopoverView::writeGain(int index, double value)
{
    // The popup's own range is applied before the shared gain limit, so 15 in a -12 to 12 popup
    // enters clampedGain as 12. std::clamp needs m_lower to be no greater than m_upper.
    const double gain = ParametricEQPreferences::clampedGain(std::clamp(value, m_lower, m_upper));
    m_state.updateBand(index, [gain](ParametricEQBand& band) {
        // Moving the strip of a switched-off band switches that band on.
        band.isEnabled = true;
        band.gainDB = gain;
    });
}

void SimpleEQPopoverView::applyPreset(const QString& presetID)
{
    // An id the state does not know leaves everything unchanged. Otherwise the preset enters the
    // state before the engine is asked to sync.
    const auto preset = m_state.preset(presetID);
    if (!preset)
        return;
    m_state.applyPreset(*preset);
    m_playback.syncParametricEQToGraph();
}

void SimpleEQPopoverView::refresh()
{
    const ThemeTokens& t = m_theme.tokens();
    {
        // setChecked would otherwise emit toggled and send the value just read from the state back
        // into it.
        const QSignalBlocker block(m_enabled);
        m_enabled->setChecked(m_state.isEnabled());
    }
    m_presets->setTheme(t);
    m_presets->setAccent(t.foreground);
    m_presets->sync();
    const auto bands = m_state.bands();
    // Bounded by both lists, so a differing number of bands cannot index past either one.
    for (int i = 0; i < m_columns.size() && i < bands.size(); ++i) {
        const Column& c = m_columns[i];
        const ParametricEQBand& b = bands[i];
        const QColor color = b.isEnabled ? ParametricEQDrawing::bandColor(i) : t.muted;
        const bool hasGain = gainKnobEnabled(b.filterType);
        c.frequency->setText(frequencyLabel(b.frequencyHz));
        setEqTextColor(c.frequency, color);
        // The thumb is held in the popup's range but the label below uses the real gain: a band at
        // 18 dB in a -12 to 12 popup shows its thumb at the top and "+18".
        c.strip->gainDB = std::clamp(b.gainDB, m_lower, m_upper);
        c.strip->accent = color;
        c.strip->track = withOpacity(t.border, b.isEnabled ? 0.35 : 0.28);
        c.strip->allowsDrag = hasGain;
        c.strip->setEnabled(hasGain);
        c.strip->setAccessibleName(tr("Band %1 gain").arg(i + 1));
        c.strip->update();
        c.gain->setText(gainLabel(b.gainDB));
        setEqTextColor(c.gain, t.muted);
        c.toggle->setIcon(ThemeAssets::symbolIcon(b.isEnabled ? QStringLiteral("circle.fill") : QStringLiteral("circle"), color));
        c.toggle->setIconSize({9, 9});
        c.toggle->setAccessibleName((b.isEnabled ? tr("Disable band ") : tr("Enable band ")) + QString::number(i + 1));
    }
    // While the equaliser is off the bands are faded and take no input.
    m_bandsRow->setEnabled(m_state.isEnabled());
    if (m_state.isEnabled()) {
        // Setting a new effect or null deletes the previous one, as the widget owns it. The check
        // in the other branch keeps repeated refreshes from building the same fade again.
        m_bandsRow->setGraphicsEffect(nullptr);
    } else if (!m_bandsRow->graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(m_bandsRow);
        fade->setOpacity(0.45);
        m_bandsRow->setGraphicsEffect(fade);
    }
    setEqTextColor(m_open, t.foreground);
    m_open->setIcon(ThemeAssets::symbolIcon(QStringLiteral("arrow.up.right"), t.foreground));
    update();
}

void SimpleEQPopoverView::popUp(QWidget* anchor)
{
    // The position is worked out from width() and height(), so the size must be settled first.
    adjustSize();
    // The tile sits at the foot of the window, so the popover opens above it unless the screen ends there.
    const QRect tile(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint at(tile.center().x() - width() / 2, tile.top() - 6 - height());
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() < area.top())
            at.setY(tile.bottom() + 6);
        // A tile centred at x = 100 would put the 340-wide popup at -70, which is pulled back to
        // the screen's left edge. The max keeps the upper bound from falling below the lower one
        // on a screen narrower than the popup, which std::clamp does not allow.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
}

void SimpleEQPopoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_routingFollow.shown();
}

// Escape, an outside click and the open-window button end up here, so this one place pairs with
// showEvent and reports the closing. onClosed runs last, after the routing follower has been told.
void SimpleEQPopoverView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_routingFollow.hidden();
    if (onClosed)
        onClosed();
}

void SimpleEQPopoverView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SimpleEQPopoverView::paintEvent(QPaintEvent*)
{
    const ThemeTokens& t = m_theme.tokens();
    QPainter p(this);
    p.fillRect(rect(), t.background);
    p.setPen(withOpacity(t.border, 0.8));
    // The half-pixel inset centres the one-pixel pen on the outermost pixels, which keeps the
    // border sharp and inside the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace kavro
