// What a genre tile without the user's own picture shows: the generated pattern or the icon pack's
// glyph. The choice lives in the settings store under "genreArtTheme" as the raw value; anything
// else stored there (a typo, another case, another kind of value) reads as the pattern. Main thread.
#pragma once

#include "LibraryCore/Support/SettingsStore.h"

#include <array>
#include <functional>
#include <optional>
#include <QMetaObject>
#include <QString>

namespace kavro {

enum class GenreArtTheme { pattern, icons };

namespace GenreArtThemeSetting {

inline constexpr QStringView key = u"genreArtTheme";
inline constexpr std::array allCases{GenreArtTheme::pattern, GenreArtTheme::icons};

// "pattern", "icons".
inline QString rawValue(GenreArtTheme theme)
{
    return theme == GenreArtTheme::icons ? QStringLiteral("icons") : QStringLiteral("pattern");
}

// "Pattern", "Icons": what the settings window offers.
inline QString title(GenreArtTheme theme)
{
    return theme == GenreArtTheme::icons ? QStringLiteral("Icons") : QStringLiteral("Pattern");
}

// The case whose raw value this is exactly; nothing otherwise ("Icons" is not a case).
inline std::optional<GenreArtTheme> fromRawValue(const QString& raw)
{
    for (const GenreArtTheme theme : allCases) {
        if (rawValue(theme) == raw)
            return theme;
    }
    return std::nullopt;
}

// The stored choice; the pattern when none or an unknown value is stored.
inline GenreArtTheme current(const SettingsStore& store)
{
    return fromRawValue(store.stringValue(key.toString()).value_or(QString())).value_or(GenreArtTheme::pattern);
}

inline void setCurrent(SettingsStore& store, GenreArtTheme theme)
{
    store.setString(key.toString(), rawValue(theme));
}

// Calls onChange with the new choice each time the stored value changes (or is removed), for as long
// as context lives; tiles repaint from it.
inline QMetaObject::Connection observe(SettingsStore& store, const QObject* context, std::function<void(GenreArtTheme)> onChange)
{
    SettingsStore* const source = &store;
    return QObject::connect(source, &SettingsStore::valueChanged, context,
                            [source, onChange = std::move(onChange)](const QString& changed) {
                                if (changed == key)
                                    onChange(current(*source));
                            });
}

} // namespace GenreArtThemeSetting

} // namespace kavro
