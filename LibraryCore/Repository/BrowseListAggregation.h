// The album and artist lists summed in one pass over the track rows. SQLite's GROUP BY and ORDER BY
// over computed text sort every track row; here rows are hashed into buckets and only the buckets
// are sorted. The rules stay SQLite's: NOCASE folds ASCII letters only and BINARY compares bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <QList>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"

namespace kavro::BrowseListAggregation {

// SQLite's NOCASE collation: ASCII letters folded, then byte order, a prefix first.
int compareNoCase(std::string_view lhs, std::string_view rhs) noexcept;
// The text a name shows: without the byte order marks a paste from a file saved with one leaves
// at its start, which the lists sort by no more than the screen shows them.
std::string_view shownForSorting(std::string_view text) noexcept;
// Appends the text with ASCII letters lower-cased (what NOCASE and LOWER() fold).
void appendAsciiLowercased(std::string& out, std::string_view text);
// Appends a length then the bytes, so concatenated parts of a key never run into each other.
void appendKeyPart(std::string& key, std::string_view part);
void appendKeyPart(std::string& key, qint64 part);

// Bucket keys to positions; looked up by string_view without building a string.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using BucketIndex = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;

struct AlbumRow {
    std::string_view headliner;
    std::string_view album;
    std::string_view release; // one bucket's tracks share it
    qint64 trackId = 0;
    qint64 playCount = 0;
    std::optional<qint64> year;
    std::optional<std::string_view> compiledBy;
    std::optional<std::string_view> albumArtist;
};

// The spellings one name is carried in and how many rows carry each. The name shown is the
// spelling most rows carry (trimmed and composed), ties to the first bytewise: the browse entities'
// rule, so a list read before the keys are made names its albums and artists as the keyed list will.
class SpellingVotes {
public:
    void add(std::string_view spelling);
    std::string chosen() const;

private:
    std::vector<std::pair<std::string, qint64>> m_counts;
};

// Where a row's album and artist are named by the votes of the rows sharing their keys: the
// headliner's over every row of the artist key, the title's over every row of the artist and album keys.
struct NameKeys {
    std::string_view artist;
    std::string_view album;
};

class AlbumBuckets {
public:
    // Counts the row into the bucket named by key. Headliner and title come from the bucket's newest
    // track, or by the votes of NameKeys when given; the year and the two tag members are the
    // largest (bytes) seen, as MAX() gives them.
    void add(std::string_view key, const AlbumRow& row, const NameKeys* names = nullptr);
    enum class Order { headlinerThenTitle, title };
    // Ordered by headliner then title (NOCASE), or by title first, ties by their bytes; a leading
    // byte order mark is passed over.
    QList<AlbumSummary> sortedSummaries(Order by = Order::headlinerThenTitle) const;

private:
    static constexpr std::size_t kNoVotes = std::size_t(-1);
    struct Bucket {
        std::string headliner;
        std::string album;
        std::string release;
        qint64 count = 0;
        qint64 playSum = 0;
        qint64 maxTrackId = 0;
        std::optional<qint64> year;
        std::optional<std::string> compiledBy;
        std::optional<std::string> albumArtist;
        std::size_t artistVotes = kNoVotes;
        std::size_t albumVotes = kNoVotes;
    };
    static std::size_t votesFor(BucketIndex& index, std::vector<SpellingVotes>& votes, std::string_view key);
    BucketIndex m_index;
    std::vector<Bucket> m_buckets;
    BucketIndex m_artistVoteIndex;
    std::vector<SpellingVotes> m_artistVotes;
    BucketIndex m_albumVoteIndex;
    std::vector<SpellingVotes> m_albumVotes;
};

class ArtistBuckets {
public:
    // Counts the row into the bucket of its headliner's bytes, or of its artist key (the name then
    // by the votes of the bucket's rows) when one is given.
    void add(std::string_view headliner, qint64 trackId, qint64 playCount, std::optional<std::string_view> artistKey = std::nullopt);
    enum class VariousArtists { leftOut, kept };
    // Ordered by name (NOCASE, a leading byte order mark passed over), ties by bytes; bare Various
    // Artists names are left out unless kept.
    QList<ArtistSummary> sortedSummaries(VariousArtists various = VariousArtists::leftOut) const;

private:
    struct Bucket {
        std::string name;
        qint64 count = 0;
        qint64 playSum = 0;
        qint64 maxTrackId = 0;
        std::optional<SpellingVotes> votes;
    };
    BucketIndex m_index;
    std::vector<Bucket> m_buckets;
};

} // namespace kavro::BrowseListAggregation
