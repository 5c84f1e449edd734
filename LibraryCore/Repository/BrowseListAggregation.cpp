#include "LibraryCore/Repository/BrowseListAggregation.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::BrowseListAggregation {

namespace {

unsigned char asciiLower(unsigned char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The larger of a stored maximum and a new value, NULL below everything, as MAX() keeps it.
void keepLarger(std::optional<std::string>& maximum, const std::optional<std::string_view>& value)
{
    if (value && (!maximum || std::string_view(*maximum) < *value))
        maximum = std::string(*value);
}

int compareBytes(std::string_view lhs, std::string_view rhs) noexcept
{
    return lhs.compare(rhs);
}

template <typename Bucket, typename Less>
std::vector<std::size_t> sortedOrder(const std::vector<Bucket>& buckets, Less less)
{
    std::vector<std::size_t> order(buckets.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return less(buckets[a], buckets[b]); });
    return order;
}

} // namespace

int compareNoCase(std::string_view lhs, std::string_view rhs) noexcept
{
    const std::size_t common = std::min(lhs.size(), rhs.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char a = asciiLower(static_cast<unsigned char>(lhs[i]));
        const unsigned char b = asciiLower(static_cast<unsigned char>(rhs[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return lhs.size() == rhs.size() ? 0 : (lhs.size() < rhs.size() ? -1 : 1);
}

void appendAsciiLowercased(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i)
        out[i] = static_cast<char>(asciiLower(static_cast<unsigned char>(out[i])));
}

void appendKeyPart(std::string& key, std::string_view part)
{
    const auto size = static_cast<std::uint32_t>(part.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(part);
}

void appendKeyPart(std::string& key, qint64 part)
{
    key.append(reinterpret_cast<const char*>(&part), sizeof part);
}

void AlbumBuckets::add(std::string_view key, const AlbumRow& row)
{
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        found = m_index.emplace(std::string(key), m_buckets.size()).first;
        Bucket bucket;
        bucket.headliner = std::string(row.headliner);
        bucket.album = std::string(row.album);
        bucket.release = std::string(row.release);
        bucket.maxTrackId = row.trackId;
        m_buckets.push_back(std::move(bucket));
    }
    Bucket& bucket = m_buckets[found->second];
    ++bucket.count;
    bucket.playSum += row.playCount;
    if (row.trackId > bucket.maxTrackId) {
        bucket.maxTrackId = row.trackId;
        bucket.headliner.assign(row.headliner);
        bucket.album.assign(row.album);
    }
    if (row.year && (!bucket.year || *row.year > *bucket.year))
        bucket.year = row.year;
    keepLarger(bucket.compiledBy, row.compiledBy);
    keepLarger(bucket.albumArtist, row.albumArtist);
}

QList<AlbumSummary> AlbumBuckets::sortedSummaries() const
{
    const std::vector<std::size_t> order = sortedOrder(m_buckets, [](const Bucket& a, const Bucket& b) {
        if (const int c = compareNoCase(a.headliner, b.headliner))
            return c < 0;
        if (const int c = compareNoCase(a.album, b.album))
            return c < 0;
        if (const int c = compareBytes(a.headliner, b.headliner))
            return c < 0;
        if (const int c = compareBytes(a.album, b.album))
            return c < 0;
        if (const int c = compareBytes(a.release, b.release))
            return c < 0;
        return a.maxTrackId < b.maxTrackId;
    });
    QList<AlbumSummary> summaries;
    summaries.reserve(static_cast<qsizetype>(order.size()));
    for (const std::size_t index : order) {
        const Bucket& bucket = m_buckets[index];
        AlbumSummary summary;
        summary.artist = fromUtf8(bucket.headliner);
        summary.album = fromUtf8(bucket.album);
        summary.release = fromUtf8(bucket.release);
        summary.albumKey = ArtworkKey::storageKey(summary.artist, summary.album, summary.release);
        summary.trackCount = bucket.count;
        summary.playCount = bucket.playSum;
        summary.maxTrackId = bucket.maxTrackId;
        summary.year = bucket.year;
        if (bucket.compiledBy)
            summary.representativeCompiledBy = Text::trimmedNonEmpty(fromUtf8(*bucket.compiledBy));
        if (bucket.albumArtist)
            summary.representativeAlbumArtist = Text::trimmedNonEmpty(fromUtf8(*bucket.albumArtist));
        summaries.append(std::move(summary));
    }
    return summaries;
}

void ArtistBuckets::add(std::string_view headliner, qint64 trackId, qint64 playCount)
{
    auto found = m_index.find(headliner);
    if (found == m_index.end()) {
        found = m_index.emplace(std::string(headliner), m_buckets.size()).first;
        m_buckets.push_back(Bucket{std::string(headliner), 0, 0, trackId});
    }
    Bucket& bucket = m_buckets[found->second];
    ++bucket.count;
    bucket.playSum += playCount;
    bucket.maxTrackId = std::max(bucket.maxTrackId, trackId);
}

QList<ArtistSummary> ArtistBuckets::sortedSummaries() const
{
    const std::vector<std::size_t> order = sortedOrder(m_buckets, [](const Bucket& a, const Bucket& b) {
        if (const int c = compareNoCase(a.name, b.name))
            return c < 0;
        return compareBytes(a.name, b.name) < 0;
    });
    QList<ArtistSummary> summaries;
    summaries.reserve(static_cast<qsizetype>(order.size()));
    for (const std::size_t index : order) {
        const Bucket& bucket = m_buckets[index];
        ArtistSummary artist;
        artist.artist = fromUtf8(bucket.name);
        if (LibraryBrowseAlbumGrouping::isBareVariousArtistsBrowseFacet(artist.artist))
            continue;
        artist.trackCount = bucket.count;
        artist.playCount = bucket.playSum;
        artist.maxTrackId = bucket.maxTrackId;
        summaries.append(std::move(artist));
    }
    return summaries;
}

} // namespace kavro::BrowseListAggregation
