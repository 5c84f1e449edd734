// Turns the stored theme settings (preset, appearance mode, tuning) and the desktop's colour
// scheme into the current theme tokens, and signals when they change. Main thread.
#pragma once

#include "KavroTheme/ThemeDerivation.h"

#include <QObject>

class QDBusVariant;

namespace kavro {

class SettingsStore;

// The desktop's light or dark preference.
class SystemColorSchemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual ColorScheme current() const = 0;
Q_SIGNALS:
    void changed();
};

// Reads "color-scheme" from the XDG desktop portal's settings (1 = prefer dark) and follows its
// changes. No portal, no session bus or no preference: light.
class PortalColorSchemeSource final : public SystemColorSchemeSource {
    Q_OBJECT
public:
    explicit PortalColorSchemeSource(QObject* parent = nullptr);
    ColorScheme current() const override { return m_scheme; }

    // The scheme a portal "color-scheme" value stands for.
    static ColorScheme schemeForPortalValue(uint value) { return value == 1 ? ColorScheme::Dark : ColorScheme::Light; }

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void set(ColorScheme scheme);
    ColorScheme m_scheme = ColorScheme::Light;
};

// A fixed scheme that tests and previews set by hand.
class FixedColorSchemeSource final : public SystemColorSchemeSource {
    Q_OBJECT
public:
    explicit FixedColorSchemeSource(ColorScheme scheme = ColorScheme::Light, QObject* parent = nullptr)
        : SystemColorSchemeSource(parent), m_scheme(scheme) {}
    ColorScheme current() const override { return m_scheme; }
    void set(ColorScheme scheme)
    {
        if (scheme == m_scheme)
            return;
        m_scheme = scheme;
        Q_EMIT changed();
    }

private:
    ColorScheme m_scheme;
};

class ThemeController final : public QObject {
    Q_OBJECT
public:
    ThemeController(SettingsStore& settings, SystemColorSchemeSource& system, QObject* parent = nullptr);

    const ThemeTokens& tokens() const { return m_tokens; }
    ColorScheme colorScheme() const { return m_scheme; }
    ThemePreset preset() const { return m_preset; }
    ThemeTuning tuning() const { return m_tuning; }

Q_SIGNALS:
    // After any input changed the derived tokens or the scheme in effect.
    void tokensChanged(const kavro::ThemeTokens& tokens, kavro::ColorScheme scheme);

private:
    void reload();
    double tuningValue(const QString& key, double fallback) const;

    SettingsStore& m_settings;
    SystemColorSchemeSource& m_system;
    ThemePreset m_preset = ThemePresets::defaultPreset;
    ThemeTuning m_tuning;
    ColorScheme m_scheme = ColorScheme::Light;
    ThemeTokens m_tokens;
};

} // namespace kavro
