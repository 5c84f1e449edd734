/*
 * Builds the controls of the widget tab and keeps them and the stored settings in step. A user's
 * change writes one setting through the handler connected in the constructor; the store's change
 * signal then runs refresh(), which reads the stored values back into the controls with their
 * signals blocked, so showing a value does not write it again. The connected displays are held
 * beside the settings, since the picker needs both the list and the stored id. They are listed
 * when the pane is shown, and on a screen change while it is visible. Changes to the open widget's
 * look or width also raise a counter in the store that asks for a preview.
 */
#include "KavroApp/Settings/KavroWidgetSettingsPane.h"

#include "KavroApp/Model/PlaybackFlowPreferences.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace kavro {

namespace Prefs = PlaybackFlowPreferences;

namespace {

// Copies the view into a QString of its own, the form in which the store's calls below are given
// their keys.
QString widgetPaneKey(QStringView k) { return k.toString(); }

// The box carries no text: the visible words are a separate label in the same row, so the
// accessible name is what tells a screen reader which switch this is.
QCheckBox* widgetPaneToggle(const QString& name)
{
    auto* box = new QCheckBox;
    box->setAccessibleName(name);
    return box;
}

// Plain text keeps a translated string from being read as markup, and the wrap lets a long
// translation take a second line instead of widening the pane.
QLabel* widgetPaneLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Range and value are left at Qt's defaults here; setWidgetPaneRange() gives the real ones at the
// first refresh().
QSlider* widgetPaneSlider(const QString& name)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setAccessibleName(name);
    s->setMinimumWidth(200);
    return s;
}

// Rounds to the nearest tenth of a point: 212.34 points become 2123 steps, which read back as
// 212.3. The finer stored value survives until the user moves the slider, because refresh() sets
// it with signals blocked.
int widgetPaneSteps(double points) { return int(std::lround(points * KavroWidgetSettingsPane::sliderStepsPerPoint)); }
// The cast comes before the division, so 2125 steps give 212.5 and not the whole number 212.
double widgetPanePoints(int steps) { return double(steps) / KavroWidgetSettingsPane::sliderStepsPerPoint; }

// Range first, then value. A slider cuts a value to the range it has at that moment, and a new one
// runs from 0 to 99, so 2400 steps set before the range would end up as 99.
void setWidgetPaneRange(QSlider* s, const WidthRange& range, double value)
{
    s->setRange(widgetPaneSteps(range.lower), widgetPaneSteps(range.upper));
    s->setValue(widgetPaneSteps(range.clamp(value)));
}

// The item whose data equals the stored text; none (-1) for a text no item carries.
void selectWidgetPaneData(QComboBox* box, const QVariant& data) { box->setCurrentIndex(box->findData(data)); }

} // namespace

// Delegates with the application's screen source, so that both ways of building the pane share one
// body.
KavroWidgetSettingsPane::KavroWidgetSettingsPane(SettingsStore& settings, QWidget* parent)
    : KavroWidgetSettingsPane(settings, FlowWidgetScreenSource::standard(), parent)
{
}

// Both references are kept, so the store and the screen source must outlive the pane. The display
// list starts empty: until the pane is first shown, the picker offers just the main screen.
KavroWidgetSettingsPane::KavroWidgetSettingsPane(SettingsStore& settings, FlowWidgetScreenSource& screens, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_screens(screens),
      m_displays(std::make_unique<QList<PlaybackFlowWidgetDisplayChoice>>())
{
    setObjectName(QStringLiteral("KavroWidgetSettingsPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);

    // 1. The switch, on its own.
    auto* main = new SettingsForm(this);
    outer->addWidget(main);
    QVBoxLayout* section = main->addSection({});
    m_enabled = widgetPaneToggle(tr("Screen widget"));
    m_enabled->setObjectName(QStringLiteral("screenWidgetToggle"));
    section->addWidget(SettingsForm::row(widgetPaneLabel(tr("Screen widget")), m_enabled));
    main->addFooter(tr("A floating playback control on the screen while a track is loaded."));
    // toggled also fires when code changes the box, which is why refresh() has to block the
    // control before it calls setChecked().
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_settings.setBool(widgetPaneKey(Prefs::enabledKey), on); });
    // Without a window system that lets the app place its own windows the widget cannot show.
    const QString unsupported = PlaybackFlowWidgetDisplays::floatingPanelUnsupportedReason();
    // The switch is greyed out but the stored setting is not touched, so the box still shows what
    // is stored and the tooltip gives the reason.
    if (!unsupported.isEmpty()) {
        m_enabled->setEnabled(false);
        m_enabled->setToolTip(unsupported);
    }

    // 2. Everything else, only while the widget is on.
    m_options = new QWidget(this);
    auto* optionsLayout = new QVBoxLayout(m_options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(m_options);
    optionsLayout->addWidget(form);
    outer->addWidget(m_options);

    // 3. Placement.
    section = form->addSection(tr("Placement"));
    m_display = new QComboBox;
    m_display->setAccessibleName(tr("Display"));
    section->addWidget(SettingsForm::row(widgetPaneLabel(tr("Display")), m_display));
    // activated comes from the user's choice and not from setCurrentIndex(). The item's data is
    // the display id, with 0 for the main screen.
    connect(m_display, &QComboBox::activated, this, [this](int index) {
        m_settings.setInt(widgetPaneKey(Prefs::displayIDKey), m_display->itemData(index).toLongLong());
    });
    m_edge = new QComboBox;
    m_edge->setAccessibleName(tr("Screen edge"));
    // The order here is the order in the picker. Each item's data is the text that gets stored,
    // and refresh() finds the current item again by that text.
    for (const auto anchor : {PlaybackFlowWidgetAnchor::bottomCenter, PlaybackFlowWidgetAnchor::bottomTrailing,
                              PlaybackFlowWidgetAnchor::bottomLeading, PlaybackFlowWidgetAnchor::topCenter,
                              PlaybackFlowWidgetAnchor::topTrailing, PlaybackFlowWidgetAnchor::topLeading})
        m_edge->addItem(title(anchor), toText(anchor));
    section->addWidget(SettingsForm::row(widgetPaneLabel(tr("Screen edge")), m_edge));
    connect(m_edge, &QComboBox::activated, this,
            [this](int index) { m_settings.setString(widgetPaneKey(Prefs::anchorKey), m_edge->itemData(index).toString()); });

    // 4. Peek.
    section = form->addSection(tr("Peek"));
    m_initialBar = widgetPaneToggle(tr("Always show the initial bar on screen"));
    section->addWidget(SettingsForm::row(widgetPaneLabel(tr("Always show the initial bar on screen")), m_initialBar));
    connect(m_initialBar, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(widgetPaneKey(Prefs::alwaysShowInitialBarKey), on); });
    m_alwaysExpanded = widgetPaneToggle(tr("Always show flow playback"));
    section->addWidget(SettingsForm::row(widgetPaneLabel(tr("Always show flow playback")), m_alwaysExpanded));
    connect(m_alwaysExpanded, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(widgetPaneKey(Prefs::alwaysExpandedKey), on); });
    // Grouped so that refresh() can hide both collapsed rows at once while the widget is set to
    // stay expanded.
    m_collapsedRows = new QWidget;
    auto* collapsed = new QVBoxLayout(m_collapsedRows);
    collapsed->setContentsMargins(0, 0, 0, 0);
    collapsed->setSpacing(8);
    m_collapsedStyle = new QComboBox;
    m_collapsedStyle->setAccessibleName(tr("Collapsed appearance"));
    for (const auto style : {PlaybackFlowCollapsedStyle::minimalBar, PlaybackFlowCollapsedStyle::artworkTicker})
        m_collapsedStyle->addItem(title(style), toText(style));
    collapsed->addWidget(SettingsForm::row(widgetPaneLabel(tr("Collapsed appearance")), m_collapsedStyle));
    // Choosing the item that is already current also fires activated. Without the comparison with
    // the stored text, that would run the style change again and put the user's width back to the
    // starting one.
    connect(m_collapsedStyle, &QComboBox::activated, this, [this](int index) {
        const QString text = m_collapsedStyle->itemData(index).toString();
        if (m_settings.stringValue(widgetPaneKey(Prefs::collapsedStyleKey)) == text)
            return;
        // A new style starts at its own starting width.
        if (const auto style = fromText<PlaybackFlowCollapsedStyle>(text))
            Prefs::pickCollapsedStyle(m_settings, *style);
    });
    m_collapsedWidth = widgetPaneSlider(tr("Collapsed width"));
    collapsed->addWidget(SettingsForm::row(widgetPaneLabel(tr("Collapsed width")), m_collapsedWidth));
    // Fires for each step of a drag, so the setting follows the slider live. Unlike the two open
    // widths below, this one raises no preview counter.
    connect(m_collapsedWidth, &QSlider::valueChanged, this,
            [this](int value) { Prefs::setCollapsedBarWidth(m_settings, widgetPanePoints(value)); });
    section->addWidget(m_collapsedRows);

    // 5. When open.
    section = form->addSection(tr("When open"));
    m_expandedStyle = new QComboBox;
    m_expandedStyle->setAccessibleName(tr("Appearance"));
    for (const auto style : {PlaybackFlowExpandedStyle::bar, PlaybackFlowExpandedStyle::card})
        m_expandedStyle->addItem(title(style), toText(style));
    section->addWidget(SettingsForm::row(widgetPaneLabel(tr("Appearance")), m_expandedStyle));
    // Picking the stored look again stops before the write and so opens no preview.
    connect(m_expandedStyle, &QComboBox::activated, this, [this](int index) {
        const QString text = m_expandedStyle->itemData(index).toString();
        if (m_settings.stringValue(widgetPaneKey(Prefs::expandedStyleKey)) == text)
            return;
        m_settings.setString(widgetPaneKey(Prefs::expandedStyleKey), text);
        // Raised after the write, so that whoever reacts to the counter finds the new look already
        // stored.
        bumpPreviewNonce();
    });
    // The card rows and the bar rows are alternatives: refresh() shows one group and hides the
    // other.
    m_cardRows = new QWidget;
    auto* card = new QVBoxLayout(m_cardRows);
    card->setContentsMargins(0, 0, 0, 0);
    m_cardWidth = widgetPaneSlider(tr("Card width"));
    card->addWidget(SettingsForm::row(widgetPaneLabel(tr("Card width")), m_cardWidth));
    m_cardCaption = SettingsForm::caption(tr("Artwork, title, artist, and controls stay centered. Width changes the card and "
                                             "cover size. The widget opens while you adjust this slider."));
    card->addWidget(m_cardCaption);
    section->addWidget(m_cardRows);
    connect(m_cardWidth, &QSlider::valueChanged, this, [this](int value) {
        Prefs::setCardWidth(m_settings, widgetPanePoints(value));
        bumpPreviewNonce();
    });
    m_barRows = new QWidget;
    auto* bar = new QVBoxLayout(m_barRows);
    bar->setContentsMargins(0, 0, 0, 0);
    m_barWidth = widgetPaneSlider(tr("Playback bar width"));
    bar->addWidget(SettingsForm::row(widgetPaneLabel(tr("Playback bar width")), m_barWidth));
    m_barCaption = SettingsForm::caption(tr("Controls and artwork stay the same size; only the title and artist space "
                                            "changes. The minibar opens while you adjust this slider."));
    bar->addWidget(m_barCaption);
    section->addWidget(m_barRows);
    connect(m_barWidth, &QSlider::valueChanged, this, [this](int value) {
        Prefs::setExpandedBarWidth(m_settings, widgetPanePoints(value));
        bumpPreviewNonce();
    });

    // Runs for any change in the store, including the pane's own writes and a change made
    // elsewhere, so refresh() must stay cheap and must not write settings itself.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this] { refresh(); });
    // A hidden pane can skip the change, because showEvent() lists the screens again before the
    // user sees them.
    connect(&m_screens, &FlowWidgetScreenSource::changed, this, [this] {
        if (isVisible())
            refreshConnectedDisplays();
    });
    // Last, because refresh() uses the controls created above without checking them for null.
    refresh();
}

// Defined here because the header only forward declares the display choice; destroying the list
// needs the complete type.
KavroWidgetSettingsPane::~KavroWidgetSettingsPane() = default;

// The reference stays good for the life of the pane, but its contents are replaced whenever the
// screens are listed again.
const QList<PlaybackFlowWidgetDisplayChoice>& KavroWidgetSettingsPane::connectedDisplays() const { return *m_displays; }

void KavroWidgetSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Goes before the listing, whose refresh() reads the bar width and should find the migrated
    // value.
    Prefs::migrateExpandedBarWidthIfNeeded(m_settings);
    refreshConnectedDisplays();
    // The widget opens for a look while the user is here.
    if (Prefs::isEnabled(m_settings))
        bumpPreviewNonce();
}

// The new list is in place before the stored id is corrected, so a refresh() set off by that write
// already works with it. With 7 stored and displays 3 and 5 connected, 0 is written.
void KavroWidgetSettingsPane::refreshConnectedDisplays()
{
    *m_displays = PlaybackFlowWidgetDisplays::connectedChoices(m_screens.screens());
    const quint32 stored = Prefs::displayID(m_settings);
    const bool listed = std::any_of(m_displays->begin(), m_displays->end(),
                                    [stored](const PlaybackFlowWidgetDisplayChoice& choice) { return choice.id == stored; });
    // 0 stands for the main screen and needs no entry in the list.
    if (stored != 0 && !listed)
        m_settings.setInt(widgetPaneKey(Prefs::displayIDKey), 0);
    // Still needed when nothing was written: the list itself may have changed, and no store signal
    // reports that.
    refresh();
}

// Reads without correcting the store, so before the first listing it answers 0 while a stored
// display id stays as it was.
quint32 KavroWidgetSettingsPane::displayIdBinding() const
{
    const quint32 stored = Prefs::displayID(m_settings);
    for (const PlaybackFlowWidgetDisplayChoice& choice : *m_displays)
        if (choice.id == stored)
            return stored;
    return 0;
}

// A counter rather than a flag: each call is a new value, so nobody has to reset it between two
// previews. The increase is a store change too, and so leads to another refresh().
void KavroWidgetSettingsPane::bumpPreviewNonce() { Prefs::increaseCounter(m_settings, Prefs::barWidthPreviewNonceKey); }

// Copies the store into the controls, one way. The blockers live to the end of the function; they
// sit behind shared pointers because a QSignalBlocker cannot be copied.
void KavroWidgetSettingsPane::refresh()
{
    // A control set below belongs in this list. An unblocked slider, for one, would write a
    // setting as soon as a new range cut its value.
    const QList<QObject*> controls{m_enabled, m_display, m_edge, m_initialBar, m_alwaysExpanded, m_collapsedStyle,
                                   m_collapsedWidth, m_expandedStyle, m_cardWidth, m_barWidth};
    QList<std::shared_ptr<QSignalBlocker>> blockers;
    for (QObject* control : controls)
        blockers.append(std::make_shared<QSignalBlocker>(control));

    const bool enabled = Prefs::isEnabled(m_settings);
    m_enabled->setChecked(enabled);
    m_options->setVisible(enabled);

    // Rebuilt only when the list changed, so an open picker is left alone.
    QList<std::pair<QString, qint64>> items{{tr("Main screen"), 0}};
    for (const PlaybackFlowWidgetDisplayChoice& choice : *m_displays)
        items.append({choice.label, qint64(choice.id)});
    // Compares the count first, then text and id row by row, stopping at the first difference. A
    // plugged-in screen changes the count, and a renamed one changes a text.
    bool same = m_display->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = m_display->itemText(i) == items[i].first && m_display->itemData(i).toLongLong() == items[i].second;
    if (!same) {
        // Clearing also drops the selection; the lookup after this block restores it.
        m_display->clear();
        for (const auto& [label, id] : items)
            m_display->addItem(label, id);
    }
    // displayIdBinding() returns 0 or a listed id, and the items hold exactly those, so this
    // lookup finds a row.
    selectWidgetPaneData(m_display, qint64(displayIdBinding()));
    // Stored text as it is: a text that names no case selects nothing.
    selectWidgetPaneData(m_edge, m_settings.stringValue(widgetPaneKey(Prefs::anchorKey)).value_or(toText(PlaybackFlowWidgetAnchor::topCenter)));

    m_initialBar->setChecked(Prefs::alwaysShowInitialBar(m_settings));
    const bool alwaysExpanded = Prefs::alwaysExpanded(m_settings);
    m_alwaysExpanded->setChecked(alwaysExpanded);
    m_collapsedRows->setVisible(!alwaysExpanded);
    selectWidgetPaneData(m_collapsedStyle,
               m_settings.stringValue(widgetPaneKey(Prefs::collapsedStyleKey)).value_or(toText(PlaybackFlowCollapsedStyle::minimalBar)));
    // The limits depend on the collapsed style, so the range is set again on each refresh and not
    // once in the constructor.
    setWidgetPaneRange(m_collapsedWidth, Prefs::collapsedWidthRange(Prefs::collapsedStyle(m_settings)), Prefs::collapsedBarWidth(m_settings));

    const QString expanded = m_settings.stringValue(widgetPaneKey(Prefs::expandedStyleKey)).value_or(toText(PlaybackFlowExpandedStyle::bar));
    selectWidgetPaneData(m_expandedStyle, expanded);
    // Compared as text: a stored look that is not the card, even one that names no case, shows the
    // bar rows.
    const bool card = expanded == toText(PlaybackFlowExpandedStyle::card);
    m_cardRows->setVisible(card);
    m_barRows->setVisible(!card);
    // Both open widths are set, also the one in the hidden rows, so that a change of look shows a
    // slider that is already right.
    setWidgetPaneRange(m_cardWidth, Prefs::cardWidthRange, Prefs::cardWidth(m_settings));
    setWidgetPaneRange(m_barWidth, Prefs::expandedBarWidthRange, Prefs::expandedBarWidth(m_settings));
}

} // namespace kavro
