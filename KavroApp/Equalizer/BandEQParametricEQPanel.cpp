/*
 * Builds a column of controls for each band and keeps all of them in step with the state. A
 * control writes to the state under its own band index; the state's signals then bring refresh(),
 * which reads everything back, so no column holds a value of its own. refreshCurve() adds or
 * removes the graph card separately, and fadeWhileOff() lays the equaliser's overall on/off look
 * over the look of each single band.
 */
#include "KavroApp/Equalizer/BandEQParametricEQPanel.h"

#include "KavroApp/Equalizer/ParametricEQDrawing.h"
#include "KavroApp/Equalizer/ParametricEQBandStrip.h"
#include "KavroApp/Equalizer/ParametricEQFilterIcon.h"
#include "KavroApp/Equalizer/ParametricEQPopUpPicker.h"
#include "KavroApp/Equalizer/ParametricEQCurveGraphSection.h"
#include "KavroApp/Support/ReadableLink.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>

namespace kavro {

namespace {

// The band strip only moves sideways, so a plain wheel (most mice have no other) moves it too; at
// the strip's end in that direction the wheel goes on to the page around it.
class SidewaysScrollArea final : public QScrollArea {
protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        QScrollBar* bar = horizontalScrollBar();
        // The larger axis decides the direction, and a tie goes to the vertical one. A delta of
        // (0, -120) means forward, so it moves the strip towards its maximum.
        const bool forward = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() < 0 : delta.y() < 0;
        if (delta.isNull() || (forward ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum())) {
            // An ignored wheel event is offered to the parent widget, which is how the page around
            // the strip gets to scroll.
            event->ignore();
            return;
        }
        // The bar receives the event itself and works out the step, so the usual wheel settings
        // apply.
        QCoreApplication::sendEvent(bar, event);
    }
};

// One band's column: its rounded card, selected by a click between its controls.
class BandColumnFrame final : public QWidget {
public:
    BandColumnFrame(ThemeController& theme, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), m_theme(theme), m_onClick(std::move(onClick))
    {
        setFixedWidth(140);
    }
    // These public fields trigger no repaint of their own: refresh() sets them and then calls
    // update().
    bool selected = false;
    // Below 1 while the band is off: the card's fill and edge fade, its controls do not.
    double fillOpacity = 1;
    QColor accent;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& t = m_theme.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Multiplies with the alphas below: an off, unselected card fills at 0.5 * 0.42 = 0.21.
        // offBandInk() counts on that product.
        p.setOpacity(fillOpacity);
        const double line = selected ? 2 : 1;
        QPainterPath shape;
        // A stroke is centred on its path, so the inset of half the line width, 1 when selected
        // and 0.5 otherwise, keeps the whole edge inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 8, 8);
        p.fillPath(shape, withOpacity(t.surface, selected ? 0.72 : 0.5));
        p.setPen(QPen(selected ? withOpacity(accent, 0.85) : withOpacity(t.border, 0.4), line));
        p.drawPath(shape);
    }
    // Reached only by presses that no child control has accepted. The base class is not called, so
    // the press stays accepted and goes no further up.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

private:
    ThemeController& m_theme;
    std::function<void()> m_onClick;
};

void setEqFaded(QWidget* widget, double opacity)
{
    // Full opacity removes the effect instead of setting it to 1, so a normal widget paints
    // directly and not through an offscreen image. Removing it also deletes it.
    if (opacity >= 1) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    // Reuses the effect already in place, since refresh() comes here on each change and a
    // replacement would delete and rebuild it every time.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// An off band's card, curve chip and fader.
constexpr double kOffBandFade = 0.42;

// An off band's texts and toggles: the secondary ink, made to read on the faded card, so the band
// looks off and still reads as editable; what is disabled in it fades further.
QColor offBandInk(const ThemeTokens& t)
{
    // Works out the colour the ink really stands on. The 0.5 is the unselected fill from
    // BandColumnFrame::paintEvent; change one and the other has to follow, or the contrast is
    // measured against the wrong ground.
    const QColor ground = ReadableLink::composited(withOpacity(t.surface, 0.5 * kOffBandFade), t.background);
    return ReadableLink::readableOn(t.muted, ground, t.foreground);
}

QPalette offBandPalette(const QColor& ink)
{
    QPalette palette;
    // Labels, text fields and buttons take their ink from different roles, so all three are set.
    // Roles left out stay unresolved and are still inherited from the parent.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, ink);
        palette.setColor(QPalette::Inactive, role, ink);
        palette.setColor(QPalette::Disabled, role, withOpacity(ink, kOffBandFade));
    }
    return palette;
}

} // namespace

// The unit is chosen before rounding: 999.6 is below the limit and prints as "1000", while 1000
// itself prints as "1.0 k".
QString BandEQParametricEQPanel::frequencyLabel(double frequencyHz)
{
    if (frequencyHz < 1000)
        return ParametricEQDrawing::printed("%.0f", frequencyHz);
    return ParametricEQDrawing::printed("%.1f k", frequencyHz / 1000);
}

BandEQParametricEQPanel::BandEQParametricEQPanel(ParametricEQState& state, PlaybackEngine& playback,
                                                 ThemeController& theme, QWidget* parent)
    : QWidget(parent), m_state(state), m_playback(playback), m_theme(theme)
{
    setObjectName(QStringLiteral("bandEQPanel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);

    m_header = new QWidget;
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    auto* bands = new QLabel(tr("Bands"));
    bands->setFont(ThemeAssets::uiFont(11, QFont::DemiBold));
    header->addWidget(bands);
    header->addStretch(1);
    m_count = new QLabel;
    m_count->setFont(ParametricEQDrawing::monoFont(9, QFont::Medium));
    header->addWidget(m_count);
    m_layout->addWidget(m_header);

    auto* scroller = new SidewaysScrollArea;
    scroller->setObjectName(QStringLiteral("bandColumns"));
    scroller->setFrameShape(QFrame::NoFrame);
    // Lets the strip grow with the viewport, yet never below its minimum size, which is when the
    // sideways bar appears.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    for (int i = 0; i < ParametricEQPreferences::bandCount; ++i) {
        // The position in m_columns is the band index: refresh() pairs columns and bands by it, so
        // columns must be appended in band order.
        m_columns.append(makeColumn(i));
        row->addWidget(m_columns.last().frame, 0, Qt::AlignTop);
    }
    row->addStretch(1);
    // Called once the strip has its layout and columns, as QScrollArea expects. The scroll area
    // owns the strip from here on.
    scroller->setWidget(strip);
    scroller->viewport()->setAutoFillBackground(false);
    // The vertical bar is off, so anything taller than the area could not be reached. The height
    // is measured here because the size hint is complete only with all columns in place.
    scroller->setMinimumHeight(strip->sizeHint().height() + 16);
    m_layout->addWidget(scroller);
    m_layout->addStretch(1);

    connect(&state, &ParametricEQState::bandsChanged, this, &BandEQParametricEQPanel::refresh);
    connect(&state, &ParametricEQState::selectedBandIndexChanged, this, &BandEQParametricEQPanel::refresh);
    connect(&state, &ParametricEQState::isEnabledChanged, this, &BandEQParametricEQPanel::refresh);
    // Showing or hiding the curve changes nothing in the columns, so this signal skips the full
    // refresh.
    connect(&state, &ParametricEQState::showBandEQCurveChanged, this, &BandEQParametricEQPanel::refreshCurve);
    connect(&theme, &ThemeController::tokensChanged, this, &BandEQParametricEQPanel::refresh);
    // The signals report later changes only, so the first fill is done by hand.
    refreshCurve();
    refresh();
}

// The widgets are created without a parent and get one when the frame's layout takes them in. Each
// callback captures the index by value, because it outlives this call.
BandEQParametricEQPanel::Column BandEQParametricEQPanel::makeColumn(int i)
{
    Column c;
    c.frame = new BandColumnFrame(m_theme, [this, i] { m_state.setSelectedBandIndex(i); }, nullptr);
    c.frame->setObjectName(QStringLiteral("band%1").arg(i + 1));
    auto* stack = new QVBoxLayout(c.frame);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    c.icon = new ParametricEQFilterIcon(ParametricEQFilterType::bell, ParametricEQDrawing::bandColor(i));
    titleRow->addStretch(1);
    titleRow->addWidget(c.icon);
    c.title = new QLabel(tr("Band %1").arg(i + 1));
    c.title->setFont(ThemeAssets::uiFont(11, QFont::DemiBold));
    titleRow->addWidget(c.title);
    titleRow->addStretch(1);
    stack->addLayout(titleRow);

    c.enabled = new QCheckBox;
    c.enabled->setFont(ThemeAssets::uiFont(10));
    // clicked comes from the user and not from the setChecked() in refresh(), so a refresh never
    // writes back to the state. Turning a band on also selects it; turning it off leaves the
    // selection alone.
    connect(c.enabled, &QCheckBox::clicked, this, [this, i](bool on) {
        m_state.updateBand(i, [on](ParametricEQBand& band) { band.isEnabled = on; });
        if (on)
            m_state.setSelectedBandIndex(i);
    });
    stack->addWidget(c.enabled, 0, Qt::AlignHCenter);

    // The selector holds callbacks instead of a slope: it asks the state for the current one, and
    // refresh() calls sync() to make it look again.
    c.slope = new ParametricEQSlopeSelector(ParametricEQPreferences::supportedSlopesDBPerOctave);
    c.slope->slopeDBPerOctave = [this, i] { return m_state.clampedBand(i).slopeDBPerOctave; };
    c.slope->setSlopeDBPerOctave = [this, i](qint64 slope) {
        m_state.updateBand(i, [slope](ParametricEQBand& band) { band.slopeDBPerOctave = slope; });
    };
    stack->addWidget(c.slope, 0, Qt::AlignHCenter);

    c.shape = new QComboBox;
    c.shape->setAccessibleName(tr("Shape"));
    c.shape->setFixedWidth(120);
    // Rows follow the order of allParametricEQFilterTypes(), and refresh() relies on that when it
    // turns a type into a row with indexOf. The item data carries the type itself, so the handler
    // below does not depend on row numbers.
    for (const ParametricEQFilterType type : allParametricEQFilterTypes())
        c.shape->addItem(label(type), QVariant::fromValue(static_cast<int>(type)));
    // Copies the combo pointer, since c is a local that is gone when the signal arrives. Like
    // clicked, activated is not sent for setCurrentIndex().
    connect(c.shape, &QComboBox::activated, this, [this, i, combo = c.shape](int row) {
        const auto type = static_cast<ParametricEQFilterType>(combo->itemData(row).toInt());
        m_state.updateBand(i, [type](ParametricEQBand& band) { band.filterType = type; });
    });
    stack->addWidget(c.shape);

    c.strip = new ParametricEQBandStrip;
    c.strip->gainDB = [this, i] { return m_state.clampedBand(i).gainDB; };
    c.strip->setGainDB = [this, i](double gain) {
        m_state.updateBand(i, [gain](ParametricEQBand& band) { band.gainDB = gain; });
    };
    stack->addWidget(c.strip, 0, Qt::AlignHCenter);

    // One row of the table below: where to store the new field in the Column, and which member of
    // the band it edits. A single loop can then build all three fields.
    struct FieldRow {
        QString unit, name;
        QLineEdit** field;
        double ParametricEQBand::*value;
    };
    const FieldRow rows[] = {{QStringLiteral("Hz"), tr("Freq"), &c.frequency, &ParametricEQBand::frequencyHz},
                             {QStringLiteral("dB"), tr("Gain"), &c.gain, &ParametricEQBand::gainDB},
                             {QStringLiteral("Q"), tr("Q"), &c.q, &ParametricEQBand::q}};
    auto* fields = new QVBoxLayout;
    fields->setSpacing(6);
    for (const FieldRow& r : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        auto* unit = new QLabel(r.unit);
        unit->setFont(ParametricEQDrawing::monoFont(9, QFont::Medium));
        unit->setFixedWidth(16);
        line->addWidget(unit);
        auto* field = new QLineEdit;
        field->setPlaceholderText(r.name);
        field->setAccessibleName(r.name);
        field->setFont(ParametricEQDrawing::monoFont(11, QFont::Normal));
        // Takes a copy of the member pointer, because the rows table ends with this function while
        // the connection stays.
        connect(field, &QLineEdit::editingFinished, this,
                [this, i, field, value = r.value] { commitField(i, field, value); });
        line->addWidget(field, 1);
        *r.field = field;
        fields->addLayout(line);
    }
    stack->addLayout(fields);
    return c;
}

void BandEQParametricEQPanel::commitField(int index, QLineEdit* field, double ParametricEQBand::*value)
{
    bool ok = false;
    // Reads the number the way refresh() prints it, in the default locale, so "1,5" is one and a
    // half where the comma is the decimal sign. Empty text fails to parse and leaves the band as
    // it was.
    const double parsed = QLocale().toDouble(field->text().trimmed(), &ok);
    if (ok && std::isfinite(parsed))
        m_state.updateBand(index, [&](ParametricEQBand& band) { band.*value = parsed; });
    // Shows the stored value again: the clamped one, or the old one when the text was no number.
    field->clearFocus();
    // Has to follow clearFocus(): refresh() leaves a focused field alone, and after Return the
    // field would still have the focus.
    refresh();
}

void BandEQParametricEQPanel::refreshCurve()
{
    // Testing the pointer along with the setting makes a repeated call harmless: a card is neither
    // built twice nor deleted twice.
    if (m_state.showBandEQCurve() && !m_section) {
        m_section = new ParametricEQCurveGraphSection(m_state, m_playback, m_theme, 28, nullptr, this);
        m_section->setMinimumHeight(220);
        m_layout->insertWidget(0, m_section);
        // A new card starts enabled and at full strength, so it needs the current on/off look at
        // once.
        fadeWhileOff();
    } else if (!m_state.showBandEQCurve() && m_section) {
        // Deleting the widget also takes it out of the layout. The pointer is cleared because
        // fadeWhileOff() tests it and section() hands it out.
        delete m_section;
        m_section = nullptr;
    }
}

void BandEQParametricEQPanel::fadeWhileOff()
{
    // While the equaliser is off the panel is faded and takes no input, but the band strip still
    // scrolls sideways. Each part fades on its own: one effect over the whole panel would also fade
    // the strip's viewport, which paints nothing of its own, so whatever was drawn under it showed.
    const bool on = m_state.isEnabled();
    QList<QWidget*> parts{m_header};
    if (m_section)
        parts.append(m_section);
    for (const Column& c : m_columns)
        parts.append(c.frame);
    for (QWidget* part : parts) {
        // Enabling a parent does not lift a child's own disabled flag, so the gain controls that
        // refresh() disabled for a cut stay disabled when the equaliser comes back on.
        part->setEnabled(on);
        setEqFaded(part, on ? 1.0 : 0.5);
    }
}

void BandEQParametricEQPanel::refresh()
{
    const ThemeTokens& t = m_theme.tokens();
    // The user's locale (the default locale is the system one unless a test pins it).
    const QLocale locale;
    // One snapshot serves the whole pass, and the loop is bounded by both lists, so a difference
    // in length cannot index past either.
    const auto bands = m_state.bands();
    m_count->setText(QStringLiteral("%1 / %2 active").arg(m_state.enabledBandCount()).arg(ParametricEQPreferences::bandCount));
    QPalette mutedPalette = m_count->palette();
    mutedPalette.setColor(QPalette::WindowText, t.muted);
    m_count->setPalette(mutedPalette);
    for (int i = 0; i < m_columns.size() && i < bands.size(); ++i) {
        const Column& c = m_columns[i];
        const ParametricEQBand& b = bands[i];
        const bool selected = i == m_state.selectedBandIndex();
        const bool gainAllowed = gainKnobEnabled(b.filterType);
        // The cast holds because makeColumn() puts nothing but a BandColumnFrame here. Column has
        // to store a plain QWidget, as the class is local to this file.
        auto* frame = static_cast<BandColumnFrame*>(c.frame);
        // An on band's card inherits the window's palette again (an empty one resolves nothing).
        const QColor ink = b.isEnabled ? t.foreground : offBandInk(t);
        frame->setPalette(b.isEnabled ? QPalette() : offBandPalette(ink));
        frame->fillOpacity = b.isEnabled ? 1 : kOffBandFade;
        frame->selected = selected;
        frame->accent = ParametricEQDrawing::bandColor(i);
        frame->update();
        // Set on the label itself, which outranks the palette inherited from the frame, so a
        // selected title keeps its band colour even when the band is off.
        QPalette titlePalette = c.title->palette();
        titlePalette.setColor(QPalette::WindowText, selected ? ParametricEQDrawing::bandColor(i) : ink);
        c.title->setPalette(titlePalette);
        c.enabled->setChecked(b.isEnabled);
        c.enabled->setText(b.isEnabled ? tr("Enabled") : tr("Off"));
        c.icon->setFilterType(b.filterType);
        setEqFaded(c.icon, b.isEnabled ? 1.0 : kOffBandFade);
        c.slope->sync();
        c.shape->setCurrentIndex(static_cast<int>(allParametricEQFilterTypes().indexOf(b.filterType)));
        c.strip->setTitle(frequencyLabel(b.frequencyHz));
        c.strip->setValueLabel(ParametricEQDrawing::printed("%+.1f dB", b.gainDB));
        c.strip->setSelected(selected);
        c.strip->setAccent(ParametricEQDrawing::bandColor(i));
        // A copy of the theme with one colour replaced, so the strip draws its texts in the band's
        // ink and the shared tokens stay untouched.
        ThemeTokens stripChrome = t;
        stripChrome.foreground = ink;
        c.strip->setChrome(stripChrome);
        c.strip->setFaderOpacity(b.isEnabled ? 1.0 : kOffBandFade);
        // A cut has no gain: its strip takes no input and stands faded.
        c.strip->setEnabled(gainAllowed);
        setEqFaded(c.strip, gainAllowed ? 1.0 : 0.45);
        c.strip->update();
        // A field being typed in keeps its text until it commits.
        if (!c.frequency->hasFocus())
            c.frequency->setText(locale.toString(b.frequencyHz, 'f', 0));
        if (!c.gain->hasFocus())
            c.gain->setText(locale.toString(b.gainDB, 'f', 1));
        if (!c.q->hasFocus())
            c.q->setText(locale.toString(b.q, 'f', 2));
        // The typed gain follows the same rule as the strip, so neither way of entering a gain is
        // open for a cut.
        c.gain->setEnabled(gainAllowed);
    }
    fadeWhileOff();
}

} // namespace kavro
