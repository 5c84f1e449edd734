// What a file is given to take a change: only the fields it lacks or holds otherwise, nothing when it
// holds them all, nothing for a format that takes no writes, and nothing of its own that the change
// leaves. Files tagged by mutagen.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"
#include "LibraryCore/Tags/TagFileSync.h"
#include "TagWriterTestSupport.h"

namespace kavro {
namespace {

// A short MP3 (or FLAC) whose tags the Python statements set on `t` (an ID3, or the FLAC's comments).
QString tagged(const QTemporaryDir& dir, const QString& name, const QString& statements)
{
    const QString path = dir.filePath(name);
    test::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                             QStringLiteral("-i"), QStringLiteral("sine=duration=0.2"), path});
    const QString script = QStringLiteral("import sys\nfrom mutagen.id3 import ID3, TIT2, TALB, TRCK, TDRC, TCON, TPUB, TPE1, TXXX\nfrom mutagen.flac import FLAC\np = sys.argv[1]\n"
                                          "t = FLAC(p) if p.endswith('.flac') else ID3()\n")
        + statements + QStringLiteral("\nt.save() if p.endswith('.flac') else t.save(p)\n");
    test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    return path;
}

CanonicalTrackTags library(const QString& artist, const QStringList& artists = {})
{
    CanonicalTrackTags tags;
    tags.title = QStringLiteral("Song");
    tags.artist = artist;
    tags.artists = artists.isEmpty() ? QStringList{artist} : artists;
    tags.album = QStringLiteral("Record");
    tags.track = 1;
    tags.trackTotal = 3;
    tags.year = 2001;
    tags.genre = QStringLiteral("Jazz");
    tags.genres = {QStringLiteral("Jazz"), QStringLiteral("Hard Bop")};
    tags.label = QStringLiteral("Quarry");
    return tags;
}

// A change that sets every field to `tags`, whatever the file holds.
TagFileSync::Change setting(const CanonicalTrackTags& tags)
{
    return [tags](CanonicalTrackTags) { return tags; };
}

TEST(TagFileSync, OnlyWhatTheFileLacksOrHoldsOtherwise)
{
    QTemporaryDir dir;
    const FileMetadataItemSource source;
    const QString base = QStringLiteral("t.add(TIT2(text='Song')); t.add(TALB(text='Record')); t.add(TRCK(text='1/3'));"
                                        "t.add(TDRC(text='2001')); t.add(TCON(text=['Jazz', 'Hard Bop'])); t.add(TPUB(text='Quarry'));");
    const QStringList all = TagFileSync::writableKeys();

    const QString same = tagged(dir, QStringLiteral("same.mp3"), base + QStringLiteral("t.add(TPE1(text='Ann Voss & Bo Ree'))"));
    EXPECT_TRUE(TagFileSync::ofChange(same, setting(library(QStringLiteral("Ann Voss & Bo Ree"))), all, source).isEmpty())
        << "a file holding every value, its credit one entry and its two genres: nothing to write";

    // The list says more than the credit: it is written; another label replaces the file's.
    CanonicalTrackTags relabelled = library(QStringLiteral("Ann Voss & Bo Ree"), {QStringLiteral("Ann Voss"), QStringLiteral("Bo Ree")});
    relabelled.label = QStringLiteral("Ember");
    TagFileSync::Write write = TagFileSync::ofChange(same, setting(relabelled), all, source);
    EXPECT_TRUE(write.patch.isEmpty());
    EXPECT_EQ(write.facets, (TrackCanonicalTagPatch{.artists = QStringList{QStringLiteral("Ann Voss"), QStringLiteral("Bo Ree")},
                                                    .label = QStringLiteral("Ember")}));
    // A fix of what no file field holds (a compiled-by credit) has nothing to write: no file is touched.
    CanonicalTrackTags compiled = library(QStringLiteral("Ann Voss & Bo Ree"));
    compiled.compiledBy = QStringLiteral("Edda Voss");
    EXPECT_TRUE(TagFileSync::ofChange(same, setting(compiled), {QStringLiteral("compiledBy")}, source).isEmpty());
    // Asked only for the label, the list is left.
    EXPECT_EQ(TagFileSync::ofChange(same, setting(relabelled), {QStringLiteral("label")}, source).facets,
              TrackCanonicalTagPatch{.label = QStringLiteral("Ember")});

    // A new credit over a file that keeps its ARTISTS list: the list follows, or the file would
    // contradict itself. A number without its total gets the total beside it.
    const QString listed = tagged(dir, QStringLiteral("listed.mp3"),
                                  QStringLiteral("t.add(TIT2(text='Song')); t.add(TPE1(text='Cloud')); t.add(TXXX(desc='ARTISTS', text=['Cloud']));"
                                                 "t.add(TRCK(text='1'))"));
    CanonicalTrackTags renamed = library(QStringLiteral("Hidden Blue"));
    write = TagFileSync::ofChange(listed, setting(renamed), {QStringLiteral("artist"), QStringLiteral("artists"), QStringLiteral("track")}, source);
    EXPECT_EQ(write.patch, (TrackMetadataPatch{.artist = QStringLiteral("Hidden Blue"), .trackNumber = 1}));
    EXPECT_EQ(write.facets, (TrackCanonicalTagPatch{.artists = QStringList{QStringLiteral("Hidden Blue")}, .trackTotal = 3}));

    const QString flac = tagged(dir, QStringLiteral("x.flac"), QStringLiteral("t['TITLE'] = 'Other'"));
    EXPECT_TRUE(TagFileSync::ofChange(flac, setting(library(QStringLiteral("A"))), all, source).isEmpty()) << "FLAC takes no writes";
}

// A change laid over the file's own tags writes the change alone, even with every field asked: the
// file's credit, list of artists, number's total and genres stay, and an untagged file gains only the
// field changed (no placeholder artist or album, no number from its name).
TEST(TagFileSync, AChangeOverTheFilesOwnTagsWritesOnlyTheChange)
{
    QTemporaryDir dir;
    const FileMetadataItemSource source;
    const QStringList all = TagFileSync::writableKeys();
    const auto changing = [](const TrackMetadataPatch& patch) {
        return [item = MetadataPatchItem{1, patch, std::nullopt}](CanonicalTrackTags own) { return item.appliedTo(std::move(own)); };
    };
    const QString full = tagged(dir, QStringLiteral("full.mp3"),
                                QStringLiteral("t.add(TIT2(text='Song')); t.add(TPE1(text='Ann & Bo')); t.add(TXXX(desc='ARTISTS', text=['Ann', 'Bo']));"
                                               "t.add(TALB(text='Record')); t.add(TRCK(text='1/3')); t.add(TDRC(text='2001'));"
                                               "t.add(TCON(text=['Jazz', 'Hard Bop'])); t.add(TPUB(text='Quarry'))"));
    const QString bare = tagged(dir, QStringLiteral("02 - Song 2.mp3"), QString());
    const struct {
        const char* name;
        QString path;
        TrackMetadataPatch change;
        TagFileSync::Write expected;
    } cases[] = {
        {"title over a full tag", full, {.title = QStringLiteral("Song Deux")}, {{.title = QStringLiteral("Song Deux")}, {}}},
        {"number keeps the file's total", full, {.trackNumber = 2}, {{.trackNumber = 2}, {.trackTotal = 3}}},
        {"a year over the file's date", full, {.year = 1999}, {{}, {.releaseDate = QStringLiteral("1999")}}},
        {"title into an untagged file", bare, {.title = QStringLiteral("Song Deux")}, {{.title = QStringLiteral("Song Deux")}, {}}},
        {"the file already holds it", full, {.album = QStringLiteral("Record")}, {}},
    };
    for (const auto& c : cases) {
        const TagFileSync::Write write = TagFileSync::ofChange(c.path, changing(c.change), all, source);
        EXPECT_EQ(write.patch, c.expected.patch) << c.name;
        EXPECT_EQ(write.facets, c.expected.facets) << c.name;
    }
}

} // namespace
} // namespace kavro
