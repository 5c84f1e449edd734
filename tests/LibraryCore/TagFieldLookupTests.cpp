/*
 * Runs the tag lookup functions over small in-memory lists of metadata items and compares their
 * answers with tables of expected results. Most tests feed each table row through a single
 * function, either as plain text or wrapped in an item, and stream the input into the failure
 * message so that a failing row can be found. Where a lookup falls back to an asset's full item
 * list, a fake asset supplies that list and counts its loads. The tests share only constant key
 * lists and one small helper, so they can run in any order. The last test is different: it
 * compares remembered answers with a rule worked out afresh for generated identifiers.
 */
#include <gtest/gtest.h>

#include "FakeMetadataItemSource.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/TagFieldLookup.h"

#include <QRandomGenerator>

namespace kavro {
namespace {

using namespace AudioMetadataReader;
using test::FakeItem;
using test::FakeMetadataAsset;
using test::makeItem;
using test::makeItems;

// Neither `track` nor `Track` occurs with that case in `xiph/TRACKNUMBER`, so the tests that read
// that item rely on matching that ignores case.
const QStringList kTrackKeys{QStringLiteral("TRCK"), QStringLiteral("track"), QStringLiteral("Track")};
const QStringList kDiscKeys{QStringLiteral("TPOS"), QStringLiteral("disc"), QStringLiteral("Disc")};

// Returning an optional lets a table row tell a blank string from an item with no string at all,
// which is written std::nullopt.
std::optional<QString> text(const char* value) { return QString::fromUtf8(value); }

// The entire string has to be the number: one sign and leading zeros are accepted, while
// surrounding spaces, a fraction, a bare sign and digits outside ASCII give nullopt.
TEST(TagFieldLookup, ParseWholeInteger)
{
    // The limits of qint64 are exact: ...807 parses, and ...808 gives nullopt instead of wrapping
    // round. The minimum comes from numeric_limits because C++ reads a negative literal as minus
    // applied to a positive one, and that positive value does not fit.
    const struct { const char* input; std::optional<qint64> expected; } cases[] = {
        {"0", 0}, {"07", 7}, {"+4", 4}, {"-2", -2}, {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()}, {"9223372036854775808", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt},
        {"3/12", std::nullopt}, {"A1", std::nullopt}, {"١٢", std::nullopt}, {"1.5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseWholeInteger(QString::fromUtf8(c.input)), c.expected) << c.input;
}

// An item's text is tried first and its number only when the text gives nothing usable. Both must
// land in 1 to 999.
TEST(TagFieldLookup, FirstNumberTextThenNumber)
{
    // "/7" gives 7 because the empty part before the slash is passed over. "0" is out of range, so
    // the number 6 is used; "1000" with 1000 fails both ways. "A1" does not parse, and 2.9 is cut
    // to 2, not rounded to 3.
    const struct { std::optional<QString> string; std::optional<double> number; std::optional<int> expected; } cases[] = {
        {text("3/12"), std::nullopt, 3},
        {text("/7"), std::nullopt, 7},
        {text(" 05 "), std::nullopt, 5},
        {text("+4"), std::nullopt, 4},
        {text("0"), 6, 6},
        {text("-2"), std::nullopt, std::nullopt},
        {text("1000"), 1000, std::nullopt},
        {text("A1"), 2.9, 2},
        {text("//"), std::nullopt, std::nullopt},
        {text("  "), 9, 9},
        {std::nullopt, 999, 999},
        {std::nullopt, -3, std::nullopt},
    };
    for (const auto& c : cases) {
        const QList<MetadataItem> items{makeItem({.identifier = "id3/TRCK", .string = c.string, .number = c.number})};
        EXPECT_EQ(firstNumber(items, kTrackKeys, true), c.expected) << c.string.value_or("<none>").toStdString();
    }
}

TEST(TagFieldLookup, FirstNumberPassesOverTrackTotalsOnlyWhenAsked)
{
    // The total stands first in the list, so taking items merely in order cannot explain the 3.
    for (const char* totalId : {"xiph/TRACKTOTAL", "lavf/TotalTracks", "lavf/track_total", "itsk/trkt"}) {
        const QList<MetadataItem> items = makeItems({{.identifier = totalId, .string = "12"},
                                                     {.identifier = "xiph/TRACKNUMBER", .string = "3"}});
        EXPECT_EQ(firstNumber(items, kTrackKeys, true), 3) << totalId;
    }
    const QList<MetadataItem> totalFirst = makeItems({{.identifier = "xiph/TRACKTOTAL", .string = "12"},
                                                      {.identifier = "xiph/TRACKNUMBER", .string = "3"}});
    // With the flag off, the total is a match like any other and wins by position, giving 12
    // instead of 3.
    EXPECT_EQ(firstNumber(totalFirst, kTrackKeys, false), 12);
    const QList<MetadataItem> disc = makeItems({{.identifier = "xiph/DISCTOTAL", .string = "2"},
                                                {.identifier = "xiph/DISCNUMBER", .string = "1"}});
    // Disc lookups behave the same with the flag off: DISCTOTAL comes first, so the answer is 2
    // although the disc number is 1.
    EXPECT_EQ(firstNumber(disc, kDiscKeys, false), 2);
    // Items without an identifier never match a key.
    EXPECT_EQ(firstNumber(makeItems({{.commonKey = "trackNumber", .string = "4"}}), kTrackKeys, true), std::nullopt);
}

TEST(TagFieldLookup, BundledTotalIdentifiers)
{
    // Case, spaces and word order vary among the accepted spellings. `trkn` and `TRKT` differ in
    // their last letter alone, yet just the second is a total, and DISCTOTAL is refused because
    // the check concerns tracks.
    const struct { const char* id; bool expected; } cases[] = {
        {"id3/TRCK", false}, {"itsk/TRKT", true}, {"lavf/Track Total", true}, {"itsk/trkn", false},
        {"xiph/TRACKTOTAL", true}, {"xiph/TOTALTRACKS", true}, {"lavf/ntracks", true},
        {"lavf/NumberOfTracks", true}, {"xiph/TRACKNUMBER", false}, {"xiph/DISCTOTAL", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identifierLooksLikeBundledTotalTrackAdjacent(QString::fromUtf8(c.id)), c.expected) << c.id;
}

TEST(TagFieldLookup, FieldsThatHoldIdentifiers)
{
    // Ending in "id" is not enough: `Paid`, `UFID` and `TRACKID` are refused, while `artistId` and
    // a bare `ID` are accepted. This matters to hint matching, where `lavf/artistId` contains
    // "artist" but must not be read as an artist's name.
    const struct { const char* id; bool expected; } cases[] = {
        {"itsk/----:com.apple.iTunes:MusicBrainz Artist Id", true}, {"id3/TXXX:MusicBrainz Album Type", true},
        {"xiph/MUSICBRAINZ_ALBUMARTISTID", true}, {"xiph/ACOUSTID_FINGERPRINT", true}, {"lavf/DISCOGS_ARTIST_ID", true},
        {"itsk/cnID", true}, {"lavf/artistId", true}, {"xiph/ID", true},
        {"xiph/ARTIST", false}, {"id3/UFID", false}, {"xiph/TRACKID", false}, {"id3/TXXX:Paid", false},
        {"itsk/\u00A9ART", false}, {"id3/TPE2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identifierHoldsAnIdentifier(QString::fromUtf8(c.id)), c.expected) << c.id;
}

TEST(TagFieldLookup, ParseFractionalSlot)
{
    using Slot = FractionalSlot;
    // An empty part is dropped but an unusable one keeps its place: "/12" becomes number 12 with
    // no total, whereas "0/12" has no number and total 12. Likewise "1000/5" loses only its
    // number. Parts after the second are ignored, and when neither half is usable the result is
    // nullopt, not an empty slot.
    const struct { const char* input; std::optional<Slot> expected; } cases[] = {
        {"3/12", Slot{3, 12}}, {"3", Slot{3, std::nullopt}}, {"/12", Slot{12, std::nullopt}},
        {"0/12", Slot{std::nullopt, 12}}, {" 3 / 12 ", Slot{3, 12}}, {"3/12/5", Slot{3, 12}},
        {"1000/5", Slot{std::nullopt, 5}}, {"3/0", Slot{3, std::nullopt}}, {"a/b", std::nullopt},
        {"", std::nullopt}, {"  ", std::nullopt}, {"//", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseFractionalSlot(QString::fromUtf8(c.input)), c.expected) << c.input;
}

TEST(TagFieldLookup, ReadFractionalSlotTakesFirstParsableTextOnly)
{
    // "x" cannot be parsed, so the search must go on to the next item. Which one answers then
    // depends on whether the track total is passed over.
    const QList<MetadataItem> items = makeItems({{.identifier = "id3/TRCK", .string = "x"},
                                                 {.identifier = "xiph/TRACKTOTAL", .string = "7/8"},
                                                 {.identifier = "xiph/TRACKNUMBER", .string = "4/9"}});
    // The parentheses around the expected slot are needed: the preprocessor would otherwise take
    // the comma inside the braces as separating macro arguments.
    EXPECT_EQ(readFractionalSlot(items, kTrackKeys, true), (FractionalSlot{4, 9}));
    EXPECT_EQ(readFractionalSlot(items, kTrackKeys, false), (FractionalSlot{7, 8}));
    // Only text is read here; an item holding just the number 3 gives nothing, although
    // firstNumber accepts such items.
    EXPECT_EQ(readFractionalSlot(makeItems({{.identifier = "id3/TRCK", .number = 3}}), kTrackKeys, true), std::nullopt);
}

TEST(TagFieldLookup, FirstMatchingIntTriesTextThenNumber)
{
    const QStringList hints{QStringLiteral("TBPM"), QStringLiteral("tmpo")};
    // Unlike firstNumber, this takes no leading part of a fraction: "3/12" is refused whole, so
    // the number 7 answers, or nothing does. Zero and 1500 are out of range, and 128.9 is cut to
    // 128.
    const struct { std::optional<QString> string; std::optional<double> number; std::optional<int> expected; } cases[] = {
        {text("128"), std::nullopt, 128}, {text("3/12"), 7, 7}, {text("3/12"), std::nullopt, std::nullopt},
        {std::nullopt, 0, std::nullopt}, {std::nullopt, 128.9, 128}, {text("1500"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QList<MetadataItem> items{makeItem({.identifier = "itsk/TMPO", .string = c.string, .number = c.number})};
        EXPECT_EQ(firstMatchingInt(items, hints), c.expected);
    }
    // A later matching item still supplies the value.
    const QList<MetadataItem> two = makeItems({{.identifier = "id3/TBPM", .string = "0"}, {.identifier = "itsk/tmpo", .number = 90}});
    // The first item matches but its "0" is refused, which must not end the search; the second
    // item then gives 90.
    EXPECT_EQ(firstMatchingInt(two, hints), 90);
}

TEST(TagFieldLookup, FirstStringKeepsBlanksFirstMatchingStringTrimsAndSkipsThem)
{
    const QList<MetadataItem> items = makeItems({{.identifier = "id3/TIT2", .commonKey = "title", .string = ""},
                                                 {.identifier = "id3/TIT2", .commonKey = "title", .string = "  "},
                                                 {.identifier = "xiph/TITLE", .commonKey = "title", .string = " Real "}});
    // The empty string is passed over, but two spaces count as a value and come back untrimmed.
    EXPECT_EQ(firstString(items, u"title"), QStringLiteral("  "));
    EXPECT_EQ(firstString(items, u"Title"), std::nullopt); // the common key must be equal
    // All three items match a hint. The first two are blank once trimmed, so the third answers,
    // without its spaces.
    EXPECT_EQ(firstMatchingString(items, {QStringLiteral("tit2"), QStringLiteral("title")}), QStringLiteral("Real"));
    EXPECT_EQ(firstMatchingString(items, {QStringLiteral("album")}), std::nullopt);
}

TEST(TagFieldLookup, SemicolonSeparatedList)
{
    const QStringList hints{QStringLiteral("TCON"), QStringLiteral("genre")};
    // Pieces are trimmed and empty ones dropped, so the double semicolon adds no entry. Text with
    // nothing but separators gives nullopt, never an empty list.
    const struct { const char* input; std::optional<QStringList> expected; } cases[] = {
        {"Rock; Pop;; Jazz ", QStringList{"Rock", "Pop", "Jazz"}},
        {" ; ", std::nullopt},
        {"Solo", QStringList{"Solo"}},
    };
    for (const auto& c : cases) {
        const QList<MetadataItem> items{makeItem({.identifier = "xiph/GENRE", .string = QString::fromUtf8(c.input)})};
        EXPECT_EQ(readSemicolonSeparatedList(items, hints), c.expected) << c.input;
    }
}

TEST(TagFieldLookup, ReadAlbumArtistMatchesIdentifiersAndFallsBackToFullList)
{
    // The frame name is case-sensitive, so `tpe2` fails where `TPE2` matches, while the
    // spelled-out name is accepted in several forms.
    const struct { const char* id; bool matches; } cases[] = {
        {"id3/TPE2", true}, {"xiph/ALBUMARTIST", true}, {"lavf/AlbumArtist", true}, {"lavf/album_artist", true},
        {"itsk/aART", true}, {"itsk/\u00A9aART", true}, {"id3/tpe2", false}, {"id3/TPE1", false},
        {"id3/TXXX:ALBUM ARTIST", false},
    };
    for (const auto& c : cases) {
        FakeMetadataAsset asset;
        const QList<MetadataItem> common{makeItem({.identifier = QString::fromUtf8(c.id), .string = "  The Band \n"})};
        // Trimming removes the newline as well as the spaces. The conditional names
        // std::optional<QString> because a plain QString and std::nullopt have no common type.
        EXPECT_EQ(readAlbumArtist(common, asset), c.matches ? std::optional<QString>("The Band") : std::nullopt) << c.id;
    }

    // Blank values are skipped; the full list is loaded only when the common list gave nothing.
    FakeMetadataAsset asset;
    asset.items = makeItems({{.identifier = "id3/TPE2", .string = "  "}, {.identifier = "xiph/ALBUMARTIST", .string = "Full"}});
    EXPECT_EQ(readAlbumArtist({}, asset), QStringLiteral("Full"));
    EXPECT_EQ(asset.metadataLoads, 1);
    EXPECT_EQ(readAlbumArtist(makeItems({{.identifier = "id3/TPE2", .string = "Common"}}), asset), QStringLiteral("Common"));
    // The count is still 1 after a second call, which proves that a value in the common list
    // spares the load.
    EXPECT_EQ(asset.metadataLoads, 1);

    FakeMetadataAsset failing;
    // Resetting the optional leaves no list at all, as opposed to an empty one; the lookup must
    // then report no value.
    failing.items.reset();
    EXPECT_EQ(readAlbumArtist({}, failing), std::nullopt);
}

TEST(TagFieldLookup, ReadComposer)
{
    // Found through the common key, the value keeps its spaces; the next check, which has only an
    // identifier to go by, expects them trimmed.
    EXPECT_EQ(readComposer(makeItems({{.identifier = "id3/TCOM", .commonKey = "contributor", .string = " Bach "}})),
              QStringLiteral(" Bach "));
    EXPECT_EQ(readComposer(makeItems({{.identifier = "itsk/\u00A9WRT", .string = " Bach "}})), QStringLiteral("Bach"));
    EXPECT_EQ(readComposer(makeItems({{.identifier = "lavf/Composer", .string = ""}, {.identifier = "xiph/COMPOSER", .string = "B"}})),
              QStringLiteral("B"));
    EXPECT_EQ(readComposer(makeItems({{.identifier = "id3/TPE1", .string = "A"}})), std::nullopt);
}

TEST(TagFieldLookup, ParseYearFromCreationDateItems)
{
    // Noon in the middle of the year keeps the year at 1987 in whatever time zone the date is
    // read.
    const QDateTime midYear(QDate(1987, 6, 15), QTime(12, 0), Qt::UTC);
    // Text is tried first, then the date, then the number, and the year must lie in 1900 to 2100.
    // "04" is too short and "1850" too early, so both rows fall back to the date. " 2004" fails
    // because the text is not trimmed here. "+200" has four characters but not four digits, so the
    // number 1999 is used. 2100.7 is cut to 2100 and passes.
    const struct { std::optional<QString> string; std::optional<QDateTime> date; std::optional<double> number; std::optional<int> expected; } cases[] = {
        {text("2004-05-17"), std::nullopt, std::nullopt, 2004},
        {text("04"), midYear, std::nullopt, 1987},
        {text("1850"), midYear, std::nullopt, 1987},
        {text(" 2004"), std::nullopt, std::nullopt, std::nullopt},
        {text("+200"), std::nullopt, 1999, 1999},
        {std::nullopt, std::nullopt, 2100.7, 2100},
        {std::nullopt, std::nullopt, 2101, std::nullopt},
        {text("1900"), std::nullopt, std::nullopt, 1900},
    };
    for (const auto& c : cases) {
        const QList<MetadataItem> items{
            makeItem({.identifier = "id3/TDRC", .commonKey = "creationDate", .string = c.string, .number = c.number, .date = c.date})};
        EXPECT_EQ(parseYear(items), c.expected) << c.string.value_or("<none>").toStdString();
    }
    // Only creation-date items count; a later one may still give the year.
    EXPECT_EQ(parseYear(makeItems({{.identifier = "id3/TDRC", .string = "2004"},
                                   {.commonKey = "creationDate", .string = "oops"},
                                   {.commonKey = "creationDate", .string = "1999"}})),
              1999);
}

TEST(TagFieldLookup, ParseYearFromFormatSpecificIdentifiers)
{
    // Here the text is trimmed before its first four digits are read, so " 1999-01-01 " gives
    // 1999, whereas the creation-date lookup refuses a leading space.
    const struct { const char* id; const char* value; std::optional<int> expected; } cases[] = {
        {"id3/TDRC", " 1999-01-01 ", 1999},
        {"id3/TDRC", "99", std::nullopt},
        {"id3/TYER", "2001", 2001},
        {"id3/TDOR", "1970", 1970},
        {"caaf/year", "1988", 1988},
        {"itsk/\u00A9day", "2004-05-17T00:00:00Z", 2004},
        {"id3/TXXX:RELEASEYEAR", "1977", 1977},
        {"id3/TXXX:Release Date", "1978-02", 1978},
        {"xiph/DATE", "1979", std::nullopt},   // "date" without "release"
        {"id3/tdrc", "1980", std::nullopt},    // frame names are case-sensitive here
    };
    for (const auto& c : cases) {
        FakeMetadataAsset asset;
        asset.items = QList<MetadataItem>{makeItem({.identifier = QString::fromUtf8(c.id), .string = QString::fromUtf8(c.value)})};
        EXPECT_EQ(parseYearFromFormatSpecific(asset), c.expected) << c.id << " " << c.value;
    }
    FakeMetadataAsset numberOnly;
    numberOnly.items = makeItems({{.identifier = "id3/TYER", .string = "n/a", .number = 1995}});
    // "n/a" holds no year, so the same item's number is used.
    EXPECT_EQ(parseYearFromFormatSpecific(numberOnly), 1995);
    FakeMetadataAsset failing;
    failing.items.reset();
    EXPECT_EQ(parseYearFromFormatSpecific(failing), std::nullopt);
}

TEST(TagFieldLookup, CompilationFlagAndIsoDatePrefix)
{
    // Unrecognised text counts as set: "2" and "maybe" are true. Only blank text and the negative
    // words, in any case and with spaces around them, are false.
    const struct { const char* input; bool expected; } flags[] = {
        {"Yes", true}, {" TRUE ", true}, {"1", true}, {"on", true}, {" OFF ", false}, {"0", false},
        {"no", false}, {"False", false}, {"2", true}, {"maybe", true}, {"", false}, {"   ", false},
    };
    for (const auto& c : flags)
        EXPECT_EQ(parseCompilationFlag(QString::fromUtf8(c.input)), c.expected) << c.input;

    // The prefix ends at the first character that cannot belong to a date, such as the T before a
    // time, and text starting with a letter gives an empty string. Arabic-Indic digits are kept as
    // they are, although parseWholeInteger refuses them.
    const struct { const char* input; const char* expected; } dates[] = {
        {" 2004-05-17T10:00:00Z", "2004-05-17"}, {"2004", "2004"}, {"May 2004", ""}, {"", ""},
        {"2003-07-14 ", "2003-07-14"}, {"\u0662\u0660\u0660\u0664-01", "\u0662\u0660\u0660\u0664-01"},
    };
    for (const auto& c : dates)
        EXPECT_EQ(normalizedIsoDatePrefix(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(TagFieldLookup, LoadsValuesOnlyOfMatchingItemsAndStopsAtTheFirstAccepted)
{
    // Each counter is handed to one item and goes up when that item's value is loaded, so a lookup
    // that reads too much shows up even if its answer is right.
    auto otherLoads = std::make_shared<int>(0);
    auto laterLoads = std::make_shared<int>(0);
    const QList<MetadataItem> items{
        makeItem({.identifier = "id3/TIT2", .commonKey = "title", .string = "T"}, otherLoads),
        makeItem({.identifier = "id3/TRCK", .string = "5"}),
        makeItem({.identifier = "xiph/TRACKNUMBER", .string = "6"}, laterLoads),
    };
    EXPECT_EQ(firstNumber(items, kTrackKeys, true), 5);
    // "5" without a total is already an accepted slot, so the later track item must stay unread in
    // this call too.
    EXPECT_EQ(readFractionalSlot(items, kTrackKeys, true), (FractionalSlot{5, std::nullopt}));
    EXPECT_EQ(*otherLoads, 0);
    EXPECT_EQ(*laterLoads, 0);
}


// Each thread decides an identifier once per hint list and remembers it: over generated
// identifiers (key spaces, cases, fields that hold identifiers, non-ASCII names) and several hint
// lists (kept, or made anew for each call), asked in turn, twice, and past the number of identifiers
// remembered, every answer is the rule's: the identifier holds no identifier and contains a hint,
// ignoring case in the locale.
TEST(TagFieldLookup, IdentifierHintsAnswerAsTheRuleAcrossRepeatsAndLists)
{
    const QList<QStringList> lists{{QStringLiteral("composer"), QStringLiteral("\u00A9wrt")},
                                   {QStringLiteral("label"), QStringLiteral("publisher"), QStringLiteral("TPUB")},
                                   {QStringLiteral("Artist")},
                                   {QStringLiteral("\u0130ssue")}};
    const QStringList spaces{QStringLiteral("id3/"), QStringLiteral("xiph/"), QStringLiteral("itsk/"), QStringLiteral("ape/"), QString()};
    const QStringList names{QStringLiteral("COMPOSER"), QStringLiteral("\u00A9wrt"), QStringLiteral("TPUB"), QStringLiteral("Label"),
                            QStringLiteral("ARTIST"), QStringLiteral("MusicBrainz Artist Id"), QStringLiteral("artistId"),
                            QStringLiteral("TXXX:Publisher"), QStringLiteral("\u0130SSUE"), QStringLiteral("issue"), QStringLiteral("TIT2")};
    // The expected answer is worked out from scratch on every call and keeps no memory, so a stale
    // remembered answer shows up as a difference.
    const auto rule = [](const QStringList& hints, const QString& identifier) {
        if (identifierHoldsAnIdentifier(identifier))
            return false;
        for (const QString& hint : hints)
            if (Text::localeLowercased(identifier).contains(Text::localeLowercased(hint)))
                return true;
        return false;
    };
    // Fixed seeds produce the same identifiers on every run, so a failure can be repeated from the
    // seed in its message.
    for (const quint32 seed : {1u, 2u, 3u}) {
        QRandomGenerator random(seed);
        QStringList identifiers;
        for (int i = 0; i < 5000; ++i) {
            QString name = names.at(random.bounded(int(names.size())));
            if (random.bounded(2))
                name = name.toLower();
            // About a third of the identifiers get their index as a suffix, which makes them
            // distinct. The others come from at most 110 combinations (5 spaces, 11 names, 2
            // cases), so they recur within a pass.
            identifiers.append(spaces.at(random.bounded(int(spaces.size()))) + name
                               + (random.bounded(3) == 0 ? QString::number(i) : QString()));
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString& identifier : identifiers) {
                const TagItem item(makeItem({.identifier = identifier}));
                for (const QStringList& hints : lists) {
                    // ASSERT ends the test at the first mismatch; the loops make 240,000
                    // comparisons (3 seeds, 2 passes, 5000 identifiers, 4 lists, 2 checks), and a
                    // broken rule could otherwise flood the output.
                    ASSERT_EQ(IdentifierHints(hints).matches(item), rule(hints, identifier))
                        << "seed " << seed << ", pass " << pass << ": " << identifier.toStdString() << " against "
                        << hints.join(u',').toStdString();
                    // A list made for the call: the next one made is likely to get its freed buffer.
                    QStringList fresh;
                    // Appending one hint at a time gives the list a buffer of its own; a plain
                    // copy of a QList would share the original's.
                    for (const QString& hint : hints)
                        fresh.append(hint);
                    // An answer remembered by the buffer's address alone could belong to the
                    // previous list, which held other hints, and would fail here.
                    ASSERT_EQ(IdentifierHints(fresh).matches(item), rule(hints, identifier))
                        << "seed " << seed << ", pass " << pass << ": " << identifier.toStdString() << " against a new "
                        << hints.join(u',').toStdString();
                }
            }
        }
    }
    // The common key equals a hint, but hints look at the identifier only, and this item has none.
    EXPECT_FALSE(IdentifierHints(lists.first()).matches(TagItem(makeItem({.commonKey = "composer"}))));
}

} // namespace
} // namespace kavro
