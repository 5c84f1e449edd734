#include "LibraryCore/Tags/EmbeddedMetadataCapture.h"

#include <exception>
#include <memory>
#include <QCryptographicHash>

#include "LibraryCore/Tags/FileMetadataItemSource.h"

namespace kavro::EmbeddedMetadataCapture {

namespace {

// A value that cannot be loaded counts as absent: one bad item must not lose the snapshot.
template <typename Load>
auto loadOrAbsent(Load&& load) -> decltype(load())
{
    try {
        return load();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QString describeData(QByteArrayView data)
{
    const QByteArrayView sample = data.first(std::min(data.size(), maxDescribedDataBytes));
    QString summary = QStringLiteral("binary ") + QString::number(data.size()) + QStringLiteral(" bytes sha256_sample=")
        + QString::fromLatin1(QCryptographicHash::hash(sample, QCryptographicHash::Sha256).toHex());
    if (data.size() > maxDescribedDataBytes)
        summary += QStringLiteral(" (payload omitted)");
    return summary;
}

EmbeddedTagPayload capture(const QString& filePath, const MetadataItemSource& source)
{
    // The fingerprint comes first, so a file changed during the capture looks stale later.
    EmbeddedTagPayload payload;
    payload.formatVersion = EmbeddedTagPayloadFormatVersion::v1;
    payload.fingerprint = EmbeddedFileFingerprint::fromFilePath(filePath);

    const std::unique_ptr<MetadataAsset> asset = source.openAsset(filePath);
    // The reader refuses a file it cannot open as media (an empty or a text file named .mp3 has
    // no tags to list, yet is no audio file either); the capture refuses the same files.
    asset->loadDuration();
    const QList<MetadataItem> metadata = asset->loadMetadata();
    payload.items.reserve(metadata.size());
    for (qsizetype i = 0; i < metadata.size(); ++i) {
        const MetadataItem& original = metadata[i];
        EmbeddedTagItem item;
        item.index = i;
        item.identifier = original.identifier;
        item.keySpace = original.keySpace;
        item.commonKey = original.commonKey;
        item.stringValue = loadOrAbsent([&] { return original.loadStringValue(); });
        item.numberValue = loadOrAbsent([&] { return original.loadNumberValue(); });
        if (std::optional<QDateTime> date = loadOrAbsent([&] { return original.loadDateValue(); }); date && date->isValid())
            item.dateValue = date->toUTC();
        {
            // Pictures can be megabytes: hold the bytes only while they are described.
            const std::optional<QByteArray> data = loadOrAbsent([&] { return original.loadDataValue(); });
            if (data && !data->isEmpty())
                item.dataSummary = describeData(*data);
        }
        payload.items.append(std::move(item));
    }
    return payload;
}

EmbeddedTagPayload capture(const QString& filePath)
{
    static const FileMetadataItemSource source;
    return capture(filePath, source);
}

} // namespace kavro::EmbeddedMetadataCapture
