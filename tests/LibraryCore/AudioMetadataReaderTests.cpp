/*
 * Checks how audio tags become a ReadBundle and its canonicalEnrichment, in two ways. The tests on
 * AudioMetadataReaderFixtureTest read real files from a fixtures folder and compare the result, as
 * JSON text, with rows of a table stored beside them. The tests on AudioMetadataReaderFakeTest
 * build items in memory, mostly to register them in a fake source under a path or hand them
 * straight to the enrichment functions. Both groups tell the plain reading, which reports the
 * tags, from the merged one, which also draws on the file's path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <vector>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FakeMetadataItemSource.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "LibraryCore/Tags/CanonicalEnrichment.h"
#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/TagReadingError.h"
#include "TagFixtures.h"

namespace kavro {
namespace {

using namespace AudioMetadataReader;
using test::FakeItem;
using test::makeItems;
namespace Keys = MetadataCommonKeys;

// The json overloads turn an empty optional into JSON null and keep a present but empty value as
// it is, so a missing tag and a tag holding an empty string compare as different.
QJsonValue json(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue json(const std::optional<QStringList>& v) { return v ? QJsonValue(QJsonArray::fromStringList(*v)) : QJsonValue(); }
// QJsonValue stores this as a double, which holds whole numbers exactly up to 2^53.
QJsonValue json(const std::optional<qint64>& v) { return v ? QJsonValue(double(*v)) : QJsonValue(); }
QJsonValue json(const std::optional<int>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue json(const std::optional<bool>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

// The reading with the field names of the fixture script's rows; absent values are null.
QJsonObject readingJson(const ReadBundle& r)
{
    const TrackCanonicalTagPatch& e = r.canonicalEnrichment;
    // Keys must be unique, since a JSON object holds one value per key. A trailing dot therefore
    // marks the enrichment's own copy of a field the bundle has too: "title" is r.title, while
    // "title." is e.title.
    return QJsonObject{
        {"title", r.title}, {"artist", r.artist}, {"album", r.album}, {"albumArtist", json(r.albumArtist)},
        {"trackNumber", json(r.trackNumber)}, {"discNumber", json(r.discNumber)}, {"year", json(r.year)},
        {"genre", json(r.genre)}, {"composer", json(r.composer)}, {"hasEmbeddedArtwork", r.hasEmbeddedArtwork},
        {"artists", json(e.artists)}, {"albumSort", json(e.albumSort)}, {"albumArtistSort", json(e.albumArtistSort)},
        {"artistSort", json(e.artistSort)}, {"titleSort", json(e.titleSort)}, {"genres", json(e.genres)},
        {"releaseDate", json(e.releaseDate)}, {"originalReleaseDate", json(e.originalReleaseDate)},
        {"track", json(e.track)}, {"trackTotal", json(e.trackTotal)}, {"disc", json(e.disc)},
        {"discTotal", json(e.discTotal)}, {"performers", json(e.performers)}, {"label", json(e.label)},
        {"bpm", json(e.bpm)}, {"subtitle", json(e.subtitle)}, {"remixer", json(e.remixer)}, {"mixer", json(e.mixer)},
        {"producer", json(e.producer)}, {"engineer", json(e.engineer)}, {"arranger", json(e.arranger)},
        {"conductor", json(e.conductor)}, {"compiledBy", json(e.compiledBy)}, {"isCompilation", json(e.isCompilation)},
        {"comment", json(e.comment)}, {"grouping", json(e.grouping)},
        // Facets the reader never sets from tags; a merged reading may set some from the path.
        {"title.", json(e.title)}, {"artist.", json(e.artist)}, {"album.", json(e.album)},
        {"genre.", json(e.genre)}, {"year.", json(e.year)}, {"composer.", json(e.composer)},
        {"artworkPath.", json(e.artworkPath)},
    };
}

// Gives a value as compact JSON text, so that a failed comparison prints something readable. The
// array is needed because a JSON document takes an array or object at its root. A year 2003 gives
// [2003], the string gives ["2003"], and both null and a key missing from its object give [null].
std::string show(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// Loads the table of expected readings before each test. A fatal failure in SetUp keeps the test
// body from running, so the tests may rely on a known folder and at least one row.
class AudioMetadataReaderFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString failure;
        const QString dir = test::tagFixturesDir(&failure);
        ASSERT_FALSE(dir.isEmpty()) << failure.toStdString();
        // The trailing slash lets tests append a row's file name directly.
        m_dir = dir + QStringLiteral("/reader/");
        m_rows = QJsonDocument::fromJson(test::readFileBytes(m_dir + QStringLiteral("reader.json"))).array();
        // JSON that is missing or does not parse also ends up as an empty array. Without this
        // check the loops over m_rows would run zero times and the tests would pass having
        // compared nothing.
        ASSERT_FALSE(m_rows.isEmpty());
    }
    QString m_dir;
    QJsonArray m_rows;
};

// One row per file: every field of the reading against what the tagging tool wrote.
TEST_F(AudioMetadataReaderFixtureTest, ReadsWhatTheTaggingToolWrote)
{
    for (const QJsonValue& rowValue : m_rows) {
        const QJsonObject row = rowValue.toObject();
        const QString file = row["file"].toString();
        SCOPED_TRACE(file.toStdString());
        // Declared outside the assertion because ASSERT_NO_THROW runs its statement in a block of
        // its own, and the reading is needed afterwards.
        ReadBundle reading;
        ASSERT_NO_THROW(reading = read(m_dir + file));
        EXPECT_NEAR(reading.duration, 1.0, 0.2);
        const QJsonObject actual = readingJson(reading);
        const QJsonObject expected = row["expected"].toObject();
        // Walks the fields of the reading, not those of the row. A field the row leaves out is
        // thus expected to be null, and a tag value that turns up unannounced fails the test.
        for (auto it = actual.begin(); it != actual.end(); ++it)
            EXPECT_EQ(show(it.value()), show(expected.value(it.key()))) << "field " << it.key().toStdString();
    }
}

// The fields the path decides, in the merged reading of the same files.
TEST_F(AudioMetadataReaderFixtureTest, MergedReadingCompletesFromThePath)
{
    // Counts compared fields, so a table in which no row has a "merged" object fails at the end
    // instead of passing silently.
    int checked = 0;
    for (const QJsonValue& rowValue : m_rows) {
        const QJsonObject row = rowValue.toObject();
        const QJsonObject merged = row["merged"].toObject();
        if (merged.isEmpty())
            continue;
        const QString file = row["file"].toString();
        SCOPED_TRACE(file.toStdString());
        const QJsonObject actual = readingJson(readMergedWithPathInference(m_dir + file));
        // Here the row leads: the merged fields it lists are compared and the others are left
        // open, unlike in the test above.
        for (auto it = merged.begin(); it != merged.end(); ++it, ++checked)
            EXPECT_EQ(show(actual.value(it.key())), show(it.value())) << "field " << it.key().toStdString();
    }
    EXPECT_GT(checked, 0);
}

// Files that are no media fail with the reader's error; damaged ones read what is left or fail
// the same way. None may crash (run once under AddressSanitizer too).
TEST_F(AudioMetadataReaderFixtureTest, UnreadableFilesFailCleanly)
{
    // With mayRead false the read has to throw; with true, both a reading and the reader's error
    // are accepted.
    const struct {
        const char* file;
        bool mayRead;
    } cases[] = {
        {"bad/zero.mp3", false},
        {"bad/text.mp3", false},
        {"bad/folder.flac", false},
        {"bad/missing.mp3", false},
        {"bad/truncated.mp3", true},
        {"bad/truncated.flac", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = m_dir + QString::fromUtf8(c.file);
        for (bool merged : {false, true}) {
            // An exception of another type is not caught here and reaches GoogleTest, which
            // reports it as a failure.
            try {
                const ReadBundle reading = merged ? readMergedWithPathInference(path) : read(path);
                EXPECT_TRUE(c.mayRead) << "read a file that is no media";
                // A damaged file may give an odd duration, but not NaN or infinity.
                EXPECT_TRUE(std::isfinite(reading.duration));
            } catch (const TagReadingError& error) {
                EXPECT_EQ(error.kind(), TagReadingError::Kind::DurationUnavailable);
            }
        }
    }
}

// In-memory files for the rules that real taggers cannot easily produce.
class AudioMetadataReaderFakeTest : public ::testing::Test {
protected:
    // Registers one asset under the path and takes the plain reading of it. The path is a lookup
    // key into m_source, though its file name can still supply a title.
    ReadBundle readItems(const QString& path, std::initializer_list<FakeItem> items, double duration = 1.0)
    {
        test::FakeMetadataAsset asset;
        asset.duration = duration;
        asset.items = makeItems(items);
        m_source.assets.insert(path, asset);
        return readMergedOr(path, false);
    }
    ReadBundle readMergedOr(const QString& path, bool merged)
    {
        return merged ? readMergedWithPathInference(path, m_source) : read(path, m_source);
    }
    // Skips the path and the source and runs the enrichment step alone on the items, in the order
    // given. It takes a vector so that the case tables below can store their items.
    TrackCanonicalTagPatch enrich(const std::vector<FakeItem>& items)
    {
        test::FakeMetadataAsset asset;
        // The items are optional, so a list has to be put in place before the loop appends through
        // it.
        asset.items = QList<MetadataItem>();
        for (const FakeItem& item : items)
            asset.items->append(test::makeItem(item));
        return readCanonicalEnrichment({}, asset);
    }
    // GoogleTest builds a new fixture object for each test, so assets registered in one test are
    // not there in the next.
    test::FakeMetadataItemSource m_source;
};

// An item with a string value and no common key, which leaves the reader just the identifier to go
// by.
FakeItem text(const char* identifier, const char* value)
{
    return {QString::fromUtf8(identifier), std::nullopt, QString::fromUtf8(value)};
}

TEST_F(AudioMetadataReaderFakeTest, DurationFallbacksAndFailures)
{
    // An infinite or NaN duration is turned into 0 and does not count as a failure, unlike the
    // missing asset below.
    EXPECT_EQ(readItems("/m/a.mp3", {}, std::numeric_limits<double>::infinity()).duration, 0);
    EXPECT_EQ(readItems("/m/b.mp3", {}, std::nan("")).duration, 0);
    // No asset registered: the duration load fails, and so do both entries.
    EXPECT_THROW(read(QStringLiteral("/m/none.mp3"), m_source), TagReadingError);
    EXPECT_THROW(readMergedWithPathInference(QStringLiteral("/m/none.mp3"), m_source), TagReadingError);

    // Tags that cannot be loaded leave every field at its fall-back.
    test::FakeMetadataAsset noTags;
    noTags.items.reset();
    m_source.assets.insert(QStringLiteral("/m/Name.With.Dots.m4a"), noTags);
    const ReadBundle reading = read(QStringLiteral("/m/Name.With.Dots.m4a"), m_source);
    // The fall-back title is the file name without its last extension, so the earlier dots stay.
    EXPECT_EQ(reading.title, u"Name.With.Dots");
    EXPECT_EQ(reading.artist, placeholderArtist);
    EXPECT_EQ(reading.album, placeholderAlbum);
    EXPECT_TRUE(reading.canonicalEnrichment.isEmpty());
}

// Dates carry a moment; its year is taken in UTC, so a New Year's Eve evening in New York is
// still the new year.
TEST_F(AudioMetadataReaderFakeTest, YearOfADateIsTheUtcYear)
{
    // The time zone belongs to the whole process, so it is saved here and put back after the
    // reading. tzset makes the C library take up each change. In New York the moment below, 00:30
    // UTC on 1 January 2000, is 19:30 on 31 December 1999, so a year taken in local time would be
    // 1999.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    FakeItem date{QStringLiteral("id3/TDRC"), Keys::kCreationDate.toString(), std::nullopt, std::nullopt,
                  QDateTime(QDate(2000, 1, 1), QTime(0, 30), Qt::UTC)};
    const ReadBundle reading = readItems("/m/y.mp3", {date});
    // A null array means the variable was not set, which differs from being set to an empty
    // string, so it is removed again instead of being written back.
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
    EXPECT_EQ(reading.year, 2000);
}

TEST_F(AudioMetadataReaderFakeTest, MergedReadingTrimsComposesAndOverlaysVariousArtists)
{
    const QString artistKey = Keys::kArtist.toString();
    // The same asset is stored under two paths, so differences between the merged readings below
    // can come from the path alone.
    const ReadBundle plain = [&] {
        test::FakeMetadataAsset asset;
        asset.items = makeItems({{QStringLiteral("id3/TPE1"), artistKey, QStringLiteral(" Cafe\u0301 ")},
                                 {QStringLiteral("id3/TPUB"), std::nullopt, QStringLiteral("Label X")}});
        m_source.assets.insert(QStringLiteral("/music/Artist/Album/01 Song.mp3"), asset);
        m_source.assets.insert(QStringLiteral("/music/VA - Summer Hits 2003/01 Song.mp3"), asset);
        return read(QStringLiteral("/music/Artist/Album/01 Song.mp3"), m_source);
    }();
    EXPECT_EQ(plain.artist, QStringLiteral(" Cafe\u0301 ")); // as stored

    const ReadBundle elsewhere = readMergedOr(QStringLiteral("/music/Artist/Album/01 Song.mp3"), true);
    // Merging trims the outer spaces and joins "e" and the combining accent U+0301 into the single
    // character U+00E9.
    EXPECT_EQ(elsewhere.artist, QStringLiteral("Caf\u00E9"));
    // This folder name does not mark a various-artists album, so merging leaves the enrichment
    // untouched.
    EXPECT_EQ(elsewhere.canonicalEnrichment, plain.canonicalEnrichment);

    const ReadBundle va = readMergedOr(QStringLiteral("/music/VA - Summer Hits 2003/01 Song.mp3"), true);
    // The folder "VA - Summer Hits 2003" supplies both the album artist and the compilation flag,
    // neither of which is in the tags.
    EXPECT_EQ(va.canonicalEnrichment.albumArtist, u"Various Artists");
    EXPECT_EQ(va.canonicalEnrichment.isCompilation, true);
    EXPECT_EQ(va.canonicalEnrichment.label, u"Label X"); // every other facet stays as read
    EXPECT_EQ(va.canonicalEnrichment.artists, plain.canonicalEnrichment.artists);
}

TEST_F(AudioMetadataReaderFakeTest, CreditRoles)
{
    // Builds the value of a people list: roles and names take turns, separated by U+0000. The
    // eleven pieces below make five pairs and a last role with no name after it.
    const auto pairs = [](std::initializer_list<const char*> pieces) {
        QStringList list;
        for (const char* piece : pieces)
            list.append(QString::fromUtf8(piece));
        return list.join(QChar(u'\0'));
    };
    TrackCanonicalTagPatch patch;
    applyInvolvedPeople(makeItems({{QStringLiteral("id3/TIPL"), std::nullopt,
                                    pairs({"Producer", "Ann", "Mix Engineer", "Bob", "Executive Producer", "Carl",
                                           "Vocals", "Val", "Compiled by", "Cid", "Arranger"})}}),
                        patch);
    // "Executive Producer" comes later in the list and contains "Producer", yet Carl must not
    // replace Ann.
    EXPECT_EQ(patch.producer, u"Ann");
    // "Mix Engineer" counts as the mixer and must not fill engineer as well, which is checked
    // below.
    EXPECT_EQ(patch.mixer, u"Bob");
    EXPECT_EQ(patch.compiledBy, u"Cid");
    EXPECT_FALSE(patch.arranger);        // a role without a name
    EXPECT_FALSE(patch.engineer);

    TrackCanonicalTagPatch remixed;
    remixed.remixer = QStringLiteral("From TPE4");
    // A credit does not overwrite a name that is already set. Nor may Rita land in mixer, although
    // "Remixer" contains that word.
    assignCreditRole(u"Remixer", u"Rita", remixed);
    EXPECT_EQ(remixed.remixer, u"From TPE4");
    EXPECT_FALSE(remixed.mixer);
    // A blank name leaves the field unset, so a later credit can still fill it; that one is
    // trimmed from " Cu " to "Cu".
    assignCreditRole(u"Curator", u"  ", remixed);
    EXPECT_FALSE(remixed.compiledBy);
    assignCreditRole(u"Curator", u" Cu ", remixed);
    EXPECT_EQ(remixed.compiledBy, u"Cu");
}

TEST_F(AudioMetadataReaderFakeTest, EnrichmentValueRules)
{
    // Text and numbers follow different rules: the text "off" is a clear false, while the number
    // 0.0 leaves the flag absent. Text need not be a word, as "2" counts as true.
    const struct {
        std::vector<FakeItem> items;
        std::optional<bool> compilation;
    } compilations[] = {
        {{text("id3/TCMP", "Yes")}, true},
        {{text("id3/TCMP", "off")}, false},
        {{text("id3/TCMP", "2")}, true},
        {{{QStringLiteral("itsk/cpil"), std::nullopt, std::nullopt, 1.0}}, true},
        {{{QStringLiteral("itsk/cpil"), std::nullopt, std::nullopt, 0.0}}, std::nullopt},
    };
    for (const auto& c : compilations)
        EXPECT_EQ(enrich(c.items).isCompilation, c.compilation);

    // The time of day is cut off and the date part kept.
    EXPECT_EQ(enrich({text("id3/TDRC", "2003-07-14T00:00:00Z")}).releaseDate, u"2003-07-14");
    EXPECT_EQ(enrich({text("id3/TDRC", "July 2003")}).releaseDate, u""); // present and empty
    // Values of 0 and 1500 are passed over as tempos and the search goes on, so the third item
    // decides.
    EXPECT_EQ(enrich({text("id3/TBPM", "0"), text("xiph/BPM", "1500"), text("itsk/tmpo", "128")}).bpm, 128);

    // Longer field names that contain a hint do not stand for it.
    const TrackCanonicalTagPatch names = enrich({text("xiph/ALBUMARTIST", "The Band"),
                                                 text("xiph/ALBUMARTISTSORT", "Band, The"),
                                                 text("xiph/ARTIST", "Ann"), text("xiph/ARTISTSORT", "Ann, The"),
                                                 text("xiph/REMIXER", "Rex")});
    // ALBUMARTIST stands first and contains ARTIST, so a plain substring match would have put "The
    // Band" in this list.
    EXPECT_EQ(names.artists, QStringList{QStringLiteral("Ann")});
    EXPECT_EQ(names.artistSort, u"Ann, The");
    EXPECT_EQ(names.albumArtistSort, u"Band, The");
    EXPECT_EQ(names.remixer, u"Rex");
    EXPECT_FALSE(names.mixer);
}

// The list of artists a file carries beside its display credit is the track's list, in every format
// that has one; the credit stays the artist.
TEST_F(AudioMetadataReaderFakeTest, AnArtistsListBesideTheCreditIsTheList)
{
    const QStringList pair{QStringLiteral("Mira Sol"), QStringLiteral("Kai Lund")};
    // The ID3 case holds the list in one value, split at the semicolon, while the Vorbis and MP4
    // cases repeat the field once per artist. The last case puts the list first, so a credit or
    // sort name that follows must not replace it.
    const struct {
        const char* format;
        std::vector<FakeItem> items;
    } cases[] = {
        {"ID3", {text("id3/TPE1", "Mira Sol & Kai Lund"), text("id3/TXXX:ARTISTS", "Mira Sol; Kai Lund")}},
        {"Vorbis", {text("xiph/ARTIST", "Mira Sol & Kai Lund"), text("xiph/ARTISTS", "Mira Sol"), text("xiph/ARTISTS", "Kai Lund")}},
        {"MP4", {text("itsk/\u00A9ART", "Mira Sol & Kai Lund"), text("itsk/----:com.apple.iTunes:ARTISTS", "Mira Sol"),
                 text("itsk/----:com.apple.iTunes:ARTISTS", "Kai Lund")}},
        {"list before the credit", {text("xiph/ARTISTS", "Mira Sol"), text("xiph/ARTISTS", "Kai Lund"),
                                    text("xiph/ARTIST", "Mira Sol & Kai Lund"), text("xiph/ARTISTSORT", "Sol, Mira")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enrich(c.items).artists, pair) << c.format;
    // The credit is not split at "&", since the sign can also be part of a single act's name.
    EXPECT_EQ(enrich({text("id3/TPE1", "Mira Sol & Kai Lund")}).artists, QStringList{QStringLiteral("Mira Sol & Kai Lund")})
        << "without a list the credit is the one entry";
}

// Fields that hold identifiers (MusicBrainz and AcoustID fields, names ending in the word "id")
// carry no name, whatever their name contains and wherever they stand in the list.
TEST_F(AudioMetadataReaderFakeTest, IdentifierFieldsNeverStandForNames)
{
    const char* uuid = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
    // The identifier and the MusicBrainz comment stand ahead of the real fields, so taking the
    // first name that contains "artist" or "comment" would give the wrong value.
    const TrackCanonicalTagPatch mp4 = enrich({text("itsk/----:com.apple.iTunes:MusicBrainz Artist Id", uuid),
                                               text("itsk/----:com.apple.iTunes:MusicBrainz Album Comment", "Deluxe"),
                                               text("itsk/\u00A9ART", "Ann"), text("itsk/\u00A9cmt", "A comment")});
    EXPECT_EQ(mp4.artists, QStringList{QStringLiteral("Ann")});
    EXPECT_EQ(mp4.comment, u"A comment");

    // No real name is present here, so the fields must stay absent. The value "34" would pass for
    // a track number if DISCOGS_TRACK_ID were matched by the word "track".
    const TrackCanonicalTagPatch onlyIds = enrich({text("xiph/MUSICBRAINZ_ARTISTID", uuid), text("xiph/ACOUSTID_ID", uuid),
                                                   text("lavf/DISCOGS_ARTIST_ID", "12"), text("lavf/DISCOGS_TRACK_ID", "34")});
    EXPECT_FALSE(onlyIds.artists);
    EXPECT_FALSE(onlyIds.track);

    // The same rule for albumArtist and composer, which are read here from the bundle instead of
    // the enrichment.
    const ReadBundle reading = readItems("/m/ids.flac", {text("xiph/MUSICBRAINZ_ALBUMARTISTID", uuid),
                                                         text("id3/TXXX:MusicBrainz Composer Id", uuid)});
    EXPECT_FALSE(reading.albumArtist);
    EXPECT_FALSE(reading.composer);
}

TEST_F(AudioMetadataReaderFakeTest, EmbeddedArtworkDetectionAndLargestPick)
{
    const QByteArray jpegHead("\xFF\xD8\xFF\xE0", 4);
    // The size is that of the whole picture, head included, so it must be at least 4.
    const auto picture = [&](int size) { return jpegHead + QByteArray(size - 4, 'x'); };
    const QString artwork = Keys::kArtwork.toString();

    // Detection and picking differ: an item under the artwork key counts as artwork even with one
    // byte of data, but that byte is not returned as a picture.
    test::FakeMetadataAsset oneByte;
    oneByte.items = makeItems({{QStringLiteral("id3/APIC"), artwork, std::nullopt, std::nullopt, std::nullopt,
                                QByteArray("x")}});
    EXPECT_TRUE(assetHasEmbeddedRasterArtwork(oneByte));
    EXPECT_FALSE(embeddedRasterArtworkDataPreferringLargest(oneByte));

    // Without the common key, the identifier id3/APIC is not enough for these 20 bytes, which do
    // not start with a picture head.
    test::FakeMetadataAsset small;
    small.items = makeItems({{QStringLiteral("id3/APIC"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              QByteArray(20, 'x')}});
    EXPECT_FALSE(assetHasEmbeddedRasterArtwork(small));
    EXPECT_FALSE(embeddedRasterArtworkDataPreferringLargest(small));

    test::FakeMetadataAsset two;
    QByteArray firstOfEqual = picture(900);
    QByteArray secondOfEqual = picture(900);
    // Changes one byte behind the four-byte head, so the two pictures have equal size but can be
    // told apart in the comparison.
    secondOfEqual[10] = 'y';
    two.items = makeItems({{QStringLiteral("id3/APIC"), artwork, std::nullopt, std::nullopt, std::nullopt, picture(50)},
                           {QStringLiteral("id3/APIC"), artwork, std::nullopt, std::nullopt, std::nullopt, firstOfEqual},
                           {QStringLiteral("id3/APIC"), artwork, std::nullopt, std::nullopt, std::nullopt, secondOfEqual}});
    // The largest wins over the 50-byte picture listed first, and of two equal sizes the earlier
    // one is kept.
    EXPECT_EQ(embeddedRasterArtworkDataPreferringLargest(two), firstOfEqual);

    // Items that cannot be loaded count as no artwork in both functions, without an exception.
    test::FakeMetadataAsset unreadable;
    unreadable.items.reset();
    EXPECT_FALSE(assetHasEmbeddedRasterArtwork(unreadable));
    EXPECT_FALSE(embeddedRasterArtworkDataPreferringLargest(unreadable));
}

} // namespace
} // namespace kavro
