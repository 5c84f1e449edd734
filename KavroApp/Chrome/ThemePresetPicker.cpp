/*
 * Shows one round swatch per theme preset and keeps the checked one in step with the settings
 * store. A click writes the preset's raw text to the store, and the store's valueChanged brings
 * the row back through refresh(). A button's id in the group is its preset's index in
 * ThemePresets::allCases, which the click handler and refresh() both count on. The theme
 * controller is read when a swatch paints, and a change of tokens repaints it.
 */
#include "KavroApp/Chrome/ThemePresetPicker.h"
#include "KavroApp/Chrome/DisabledLook.h"
#include "KavroApp/Support/ChosenOptionGroup.h"

#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeDerivation.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace kavro {

namespace {

QString presetTitle(ThemePreset preset)
{
    QString raw = ThemePresets::rawValue(preset);
    raw[0] = raw[0].toUpper();
    return raw;
}

// A round swatch of the preset's accent in the current scheme; a ring marks the chosen one.
class PresetSwatch final : public QAbstractButton {
public:
    PresetSwatch(ThemePreset preset, ThemeController& theme, QWidget* parent)
        : QAbstractButton(parent), m_preset(preset), m_theme(theme)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(presetTitle(preset));
        setAccessibleName(presetTitle(preset));
        // The 8 extra pixels leave 4 on each side for the ring: the button is 34 wide, the swatch
        // 26, and the ring's 2 pixel stroke, centred 1 pixel in, fills the outermost 2.
        setFixedSize(ThemePresetPicker::swatchSide + 8, ThemePresetPicker::swatchSide + 8);
        connect(&m_theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(enabledOpacity(*this));
        const ThemeTokens& tokens = m_theme.tokens();
        // Derived from this swatch's own preset; the tokens hold the colours of the theme in
        // force.
        const QColor swatch =
            ThemeDerivation::derive(m_preset, m_theme.colorScheme(), m_theme.tuning()).accent;
        const QRectF bounds = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (isChecked()) {
            painter.setPen(QPen(tokens.foreground, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        } else if (underMouse()) {
            painter.setPen(QPen(withOpacity(tokens.foreground, 0.35), 1.5));
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        painter.setPen(QPen(withOpacity(tokens.border, 0.9), 1));
        painter.setBrush(swatch);
        painter.drawEllipse(bounds);
    }

private:
    ThemePreset m_preset;
    ThemeController& m_theme;
};

} // namespace

ThemePresetPicker::ThemePresetPicker(ThemeController& theme, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_group->setExclusive(true);
    for (int i = 0; i < int(ThemePresets::allCases.size()); ++i) {
        auto* swatch = new PresetSwatch(ThemePresets::allCases[i], theme, this);
        m_group->addButton(swatch, i);
        row->addWidget(swatch);
    }
    row->addStretch(1);
    ChosenOptionGroup::follow(m_group);
    // idClicked reports clicks, not setChecked(), so refresh() does not write back to the store.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.setString(ThemePresets::storageKey, ThemePresets::rawValue(ThemePresets::allCases[id]));
    });
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == ThemePresets::storageKey)
            refresh();
    });
    refresh();
}

QList<QAbstractButton*> ThemePresetPicker::buttons() const
{
    return m_group->buttons();
}

void ThemePresetPicker::refresh()
{
    const std::optional<QString> stored = m_settings.stringValue(ThemePresets::storageKey);
    // No stored value means the default preset; text that names no preset gives an empty optional,
    // and then no button is checked.
    const std::optional<ThemePreset> preset =
        stored ? ThemePresets::fromRawValue(*stored) : std::optional(ThemePresets::defaultPreset);
    // An exclusive group refuses to uncheck its checked button, so the rule is lifted while the
    // row is set; otherwise a row with none chosen could not be reached.
    m_group->setExclusive(false);
    for (int i = 0; i < int(ThemePresets::allCases.size()); ++i)
        m_group->button(i)->setChecked(preset && ThemePresets::allCases[i] == *preset);
    m_group->setExclusive(true);
}

} // namespace kavro
