/*
 * Table-driven checks of how numbers are read out of tag text and how a payload answers questions
 * about disc, track, artist, title and artwork. The first test pins each parsing step on its own
 * along with the two chains that combine them. The later ones build small payloads by hand and
 * check what the queries make of their items. No files or database are involved, and each table
 * row stands alone.
 */
#include <gtest/gtest.h>

#include <limits>

#include "LibraryCore/Tags/EmbeddedTagPayload.h"
#include "LibraryCore/Tags/ParsedTagInts.h"

namespace kavro {
namespace {

using Ints = QList<qint64>;

// Keeps an absent field apart from an empty one: a null pointer becomes nullopt, while "" becomes
// an empty string. The tables rely on this for items without an identifier, common key or value.
std::optional<QString> text(const char* utf8)
{
    return utf8 ? std::optional<QString>(QString::fromUtf8(utf8)) : std::nullopt;
}

TEST(ParsedTagIntsTest, ParsingChainTable)
{
    const struct {
        const char* text;
        // The whole text must be the number, with no trimming: " 07 " gives none. Signs and number
        // words are accepted, yet "zero" gives none although "0" gives 0.
        std::optional<qint64> standalone;
        // The first non-empty piece around a slash, so "3/12" gives 3 and "/2" gives 2. Unlike the
        // standalone step it accepts surrounding spaces and "zero". A first piece that is no
        // number ends the attempt: "a/2" gives none, not 2.
        std::optional<Ints> fractional;
        // A number word found inside longer text, even next to punctuation as in "seven-". With
        // two of them, "one of ten" gives 10.
        std::optional<qint64> word;
        // Digit runs anywhere in the text, in order and with repeats kept. 0 and values above 500
        // are dropped, so "500 501 5 5" gives 500, 5, 5. The sign is not seen: "-3" gives 3.
        Ints scraped;
        // In these rows, the first of the four steps to the left that finds something. In "Disc 2
        // of three" the word 3 therefore wins over the scraped 2, and digits are scraped only when
        // the other steps find nothing.
        Ints values;
        // The same chain without the scraping step, so loose text such as "Track 5" or "Disc 1/2"
        // gives nothing.
        Ints declarative;
    } cases[] = {
        {"3", 3, Ints{3}, std::nullopt, {3}, {3}, {3}},
        {"3/12", std::nullopt, Ints{3}, std::nullopt, {3, 12}, {3}, {3}},
        {" 07 ", std::nullopt, Ints{7}, std::nullopt, {7}, {7}, {7}},
        {"three", 3, Ints{3}, 3, {}, {3}, {3}},
        {"THREE", 3, Ints{3}, 3, {}, {3}, {3}},
        {"zero", std::nullopt, Ints{0}, 0, {}, {0}, {0}},
        {"0", 0, Ints{0}, std::nullopt, {}, {0}, {0}},
        {"1/2", std::nullopt, Ints{1}, std::nullopt, {1, 2}, {1}, {1}},
        {"/2", std::nullopt, Ints{2}, std::nullopt, {2}, {2}, {2}},
        {"a/2", std::nullopt, std::nullopt, std::nullopt, {2}, {2}, {}},
        {"Disc 1/2", std::nullopt, std::nullopt, std::nullopt, {1, 2}, {1, 2}, {}},
        {"one of ten", std::nullopt, std::nullopt, 10, {}, {10}, {10}},
        {"Disc 2 of 3", std::nullopt, std::nullopt, std::nullopt, {2, 3}, {2, 3}, {}},
        {"Disc 2 of three", std::nullopt, std::nullopt, 3, {2}, {3}, {3}},
        {"Track 5", std::nullopt, std::nullopt, std::nullopt, {5}, {5}, {}},
        {"Track 600", std::nullopt, std::nullopt, std::nullopt, {}, {}, {}},
        {"+3", 3, Ints{3}, std::nullopt, {3}, {3}, {3}},
        {"-3", -3, Ints{-3}, std::nullopt, {3}, {-3}, {-3}},
        {"1234567890123456789012345", std::nullopt, std::nullopt, std::nullopt, {}, {}, {}},
        {"7 and 1234567890123456789012345", std::nullopt, std::nullopt, std::nullopt, {7}, {7}, {}},
        {"500 501 5 5", std::nullopt, std::nullopt, std::nullopt, {500, 5, 5}, {500, 5, 5}, {}},
        {"\xd9\xa3", std::nullopt, std::nullopt, std::nullopt, {}, {}, {}}, // Arabic-Indic three: numeric, not ASCII
        {"4\xc2\xbd", std::nullopt, std::nullopt, std::nullopt, {}, {}, {}},  // "4½" is one numeric run that does not parse
        {"", std::nullopt, std::nullopt, std::nullopt, {}, {}, {}},
        {"//", std::nullopt, std::nullopt, std::nullopt, {}, {}, {}},
        {"seven-", std::nullopt, std::nullopt, 7, {}, {7}, {7}},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        // Names the row in the failure message, since six checks share this loop body.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsedTagInts::standaloneInt(t), c.standalone);
        EXPECT_EQ(ParsedTagInts::fractionalFirst(t), c.fractional);
        EXPECT_EQ(ParsedTagInts::wordNumber(t), c.word);
        EXPECT_EQ(ParsedTagInts::scrapeDigits(t), c.scraped);
        EXPECT_EQ(ParsedTagInts::valuesFromDiscOrTrackTagString(t), c.values);
        EXPECT_EQ(ParsedTagInts::valuesDeclarativeTrackSlot(t), c.declarative);
    }
    EXPECT_EQ(ParsedTagInts::englishWords().size(), 11);
}

TEST(EmbeddedTagQueriesTest, DiscLikeItems)
{
    const struct {
        const char* identifier;
        const char* commonKey;
        const char* value;
        // The value text counts as well as the identifier, and case is ignored: "see the disc" in
        // a comment is enough, while "Disclaimer: none" is not.
        bool discLike;
    } cases[] = {
        {"id3/TPOS", nullptr, "1/2", true},
        {"itsk/disk", nullptr, nullptr, true},
        {"xiph/DISCNUMBER", nullptr, "2", true},
        {"lavf/disc", nullptr, "2", true},
        {"id3/COMM", nullptr, "Disclaimer: none", false},
        {"id3/COMM", nullptr, "see the disc", true},
        {"x/disclaimer", nullptr, nullptr, true}, // "/disc" is tested before "disclaim"
        {"id3/TIT2", "title", "Song", false},
        {nullptr, nullptr, "DISK 2", true},
    };
    for (const auto& c : cases) {
        EmbeddedTagItem item{.identifier = text(c.identifier), .commonKey = text(c.commonKey), .stringValue = text(c.value)};
        EXPECT_EQ(item.isDiscLike(), c.discLike) << c.identifier << " " << (c.value ? c.value : "");
    }
    // Absent fields still leave their separating spaces, hence the three before the value.
    EXPECT_EQ((EmbeddedTagItem{.index = 0, .stringValue = QStringLiteral("3")}).haystack(), u"   3");
}

TEST(EmbeddedTagQueriesTest, DiscNumbersFromTextAndNumber)
{
    const struct {
        const char* value;
        // Counted only when it is a whole number above zero that fits a qint64. 2.5, 0 and
        // infinity are dropped, and so is 1e19, which is beyond the largest qint64 of about
        // 9.2e18.
        std::optional<double> number;
        // Text and number are merged, not ranked: "2" with 3.0 gives both. Zero and negative
        // results of the text parse are dropped, so "zero" and "-3" give an empty set.
        QSet<qint64> expected;
    } cases[] = {
        {"1/2", 1.0, {1}},
        {"Disc 2 of 3", std::nullopt, {2, 3}},
        {"zero", std::nullopt, {}},
        {"-3", std::nullopt, {}},
        {"  ", 4.0, {4}},
        {nullptr, 2.5, {}},
        {nullptr, 0.0, {}},
        {nullptr, std::numeric_limits<double>::infinity(), {}},
        {nullptr, 1e19, {}},
        {"2", 3.0, {2, 3}},
    };
    for (const auto& c : cases) {
        EmbeddedTagPayload payload;
        payload.items = {EmbeddedTagItem{.index = 0, .identifier = QStringLiteral("id3/TPOS"), .stringValue = text(c.value),
                                         .numberValue = c.number},
                         // not disc-like: never counted
                         EmbeddedTagItem{.index = 1, .identifier = QStringLiteral("id3/TRCK"), .stringValue = QStringLiteral("9")}};
        EXPECT_EQ(payload.embeddedDiscIntCandidates(), c.expected) << (c.value ? c.value : "(none)");
    }
}

TEST(EmbeddedTagQueriesTest, TrackNumberItems)
{
    const struct {
        const char* identifier;
        const char* commonKey;
        // A bare xiph/TRACKNUMBER does not count until the common key says trackNumber as well.
        // Identifiers for a total are refused even when the common key names a track.
        bool atom;
    } cases[] = {
        {"id3/TRCK", nullptr, true},
        {"itsk/trkn", nullptr, true},
        {"xiph/TRACKNUMBER", nullptr, false},
        {"xiph/TRACKNUMBER", "trackNumber", true},
        {"xiph/TRACKTOTAL", "track", false},
        {"xiph/TOTALTRACKS", "trackNumber", false},
        {"x/Track Total", "track", false},
        {"itsk/trkt", nullptr, false},
        {nullptr, "TRACK", true},
        {nullptr, nullptr, false},
        {"id3/TIT2", "title", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmbeddedTagItem::declarativeTrackNumberAtom(text(c.identifier), text(c.commonKey)), c.atom)
            << (c.identifier ? c.identifier : "(none)") << " " << (c.commonKey ? c.commonKey : "(none)");
}

TEST(EmbeddedTagQueriesTest, TrackNumbersFromTextAndNumber)
{
    const struct {
        const char* identifier;
        const char* commonKey;
        const char* value;
        std::optional<double> number;
        // Unlike discs, usable text wins over the number: "5" with 6.0 gives only 5. The number
        // steps in when the text gives nothing usable, as with "zero" and 4.0, but only for some
        // identifiers: id3/TRCK takes it, while itsk/trkn and xiph/TRACKNO do not. 1000 is refused
        // from either field.
        QSet<qint64> expected;
    } cases[] = {
        {"id3/TRCK", nullptr, "12/15", std::nullopt, {12}},
        {"id3/TRCK", nullptr, "Track 12", 12.0, {12}},
        {"xiph/TRACK NUMBER", "trackNumber", "Track 12", 12.0, {12}},
        {"xiph/TRACKNO", "trackNumber", "Track 12", 12.0, {}},
        {"id3/TRCK", nullptr, nullptr, 1000.0, {}},
        {"id3/TRCK", nullptr, nullptr, 7.5, {}},
        {"id3/TRCK", nullptr, "5", 6.0, {5}},
        {"id3/TRCK", nullptr, "zero", 4.0, {4}},
        {"id3/TRCK", nullptr, "1000", std::nullopt, {}},
        {"itsk/trkn", nullptr, nullptr, 3.0, {}},
        {"xiph/TRACKTOTAL", "track", "12", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EmbeddedTagPayload payload;
        payload.items = {EmbeddedTagItem{.index = 0, .identifier = text(c.identifier), .commonKey = text(c.commonKey),
                                         .stringValue = text(c.value), .numberValue = c.number}};
        EXPECT_EQ(payload.embeddedTrackIntCandidates(), c.expected) << c.identifier << " " << (c.value ? c.value : "");
        // Both queries must agree on each of these rows.
        EXPECT_EQ(payload.embeddedDeclarativeTrackNumberCandidates(), c.expected);
    }
}

TEST(EmbeddedTagQueriesTest, ArtistAndTitleFirstNonBlankWins)
{
    EmbeddedTagPayload payload;
    // Item 0 is blank and skipped, and item 1 has no common key, so its identifier alone does not
    // make it the artist. Item 2 then supplies the title, matched without regard to case and
    // trimmed to "Second". Items 4 and 5 come too late to change either answer.
    payload.items = {
        {.index = 0, .commonKey = QStringLiteral("title"), .stringValue = QStringLiteral("  \n")},
        {.index = 1, .identifier = QStringLiteral("id3/TPE1"), .stringValue = QStringLiteral("No Common Key")},
        {.index = 2, .commonKey = QStringLiteral("Title"), .stringValue = QStringLiteral("  Second  ")},
        {.index = 3, .commonKey = QStringLiteral("artist"), .stringValue = QStringLiteral("Ann")},
        {.index = 4, .commonKey = QStringLiteral("artist"), .stringValue = QStringLiteral("Bob")},
        {.index = 5, .commonKey = QStringLiteral("title"), .stringValue = QStringLiteral("Third")},
    };
    const auto [artist, title] = payload.embeddedArtistTitleStrings();
    EXPECT_EQ(artist, u"Ann");
    EXPECT_EQ(title, u"Second");
    // With no items both halves are nullopt, not empty strings.
    EXPECT_EQ(EmbeddedTagPayload{}.embeddedArtistTitleStrings(), (std::pair<std::optional<QString>, std::optional<QString>>{}));
}

TEST(EmbeddedTagQueriesTest, RasterArtworkNeedsDataAndALabel)
{
    const std::optional<QString> data = QStringLiteral("binary 40 bytes sha256_sample=00");
    const struct {
        const char* identifier;
        const char* commonKey;
        // Stands for the item's binary data. Without it no label is enough, as the second
        // itsk/covr row shows.
        std::optional<QString> summary;
        // The common key is matched with its case: "artwork" counts and "Artwork" alone does not.
        // The x/iTunesArtwork row passes through its identifier instead.
        bool artwork;
    } cases[] = {
        {"id3/APIC", nullptr, data, true},
        {"itsk/covr", nullptr, data, true},
        {"itsk/covr", "artwork", std::nullopt, false},
        {nullptr, "artwork", data, true},
        {"x/y", "Artwork", data, false},
        {"x/iTunesArtwork", "Artwork", data, true},
        {"xiph/METADATA_BLOCK_PICTURE", nullptr, data, true},
        {"id3/PRIV", nullptr, data, false},
    };
    for (const auto& c : cases) {
        EmbeddedTagPayload payload;
        payload.items = {EmbeddedTagItem{.index = 0, .identifier = text(c.identifier), .commonKey = text(c.commonKey),
                                         .dataSummary = c.summary}};
        EXPECT_EQ(payload.indicatesEmbeddedRasterArtwork(), c.artwork) << (c.identifier ? c.identifier : "(none)");
    }
    EXPECT_FALSE(EmbeddedTagPayload{}.indicatesEmbeddedRasterArtwork());
}

} // namespace
} // namespace kavro
