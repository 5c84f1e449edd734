/*
 * Checks how edits to a track's tags are held, applied and carried as JSON. TrackMetadataPatch has
 * a few fields and keeps companion lists in step, while TrackCanonicalTagPatch replaces facets
 * exactly as given. Both are applied to CanonicalTrackTags, the narrow one first, so that the
 * canonical one wins where they overlap; the tags then yield the values for the hot row, with
 * fallbacks. MetadataPatchItem carries both patches under a track id. Throughout, an unset field
 * leaves the tag alone, whereas an empty text or list is an edit.
 */
#include <gtest/gtest.h>

#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/TrackMetadataPatch.h"
#include "LibraryCore/Model/CanonicalTagsEmbeddedPassthroughCoverage.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Support/JsonDecodingError.h"

#include <QJsonDocument>

using namespace kavro;

namespace {

// A text that does not parse gives an empty object and no error, so the literals passed in have to
// be valid JSON.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QStringList list(std::initializer_list<const char16_t*> entries)
{
    QStringList result;
    for (const char16_t* entry : entries)
        result.append(QString::fromUtf16(entry));
    return result;
}

// A filter that lets every key through, for tests that want the full list of touched keys.
const auto acceptAll = [](const QString&) { return true; };

} // namespace

TEST(TrackCanonicalTagPatch, EmptinessAndTouchedKeys)
{
    const TrackCanonicalTagPatch empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.touchingKeys(acceptAll).isEmpty());
    CanonicalTrackTags tags;
    tags.title = QStringLiteral("Same");
    // The copy is compared as a whole, so an empty patch may not disturb any facet.
    CanonicalTrackTags applied = tags;
    applied.apply(empty);
    EXPECT_EQ(applied, tags);

    // A list that is present but empty is an edit that clears the artists. Emptiness asks whether
    // a field is set, not what it holds.
    TrackCanonicalTagPatch emptyArtists;
    emptyArtists.artists = QStringList();
    EXPECT_FALSE(emptyArtists.isEmpty());
    EXPECT_EQ(emptyArtists.touchingKeys(acceptAll), QStringList{QStringLiteral("artists")});

    // The fields are set out of order on purpose; the keys come back in a fixed order with title
    // first and grouping last. They are the facet names, such as isCompilation, and not the JSON
    // spelling is_compilation.
    TrackCanonicalTagPatch several;
    several.grouping = QStringLiteral("g");
    several.bpm = 100;
    several.label = QStringLiteral("l");
    several.title = QStringLiteral("t");
    several.isCompilation = false;
    EXPECT_EQ(several.touchingKeys(acceptAll), list({u"title", u"label", u"bpm", u"isCompilation", u"grouping"}));
    // The filter drops keys without changing the order of the rest: label passes by its first
    // letter, grouping by its name.
    EXPECT_EQ(several.touchingKeys([](const QString& key) { return key.startsWith(u'l') || key == u"grouping"; }),
              list({u"label", u"grouping"}));
    // The title is touched too but is not in this list; the remaining keys keep the order of
    // touchingKeys.
    EXPECT_EQ(CanonicalTagsEmbeddedPassthroughCoverage::keysLikelyIndexedOnly(several),
              list({u"label", u"bpm", u"isCompilation", u"grouping"}));

    TrackCanonicalTagPatch titleLabelBpm;
    titleLabelBpm.title = QStringLiteral("t");
    titleLabelBpm.label = QStringLiteral("l");
    titleLabelBpm.bpm = 90;
    EXPECT_EQ(CanonicalTagsEmbeddedPassthroughCoverage::keysLikelyIndexedOnly(titleLabelBpm), list({u"label", u"bpm"}));
}

TEST(TrackCanonicalTagPatch, EveryFacetIsAPatchField)
{
    // A patch touching every facet names exactly the catalog's keys.
    const QJsonObject all = object(R"({"title":"","artist":"","artists":[],"album":"","album_artist":"","artwork_path":"",
        "album_sort":"","album_artist_sort":"","artist_sort":"","title_sort":"","genre":"","genres":[],"year":1,
        "release_date":"","original_release_date":"","track":1,"track_total":1,"disc":1,"disc_total":1,"composer":"",
        "performers":[],"label":"","bpm":1,"subtitle":"","remixer":"","mixer":"","producer":"","engineer":"",
        "arranger":"","conductor":"","compiled_by":"","is_compilation":true,"comment":"","grouping":""})");
    const TrackCanonicalTagPatch patch = TrackCanonicalTagPatch::fromJson(all);
    const QStringList touched = patch.touchingKeys(acceptAll);
    // Counted on the list before it becomes a set, because a set would hide a key that is named
    // twice.
    EXPECT_EQ(touched.size(), 34);
    EXPECT_EQ(QSet<QString>(touched.cbegin(), touched.cend()), CanonicalTrackTagsCatalog::allFacetKeysSet());
    // Writing the patch back must give the same object, which catches a field that is read under
    // one key and written under another.
    EXPECT_EQ(patch.toJson(), all);
}

TEST(TrackCanonicalTagPatch, ApplyReplacesPresentFieldsUnchanged)
{
    CanonicalTrackTags tags;
    tags.title = QStringLiteral("Old");
    tags.artist = QStringLiteral("Kept");
    tags.artists = list({u"A", u"B"});
    tags.year = 1990;
    tags.isCompilation = true;

    // Four fields are set and the rest left out. The title keeps its spaces, the empty list clears
    // the artists and false replaces true, while the artist and the year, which the patch does not
    // name, stay as they were.
    TrackCanonicalTagPatch patch;
    patch.title = QStringLiteral("  New  ");
    patch.artists = QStringList();
    patch.genre = QStringLiteral("Jazz");
    patch.isCompilation = false;
    tags.apply(patch);

    EXPECT_EQ(tags.title, QStringLiteral("  New  "));
    EXPECT_EQ(tags.artist, QStringLiteral("Kept"));
    EXPECT_TRUE(tags.artists.isEmpty());
    EXPECT_EQ(tags.genre, QStringLiteral("Jazz"));
    EXPECT_TRUE(tags.genres.isEmpty()); // no companion derived from a canonical patch
    EXPECT_EQ(tags.year, 1990);
    EXPECT_EQ(tags.isCompilation, false);
}

// The base has a filled list beside each single value, so a list that was not updated with its
// value shows up as a stale "Old", "Rock" or "Bach". Fields a case does not edit are expected as
// in the base.
TEST(TrackCanonicalTagPatch, NarrowPatchKeepsCompanionListsInStep)
{
    CanonicalTrackTags base;
    base.artist = QStringLiteral("Old");
    base.artists = list({u"Old"});
    base.genre = QStringLiteral("Rock");
    base.genres = list({u"Rock", u"Pop"});
    base.composer = QStringLiteral("Bach");
    base.performers = list({u"Bach"});

    struct Case {
        const char* name;
        TrackMetadataPatch patch;
        std::optional<QString> artist;
        QStringList artists;
        std::optional<QString> genre;
        QStringList genres;
        std::optional<QString> composer;
        QStringList performers;
    };
    // Blank texts do not act alike: a blank genre or composer removes the value and its list,
    // while a blank artist is kept as typed and just its list is emptied.
    TrackMetadataPatch blankGenre;
    blankGenre.genre = QStringLiteral("   ");
    TrackMetadataPatch blankArtist;
    blankArtist.artist = QStringLiteral("  ");
    TrackMetadataPatch padded;
    padded.genre = QStringLiteral(" Jazz ");
    padded.composer = QStringLiteral(" Ravel ");
    padded.artist = QStringLiteral(" Satie ");
    TrackMetadataPatch blankComposer;
    // A null string in a set field still counts as an edit, here a blank one. Left unset, the
    // field would keep Bach.
    blankComposer.composer = QString();
    TrackMetadataPatch typedLists;
    // Split at the semicolons, trimmed and with empty pieces dropped, "Ann; Bo ;; Cy" gives Ann,
    // Bo and Cy. The artist and the composer keep the whole typed text, but the genre keeps its
    // first entry, Jazz.
    typedLists.artist = QStringLiteral("Ann; Bo ;; Cy");
    typedLists.genre = QStringLiteral("Jazz; Hard Bop");
    typedLists.composer = QStringLiteral("Bach; Ravel");
    const Case cases[] = {
        {"blank genre clears", blankGenre, QStringLiteral("Old"), list({u"Old"}), std::nullopt, {}, QStringLiteral("Bach"), list({u"Bach"})},
        {"blank artist stays blank", blankArtist, QStringLiteral("  "), {}, QStringLiteral("Rock"), list({u"Rock", u"Pop"}), QStringLiteral("Bach"), list({u"Bach"})},
        {"padded values", padded, QStringLiteral(" Satie "), list({u"Satie"}), QStringLiteral(" Jazz "), list({u"Jazz"}), QStringLiteral(" Ravel "), list({u"Ravel"})},
        {"blank composer clears", blankComposer, QStringLiteral("Old"), list({u"Old"}), QStringLiteral("Rock"), list({u"Rock", u"Pop"}), std::nullopt, {}},
        {"typed lists split as indexing splits them, the first genre shown", typedLists, QStringLiteral("Ann; Bo ;; Cy"),
         list({u"Ann", u"Bo", u"Cy"}), QStringLiteral("Jazz"), list({u"Jazz", u"Hard Bop"}), QStringLiteral("Bach; Ravel"),
         list({u"Bach", u"Ravel"})},
    };
    for (const Case& c : cases) {
        // Each case starts from a new copy, so no edit carries over into the next one.
        CanonicalTrackTags tags = base;
        tags.applyNarrowHotFields(c.patch);
        EXPECT_EQ(tags.artist, c.artist) << c.name;
        EXPECT_EQ(tags.artists, c.artists) << c.name;
        EXPECT_EQ(tags.genre, c.genre) << c.name;
        EXPECT_EQ(tags.genres, c.genres) << c.name;
        EXPECT_EQ(tags.composer, c.composer) << c.name;
        EXPECT_EQ(tags.performers, c.performers) << c.name;
    }

    // A blank narrow artist with no album artist: the row keeps its previous artist.
    CanonicalTrackTags blank = base;
    // The artist is blank, its list is empty and the base has no album artist, so nothing is left
    // but the previous value handed in.
    blank.applyNarrowHotFields(blankArtist);
    EXPECT_EQ(blank.primaryArtistForHotRow(QStringLiteral("Previous")), QStringLiteral("Previous"));

    // The other narrow fields map to their facets untrimmed; artwork requests touch no facet.
    TrackMetadataPatch fields;
    fields.title = QStringLiteral(" T ");
    fields.album = QString();
    fields.trackNumber = 7;
    fields.discNumber = 2;
    fields.year = 2004;
    // Has no counterpart in the expected tags below: it asks for work on the file and not for a
    // change of tags.
    fields.embedSiblingCoverArtIntoFileIfMissing = true;
    CanonicalTrackTags numbered = base;
    numbered.applyNarrowHotFields(fields);
    CanonicalTrackTags expected = base;
    expected.title = QStringLiteral(" T ");
    expected.album = QString();
    expected.track = 7;
    expected.disc = 2;
    expected.year = 2004;
    // Comparing whole objects also shows that the artist, genre and composer lists were left
    // alone.
    EXPECT_EQ(numbered, expected);
}

TEST(TrackCanonicalTagPatch, CanonicalPatchAppliedAfterNarrowWins)
{
    CanonicalTrackTags tags;
    TrackMetadataPatch narrow;
    narrow.genre = QStringLiteral("Jazz");
    TrackCanonicalTagPatch canonical;
    canonical.genres = list({u"Jazz", u"Blues"});
    // The narrow patch first derives the genres {Jazz}, which the canonical one then replaces with
    // {Jazz, Blues}. In the other order the derived list would overwrite the longer one. The genre
    // itself stays, as the canonical patch does not set it.
    tags.applyNarrowHotFields(narrow);
    tags.apply(canonical);
    EXPECT_EQ(tags.genre, QStringLiteral("Jazz"));
    EXPECT_EQ(tags.genres, list({u"Jazz", u"Blues"}));
}

TEST(CanonicalTagsHotValues, ColumnValuesAndFallbacks)
{
    CanonicalTrackTags tags;
    // With no tags set, each value falls back to the one handed in. Genre and composer may have no
    // previous value at all, and then the result is unset.
    EXPECT_EQ(tags.titleForHotRow(QStringLiteral("prev")), QStringLiteral("prev"));
    EXPECT_EQ(tags.albumForHotRow(QStringLiteral("prev")), QStringLiteral("prev"));
    EXPECT_EQ(tags.primaryArtistForHotRow(QStringLiteral("prev")), QStringLiteral("prev"));
    EXPECT_EQ(tags.primaryGenreHotValue(std::nullopt), std::nullopt);
    EXPECT_EQ(tags.primaryGenreHotValue(QStringLiteral("g")), QStringLiteral("g"));
    EXPECT_EQ(tags.primaryComposerHotValue(QStringLiteral("c")), QStringLiteral("c"));

    // A tag is trimmed on its way to the row. A line break alone counts as blank, so the album
    // falls back, and the previous value is passed on with its spaces.
    tags.title = QStringLiteral(" Title ");
    tags.album = QStringLiteral("\n");
    EXPECT_EQ(tags.titleForHotRow(QStringLiteral("prev")), QStringLiteral("Title"));
    EXPECT_EQ(tags.albumForHotRow(QStringLiteral(" prev ")), QStringLiteral(" prev ")); // previous unchanged

    // Artist: artist, then album artist, then the artists list.
    tags.artist = QStringLiteral(" ");
    tags.albumArtist = QStringLiteral(" Z ");
    tags.artists = list({u"", u" Y "});
    EXPECT_EQ(tags.primaryArtistForHotRow(QStringLiteral("prev")), QStringLiteral("Z"));
    tags.albumArtist.reset();
    EXPECT_EQ(tags.primaryArtistForHotRow(QStringLiteral("prev")), QStringLiteral("Y"));
    tags.artist = QStringLiteral(" X");
    EXPECT_EQ(tags.primaryArtistForHotRow(QStringLiteral("prev")), QStringLiteral("X"));

    // The list is used just while the genre is blank, and its first entry that is not blank wins:
    // "Rock" here, then "Jazz" as soon as the genre is filled.
    tags.genre = QStringLiteral("   ");
    tags.genres = list({u"", u" Rock "});
    EXPECT_EQ(tags.primaryGenreHotValue(QStringLiteral("prev")), QStringLiteral("Rock"));
    tags.genre = QStringLiteral(" Jazz ");
    EXPECT_EQ(tags.primaryGenreHotValue(QStringLiteral("prev")), QStringLiteral("Jazz"));

    // An entry of the performers may itself hold several names. "Bach; Handel" is split and its
    // first name taken; Mozart is not reached.
    tags.composer = QStringLiteral(" ");
    tags.performers = list({u"Bach; Handel", u"Mozart"});
    EXPECT_EQ(tags.primaryComposerHotValue(QStringLiteral("prev")), QStringLiteral("Bach"));
    tags.composer = QStringLiteral(" Ravel ");
    EXPECT_EQ(tags.primaryComposerHotValue(QStringLiteral("prev")), QStringLiteral("Ravel"));
}

// Covers the search by itself: entries are tried in order and the first piece that is not blank is
// returned trimmed. For ";;Bach" the empty pieces are skipped within the entry, while "; " has
// nothing to offer and the search goes on to the next entry.
TEST(CanonicalTagsHotValues, ComposerFromPerformersList)
{
    const struct {
        QStringList performers;
        std::optional<QString> composer;
    } cases[] = {
        {{}, std::nullopt},
        {list({u"  ", u""}), std::nullopt},
        {list({u" Bach; Handel ", u"Mozart"}), QStringLiteral("Bach")},
        {list({u"", u" Mozart "}), QStringLiteral("Mozart")},
        {list({u";;Bach"}), QStringLiteral("Bach")},
        {list({u"; ", u"Bach"}), QStringLiteral("Bach")},
    };
    for (const auto& c : cases) {
        CanonicalTrackTags tags;
        tags.performers = c.performers;
        EXPECT_EQ(tags.canonicalComposerFromPerformersList(), c.composer) << c.performers.join(u'|').toStdString();
    }
}

// The album artist wins when it is not blank, and otherwise the row's artist is used. Either is
// trimmed, but a row artist of spaces alone comes back as it was handed in.
TEST(CanonicalTagsHotValues, BrowseGroupingArtist)
{
    CanonicalTrackTags tags;
    EXPECT_EQ(tags.effectiveBrowseGroupingArtist(QStringLiteral(" Row ")), QStringLiteral("Row"));
    EXPECT_EQ(tags.effectiveBrowseGroupingArtist(QStringLiteral("  ")), QStringLiteral("  ")); // unchanged when blank
    tags.albumArtist = QStringLiteral("\t");
    EXPECT_EQ(tags.effectiveBrowseGroupingArtist(QStringLiteral("Row")), QStringLiteral("Row"));
    tags.albumArtist = QStringLiteral(" Various ");
    EXPECT_EQ(tags.effectiveBrowseGroupingArtist(QStringLiteral("Row")), QStringLiteral("Various"));
}

TEST(TrackCanonicalTagPatchJson, WritesOnlyPresentFieldsAndReadsStrictly)
{
    // Three of the four values are empty or false and must still be written, or the edits would be
    // lost on the way. A null string is written as "", which compares equal to it when read back.
    TrackCanonicalTagPatch patch;
    patch.artists = QStringList();
    patch.albumArtist = QString();
    patch.year = 2001;
    patch.isCompilation = false;
    EXPECT_EQ(patch.toJson(), object(R"({"artists":[],"album_artist":"","year":2001,"is_compilation":false})"));
    EXPECT_EQ(TrackCanonicalTagPatch::fromJson(patch.toJson()), patch);
    EXPECT_EQ(TrackCanonicalTagPatch().toJson(), QJsonObject());

    // Null means the same as a missing key, an unknown key is skipped and 3.0 is taken as the
    // whole number 3.
    const TrackCanonicalTagPatch lenient = TrackCanonicalTagPatch::fromJson(object(R"({"artists":null,"title":null,"unknown":5,"track":3.0})"));
    TrackCanonicalTagPatch expected;
    expected.track = 3;
    EXPECT_EQ(lenient, expected);

    // A value of the wrong type fails the whole patch instead of being dropped: there is no
    // rounding of 1.5, no reading of "1999" as a number and no taking of 0 for false.
    for (const char* bad : {R"({"artists":"A"})", R"({"artists":[1]})", R"({"year":"1999"})", R"({"year":1.5})",
                            R"({"is_compilation":0})", R"({"title":[]})"})
        EXPECT_THROW(TrackCanonicalTagPatch::fromJson(object(bad)), JsonDecodingError) << bad;
}

TEST(TrackMetadataPatch, Emptiness)
{
    // Builds a patch with a single edit inside an expression, so that a case fits in one row of
    // the table.
    const auto make = [](auto edit) {
        TrackMetadataPatch patch;
        edit(patch);
        return patch;
    };
    // A set field counts even when it holds no bytes, an empty title or the year 0. The embed flag
    // counts when it is true, and prefetched cover bytes alone do not make the patch an edit.
    const struct {
        const char* name;
        TrackMetadataPatch patch;
        bool empty;
    } cases[] = {
        {"no fields", TrackMetadataPatch{}, true},
        {"embed false", make([](auto& p) { p.embedSiblingCoverArtIntoFileIfMissing = false; }), true},
        {"embed true", make([](auto& p) { p.embedSiblingCoverArtIntoFileIfMissing = true; }), false},
        {"prefetched only", make([](auto& p) { p.prefetchedCoverArtJPEGForEmbedIfMissing = QByteArray("jpg"); }), true},
        {"zero-byte replacement", make([](auto& p) { p.embeddedCoverArtReplacementJPEG = QByteArray(); }), false},
        {"empty title", make([](auto& p) { p.title = QString(); }), false},
        {"year", make([](auto& p) { p.year = 0; }), false},
        {"composer", make([](auto& p) { p.composer = QStringLiteral("c"); }), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.patch.isEmpty(), c.empty) << c.name;
}

TEST(TrackMetadataPatch, JsonForm)
{
    EXPECT_EQ(TrackMetadataPatch().toJson(), QJsonObject());

    TrackMetadataPatch patch;
    patch.title = QString();
    patch.trackNumber = 3;
    patch.genre = QStringLiteral("Jazz");
    patch.embedSiblingCoverArtIntoFileIfMissing = true;
    // The length is given because the bytes are data and not text. In base64 the three bytes ff d8
    // ff split into the six-bit values 63, 61, 35 and 63, which are written "/9j/" with no
    // padding.
    patch.prefetchedCoverArtJPEGForEmbedIfMissing = QByteArray("\xff\xd8\xff", 3);
    patch.embeddedCoverArtReplacementJPEG = QByteArray();
    EXPECT_EQ(patch.toJson(), object(R"({"title":"","trackNumber":3,"genre":"Jazz","embedSiblingCoverArtIntoFileIfMissing":true,
        "prefetchedCoverArtJPEGForEmbedIfMissing":"/9j/","embeddedCoverArtReplacementJPEG":""})"));
    EXPECT_EQ(TrackMetadataPatch::fromJson(patch.toJson()), patch);

    // One byte fills two base64 characters and two padding signs. The padding is written here and
    // required on reading, as the unpadded "YQ" below is refused.
    TrackMetadataPatch oneByte;
    oneByte.embeddedCoverArtReplacementJPEG = QByteArray("a");
    EXPECT_EQ(oneByte.toJson().value(u"embeddedCoverArtReplacementJPEG").toString(), QStringLiteral("YQ=="));

    EXPECT_EQ(TrackMetadataPatch::fromJson(object(R"({"title":null,"year":null,"x":1})")), TrackMetadataPatch());
    // In the raw literals \n stays two characters, which the JSON parser turns into a real line
    // break inside the base64 text. A decoder that skips foreign characters would let that one and
    // the "*" through.
    for (const char* bad : {R"({"year":"2000"})", R"({"trackNumber":1.5})", R"({"title":1})",
                            R"({"embedSiblingCoverArtIntoFileIfMissing":"true"})",
                            R"({"embeddedCoverArtReplacementJPEG":"YQ"})",      // unpadded
                            R"({"embeddedCoverArtReplacementJPEG":"Y*=="})",
                            R"({"embeddedCoverArtReplacementJPEG":"YW\nJ"})",       // a line break
                            R"({"embeddedCoverArtReplacementJPEG":5})"})
        EXPECT_THROW(TrackMetadataPatch::fromJson(object(bad)), JsonDecodingError) << bad;
}

TEST(MetadataPatchItem, JsonFormEqualityAndHash)
{
    // The patch is written even when it is empty, but the canonical patch is left out while unset.
    // On reading, null for the canonical patch means unset, whereas trackId and patch must be
    // there, and an error inside a nested patch fails the whole item.
    MetadataPatchItem item;
    item.trackId = 7;
    EXPECT_EQ(item.toJson(), object(R"({"trackId":7,"patch":{}})"));
    EXPECT_EQ(MetadataPatchItem::fromJson(object(R"({"trackId":7,"patch":{}})")), item);
    EXPECT_EQ(MetadataPatchItem::fromJson(object(R"({"trackId":7,"patch":{},"canonicalPatch":null})")), item);
    EXPECT_THROW(MetadataPatchItem::fromJson(object(R"({"trackId":7})")), JsonDecodingError);
    EXPECT_THROW(MetadataPatchItem::fromJson(object(R"({"patch":{}})")), JsonDecodingError);
    EXPECT_THROW(MetadataPatchItem::fromJson(object(R"({"trackId":7,"patch":{},"canonicalPatch":{"year":"x"}})")), JsonDecodingError);
    EXPECT_THROW(MetadataPatchItem::fromJson(object(R"({"trackId":7,"patch":[]})")), JsonDecodingError);

    item.patch.artist = QStringLiteral("A");
    // The optional needs a patch in it before its fields are written through the arrow, since
    // using an unset optional that way is undefined.
    item.canonicalPatch = TrackCanonicalTagPatch{};
    item.canonicalPatch->artists = QStringList();
    item.canonicalPatch->albumArtist = QStringLiteral("AA");
    // The nested objects spell their keys differently: the canonical patch writes album_artist,
    // while the narrow one has names such as trackNumber.
    EXPECT_EQ(item.toJson(), object(R"({"trackId":7,"patch":{"artist":"A"},"canonicalPatch":{"artists":[],"album_artist":"AA"}})"));
    EXPECT_EQ(MetadataPatchItem::fromJson(item.toJson()), item);

    // The two copies first differ in the last byte of covers of equal length, so equality has to
    // compare the content. Hashes are compared just for equal items, because unequal ones may
    // share a hash.
    MetadataPatchItem a = item;
    MetadataPatchItem b = item;
    a.patch.embeddedCoverArtReplacementJPEG = QByteArray("\x01\x02", 2);
    b.patch.embeddedCoverArtReplacementJPEG = QByteArray("\x01\x03", 2);
    EXPECT_NE(a, b);
    b.patch.embeddedCoverArtReplacementJPEG = QByteArray("\x01\x02", 2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}
