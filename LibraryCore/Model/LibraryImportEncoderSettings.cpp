/*
 * Turns encoder settings into stored text, JSON and display labels, and back from text and JSON.
 * The toText overloads are the one source of the stored words: both JSON writers and the hash call
 * them, and the fromText specialisations search the same words in reverse. Decoding and
 * normalising are separate steps, so a caller that needs an offered bit rate and sample rate calls
 * normalized() on what fromJson() returns.
 */
#include "LibraryCore/Model/LibraryImportEncoderSettings.h"

#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/JsonWriter.h"

namespace kavro {

using Settings = LibraryImportEncoderSettings;

// These words are the JSON values under "format". Renaming one leaves fromText() with no match for
// text stored under the old word.
QString toText(Settings::OutputFormat format)
{
    switch (format) {
    case Settings::OutputFormat::aac: return QStringLiteral("aac");
    case Settings::OutputFormat::alac: return QStringLiteral("alac");
    case Settings::OutputFormat::mp3: return QStringLiteral("mp3");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // result is then a null string.
    return {};
}

// Compares exactly: "mp3" is found, "MP3" is not. A format left out of allOutputFormats() could be
// written by toText() but not read back.
template <> std::optional<Settings::OutputFormat> fromText(QStringView text)
{
    for (const auto format : allOutputFormats())
        if (text == toText(format))
            return format;
    return std::nullopt;
}

QString label(Settings::OutputFormat format)
{
    switch (format) {
    case Settings::OutputFormat::aac: return QStringLiteral("AAC (.m4a)");
    case Settings::OutputFormat::alac: return QStringLiteral("Apple Lossless (.m4a)");
    case Settings::OutputFormat::mp3: return QStringLiteral("MP3");
    }
    return {};
}

// AAC and ALAC share one extension, so a file name alone can't tell them apart. The result has no
// leading dot.
QString fileExtension(Settings::OutputFormat format)
{
    return format == Settings::OutputFormat::mp3 ? QStringLiteral("mp3") : QStringLiteral("m4a");
}

QList<Settings::OutputFormat> allOutputFormats()
{
    return {Settings::OutputFormat::aac, Settings::OutputFormat::alac, Settings::OutputFormat::mp3};
}

QString toText(Settings::ChannelMode mode)
{
    switch (mode) {
    case Settings::ChannelMode::source: return QStringLiteral("source");
    case Settings::ChannelMode::mono: return QStringLiteral("mono");
    case Settings::ChannelMode::stereo: return QStringLiteral("stereo");
    }
    return {};
}

template <> std::optional<Settings::ChannelMode> fromText(QStringView text)
{
    for (const auto mode : allChannelModes())
        if (text == toText(mode))
            return mode;
    return std::nullopt;
}

QString label(Settings::ChannelMode mode)
{
    switch (mode) {
    case Settings::ChannelMode::source: return QStringLiteral("Keep source");
    case Settings::ChannelMode::mono: return QStringLiteral("Mono");
    case Settings::ChannelMode::stereo: return QStringLiteral("Stereo");
    }
    return {};
}

QList<Settings::ChannelMode> allChannelModes()
{
    return {Settings::ChannelMode::source, Settings::ChannelMode::mono, Settings::ChannelMode::stereo};
}

const QList<int>& Settings::supportedBitrateKbps()
{
    static const QList<int> values{96, 128, 160, 192, 256, 320};
    return values;
}

// The 0 entry has to stay in the list: without it normalized() would still write 0 for an unlisted
// rate, yet 0 itself would count as unlisted.
const QList<int>& Settings::supportedSampleRatesHz()
{
    static const QList<int> values{0, 22050, 44100, 48000, 96000};
    return values;
}

// Each number is checked on its own, and an unlisted one goes to the fixed fallback, not to the
// nearest entry: 200 kbps at 44100 Hz becomes 256 kbps at 44100 Hz. Format and channel mode pass
// through unchanged.
Settings Settings::normalized() const
{
    Settings copy = *this;
    if (!supportedBitrateKbps().contains(copy.bitrateKbps))
        copy.bitrateKbps = 256;
    if (!supportedSampleRatesHz().contains(copy.sampleRateHz))
        copy.sampleRateHz = 0;
    return copy;
}

QString Settings::sampleRateLabel(int sampleRateHz)
{
    switch (sampleRateHz) {
    case 0: return QStringLiteral("Keep source");
    case 22050: return QStringLiteral("22.05 kHz");
    case 44100: return QStringLiteral("44.1 kHz");
    case 48000: return QStringLiteral("48 kHz");
    case 96000: return QStringLiteral("96 kHz");
    // Settings decoded but not normalised can carry an unlisted rate; 32000 gives "32000 Hz".
    default: return QString::number(sampleRateHz) + QStringLiteral(" Hz");
    }
}

QJsonObject Settings::toJson() const
{
    return QJsonObject{
        {QStringLiteral("format"), toText(format)},
        {QStringLiteral("channelMode"), toText(channelMode)},
        {QStringLiteral("bitrateKbps"), bitrateKbps},
        {QStringLiteral("sampleRateHz"), sampleRateHz},
    };
}

// Must write the same keys and values as toJson(), since fromJson() requires all four.
void Settings::writeJson(JsonWriter& writer) const
{
    writer.beginObject()
        .key(u"format").value(toText(format))
        .key(u"channelMode").value(toText(channelMode))
        .key(u"bitrateKbps").value(bitrateKbps)
        .key(u"sampleRateHz").value(sampleRateHz)
        .endObject();
}

QByteArray Settings::jsonText() const
{
    JsonWriter writer;
    writeJson(writer);
    return writer.take();
}

Settings Settings::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    Settings settings;
    // fromText() differs between enums only in its return type, which can't be deduced, so the
    // lambda names the specialisation.
    settings.format = asEnum<OutputFormat>(required(object, u"format"), u"format",
                                           [](QStringView t) { return fromText<OutputFormat>(t); });
    settings.channelMode = asEnum<ChannelMode>(required(object, u"channelMode"), u"channelMode",
                                               [](QStringView t) { return fromText<ChannelMode>(t); });
    settings.bitrateKbps = asInt(required(object, u"bitrateKbps"), u"bitrateKbps");
    settings.sampleRateHz = asInt(required(object, u"sampleRateHz"), u"sampleRateHz");
    return settings;
}

// Covers the same four fields that operator== compares, so equal settings hash alike.
size_t qHash(const Settings& settings, size_t seed) noexcept
{
    return qHashMulti(seed, toText(settings.format), toText(settings.channelMode), settings.bitrateKbps,
                      settings.sampleRateHz);
}

} // namespace kavro
