/*
 * Checks the tag writer at two levels. The decision functions (which container type to export to,
 * which existing items stay, which items are new) are called directly with fake items and made-up
 * type lists. Whole writes go through writeTagsReplacingFile on copies of fixture files, and the
 * results are read back with mutagen and ffprobe, so the writer's own reader is not the judge.
 * TagWriteEnvironment is the way in for a test: its exporter can be replaced by ScriptedExporter,
 * and its beforeReplace hook sees the temporary file just before it takes the original's place.
 * Most writes also compare a hash of the decoded audio and look for leftover temporary files.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "FakeMetadataItemSource.h"
#include "LibraryCore/Tags/AudioMetadataWriter.h"
#include "LibraryCore/Tags/Mp3Id3v24Writer.h"
#include "LibraryCore/Tags/PassthroughExportSession.h"
#include "LibraryCore/Tags/TagLibPassthroughExporter.h"
#include "TagWriterTestSupport.h"

using namespace kavro;
using namespace kavro::AudioMetadataWriter;
using Kind = AudioMetadataWriterError::Kind;

namespace {

// Answers only the question of which file types are on offer, so container matching can be tested
// without a media file. Its exportTo does no work and returns a default outcome.
class TypesOnlySession final : public PassthroughExportSession {
public:
    explicit TypesOnlySession(QStringList types) : m_types(std::move(types)) {}
    QStringList supportedFileTypes() const override { return m_types; }
    PassthroughExportOutcome exportTo(const QString&, const QString&, const QList<MetadataItem>&) override { return {}; }

private:
    QStringList m_types;
};

// The production exporter with one thing changed: the offered types, the artwork items dropped
// on the way (an export that loses the cover), or a forced outcome after a partial file.
class ScriptedExporter final : public PassthroughExporter {
public:
    // Unset passes on the real session's types. A set but empty list is a different case: it
    // offers no container at all.
    std::optional<QStringList> types;
    bool dropArtwork = false;
    // When set, the real export is skipped and this outcome is returned instead.
    std::optional<PassthroughExportOutcome> outcome;

    // Wraps a real session, which outlives the temporary TagLibPassthroughExporter that made it.
    // The wrapper also keeps a reference to this exporter, so the exporter has to live at least as
    // long as the session.
    std::unique_ptr<PassthroughExportSession> createSession(const QString& path, MetadataAsset& asset) const override
    {
        return std::make_unique<Session>(TagLibPassthroughExporter().createSession(path, asset), *this);
    }

private:
    class Session final : public PassthroughExportSession {
    public:
        Session(std::unique_ptr<PassthroughExportSession> inner, const ScriptedExporter& script)
            : m_inner(std::move(inner)), m_script(script) {}
        // value_or evaluates its argument first, so the real session is asked for its types even
        // when the script overrides them.
        QStringList supportedFileTypes() const override { return m_script.types.value_or(m_inner->supportedFileTypes()); }
        PassthroughExportOutcome exportTo(const QString& output, const QString& type,
                                          const QList<MetadataItem>& metadata) override
        {
            // Leaves a half-written output behind before reporting the outcome, so the writer has
            // something real to clean up. The QFile closes on return, so the bytes are on disk
            // before the caller looks.
            if (m_script.outcome) {
                QFile partial(output);
                partial.open(QIODevice::WriteOnly);
                partial.write("partial");
                return *m_script.outcome;
            }
            QList<MetadataItem> items;
            for (const MetadataItem& item : metadata) {
                // The inner export still runs and can report success. The loss shows only when the
                // writer compares the result with what it asked for.
                if (!(m_script.dropArtwork && item.commonKey == QStringLiteral("artwork")))
                    items.append(item);
            }
            return m_inner->exportTo(output, type, items);
        }

    private:
        std::unique_ptr<PassthroughExportSession> m_inner;
        // Refers to the script instead of copying it; the shared pointer in TagWriteEnvironment
        // keeps it alive during a write.
        const ScriptedExporter& m_script;
    };
};

// Replaces the exporter alone; the beforeReplace hook keeps its default. Copies of the environment
// can share one scripted exporter.
TagWriteEnvironment withExporter(std::shared_ptr<ScriptedExporter> exporter)
{
    TagWriteEnvironment environment;
    environment.exporter = std::move(exporter);
    return environment;
}

// Turns a throw into a value, so table rows can expect success and failure with the same code. An
// empty result means the body finished. Exceptions of other types pass through and fail the test
// in GoogleTest.
template <typename Body>
std::optional<AudioMetadataWriterError> writerError(Body&& body)
{
    try {
        body();
    } catch (const AudioMetadataWriterError& error) {
        return error;
    }
    return std::nullopt;
}

// 204 bytes: four leading bytes and 200 filler bytes, not a picture that decodes. That is enough
// here because the tests compare its length or its bytes. The explicit length 4 fixes how much of
// the literal is taken.
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200, 'j');

} // namespace

// Covers both halves of the choice: the identifier picked for an extension, and the message when
// none fits.
TEST(AudioMetadataWriter, ResolvesOutputFileType)
{
    // Out of order and longer than the message shows. Sorted, the first six run from a.six to
    // g.five; h.three and z.one are cut and replaced by an ellipsis.
    const QStringList eight = {QStringLiteral("z.one"), QStringLiteral("b.two"), QStringLiteral("h.three"),
                               QStringLiteral("c.four"), QStringLiteral("g.five"), QStringLiteral("a.six"),
                               QStringLiteral("f.seven"), QStringLiteral("e.eight")};
    // Each row fills either type or error. The m4a and mp4 rows offer the same two identifiers in
    // opposite order, with the right one second, so taking the first offer would fail. The m4b row
    // expects the identifier back in its own capitals. The flac row fails although a FLAC
    // container is offered, and with only public.mp3 on offer aac gets the index-only message
    // while wav gets the list of identifiers.
    const struct { const char* ext; QStringList offered; QString type; QString error; } cases[] = {
        {"m4a", {"public.mpeg-4", "com.apple.m4a-audio"}, "com.apple.m4a-audio", {}},
        {"mp4", {"com.apple.m4a-audio", "public.mpeg-4"}, "public.mpeg-4", {}},
        {"m4b", {"com.example.MPEG-4-Audio"}, "com.example.MPEG-4-Audio", {}},
        {"aiff", {"com.example.x.aif"}, "com.example.x.aif", {}},
        {"aac", {"public.mp3", "public.aac-audio"}, "public.aac-audio", {}},
        {"aac", {"public.mp3"}, {}, "Writing tags isn’t supported for .aac files yet (index-only)."},
        {"flac", {"org.xiph.flac"}, {}, "Writing tags isn’t supported for .flac files yet (index-only)."},
        {"", {"public.audio"}, {}, "Writing tags isn’t supported for (no extension) files yet (index-only)."},
        {"m4a", {}, {}, "Couldn’t write tags into .m4a — AVFoundation passthrough exporter reported no output containers for this file. SQLite was updated."},
        {"m4a", eight, {}, "Couldn’t write tags into .m4a — passthrough export has no matching output container. SQLite was updated. "
                           "Reported identifiers: a.six, b.two, c.four, e.eight, f.seven, g.five; …"},
        {"wav", {"public.mp3"}, {}, "Couldn’t write tags into .wav — passthrough export has no matching output container. SQLite was updated. "
                                    "Reported identifiers: public.mp3"},
    };
    for (const auto& c : cases) {
        const TypesOnlySession session(c.offered);
        const QString ext = QString::fromUtf8(c.ext);
        std::optional<QString> type;
        // type is assigned only if the call returns, so a throwing row leaves it unset.
        const auto error = writerError([&] { type = resolvePassthroughOutputFileType(ext, session); });
        // An unset type becomes an empty string and equals the empty type of an error row. A row
        // that wrongly succeeds or wrongly throws therefore fails on this check, the next one or
        // both.
        EXPECT_EQ(type.value_or(QString()), c.type) << c.ext;
        EXPECT_EQ(error ? error->description() : QString(), c.error) << c.ext;
    }
}

// Tests the rule for one item at a time. An existing item goes when the patch sets the same field,
// whatever tag format its identifier comes from.
TEST(AudioMetadataWriter, DecidesWhichExistingItemsStay)
{
    using test::FakeItem;
    // A null identifier or common key leaves that part of the item at its default, which is how
    // the row without an identifier is built.
    const auto item = [](const char* identifier, const char* commonKey = nullptr, std::optional<QByteArray> data = {}) {
        FakeItem spec;
        if (identifier)
            spec.identifier = QString::fromUtf8(identifier);
        if (commonKey)
            spec.commonKey = QString::fromUtf8(commonKey);
        spec.data = std::move(data);
        return test::makeItem(spec);
    };
    TrackMetadataPatch title;
    title.title = QStringLiteral("t");
    // 1850 is outside the range the writer accepts, so this patch counts as having no year and the
    // file's date stays.
    TrackMetadataPatch oldYear;
    oldYear.year = 1850;
    TrackMetadataPatch year;
    year.year = 1999;
    // Spaces alone are still an edit: they clear the genre, so the old item must not be copied.
    // Compare the year out of range, which changes nothing.
    TrackMetadataPatch blankGenre;
    blankGenre.genre = QStringLiteral("  ");
    TrackMetadataPatch composer;
    composer.composer = QStringLiteral("c");
    TrackMetadataPatch track;
    track.trackNumber = 4;
    // copied is the expected answer. Artwork depends on omitArtwork, not on the patch: the same
    // title patch keeps the picture in one row and drops it in the next. A year removes TYER, the
    // ©day item and a release date but leaves TDOR, and a track number leaves the disc item. An
    // item without an identifier is dropped even under a patch that sets only a title.
    const struct { const char* name; MetadataItem item; TrackMetadataPatch patch; bool omitArtwork; bool copied; } cases[] = {
        {"ID3 title", item("id3/TIT2", "title"), title, false, false},
        {"RIFF title", item("riff/INAM", "title"), title, false, false},
        {"other frame", item("id3/TXXX:MOOD"), title, false, true},
        {"no identifier", item(nullptr), title, false, false},
        {"artwork kept", item("id3/APIC", "artwork", kJpeg), title, false, true},
        {"artwork dropped for a new cover", item("itsk/covr", "artwork", kJpeg), title, true, false},
        {"year out of range keeps ©day", item("itsk/\u00A9day", "creationDate"), oldYear, false, true},
        {"year drops ©day", item("itsk/\u00A9day", "creationDate"), year, false, false},
        {"year drops TYER", item("id3/TYER"), year, false, false},
        {"year drops release date", item("lavf/Release_Date"), year, false, false},
        {"year keeps TDOR", item("id3/TDOR"), year, false, true},
        {"blank genre drops GENRE", item("xiph/GENRE", "type"), blankGenre, false, false},
        {"composer drops ©wrt", item("itsk/\u00A9wrt", "contributor"), composer, false, false},
        {"track drops MP4 trkn", item("itsk/trkn", "trackNumber"), track, false, false},
        {"track keeps disk", item("itsk/disk", "discNumber"), track, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldCopyExistingItem(c.item, c.patch, c.omitArtwork), c.copied) << c.name;
}

// A patch carries a bare track or disc number, so the total after the slash has to come from the
// items already in the file.
TEST(AudioMetadataWriter, NewItemsKeepTheFilesTotals)
{
    const auto assetWith = [](std::initializer_list<test::FakeItem> items) {
        test::FakeMetadataAsset asset;
        asset.items = test::makeItems(items);
        return asset;
    };
    TrackMetadataPatch patch;
    patch.discNumber = 2;
    patch.trackNumber = 5;
    patch.year = 1850;
    // Finds the first item with the identifier. The two fallback texts tell an item without text,
    // "(none)", from no item at all, "(absent)", so a failure shows which one happened.
    const auto newText = [](const QList<MetadataItem>& items, QStringView identifier) {
        for (const MetadataItem& item : items) {
            if (item.identifier == identifier.toString())
                return item.loadStringValue().value_or(QStringLiteral("(none)"));
        }
        return QStringLiteral("(absent)");
    };
    // The disc total comes from an ID3 item and the track total from an MP4 item, yet both end up
    // under ID3 identifiers: 1/3 with disc 2 gives 2/3, and 3/12 with track 5 gives 5/12.
    test::FakeMetadataAsset withTotals = assetWith({{QStringLiteral("id3/TPOS"), QStringLiteral("discNumber"), QStringLiteral("1/3")},
                                                    {QStringLiteral("itsk/trkn"), QStringLiteral("trackNumber"), QStringLiteral("3/12")}});
    QList<MetadataItem> merged = mergedMetadataItems(withTotals, patch, std::nullopt);
    EXPECT_EQ(newText(merged, kIdentifierId3PartOfASet), QStringLiteral("2/3"));
    EXPECT_EQ(newText(merged, kIdentifierId3TrackNumber), QStringLiteral("5/12"));
    // The year 1850 is refused here too, so no new date item is made that could compete with an
    // old one.
    EXPECT_EQ(newText(merged, kCommonIdentifierCreationDate), QStringLiteral("(absent)"));

    // With no old items there is no total to keep, and the number stands alone without a slash.
    test::FakeMetadataAsset bare = assetWith({});
    merged = mergedMetadataItems(bare, patch, kJpeg);
    EXPECT_EQ(newText(merged, kIdentifierId3PartOfASet), QStringLiteral("2"));
    EXPECT_EQ(newText(merged, kIdentifierId3TrackNumber), QStringLiteral("5"));
    // last() on an empty list is undefined, so the test has to stop here instead of going on.
    ASSERT_FALSE(merged.isEmpty());
    // The new cover comes after the text items, with its bytes unchanged.
    EXPECT_EQ(merged.last().identifier, kCommonIdentifierArtwork.toString());
    EXPECT_EQ(merged.last().loadDataValue(), kJpeg);
}

// MP3 without a picture takes the same own ID3 route: the same keep-everything result.
TEST(AudioMetadataWriter, Mp3WithoutAPictureKeepsUnpatchedFramesAndOldYear)
{
    test::WriterFixtureCopy file(QStringLiteral("v23-nocover.mp3"));
    ASSERT_TRUE(file.ok());
    // Hashes the decoded audio, not the file, because the file's bytes are meant to change with
    // the tags.
    const QString audioBefore = test::decodedAudioMd5(file.path());
    TrackMetadataPatch patch;
    patch.artist = QStringLiteral("New Artist");
    patch.discNumber = 2;
    patch.year = 1850;
    TagWriteEnvironment environment;
    QString temporary;
    // The name has to be taken inside the hook: after the replacement no file has it any more.
    environment.beforeReplace = [&](const QString& path) { temporary = QFileInfo(path).fileName(); };
    // Read for others but not for the group is a mode that common umasks do not produce. A new
    // file that took default permissions would show up in the comparison below.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(file.path(), mode));
    writeTagsReplacingFile(file.path(), patch, environment);
    // Qt also reports what the current user may do in separate bits. The mask removes those, since
    // they are not part of the mode that was set.
    EXPECT_EQ(QFile::permissions(file.path()) & QFile::Permissions(0x7077) /* owner, group, other */, mode);

    // The name is a fixed prefix and an upper-case UUID, so two writes in one directory do not
    // collide.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^kavro-mp3-id3-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.mp3$"))
                    .match(temporary).hasMatch()) << temporary.toStdString();
    const QJsonObject id3 = test::mutagenId3(file.path());
    EXPECT_EQ(id3.value(QStringLiteral("version")).toArray(), QJsonArray({2, 3, 0}));
    // Only the first two entries come from the patch. TPOS shows the new disc 2 joined to the
    // file's own total, also 2. TYER and TDAT stay together because the year 1850 was refused.
    const struct { const char* key; const char* text; } expected[] = {
        {"TPE1", "New Artist"}, {"TPOS", "2/2"}, {"TYER", "2004"}, {"TDAT", "1705"}, {"TIT2", "Old Title"}, {"TRCK", "3/12"},
        {"TORY", "1999"}, {"COMM::eng", "Old comment"}, {"TXXX:MOOD", "Calm"}, {"USLT::eng", "La la la"},
        {"TSOP", "Artist, Old"}, {"TSOA", "Album, Old"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(test::texts(id3, QString::fromUtf8(e.key)), QStringList{QString::fromUtf8(e.text)}) << e.key;
    EXPECT_TRUE(test::hasFrame(id3, QStringLiteral("IPLS")));
    // The ID3v1 tag is the last 128 bytes: three marker bytes, a title of 30, then the artist at
    // offset 33, padded with zeros to 30. It has to follow the ID3v2 edit, or older players would
    // show the old name.
    EXPECT_EQ(file.current().right(128).mid(33, 30), QByteArray("New Artist").leftJustified(30, '\0')) << "ID3v1's artist";
    EXPECT_EQ(test::decodedAudioMd5(file.path()), audioBefore);
    EXPECT_TRUE(test::kavroLeftovers(file.dir()).isEmpty());
}

// Each row gives a different reason to take the ID3 route. The prefix of the temporary file's name
// is the evidence, as the finished file does not tell which route wrote it.
TEST(AudioMetadataWriter, Mp3RoutesToTheId3Writer)
{
    // With a picture in the file; with a cover to embed; without any container for MP3.
    TrackMetadataPatch title;
    title.title = QStringLiteral("Routed");
    TrackMetadataPatch embed = title;
    // Embedding needs this flag as well as the picture bytes; the bytes alone do not cause a
    // write, as UnsupportedFormatsAndEmptyPatch shows.
    embed.embedSiblingCoverArtIntoFileIfMissing = true;
    embed.prefetchedCoverArtJPEGForEmbedIfMissing = kJpeg;
    auto noContainers = std::make_shared<ScriptedExporter>();
    // Set and empty, not unset: the real types would come through otherwise.
    noContainers->types = QStringList();
    // apicBytes is the picture size expected afterwards: the size of cover.jpg when the file's
    // picture is kept, 204 for the embedded bytes, 0 when there is none.
    const struct { const char* name; const char* fixture; TrackMetadataPatch patch; TagWriteEnvironment environment; int apicBytes; } cases[] = {
        {"file has a picture", "v23-cover.mp3", title, {}, int(test::readFileBytes(test::writerFixture(QStringLiteral("cover.jpg"))).size())},
        {"cover to embed", "v23-nocover.mp3", embed, {}, int(kJpeg.size())},
        {"no MP3 container", "v23-nocover.mp3", title, withExporter(noContainers), 0},
    };
    for (const auto& c : cases) {
        test::WriterFixtureCopy file(QString::fromUtf8(c.fixture));
        ASSERT_TRUE(file.ok());
        // The rows are const, so the hook goes into a copy, which still uses the row's exporter.
        TagWriteEnvironment environment = c.environment;
        QString temporary;
        environment.beforeReplace = [&](const QString& path) { temporary = QFileInfo(path).fileName(); };
        writeTagsReplacingFile(file.path(), c.patch, environment);
        EXPECT_TRUE(temporary.startsWith(u"kavro-mp3-id3-")) << c.name;
        const QJsonObject id3 = test::mutagenId3(file.path());
        EXPECT_EQ(test::texts(id3, QStringLiteral("TIT2")), QStringList{QStringLiteral("Routed")}) << c.name;
        EXPECT_EQ(test::texts(id3, QStringLiteral("TXXX:MOOD")), QStringList{QStringLiteral("Calm")}) << c.name;
        // Every step of this chain yields an empty object or 0 for an absent key, so the row
        // without a picture needs no branch of its own.
        EXPECT_EQ(id3.value(QStringLiteral("frames")).toObject().value(QStringLiteral("APIC:")).toObject()
                      .value(QStringLiteral("size")).toInt(), c.apicBytes) << c.name;
        EXPECT_EQ(file.current().right(128).mid(3, 30), QByteArray("Routed").leftJustified(30, '\0')) << c.name;
    }
}

TEST(AudioMetadataWriter, M4aRoundTrip)
{
    test::WriterFixtureCopy file(QStringLiteral("cover.m4a"));
    ASSERT_TRUE(file.ok());
    const QString audioBefore = test::decodedAudioMd5(file.path());
    const QList<int> coverBefore = test::mutagenMp4CoverSizes(file.path());
    // Without this check, a fixture with no cover would compare two empty lists and prove nothing.
    ASSERT_EQ(coverBefore.size(), 1);
    TrackMetadataPatch patch;
    patch.title = QStringLiteral("Neuer Titel");
    patch.album = QStringLiteral("New Album");
    patch.discNumber = 2;
    patch.trackNumber = 5;
    patch.year = 1850;
    // The spaces around the text are trimmed on writing, so ffprobe has to report plain Rock.
    patch.genre = QStringLiteral(" Rock ");
    patch.composer = QStringLiteral("Composer");
    writeTagsReplacingFile(file.path(), patch);

    const QJsonObject tags = test::ffprobeTags(file.path());
    // The totals 2 and 12 and the date 2004 come from the file, as do artist and comment, which
    // the patch does not set.
    const struct { const char* key; const char* value; } expected[] = {
        {"title", "Neuer Titel"}, {"album", "New Album"}, {"disc", "2/2"}, {"track", "5/12"}, {"date", "2004"},
        {"genre", "Rock"}, {"composer", "Composer"}, {"artist", "Old Artist"}, {"comment", "Old comment"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(tags.value(QString::fromUtf8(e.key)).toString(), QString::fromUtf8(e.value)) << e.key;
    EXPECT_EQ(test::mutagenMp4CoverSizes(file.path()), coverBefore);
    EXPECT_EQ(test::decodedAudioMd5(file.path()), audioBefore);
    EXPECT_TRUE(test::kavroLeftovers(file.dir()).isEmpty());

    // A second write, on top of the first result, changes the cover alone. The title set earlier
    // has to survive, which shows the writer's own output can be read and edited again.
    TrackMetadataPatch cover;
    cover.embeddedCoverArtReplacementJPEG = kJpeg;
    writeTagsReplacingFile(file.path(), cover);
    EXPECT_EQ(test::mutagenMp4CoverSizes(file.path()), QList<int>{int(kJpeg.size())});
    EXPECT_EQ(test::ffprobeTags(file.path()).value(QStringLiteral("title")).toString(), QStringLiteral("Neuer Titel"));
}

// A comment edit replaces the user's comment alone, on both write routes (with and without a
// cover): the comments other programs keep under a description (iTunSMPB's gapless delay and
// padding, iTunNORM's volume) stay as they were (mutagen). Before, every COMM frame went.
TEST(AudioMetadataWriter, ACommentEditKeepsTheCommentsOfOtherPrograms)
{
    for (const char* fixture : {"v23-nocover.mp3", "v23-cover.mp3"}) {
        SCOPED_TRACE(fixture);
        test::WriterFixtureCopy file(QString::fromUtf8(fixture));
        ASSERT_TRUE(file.ok());
        // Prepares the file with one plain comment and two described ones, saved as ID3v2.3 so
        // that it still has the version the fixture started with.
        test::runTool(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sys\nfrom mutagen.id3 import ID3, COMM\nt = ID3(sys.argv[1])\nt.delall('COMM')\n"
                                      "t.add(COMM(encoding=3, lang='eng', desc='', text='old note'))\n"
                                      "t.add(COMM(encoding=3, lang='eng', desc='iTunSMPB', text=' 00000000 00000210 0000074C'))\n"
                                      "t.add(COMM(encoding=3, lang='eng', desc='iTunNORM', text=' 0000021F 00000226'))\n"
                                      "t.save(v2_version=3)"),
                       file.path()});
        TrackCanonicalTagPatch facets;
        facets.comment = QStringLiteral("new note");
        // The patch itself is empty, so the comment facet alone has to be enough to cause a write.
        writeTagsReplacingFile(file.path(), TrackMetadataPatch{}, facets);
        const QJsonObject frames = test::mutagenId3(file.path()).value(QStringLiteral("frames")).toObject();
        EXPECT_EQ(frames.value(QStringLiteral("COMM:iTunSMPB:eng")).toArray(), QJsonArray{QStringLiteral(" 00000000 00000210 0000074C")});
        EXPECT_EQ(frames.value(QStringLiteral("COMM:iTunNORM:eng")).toArray(), QJsonArray{QStringLiteral(" 0000021F 00000226")});
        // Collects comments with an empty description in any language. A new comment added beside
        // the old one under another language code would make two entries and fail.
        QStringList plain;
        for (auto frame = frames.begin(); frame != frames.end(); ++frame)
            if (frame.key().startsWith(QStringLiteral("COMM::")))
                plain.append(frame.value().toArray().at(0).toString());
        EXPECT_EQ(plain, QStringList{QStringLiteral("new note")}) << "the user's comment, once";
    }
}

// The facets beyond the eight narrow fields reach the file in both MP3 routes and in MP4, each in
// its format's field (mutagen); a blank text clears its field.
TEST(AudioMetadataWriter, EveryFacetReachesItsFieldInEachFormat)
{
    TrackMetadataPatch patch;
    patch.artist = QStringLiteral("Ann Voss & Bo Ree");
    patch.trackNumber = 4;
    patch.discNumber = 1;
    TrackCanonicalTagPatch facets;
    facets.albumArtist = QStringLiteral("Band Name");
    // The list is stored apart from the display artist in the patch: TPE1 keeps the joined text,
    // while TXXX:ARTISTS holds the two names as separate values.
    facets.artists = QStringList{QStringLiteral("Ann Voss"), QStringLiteral("Bo Ree")};
    facets.genres = QStringList{QStringLiteral("Classical"), QStringLiteral("Orchestral")};
    // A total given here wins over the one in the file. With the patch's track 4 it gives 4/9, not
    // the fixture's 12, and the disc becomes 1/1 instead of keeping a total of 2.
    facets.trackTotal = 9;
    facets.discTotal = 1;
    facets.bpm = 128;
    facets.conductor = QStringLiteral("Cleo Dahl");
    facets.producer = QStringLiteral("Pia Falk");
    facets.label = QStringLiteral("Quarry Records");
    facets.titleSort = QStringLiteral("Song, The");
    facets.artistSort = QString(); // the fixtures' TSOP / soar goes
    facets.isCompilation = true;

    for (const char* fixture : {"v23-nocover.mp3", "v23-cover.mp3"}) {
        SCOPED_TRACE(fixture);
        test::WriterFixtureCopy file(QString::fromUtf8(fixture));
        ASSERT_TRUE(file.ok());
        const QString audioBefore = test::decodedAudioMd5(file.path());
        writeTagsReplacingFile(file.path(), patch, facets);
        const QJsonObject id3 = test::mutagenId3(file.path());
        EXPECT_EQ(id3.value(QStringLiteral("version")).toArray(), QJsonArray({2, 3, 0}));
        // The last two entries are not in the patch or the facets and show that other frames are
        // kept. TCON holds two separate values here, unlike the single joined text in MP4.
        const struct { const char* key; QStringList texts; } expected[] = {
            {"TPE1", {"Ann Voss & Bo Ree"}}, {"TPE2", {"Band Name"}}, {"TXXX:ARTISTS", {"Ann Voss", "Bo Ree"}},
            {"TCON", {"Classical", "Orchestral"}}, {"TRCK", {"4/9"}}, {"TPOS", {"1/1"}}, {"TBPM", {"128"}},
            {"TPE3", {"Cleo Dahl"}}, {"TPUB", {"Quarry Records"}}, {"TSOT", {"Song, The"}}, {"TCMP", {"1"}},
            {"TIT2", {"Old Title"}}, {"TXXX:MOOD", {"Calm"}},
        };
        for (const auto& e : expected)
            EXPECT_EQ(test::texts(id3, QString::fromUtf8(e.key)), e.texts) << e.key;
        EXPECT_FALSE(test::hasFrame(id3, QStringLiteral("TSOP")));
        // The producer takes the file's own role name; the engineer stays.
        EXPECT_EQ(id3.value(QStringLiteral("frames")).toObject().value(QStringLiteral("IPLS")).toArray(),
                  QJsonArray({QJsonArray({QStringLiteral("Producer"), QStringLiteral("Pia Falk")}),
                              QJsonArray({QStringLiteral("Engineer"), QStringLiteral("Eve")})}));
        EXPECT_EQ(test::decodedAudioMd5(file.path()), audioBefore);
        EXPECT_TRUE(test::kavroLeftovers(file.dir()).isEmpty());
    }

    test::WriterFixtureCopy mp4(QStringLiteral("cover.m4a"));
    ASSERT_TRUE(mp4.ok());
    writeTagsReplacingFile(mp4.path(), patch, facets);
    // Reduces mutagen's values to what JSON can hold: freeform atoms are bytes and are decoded,
    // number pairs are tuples and become lists, and a lone value such as cpil is wrapped in a
    // list. covr is left out because picture data is not text.
    static const QString script = QStringLiteral(R"(
import json, sys
from mutagen.mp4 import MP4
tags = MP4(sys.argv[1]).tags
shown = lambda v: [x.decode() if isinstance(x, bytes) else (list(x) if isinstance(x, tuple) else x) for x in (v if isinstance(v, list) else [v])]
print(json.dumps({k: shown(v) for k, v in tags.items() if k != "covr"}))
)");
    const QJsonObject atoms =
        QJsonDocument::fromJson(test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, mp4.path()})).object();
    const QString ff = QStringLiteral("----:com.apple.iTunes:");
    // Fields with an atom of their own use it; artists, conductor, producer and label go into
    // freeform atoms. The genres share one atom, joined with a semicolon.
    const struct { QString atom; QJsonArray value; } expected[] = {
        {QStringLiteral("aART"), {QStringLiteral("Band Name")}},
        {ff + QStringLiteral("ARTISTS"), {QStringLiteral("Ann Voss"), QStringLiteral("Bo Ree")}},
        {QStringLiteral("\u00A9gen"), {QStringLiteral("Classical; Orchestral")}},
        {QStringLiteral("trkn"), {QJsonArray({4, 9})}}, {QStringLiteral("disk"), {QJsonArray({1, 1})}},
        {QStringLiteral("tmpo"), {128}}, {ff + QStringLiteral("CONDUCTOR"), {QStringLiteral("Cleo Dahl")}},
        {ff + QStringLiteral("PRODUCER"), {QStringLiteral("Pia Falk")}}, {ff + QStringLiteral("LABEL"), {QStringLiteral("Quarry Records")}},
        {QStringLiteral("sonm"), {QStringLiteral("Song, The")}}, {QStringLiteral("cpil"), QJsonArray() << true},
    };
    for (const auto& e : expected)
        EXPECT_EQ(atoms.value(e.atom).toArray(), e.value) << e.atom.toStdString();
}

// Every failure after the temporary file exists leaves the original byte for byte and no
// temporary file behind.
TEST(AudioMetadataWriter, FailuresLeaveOriginalUntouched)
{
    // One title patch serves all rows, so the difference between them lies in the environment and
    // the fixture.
    TrackMetadataPatch patch;
    patch.title = QStringLiteral("Never written");
    auto losesArtwork = std::make_shared<ScriptedExporter>();
    losesArtwork->dropArtwork = true;
    auto failingExport = std::make_shared<ScriptedExporter>();
    failingExport->outcome = PassthroughExportOutcome{PassthroughExportStatus::failed, QStringLiteral("disk full")};
    TagWriteEnvironment injected;
    // Throws at the last moment before the swap, when the temporary file is complete and the
    // original is still in place.
    injected.beforeReplace = [](const QString&) {
        throw AudioMetadataWriterError::replaceFailed(QStringLiteral("injected"));
    };
    // An empty text means that the message is not compared, only the kind. The injected failure
    // runs once on each route, since the MP3 and M4A writes create their temporary files in
    // different ways.
    const struct { const char* name; const char* fixture; TagWriteEnvironment environment; Kind kind; QString text; } cases[] = {
        {"export loses the cover", "cover.m4a", withExporter(losesArtwork), Kind::embeddedArtworkLost, {}},
        {"export fails", "cover.m4a", withExporter(failingExport), Kind::exportFailed,
         QStringLiteral("Tag export stopped with status failed. disk full")},
        {"failure before replace (passthrough)", "cover.m4a", injected, Kind::replaceFailed, QStringLiteral("injected")},
        {"failure before replace (ID3)", "v23-cover.mp3", injected, Kind::replaceFailed, QStringLiteral("injected")},
    };
    for (const auto& c : cases) {
        test::WriterFixtureCopy file(QString::fromUtf8(c.fixture));
        ASSERT_TRUE(file.ok());
        const auto error = writerError([&] { writeTagsReplacingFile(file.path(), patch, c.environment); });
        // Has to be an ASSERT: the lines below read through the optional, which must not be empty.
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->kind(), c.kind) << c.name;
        if (!c.text.isEmpty())
            EXPECT_EQ(error->description(), c.text) << c.name;
        EXPECT_EQ(file.current(), file.original()) << c.name;
        EXPECT_TRUE(test::kavroLeftovers(file.dir()).isEmpty()) << c.name;
    }
}

TEST(AudioMetadataWriter, UnsupportedFormatsAndEmptyPatch)
{
    TrackMetadataPatch patch;
    patch.title = QStringLiteral("x");
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    // The second row is a valid M4A under a name without an extension. It is refused all the same,
    // so the name decides and not the content.
    const struct { QString source; QString name; QString text; } cases[] = {
        {fixtures + QStringLiteral("/tagged.flac"), QStringLiteral("a.flac"),
         QStringLiteral("Writing tags isn’t supported for .flac files yet (index-only).")},
        {test::writerFixture(QStringLiteral("cover.m4a")), QStringLiteral("noext"),
         QStringLiteral("Writing tags isn’t supported for (no extension) files yet (index-only).")},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.path() + u'/' + c.name;
        ASSERT_TRUE(QFile::copy(c.source, path));
        const QByteArray before = test::readFileBytes(path);
        const auto error = writerError([&] { writeTagsReplacingFile(path, patch); });
        ASSERT_TRUE(error.has_value()) << c.name.toStdString();
        EXPECT_EQ(error->kind(), Kind::unsupportedFileExtension);
        EXPECT_EQ(error->description(), c.text);
        EXPECT_EQ(test::readFileBytes(path), before);
        EXPECT_TRUE(test::kavroLeftovers(dir.path()).isEmpty());
    }

    test::WriterFixtureCopy file(QStringLiteral("cover.m4a"));
    ASSERT_TRUE(file.ok());
    TrackMetadataPatch onlyPrefetched;
    // Picture bytes without the embed flag are no edit. The file has to stay identical byte for
    // byte, not merely keep its tags.
    onlyPrefetched.prefetchedCoverArtJPEGForEmbedIfMissing = kJpeg;
    writeTagsReplacingFile(file.path(), onlyPrefetched);
    EXPECT_EQ(file.current(), file.original());
}

TEST(AudioMetadataWriter, WaveAndAiffRoundTrip)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    // Both formats take the same steps, each in a new directory, so a leftover from one cannot be
    // counted against the other.
    for (const QString name : {QStringLiteral("tagged.wav"), QStringLiteral("tagged.aiff")}) {
        QTemporaryDir dir;
        const QString path = dir.path() + u'/' + name;
        ASSERT_TRUE(QFile::copy(fixtures + u'/' + name, path));
        const QString audioBefore = test::decodedAudioMd5(path);
        TrackMetadataPatch patch;
        patch.title = QStringLiteral("Written Title");
        patch.year = 2001;
        writeTagsReplacingFile(path, patch);
        const QJsonObject tags = test::ffprobeTags(path);
        EXPECT_EQ(tags.value(QStringLiteral("title")).toString(), QStringLiteral("Written Title")) << name.toStdString();
        EXPECT_EQ(test::decodedAudioMd5(path), audioBefore) << name.toStdString();
        EXPECT_TRUE(test::kavroLeftovers(dir.path()).isEmpty());
    }
}
