/*
 * Combines the stored theme settings with the desktop's light or dark preference and derives the
 * tokens anew when either moves. The portal source keeps the last scheme it heard and signals only
 * a real switch. The controller answers that signal, and a write to one of the five theme keys,
 * with a full reload(). After construction, reload() is the one place that writes the controller's
 * state, and it signals last, when its getters already return the new values.
 */
#include "KavroApp/Theme/ThemeController.h"

#include "KavroApp/Support/DesktopPortalSettings.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QDBusVariant>

namespace kavro {

namespace {

const QString colorSchemeKey = QStringLiteral("color-scheme");

// Empty when the unwrapped value doesn't convert to an unsigned number: the callers then keep the
// scheme they have instead of reading a failed conversion as 0, which would mean light.
std::optional<uint> uintOf(const QVariant& value)
{
    bool ok = false;
    const uint out = DesktopPortalSettings::unwrap(value).toUInt(&ok);
    return ok ? std::optional<uint>(out) : std::nullopt;
}

} // namespace

PortalColorSchemeSource::PortalColorSchemeSource(QObject* parent) : SystemColorSchemeSource(parent)
{
    // Light until the answer comes.
    DesktopPortalSettings::follow(this, SLOT(onSettingChanged(QString, QString, QDBusVariant)),
                                  {{DesktopPortalSettings::appearanceGroup, colorSchemeKey}},
                                  [this](const QString&, const QString&, const QVariant& value) {
                                      if (const auto scheme = uintOf(value))
                                          set(schemeForPortalValue(*scheme));
                                  });
}

void PortalColorSchemeSource::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group == DesktopPortalSettings::appearanceGroup && key == colorSchemeKey)
        if (const auto v = uintOf(value.variant()))
            set(schemeForPortalValue(*v));
}

void PortalColorSchemeSource::set(ColorScheme scheme)
{
    // Several portal values stand for light, so a move from 0 to 2 ends here without a signal.
    if (scheme == m_scheme)
        return;
    // Stored before the signal, because ThemeController::reload() reads current() while the signal
    // is being delivered.
    m_scheme = scheme;
    Q_EMIT changed();
}

ThemeController::ThemeController(SettingsStore& settings, SystemColorSchemeSource& system, QObject* parent)
    : QObject(parent), m_settings(settings), m_system(system)
{
    // Fills the tokens before the constructor returns, when no listener can be connected yet.
    reload();
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == ThemePresets::storageKey || key == AppearanceModes::storageKey
            || key == ThemePreferences::contrastKey || key == ThemePreferences::accentIntensityKey
            || key == ThemePreferences::chromeTintStrengthKey)
            reload();
    });
    connect(&m_system, &SystemColorSchemeSource::changed, this, &ThemeController::reload);
}

double ThemeController::tuningValue(const QString& key, double fallback) const
{
    // A number stored as an integer counts too; the fallback applies only when neither read gives
    // a value.
    if (const auto value = m_settings.doubleValue(key))
        return *value;
    if (const auto value = m_settings.intValue(key))
        return double(*value);
    return fallback;
}

void ThemeController::reload()
{
    const ThemePreset preset = ThemePresets::fromStored(m_settings.stringValue(ThemePresets::storageKey));
    const ColorScheme scheme =
        AppearanceModes::effectiveScheme(m_settings.stringValue(AppearanceModes::storageKey), m_system.current());
    const ThemeTuning tuning = ThemePreferences::tuning(
        tuningValue(ThemePreferences::contrastKey, ThemePreferences::defaultContrast),
        tuningValue(ThemePreferences::accentIntensityKey, ThemePreferences::defaultAccentIntensity),
        tuningValue(ThemePreferences::chromeTintStrengthKey, ThemePreferences::defaultChromeTintStrength));
    const ThemeTokens tokens = ThemeDerivation::derive(preset, scheme, tuning);
    // Compared before the members are overwritten. A new preset or tuning that derives equal
    // tokens under the same scheme still reaches the getters, but sends no signal.
    const bool changed = tokens != m_tokens || scheme != m_scheme;
    m_preset = preset;
    m_tuning = tuning;
    m_scheme = scheme;
    m_tokens = tokens;
    if (changed)
        Q_EMIT tokensChanged(m_tokens, m_scheme);
}

} // namespace kavro
