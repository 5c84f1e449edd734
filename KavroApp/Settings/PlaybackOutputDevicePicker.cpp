/*
 * Fills a combo box or a tile's drop-down menu with the engine's devices, below a system default
 * row whose value is the empty string. A pick goes through choose() to the engine, and rebuild()
 * then reads the list and the selection back, so the row shown is the one the engine reports. The
 * same rebuild() answers changes to the device list, the stored device ID and the palette. Only
 * one of m_combo and m_tile is created, and rebuild() tests m_combo to know which look it is
 * filling.
 */
#include "KavroApp/Settings/PlaybackOutputDevicePicker.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Support/MenuText.h"
#include "KavroApp/Support/PaletteRedraw.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include <QVBoxLayout>
#include <QLabel>

#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QScopedValueRollback>
#include <QToolButton>

namespace kavro {

namespace {
// One text for both the tooltip and the accessible description.
const QString kHelp = QStringLiteral(
    "Play through the system’s current output, or pin Kavro to a listed sound device. Does not change other apps.");
}

// Watches the shared standard store; use the other constructor when the engine keeps its choice in
// a different one.
PlaybackOutputDevicePicker::PlaybackOutputDevicePicker(PlaybackEngine& engine, Presentation presentation, QWidget* parent)
    : PlaybackOutputDevicePicker(engine, presentation, SettingsStore::standard(), parent)
{
}

PlaybackOutputDevicePicker::PlaybackOutputDevicePicker(PlaybackEngine& engine, Presentation presentation,
                                                       SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_presentation(presentation)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (presentation == Presentation::picker) {
        m_combo = new QComboBox(this);
        m_combo->setAccessibleName(QStringLiteral("Select source"));
        m_combo->setMinimumWidth(200);
        m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        layout->addWidget(m_combo);
        // activated comes from user picks only, not from clear() or setCurrentIndex(), so
        // rebuilding the list does not send a choice to the engine.
        connect(m_combo, &QComboBox::activated, this, [this](int index) { choose(m_combo->itemData(index).toString()); });
    } else {
        m_tile = new QToolButton(this);
        m_tile->setText(tr("Output"));
        m_tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // The tile has no action of its own: a click opens the menu straight away.
        m_tile->setPopupMode(QToolButton::InstantPopup);
        m_tile->setAutoRaise(true);
        m_tile->setCursor(Qt::PointingHandCursor);
        // The sheet keeps the palette the tile was polished with, so its caption would keep the
        // old scheme's ink: it is set again with each new palette.
        ParentPaletteWatch::follow(m_tile, [tile = m_tile] {
            tile->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        });
        // rebuild() refills this menu and uses it without a null check, so it must be set before
        // the connections below can fire.
        m_tile->setMenu(new QMenu(m_tile));
        layout->addWidget(m_tile);
    }
    setToolTip(kHelp);
    setAccessibleName(tr("Playback output"));
    setAccessibleDescription(kHelp);
    connect(&engine, &PlaybackEngine::availablePlaybackOutputDevicesChanged, this, &PlaybackOutputDevicePicker::rebuild);
    connect(&settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        // Other keys are ignored, as a rebuild empties and refills the whole list.
        if (key == PlaybackOutputPreferences::deviceUniqueIDKey)
            rebuild();
    });
    // Its symbols are drawn in the palette's ink: a scheme switch draws them again.
    PaletteRedraw::set(this, [this] { rebuild(); });
}

QString PlaybackOutputDevicePicker::systemDefaultTitle() { return tr("System default"); }

QString PlaybackOutputDevicePicker::currentGlyph(const QList<PlaybackOutputDevice>& devices, const QString& selection)
{
    // A chosen device that is not in the list, such as one unplugged, falls through to the system
    // default's symbol. With selection "b" and only "a" listed, the loop finds nothing.
    if (!selection.isEmpty())
        for (const PlaybackOutputDevice& device : devices)
            if (device.uniqueID == selection)
                return systemImage(device.kind);
    return playbackOutputSystemDefaultSystemImage.toString();
}

QList<std::pair<QString, QString>> PlaybackOutputDevicePicker::rows() const
{
    // Rows carry the unique ID as their value, so two devices with the same name stay distinct.
    // The order must match the one rebuild() uses.
    QList<std::pair<QString, QString>> rows{{systemDefaultTitle(), QString()}};
    for (const PlaybackOutputDevice& device : m_engine.availablePlaybackOutputDevices())
        rows.append({device.name, device.uniqueID});
    return rows;
}

QString PlaybackOutputDevicePicker::selectedValue() const { return m_engine.playbackOutputPickerSelection(); }

void PlaybackOutputDevicePicker::choose(const QString& value)
{
    // Drops any choice that arrives while rebuild() is filling the widgets, so a half-built list
    // cannot change the output.
    if (m_rebuilding)
        return;
    // The empty string stands for the system default only in the rows; the engine is given no
    // value for it.
    m_engine.setPlaybackOutputDeviceUniqueID(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
    rebuild();
}

void PlaybackOutputDevicePicker::rebuild()
{
    // Restores the flag on both ways out, including the early return of the combo branch.
    const QScopedValueRollback guard(m_rebuilding, true);
    const QString selection = m_engine.playbackOutputPickerSelection();
    const QColor ink = palette().color(QPalette::WindowText);
    const auto iconOf = [&](const QString& symbol) { return ThemeAssets::symbolIcon(symbol, ink); };
    const QList<PlaybackOutputDevice>& devices = m_engine.availablePlaybackOutputDevices();
    if (m_combo) {
        m_combo->clear();
        // The default sits at index 0, the separator at 1 and the devices from 2 on, so the second
        // device listed is index 3.
        m_combo->addItem(iconOf(playbackOutputSystemDefaultSystemImage.toString()), systemDefaultTitle(), QString());
        m_combo->insertSeparator(1);
        for (const PlaybackOutputDevice& device : devices)
            m_combo->addItem(iconOf(systemImage(device.kind)), device.name, device.uniqueID);
        // findData() gives -1 for a selection that is not listed, and max() turns that into row 0,
        // the system default.
        m_combo->setCurrentIndex(std::max(0, m_combo->findData(selection)));
        return;
    }
    QMenu* menu = m_tile->menu();
    menu->clear();
    // The group is exclusive, so the rows behave as radio choices.
    auto* group = new QActionGroup(menu);
    const auto add = [&](const QString& symbol, const QString& title, const QString& value) {
        QAction* action = menu->addAction(iconOf(symbol), menuText(title));
        action->setCheckable(true);
        action->setChecked(value == selection);
        group->addAction(action);
        // value is a reference parameter of add, so the lambda keeps its own copy for clicks that
        // come long after this call.
        connect(action, &QAction::triggered, this, [this, value] { choose(value); });
    };
    add(playbackOutputSystemDefaultSystemImage.toString(), systemDefaultTitle(), QString());
    menu->addSeparator();
    for (const PlaybackOutputDevice& device : devices)
        add(systemImage(device.kind), device.name, device.uniqueID);
    // The tile has no visible current row, so its icon shows the choice instead.
    m_tile->setIcon(ThemeAssets::symbolIcon(currentGlyph(devices, selection), ink));
    m_tile->setIconSize(QSize(17, 17));
}

// The picker watches the store passed in, not the standard one, and gets its parent from the row
// it is placed in.
PlaybackOutputDevicePicker* PlaybackOutputDevicePicker::addSettingsSection(SettingsForm& form, PlaybackEngine& engine,
                                                                        SettingsStore& settings)
{
    QVBoxLayout* section = form.addSection(
        QObject::tr("Audio output"),
        QObject::tr("System default follows the desktop’s sound settings. A listed device is Kavro only — built-in speakers, "
                    "a display, a sound card, Bluetooth."));
    auto* picker = new PlaybackOutputDevicePicker(engine, Presentation::picker, settings);
    auto* label = new QLabel(QObject::tr("Select source"));
    label->setTextFormat(Qt::PlainText);
    section->addWidget(SettingsForm::row(label, picker));
    return picker;
}

} // namespace kavro
