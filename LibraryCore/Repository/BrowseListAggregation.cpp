/*
 * Sums track rows into album and artist buckets and returns them as sorted summaries. The add
 * methods hash each row's key to a position in a vector of buckets and update the totals there;
 * sortedSummaries then settles the names, sorts positions and builds the Qt strings. A bucket is
 * named either by a track's own text or by SpellingVotes, which album buckets can share. Text
 * stays UTF-8 bytes until the end, so comparisons work on bytes.
 */
#include "LibraryCore/Repository/BrowseListAggregation.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/ShownSpelling.h"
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
    // An empty string still replaces an absent maximum, since only a missing value ranks below
    // everything. The value is copied because the view may not outlive the row.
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
    // Sorting positions leaves the buckets where they are, so lists built in parallel with them
    // still match, and a comparator may work out a bucket's position from its address.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return less(buckets[a], buckets[b]); });
    return order;
}

} // namespace

int compareNoCase(std::string_view lhs, std::string_view rhs) noexcept
{
    const std::size_t common = std::min(lhs.size(), rhs.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Compared unsigned, so bytes of 0x80 and above come after ASCII whether or not plain char
        // is signed.
        const unsigned char a = asciiLower(static_cast<unsigned char>(lhs[i]));
        const unsigned char b = asciiLower(static_cast<unsigned char>(rhs[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    // Equal as far as the shorter text goes: "Abba" comes before "ABBA Gold", and "Abba" equals
    // "ABBA".
    return lhs.size() == rhs.size() ? 0 : (lhs.size() < rhs.size() ? -1 : 1);
}

std::string_view shownForSorting(std::string_view text) noexcept
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    // Loops because several marks may stand in a row; one further inside the text is left alone.
    while (text.substr(0, mark.size()) == mark)
        text.remove_prefix(mark.size());
    return text;
}

void appendAsciiLowercased(std::string& out, std::string_view text)
{
    // Only the newly appended bytes are folded. Whatever the key already holds, such as a binary
    // length, must not change.
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i)
        out[i] = static_cast<char>(asciiLower(static_cast<unsigned char>(out[i])));
}

void appendKeyPart(std::string& key, std::string_view part)
{
    // Without the length, "ab" + "c" and "a" + "bc" would both give "abc"; with it they start with
    // 2 and 1. The number is written in the machine's own byte order, which suits keys compared in
    // memory.
    const auto size = static_cast<std::uint32_t>(part.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(part);
}

void appendKeyPart(std::string& key, qint64 part)
{
    // Needs no length in front, because the part is always eight bytes.
    key.append(reinterpret_cast<const char*>(&part), sizeof part);
}

void SpellingVotes::add(std::string_view spelling)
{
    // Trimmed before the comparison, so a padded spelling votes with the plain one. The scan grows
    // with the number of distinct spellings, not with the number of rows.
    spelling = SqlFunctions::sqlTrimmed(spelling);
    for (auto& [text, count] : m_counts)
        if (text == spelling) {
            ++count;
            return;
        }
    m_counts.emplace_back(std::string(spelling), 1);
}

std::string SpellingVotes::chosen() const
{
    const auto ascii = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    // Spellings that compose alike are one: counted together under their composed form.
    std::vector<std::pair<std::string, qint64>> composed;
    for (const auto& [text, count] : m_counts) {
        // Pure ASCII has nothing to compose, so it skips the conversion. A composed "é" spelling
        // with 2 rows and a decomposed one with 3 become a single candidate with 5, which beats
        // another spelling with 4.
        std::string form = ascii(text) ? text : MetadataUnicodeNormalization::canonicalDisplay(fromUtf8(text)).toStdString();
        const auto same = std::find_if(composed.begin(), composed.end(), [&](const auto& c) { return c.first == form; });
        if (same != composed.end())
            same->second += count;
        else
            composed.emplace_back(std::move(form), count);
    }
    // As the browse entities choose: most songs, then the best ranked spelling, then the first bytewise.
    const auto rank = [](const std::string& text) { return MetadataUnicodeNormalization::spellingRank(fromUtf8(text)); };
    const std::pair<std::string, qint64>* best = nullptr;
    for (const auto& candidate : composed) {
        if (!best || candidate.second > best->second) {
            best = &candidate;
            continue;
        }
        if (candidate.second == best->second) {
            const int a = rank(candidate.first);
            const int b = rank(best->first);
            // A lower rank wins. The candidates are all different texts, so the byte comparison
            // settles every tie and the result does not depend on the order in which rows were
            // added.
            if (a < b || (a == b && candidate.first < best->first))
                best = &candidate;
        }
    }
    // Without any votes the name is empty.
    return best ? best->first : std::string();
}

std::size_t AlbumBuckets::votesFor(BucketIndex& index, std::vector<SpellingVotes>& votes, std::string_view key)
{
    auto found = index.find(key);
    if (found == index.end()) {
        // The size is read before the new entry is appended, so it is that entry's position.
        // Positions are handed out instead of references because the vector may move its contents
        // as it grows.
        found = index.emplace(std::string(key), votes.size()).first;
        votes.emplace_back();
    }
    return found->second;
}

void AlbumBuckets::add(std::string_view key, const AlbumRow& row, const NameKeys* names)
{
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        found = m_index.emplace(std::string(key), m_buckets.size()).first;
        Bucket bucket;
        bucket.headliner = std::string(row.headliner);
        bucket.album = std::string(row.album);
        bucket.release = std::string(row.release);
        bucket.maxTrackId = row.trackId;
        // Whether a bucket is named by votes is decided by its first row; names is not looked at
        // for later rows of the same key.
        if (names) {
            bucket.artistVotes = votesFor(m_artistVoteIndex, m_artistVotes, names->artist);
            std::string titleKey;
            appendKeyPart(titleKey, names->artist);
            // The artist key is part of the title's key, so equal titles of two artists vote
            // apart. The release is not, so buckets that differ only in release pool their votes
            // and show one title.
            appendKeyPart(titleKey, names->album);
            bucket.albumVotes = votesFor(m_albumVoteIndex, m_albumVotes, titleKey);
        }
        m_buckets.push_back(std::move(bucket));
    }
    // Taken only after the push_back above, which could have moved the buckets and left an earlier
    // reference dangling.
    Bucket& bucket = m_buckets[found->second];
    ++bucket.count;
    bucket.playSum += row.playCount;
    // The first row set maxTrackId itself, so this acts only on a later row with a higher id. Rows
    // may therefore arrive in any order.
    if (row.trackId > bucket.maxTrackId) {
        bucket.maxTrackId = row.trackId;
        bucket.headliner.assign(row.headliner);
        bucket.album.assign(row.album);
    }
    if (bucket.artistVotes != kNoVotes) {
        m_artistVotes[bucket.artistVotes].add(row.headliner);
        m_albumVotes[bucket.albumVotes].add(row.album);
    }
    if (row.year && (!bucket.year || *row.year > *bucket.year))
        bucket.year = row.year;
    keepLarger(bucket.compiledBy, row.compiledBy);
    keepLarger(bucket.albumArtist, row.albumArtist);
}

QList<AlbumSummary> AlbumBuckets::sortedSummaries(Order by) const
{
    // Each bucket's names: its newest track's, or its keys' votes.
    std::vector<std::string> artistNames, albumTitles;
    // Each vote is settled once here, not inside the comparator, which runs many times. The
    // lambdas below return views into these vectors, so both must stay unchanged until the
    // summaries are built.
    for (const SpellingVotes& votes : m_artistVotes)
        artistNames.push_back(votes.chosen());
    for (const SpellingVotes& votes : m_albumVotes)
        albumTitles.push_back(votes.chosen());
    const auto headliner = [&](const Bucket& b) -> std::string_view {
        return b.artistVotes != kNoVotes ? artistNames[b.artistVotes] : b.headliner;
    };
    const auto album = [&](const Bucket& b) -> std::string_view { return b.albumVotes != kNoVotes ? albumTitles[b.albumVotes] : b.album; };
    const auto shownHeadliner = [&](const Bucket& b) { return shownForSorting(headliner(b)); };
    const auto shownAlbum = [&](const Bucket& b) { return shownForSorting(album(b)); };
    // Folded text decides first, then the bytes as shown, then the bytes including any leading
    // marks, then the release. The track id comes last because std::sort does not keep equal
    // elements in order.
    const std::vector<std::size_t> order = sortedOrder(m_buckets, [&](const Bucket& a, const Bucket& b) {
        if (by == Order::title)
            if (const int c = compareNoCase(shownAlbum(a), shownAlbum(b)))
                return c < 0;
        if (const int c = compareNoCase(shownHeadliner(a), shownHeadliner(b)))
            return c < 0;
        if (const int c = compareNoCase(shownAlbum(a), shownAlbum(b)))
            return c < 0;
        if (const int c = compareBytes(shownHeadliner(a), shownHeadliner(b)))
            return c < 0;
        if (const int c = compareBytes(shownAlbum(a), shownAlbum(b)))
            return c < 0;
        if (const int c = compareBytes(headliner(a), headliner(b)))
            return c < 0;
        if (const int c = compareBytes(album(a), album(b)))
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
        summary.artist = fromUtf8(headliner(bucket));
        summary.album = fromUtf8(album(bucket));
        summary.release = fromUtf8(bucket.release);
        // Built from the names just chosen, so the key matches the artist, album and release this
        // summary carries.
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

void ArtistBuckets::add(std::string_view headliner, qint64 trackId, qint64 playCount, std::optional<std::string_view> artistKey)
{
    const std::string_view key = artistKey.value_or(headliner);
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        found = m_index.emplace(std::string(key), m_buckets.size()).first;
        // Starts with zero counts because the new row is counted below, together with rows of
        // existing buckets. Without an artist key the headliner is itself the key, so all rows of
        // the bucket carry the same name and no vote is needed.
        m_buckets.push_back(Bucket{std::string(headliner), 0, 0, trackId, std::nullopt});
        if (artistKey)
            m_buckets.back().votes.emplace();
    }
    Bucket& bucket = m_buckets[found->second];
    ++bucket.count;
    bucket.playSum += playCount;
    bucket.maxTrackId = std::max(bucket.maxTrackId, trackId);
    if (bucket.votes)
        bucket.votes->add(headliner);
}

QList<ArtistSummary> ArtistBuckets::sortedSummaries(VariousArtists various) const
{
    std::vector<std::string> names;
    names.reserve(m_buckets.size());
    for (const Bucket& bucket : m_buckets)
        names.push_back(bucket.votes ? bucket.votes->chosen() : bucket.name);
    // names runs parallel to m_buckets, and the position is the distance from the first bucket.
    // This works only for references into m_buckets itself, never for a copy of a bucket.
    const auto name = [&](const Bucket& b) -> std::string_view { return shownForSorting(names[std::size_t(&b - m_buckets.data())]); };
    const std::vector<std::size_t> order = sortedOrder(m_buckets, [&](const Bucket& a, const Bucket& b) {
        if (const int c = compareNoCase(name(a), name(b)))
            return c < 0;
        if (const int c = compareBytes(name(a), name(b)))
            return c < 0;
        return names[std::size_t(&a - m_buckets.data())] < names[std::size_t(&b - m_buckets.data())];
    });
    QList<ArtistSummary> summaries;
    summaries.reserve(static_cast<qsizetype>(order.size()));
    for (const std::size_t index : order) {
        const Bucket& bucket = m_buckets[index];
        ArtistSummary artist;
        artist.artist = fromUtf8(names[index]);
        // Tested on the final name, so for a keyed bucket the winning spelling decides. The
        // summaries may then be fewer than the space reserved.
        if (various == VariousArtists::leftOut && LibraryBrowseAlbumGrouping::isBareVariousArtistsBrowseFacet(artist.artist))
            continue;
        artist.trackCount = bucket.count;
        artist.playCount = bucket.playSum;
        artist.maxTrackId = bucket.maxTrackId;
        summaries.append(std::move(artist));
    }
    return summaries;
}

} // namespace kavro::BrowseListAggregation
