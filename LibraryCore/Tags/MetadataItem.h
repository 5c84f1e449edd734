// One embedded tag item of an audio file: where it comes from (key space, identifier written
// "keyspace/key" with the tag format's own key, common key when it maps to one) and its values,
// read only when asked for. Made by a MetadataAsset; a plain value, copied freely; the values
// behind it are immutable, so copies may be read from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kavro {

// The values of one item. Each load gives no value when the item has none of that kind or
// when it cannot be read: the tag rules treat both alike.
class MetadataItemValues {
public:
    virtual ~MetadataItemValues() = default;
    virtual std::optional<QString> loadStringValue() const = 0;
    virtual std::optional<double> loadNumberValue() const = 0;
    virtual std::optional<QDateTime> loadDateValue() const = 0; // UTC
    virtual std::optional<QByteArray> loadDataValue() const = 0;
    // The data value for the length of the call, where the tag reader holds it without a copy (a
    // cover of megabytes is looked at and decoded in place); false, and use is not called, when
    // there is none. The bytes must not be kept past the call.
    virtual bool useDataValue(const std::function<void(const QByteArray&)>& use) const
    {
        const std::optional<QByteArray> data = loadDataValue();
        if (data)
            use(*data);
        return data.has_value();
    }
};

// Values already at hand (tests, and formats whose values are plain text).
class StoredMetadataItemValues final : public MetadataItemValues {
public:
    std::optional<QString> stringValue;
    std::optional<double> numberValue;
    std::optional<QDateTime> dateValue;
    std::optional<QByteArray> dataValue;

    std::optional<QString> loadStringValue() const override { return stringValue; }
    std::optional<double> loadNumberValue() const override { return numberValue; }
    std::optional<QDateTime> loadDateValue() const override { return dateValue; }
    std::optional<QByteArray> loadDataValue() const override { return dataValue; }
};

struct MetadataItem {
    std::optional<QString> identifier; // "id3/TPE2", "itsk/©day", "xiph/ALBUMARTIST", "riff/INAM" ...
    std::optional<QString> keySpace;   // the part of the identifier before "/"
    std::optional<QString> commonKey;  // see MetadataCommonKeys
    std::shared_ptr<const MetadataItemValues> values;

    std::optional<QString> loadStringValue() const { return values ? values->loadStringValue() : std::nullopt; }
    std::optional<double> loadNumberValue() const { return values ? values->loadNumberValue() : std::nullopt; }
    std::optional<QDateTime> loadDateValue() const { return values ? values->loadDateValue() : std::nullopt; }
    std::optional<QByteArray> loadDataValue() const { return values ? values->loadDataValue() : std::nullopt; }
    bool useDataValue(const std::function<void(const QByteArray&)>& use) const { return values && values->useDataValue(use); }
};

} // namespace kavro
