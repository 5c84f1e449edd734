#include "KavroApp/Theme/ThemeController.h"

#include "LibraryCore/Support/SettingsStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kavro {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
std::optional<uint> unwrapUint(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint out = value.toUInt(&ok);
    return ok ? std::optional<uint>(out) : std::nullopt;
}

} // namespace

PortalColorSchemeSource::PortalColorSchemeSource(QObject* parent) : SystemColorSchemeSource(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Asked without blocking start-up: light until the answer comes.
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QVariant> reply = *w;
        if (!reply.isError())
            if (const auto value = unwrapUint(reply.value()))
                set(schemeForPortalValue(*value));
        w->deleteLater();
    });
}

void PortalColorSchemeSource::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group == appearanceGroup && key == colorSchemeKey)
        if (const auto v = unwrapUint(value.variant()))
            set(schemeForPortalValue(*v));
}

void PortalColorSchemeSource::set(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT changed();
}

ThemeController::ThemeController(SettingsStore& settings, SystemColorSchemeSource& system, QObject* parent)
    : QObject(parent), m_settings(settings), m_system(system)
{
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
    const bool changed = tokens != m_tokens || scheme != m_scheme;
    m_preset = preset;
    m_tuning = tuning;
    m_scheme = scheme;
    m_tokens = tokens;
    if (changed)
        Q_EMIT tokensChanged(m_tokens, m_scheme);
}

} // namespace kavro
