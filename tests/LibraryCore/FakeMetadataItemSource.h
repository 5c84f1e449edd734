// In-memory metadata items and assets for the tag-rule tests: items built from plain values,
// assets whose loads can be made to fail, and a count of value loads.
#pragma once

#include <memory>
#include <optional>
#include <QHash>

#include "LibraryCore/Tags/MetadataItemSource.h"
#include "LibraryCore/Tags/TagReadingError.h"

namespace kavro::test {

struct FakeItem {
    std::optional<QString> identifier;
    std::optional<QString> commonKey;
    std::optional<QString> string;
    std::optional<double> number;
    std::optional<QDateTime> date;
    std::optional<QByteArray> data;
};

// Values that count how often they are loaded.
class CountingItemValues final : public MetadataItemValues {
public:
    explicit CountingItemValues(FakeItem spec, std::shared_ptr<int> loads)
        : m_spec(std::move(spec)), m_loads(std::move(loads)) {}
    std::optional<QString> loadStringValue() const override { return ++*m_loads, m_spec.string; }
    std::optional<double> loadNumberValue() const override { return ++*m_loads, m_spec.number; }
    std::optional<QDateTime> loadDateValue() const override { return ++*m_loads, m_spec.date; }
    std::optional<QByteArray> loadDataValue() const override { return ++*m_loads, m_spec.data; }

private:
    FakeItem m_spec;
    std::shared_ptr<int> m_loads;
};

inline MetadataItem makeItem(FakeItem spec, std::shared_ptr<int> loads = std::make_shared<int>(0))
{
    MetadataItem item;
    item.identifier = spec.identifier;
    if (spec.identifier && spec.identifier->contains(u'/'))
        item.keySpace = spec.identifier->section(u'/', 0, 0);
    item.commonKey = spec.commonKey;
    item.values = std::make_shared<CountingItemValues>(std::move(spec), std::move(loads));
    return item;
}

inline QList<MetadataItem> makeItems(std::initializer_list<FakeItem> specs)
{
    QList<MetadataItem> items;
    for (const FakeItem& spec : specs)
        items.append(makeItem(spec));
    return items;
}

class FakeMetadataAsset final : public MetadataAsset {
public:
    std::optional<double> duration = 1.0;  // none: the load fails
    std::optional<QList<MetadataItem>> items = QList<MetadataItem>(); // none: the load fails
    int metadataLoads = 0;

    double loadDuration() override
    {
        if (!duration)
            throw TagReadingError(TagReadingError::Kind::DurationUnavailable, QStringLiteral("no duration"));
        return *duration;
    }
    QList<MetadataItem> loadMetadata() override
    {
        ++metadataLoads;
        if (!items)
            throw TagReadingError(TagReadingError::Kind::MetadataUnavailable, QStringLiteral("no metadata"));
        return *items;
    }
};

// Hands out a copy of the asset registered for a path; unknown paths give an asset that fails.
class FakeMetadataItemSource final : public MetadataItemSource {
public:
    QHash<QString, FakeMetadataAsset> assets;

    std::unique_ptr<MetadataAsset> openAsset(const QString& filePath) const override
    {
        if (const auto it = assets.constFind(filePath); it != assets.constEnd())
            return std::make_unique<FakeMetadataAsset>(*it);
        auto missing = std::make_unique<FakeMetadataAsset>();
        missing->duration.reset();
        missing->items.reset();
        return missing;
    }
};

} // namespace kavro::test
