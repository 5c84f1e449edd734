/*
 * Loads and saves the import options, three flags under their own keys and the encoder settings as
 * one JSON value. A value's stored type is checked as well as its content, and whatever does not
 * fit falls back without an error.
 */
#include "KavroApp/Model/LibraryImportPreferences.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro::LibraryImportPreferences {

namespace {
bool boolOr(const SettingsStore& store, QStringView key, bool fallback)
{
    // The type is checked first, so a flag stored as the text "true" gives the fallback and is not
    // converted.
    if (store.typeOf(key.toString()) != SettingsStore::ValueType::Bool)
        return fallback;
    return store.boolValue(key.toString()).value_or(fallback);
}
} // namespace

LibraryImportEncoderSettings loadEncoderSettings(const SettingsStore& defaults)
{
    const std::optional<QByteArray> bytes = defaults.bytesValue(encoderSettingsJSONKey.toString());
    if (!bytes || defaults.typeOf(encoderSettingsJSONKey.toString()) != SettingsStore::ValueType::Bytes)
        return LibraryImportEncoderSettings::defaults();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return LibraryImportEncoderSettings::defaults();
    // Valid JSON can still hold fields that fromJson rejects by throwing; that too ends in the
    // defaults.
    try {
        return LibraryImportEncoderSettings::fromJson(document.object()).normalized();
    } catch (const std::exception&) {
        return LibraryImportEncoderSettings::defaults();
    }
}

LibraryImportSettings loadSettings(const SettingsStore& defaults)
{
    LibraryImportSettings settings;
    settings.copyToKavroLibrary = boolOr(defaults, copyToMediaFolderKey, false);
    settings.organizeFiles = boolOr(defaults, organizeFilesKey, true);
    settings.reencode = boolOr(defaults, useEncoderKey, false);
    // The early returns of loadEncoderSettings hand back defaults() without normalising it, so
    // this call covers those paths.
    settings.encoder = loadEncoderSettings(defaults).normalized();
    return settings;
}

void saveEncoderSettings(const LibraryImportEncoderSettings& settings, SettingsStore& defaults)
{
    defaults.setBytes(encoderSettingsJSONKey.toString(), settings.normalized().jsonText());
}

void saveSettings(const LibraryImportSettings& settings, SettingsStore& defaults)
{
    // setBool writes the type that boolOr requires when loading.
    defaults.setBool(copyToMediaFolderKey.toString(), settings.copyToKavroLibrary);
    defaults.setBool(organizeFilesKey.toString(), settings.organizeFiles);
    defaults.setBool(useEncoderKey.toString(), settings.reencode);
    saveEncoderSettings(settings.encoder, defaults);
}

} // namespace kavro::LibraryImportPreferences
