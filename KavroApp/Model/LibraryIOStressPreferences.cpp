/*
 * Turns preset names into artificial I/O delays, sets them in LibraryIOStressHooks and reads them
 * back as text. Stored text passes through fromRawValue, and text it does not know becomes off
 * before a switch sees it. The delays live in the hooks, so configuredDelaysText reports what is
 * in force there, and apply therefore sets them before it builds its line.
 */
#include "KavroApp/Model/LibraryIOStressPreferences.h"

#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro::LibraryIOStressPreferences {

QString rawValue(Preset preset)
{
    switch (preset) {
    case Preset::off: return QStringLiteral("off");
    case Preset::mildUSB: return QStringLiteral("mildUSB");
    case Preset::slowHDD: return QStringLiteral("slowHDD");
    case Preset::extreme: return QStringLiteral("extreme");
    }
    return QStringLiteral("off");
}

QString label(Preset preset)
{
    switch (preset) {
    case Preset::off: return QStringLiteral("Off");
    case Preset::mildUSB: return QStringLiteral("Mild (USB)");
    case Preset::slowHDD: return QStringLiteral("Slow HDD");
    case Preset::extreme: return QStringLiteral("Extreme");
    }
    return {};
}

std::optional<Preset> fromRawValue(const QString& raw)
{
    // rawValue is the single table of names, searched backwards here. A new preset must also join
    // allCases, or its stored text reads as off.
    for (const Preset preset : allCases)
        if (rawValue(preset) == raw)
            return preset;
    return std::nullopt;
}

Preset stored(const SettingsStore& settings)
{
    return fromRawValue(settings.stringValue(presetKey).value_or(QString())).value_or(Preset::off);
}

QString note(const QString& raw)
{
    // These sentences repeat the numbers passed in setHooks by hand, so both must change together.
    switch (fromRawValue(raw).value_or(Preset::off)) {
    case Preset::off: return QStringLiteral("Normal I/O — no artificial delay.");
    case Preset::mildUSB: return QStringLiteral("Scan +40ms/file · metadata +40ms (c=2) · warm artwork +30ms · play-open +25ms.");
    case Preset::slowHDD:
        return QStringLiteral("Scan +80ms/file · metadata +150ms (c=1) · warm artwork +100ms · play-open +80ms. Interactive "
                              "tile/panel artwork is not delayed.");
    case Preset::extreme:
        return QStringLiteral("Scan +150ms/file · metadata +400ms (c=1) · warm artwork +250ms · play-open +200ms. Interactive "
                              "tile/panel artwork is not delayed.");
    }
    return {};
}

namespace {

void setHooks(const QString& raw)
{
    namespace hooks = LibraryIOStressHooks;
    // The arguments run metadata, artwork, scan, play-open in milliseconds, then metadata
    // concurrency, which is not the order of the note: extreme is 400, 250, 150, 200 and 1.
    switch (fromRawValue(raw).value_or(Preset::off)) {
    case Preset::off: hooks::clear(); break;
    case Preset::mildUSB: hooks::applyPreset(40, 30, 40, 25, 2); break;
    case Preset::slowHDD: hooks::applyPreset(150, 100, 80, 80, 1); break;
    case Preset::extreme: hooks::applyPreset(400, 250, 150, 200, 1); break;
    }
}

} // namespace

QString apply(const QString& raw)
{
    setHooks(raw);
    // The text is logged as given, not as resolved: "fast" clears the hooks yet the line begins
    // "preset=fast".
    const QString line = QStringLiteral("preset=") + raw + u' ' + configuredDelaysText();
    KavroSupportLog::log(u"IOStress", line);
    return line;
}

void applyStoredPreset(const SettingsStore& settings)
{
    setHooks(settings.stringValue(presetKey).value_or(QStringLiteral("off")));
}

QString configuredDelaysText()
{
    namespace hooks = LibraryIOStressHooks;
    // Integer division drops the fraction: 40,000,000 ns prints 40 and 1,999,999 ns prints 1.
    const auto ms = [](std::uint64_t nanoseconds) { return QString::number(nanoseconds / 1'000'000); };
    const std::optional<int> concurrency = hooks::metadataConcurrencyOverride();
    return QStringLiteral("scanMs=") + ms(hooks::scanPerFileExtraNanoseconds()) + QStringLiteral(" metaMs=")
        + ms(hooks::metadataReadExtraNanoseconds()) + QStringLiteral(" artMs=") + ms(hooks::artworkExtractExtraNanoseconds())
        + QStringLiteral(" playOpenMs=") + ms(hooks::playbackOpenExtraNanoseconds()) + QStringLiteral(" concurrency=")
        + (concurrency ? QString::number(*concurrency) : QStringLiteral("default"));
}

} // namespace kavro::LibraryIOStressPreferences
