
/*
 * Pins down how the three browse summary records turn into JSON and back, and how they compare and
 * hash, then checks the codes and sentences of the repository errors. Encoding is compared byte
 * for byte, so key order and left-out keys are part of what must hold. Decoding is tried with both
 * good and broken input, where broken input must throw JsonDecodingError. Equality and hashing are
 * tested together because QSet needs both to agree. Each test builds its own values, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

using namespace kavro;

namespace {

// An album with each optional set. Its maxTrackId is above 4294967296, so an id squeezed into 32
// bits anywhere on the way would show up as a mismatch. Each call builds a new value, which lets
// the hash test compare two albums that were made separately.
AlbumSummary fullAlbum()
{
    return AlbumSummary{.albumKey = QStringLiteral("a2V5"),
                        .album = QStringLiteral("Blue"),
                        .artist = QStringLiteral("Joni Mitchell"),
                        .trackCount = 10,
                        .playCount = 42,
                        .maxTrackId = 9000000000LL,
                        .year = 1971,
                        .representativeGenre = QStringLiteral("Folk, Rock"),
                        .representativeCompiledBy = QStringLiteral("DJ"),
                        .representativeAlbumArtist = QStringLiteral("Joni Mitchell")};
}

// Gives the object form for the fromJson overload that takes one. Text that isn't valid JSON
// yields an empty object here, not an error, so keep the literals well formed or an expected throw
// may come for the wrong reason.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(BrowseSummaryRecords, AlbumWithoutOptionalsEncodesExactlyTheSixRequiredKeysInFieldOrder)
{
    const AlbumSummary album{.albumKey = QStringLiteral("k"), .album = QStringLiteral("A"), .artist = QStringLiteral("B"),
                             .trackCount = 1, .playCount = 0, .maxTrackId = 7};
    // Comparing bytes checks the order as well as the content. Absent optionals must leave no key
    // behind, not even one holding null.
    EXPECT_EQ(album.toJsonBytes(),
              QByteArray(R"({"albumKey":"k","album":"A","artist":"B","trackCount":1,"playCount":0,"maxTrackId":7})"));
    // QJsonObject sorts its keys, so the object form can't show field order and only the number of
    // keys is checked.
    EXPECT_EQ(album.toJson().keys().size(), 6);
    // Optionals follow the six required keys, and the large id must appear as plain digits.
    EXPECT_EQ(fullAlbum().toJsonBytes(),
              QByteArray(R"({"albumKey":"a2V5","album":"Blue","artist":"Joni Mitchell","trackCount":10,"playCount":42,)"
                         R"("maxTrackId":9000000000,"year":1971,"representativeGenre":"Folk, Rock",)"
                         R"("representativeCompiledBy":"DJ","representativeAlbumArtist":"Joni Mitchell"})"));
}

TEST(BrowseSummaryRecords, ArtistAndTagEncodeInFieldOrder)
{
    const ArtistSummary performer{.artist = QStringLiteral("X"), .trackCount = 2, .playCount = 3, .maxTrackId = 4,
                                  .matchesAsTrackPerformer = true};
    // browseArtistId is unset here, so its key is missing and the flag follows maxTrackId
    // directly.
    EXPECT_EQ(performer.toJsonBytes(),
              QByteArray(R"({"artist":"X","trackCount":2,"playCount":3,"maxTrackId":4,"matchesAsTrackPerformer":true})"));
    ArtistSummary headliner = performer;
    headliner.browseArtistId = 11;
    headliner.matchesAsTrackPerformer = false;
    // Once set, browseArtistId lands before the flag. The flag is written even when false, since
    // decoding requires it.
    EXPECT_EQ(headliner.toJsonBytes(),
              QByteArray(R"({"artist":"X","trackCount":2,"playCount":3,"maxTrackId":4,"browseArtistId":11,"matchesAsTrackPerformer":false})"));
    const BrowseTagSummary tag{.name = QStringLiteral("Jazz"), .trackCount = 5, .maxTrackId = 6};
    EXPECT_EQ(tag.toJsonBytes(), QByteArray(R"({"name":"Jazz","trackCount":5,"maxTrackId":6})"));
}

TEST(BrowseSummaryRecords, RoundTripsThroughJson)
{
    // The second album covers the bare end: an empty key, null texts and counts left at their
    // defaults. Qt treats a null and an empty QString as equal, so a text that comes back empty
    // still matches.
    const AlbumSummary albums[] = {fullAlbum(), AlbumSummary{.albumKey = QStringLiteral(""), .album = QString(), .artist = QString()}};
    for (const AlbumSummary& album : albums) {
        EXPECT_EQ(AlbumSummary::fromJson(album.toJsonBytes()), album);
        // The object overload has to find fields by key, because the object no longer holds them
        // in field order.
        EXPECT_EQ(AlbumSummary::fromJson(album.toJson()), album);
    }
    // One artist has a non-ASCII name and an id, the other has zero counts and no id, so both
    // states of the optional make the trip.
    const ArtistSummary artists[] = {
        {.artist = QStringLiteral("Björk"), .trackCount = 1, .playCount = 2, .maxTrackId = 3, .browseArtistId = 4, .matchesAsTrackPerformer = false},
        {.artist = QStringLiteral("X"), .trackCount = 0, .playCount = 0, .maxTrackId = 0, .browseArtistId = std::nullopt, .matchesAsTrackPerformer = true},
    };
    for (const ArtistSummary& artist : artists)
        EXPECT_EQ(ArtistSummary::fromJson(artist.toJsonBytes()), artist);
    const BrowseTagSummary tag{.name = QStringLiteral("Jazz"), .trackCount = 5, .maxTrackId = 6};
    EXPECT_EQ(BrowseTagSummary::fromJson(tag.toJsonBytes()), tag);
}

TEST(BrowseSummaryRecords, DecodingRules)
{
    // Left without its closing brace on purpose: each use adds its own tail, such as
    // ,"year":null,"extra":1} to finish the object.
    const char* base = R"({"albumKey":"k","album":"A","artist":"B","trackCount":1,"playCount":2,"maxTrackId":3)";
    // Null and missing optionals are absent; unknown keys are ignored.
    const AlbumSummary withNullYear = AlbumSummary::fromJson(QByteArray(base) + R"(,"year":null,"extra":1})");
    EXPECT_EQ(withNullYear.year, std::nullopt);
    EXPECT_EQ(withNullYear.representativeGenre, std::nullopt);
    EXPECT_EQ(ArtistSummary::fromJson(QByteArray(R"({"artist":"X","trackCount":1,"playCount":1,"maxTrackId":1,"matchesAsTrackPerformer":false})"))
                  .browseArtistId,
              std::nullopt);

    // The first five entries are well-formed objects with a single thing wrong, so the throw can
    // be put down to that one field. Numbers are not converted: "1" is not read as 1, and 1.5 is
    // not cut to 1. An optional may be null, but a value of the wrong type still throws.
    const QByteArray failures[] = {
        R"({"albumKey":"k","album":"A","artist":"B","trackCount":1,"playCount":2})",                    // no maxTrackId
        R"({"albumKey":"k","album":"A","artist":null,"trackCount":1,"playCount":2,"maxTrackId":3})",   // null required
        R"({"albumKey":"k","album":"A","artist":"B","trackCount":"1","playCount":2,"maxTrackId":3})",  // wrong type
        R"({"albumKey":"k","album":"A","artist":"B","trackCount":1.5,"playCount":2,"maxTrackId":3})",  // not an integer
        QByteArray(base) + R"(,"year":"1971"})",                                                       // mistyped optional
        R"(["k"])",                                                                                     // not keyed
        R"({"albumKey":)",                                                                              // not JSON
    };
    // The failing JSON is added to the message because all entries share this one check.
    for (const QByteArray& json : failures)
        EXPECT_THROW(AlbumSummary::fromJson(json), JsonDecodingError) << json.constData();
    // The flag has no fallback: leaving it out throws, and so does the number 0 in place of false.
    EXPECT_THROW(ArtistSummary::fromJson(QByteArray(R"({"artist":"X","trackCount":1,"playCount":1,"maxTrackId":1})")), JsonDecodingError);
    EXPECT_THROW(ArtistSummary::fromJson(QByteArray(R"({"artist":"X","trackCount":1,"playCount":1,"maxTrackId":1,"matchesAsTrackPerformer":0})")),
                 JsonDecodingError);
    // The object overload must report a missing maxTrackId with the same error type as the bytes
    // overload.
    EXPECT_THROW(BrowseTagSummary::fromJson(parse(R"({"name":"Jazz","trackCount":5})")), JsonDecodingError);
}

TEST(BrowseSummaryRecords, IdentityIsNarrowerThanEquality)
{
    const AlbumSummary a = fullAlbum();
    AlbumSummary b = a;
    // Only the count changes, 10 to 11. The id must stay the same while equality notices the
    // change, so a list can see that it is the same album with new content.
    b.trackCount = 11;
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    // The second a is dropped as a duplicate while b stays, which leaves 2. A set goes by full
    // equality, not by id.
    EXPECT_EQ(QSet<AlbumSummary>({a, b, a}).size(), 2);

    // An absent year is a difference from 1971, not a wildcard that matches it.
    AlbumSummary noYear = a;
    noYear.year.reset();
    EXPECT_NE(a, noYear);
    EXPECT_EQ(qHash(a), qHash(fullAlbum()));

    const ArtistSummary headliner{.artist = QStringLiteral("X"), .trackCount = 1, .playCount = 1, .maxTrackId = 1};
    ArtistSummary performer = headliner;
    // The headliner leaves this flag at its default, so the inequality below also shows that the
    // default is false. Both share an id, so code that keys artists by id alone can't tell the two
    // apart.
    performer.matchesAsTrackPerformer = true;
    EXPECT_EQ(headliner.id(), performer.id());
    EXPECT_NE(headliner, performer);
    EXPECT_EQ(QSet<ArtistSummary>({headliner, performer}).size(), 2);

    const BrowseTagSummary tag{.name = QStringLiteral("Jazz"), .trackCount = 5, .maxTrackId = 6};
    BrowseTagSummary moreTracks = tag;
    moreTracks.trackCount = 6;
    EXPECT_EQ(tag.id(), moreTracks.id());
    EXPECT_NE(tag, moreTracks);
}

TEST(BrowseSummaryRecords, RepositoryErrorsCarryTheirUserSentenceAndCode)
{
    using K = LibraryRepositoryError::Kind;
    // Codes are written out as numbers, so reordering the kinds in a way that shifts a code fails
    // here. The sentences use the curly apostrophe U+2019 and are compared exactly; a plain '
    // would not match.
    const struct {
        K kind;
        int code;
        const char16_t* message;
    } cases[] = {
        {K::trackNotFound, 0, u"That track is no longer in the library."},
        {K::playlistNotFound, 1, u"That playlist is no longer in the library."},
        {K::libraryFolderPersistFailed, 2,
         u"Couldn\u2019t save the library folder. Try again, or restart Kavro if the problem continues."},
        {K::importEncodingProfileEncodeFailed, 3, u"Couldn\u2019t record import encoding settings for this track."},
        {K::operationUnavailable, 4, u"This library operation isn\u2019t available in this version of Kavro."},
        {K::playlistRulesUnreadable, 5,
         u"This smart playlist\u2019s saved rules couldn\u2019t be read. Delete the playlist and make it again."},
        {K::playlistTakesNoTracks, 6, u"A live smart playlist\u2019s rules choose its tracks, so none can be added to it."},
    };
    for (const auto& c : cases) {
        const LibraryRepositoryError error(c.kind);
        EXPECT_EQ(error.code(), c.code);
        // The same sentence must come out by three routes: the two methods on the error and the
        // general LibraryErrorDescription lookup.
        EXPECT_EQ(error.errorDescription(), QString::fromUtf16(c.message));
        EXPECT_EQ(error.userFacingDescription(), QString::fromUtf16(c.message));
        EXPECT_EQ(LibraryErrorDescription::userMessage(error), QString::fromUtf16(c.message));
        // Two errors built separately from one kind must be equal and hash alike.
        EXPECT_EQ(error, LibraryRepositoryError(c.kind));
        EXPECT_EQ(qHash(error), qHash(LibraryRepositoryError(c.kind)));
    }
    EXPECT_FALSE(LibraryRepositoryError(K::trackNotFound) == LibraryRepositoryError(K::playlistNotFound));
}

// Composed and decomposed spellings of a text make equal summaries with equal hashes, so a set
// keeps one; any other difference still counts.
TEST(BrowseSummaryRecords, TextComparesByCanonicalEquivalenceAndHashesAlike)
{
    // Both spell the same name: the first holds é as one code point, 5 UTF-16 units in all, the
    // second as e plus the combining accent U+0301, 6 units. A plain QString comparison calls them
    // different.
    const QString nfc = QStringLiteral("Ren\u00E9e");
    const QString nfd = QStringLiteral("Rene\u0301e");
    // Positional values follow the order of the record's fields, so moving a field means changing
    // these lists too.
    const AlbumSummary album{nfc, nfc, nfc, 3, 1, 9, 2001, nfc, nfc, nfc};
    const AlbumSummary albumNfd{nfd, nfd, nfd, 3, 1, 9, 2001, nfd, nfd, nfd};
    AlbumSummary albumOtherGenre = albumNfd;
    // Differs from the name above by its lowercase r, to show that case still counts.
    albumOtherGenre.representativeGenre = QStringLiteral("renée");
    AlbumSummary albumNoGenre = album;
    albumNoGenre.representativeGenre.reset();
    EXPECT_EQ(album, albumNfd);
    // Equal values must hash alike under the same seed, here 7. If the two spellings hashed
    // differently, the set below could keep both even though they compare equal.
    EXPECT_EQ(qHash(album, 7), qHash(albumNfd, 7));
    // The extra parentheses stop the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ((QSet<AlbumSummary>{album, albumNfd}).size(), 1);
    EXPECT_NE(album, albumOtherGenre);
    // A missing genre must not equal a present one, whichever spelling the other texts use.
    EXPECT_NE(album, albumNoGenre);

    const ArtistSummary artist{nfc, 3, 1, 9, 4, false};
    const ArtistSummary artistNfd{nfd, 3, 1, 9, 4, false};
    EXPECT_EQ(artist, artistNfd);
    EXPECT_EQ(qHash(artist, 7), qHash(artistNfd, 7));
    // The name is only spelled differently, which doesn't count, so the flag alone has to make
    // these two unequal.
    EXPECT_NE(artist, (ArtistSummary{nfd, 3, 1, 9, 4, true}));

    const BrowseTagSummary tag{nfc, 3, 9};
    const BrowseTagSummary tagNfd{nfd, 3, 9};
    EXPECT_EQ(tag, tagNfd);
    EXPECT_EQ(qHash(tag, 7), qHash(tagNfd, 7));
    EXPECT_EQ((QSet<BrowseTagSummary>{tag, tagNfd}).size(), 1);
    // Uppercasing gives a different text, not another spelling of the same one, so the tags stay
    // apart.
    EXPECT_NE(tag, (BrowseTagSummary{nfd.toUpper(), 3, 9}));
}
