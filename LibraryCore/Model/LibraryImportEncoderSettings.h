// How a file is transcoded when imported into the managed media folder: format, channels, bit rate,
// sample rate. A plain value shared by the importer, exporter, re-encode policy and stored settings.
#pragma once

#include <optional>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

class JsonWriter;

struct LibraryImportEncoderSettings {
    enum class OutputFormat { aac, alac, mp3 };
    enum class ChannelMode { source, mono, stereo };

    OutputFormat format = OutputFormat::aac;
    ChannelMode channelMode = ChannelMode::source;
    int bitrateKbps = 256;
    int sampleRateHz = 0; // 0 keeps the source's rate

    friend bool operator==(const LibraryImportEncoderSettings&, const LibraryImportEncoderSettings&) = default;

    static LibraryImportEncoderSettings defaults() { return {}; }
    static const QList<int>& supportedBitrateKbps();
    static const QList<int>& supportedSampleRatesHz();

    // A copy forced onto the offered bit rates and sample rates.
    LibraryImportEncoderSettings normalized() const;
    static QString sampleRateLabel(int sampleRateHz);

    // Keys "format", "channelMode", "bitrateKbps", "sampleRateHz", all required; decoding does not normalise.
    QJsonObject toJson() const;
    static LibraryImportEncoderSettings fromJson(const QJsonObject& object);
    // The stored text: compact, keys in the order above (QJsonObject would sort them).
    QByteArray jsonText() const;
    // Writes the object as the next value of a writer (used where the settings are nested).
    void writeJson(JsonWriter& writer) const;
};

QString toText(LibraryImportEncoderSettings::OutputFormat format);
template <> std::optional<LibraryImportEncoderSettings::OutputFormat> fromText(QStringView text);
QString label(LibraryImportEncoderSettings::OutputFormat format);
QString fileExtension(LibraryImportEncoderSettings::OutputFormat format);
QList<LibraryImportEncoderSettings::OutputFormat> allOutputFormats();

QString toText(LibraryImportEncoderSettings::ChannelMode mode);
template <> std::optional<LibraryImportEncoderSettings::ChannelMode> fromText(QStringView text);
QString label(LibraryImportEncoderSettings::ChannelMode mode);
QList<LibraryImportEncoderSettings::ChannelMode> allChannelModes();

size_t qHash(const LibraryImportEncoderSettings& settings, size_t seed = 0) noexcept;

} // namespace kavro
