// The folder scan, the IO stress hooks, folder access tokens and the legacy single-folder store.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Indexing/LibraryFileAccess.h"
#include "LibraryCore/Indexing/LibraryFolderAccessError.h"
#include "LibraryCore/Indexing/LibraryFolderStore.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Indexing/LibrarySource.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/ForgedFolderTokens.h"

using namespace kavro;

namespace {

// Creates any missing parent folders first, so a name like "sub/b.flac" needs no setup of its own.
// The single byte written is not audio, so a file made here can only be picked by its name. A
// failed ASSERT leaves this helper only; the calling test runs on with the failure recorded.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// symlink() does not check that the target exists, which lets a test make a broken link on
// purpose. The arguments run target first, then the name of the new link.
void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0) << link.toStdString();
}

// Keeps the order of its input, so comparing the result with a list checks the sort order as well
// as the contents.
QStringList relativeTo(const QString& root, const QStringList& paths)
{
    QStringList relative;
    for (const QString& path : paths)
        relative.append(QDir(root).relativeFilePath(path));
    return relative;
}

} // namespace

TEST(FolderScanning, ListsSupportedFilesSkippingHiddenAndSortsByScalars)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Each name probes one rule. "a.MP3" and "deep/er/f.Ogg" need the extension matched without
    // regard to case, "mp3" has the letters but no dot, and "d.mp3" is a folder that must be
    // walked and not listed itself. The ".cache" folder hides a file whose own name is not hidden.
    for (const char* name : {"a.MP3", ".hidden.mp3", "cover.jpg", "sub/b.flac", ".cache/c.mp3", "Z.mp3", "song.m4b", "clip.mp4",
                             "voice.opus", "noext", "mp3", "d.mp3/e.wav", "deep/er/f.Ogg", "g.aif", "h.caf", "i.m4a", "j.aac"})
        touch(root + u'/' + QString::fromUtf8(name));
    // A link to a file is listed under its own name; links to folders (here a loop) are not walked.
    makeLink(root + QStringLiteral("/a.MP3"), root + QStringLiteral("/link.mp3"));
    // Points back at the root, so a scan that followed it would meet the same files again under
    // "sub/loop/".
    makeLink(root, root + QStringLiteral("/sub/loop"));
    // "gone.flac" is never created. A supported extension on the link is therefore not enough:
    // "broken.flac" is absent from the expected list.
    makeLink(root + QStringLiteral("/gone.flac"), root + QStringLiteral("/broken.flac"));

    const QStringList found = LibraryScanner::collectAudioFileURLs(root);
    // "Z.mp3" comes first because Z is U+005A and a is U+0061, so the order is by scalar value and
    // not alphabetical without case. Paths are compared whole, which puts "d.mp3/e.wav" between
    // "a.MP3" and "deep/er/f.Ogg".
    EXPECT_EQ(relativeTo(root, found),
              (QStringList{"Z.mp3", "a.MP3", "d.mp3/e.wav", "deep/er/f.Ogg", "g.aif", "h.caf", "i.m4a", "j.aac", "link.mp3", "sub/b.flac"}));
    for (const QString& path : found)
        EXPECT_TRUE(QDir::isAbsolutePath(path));
}

TEST(FolderScanning, SortsByNormalisedScalarsNotUtf16Units)
{
    QTemporaryDir dir;
    // U+1F3B5 (a surrogate pair in UTF-16) sorts after U+FF21 by scalar value, before it by code unit.
    touch(dir.path() + QStringLiteral("/\U0001F3B5.mp3"));
    // U+1F3B5 is stored in UTF-16 as D83C DFB5, and D83C is less than FF21. A plain code unit
    // comparison would put it ahead of this name; by scalar value 1F3B5 is the larger and goes
    // last.
    touch(dir.path() + QStringLiteral("/\uFF21.mp3"));
    touch(dir.path() + QStringLiteral("/e\u0301a.mp3")); // NFD "éa" sorts as NFC "éa" (U+00E9)
    touch(dir.path() + QStringLiteral("/\u00E9b.mp3"));
    // The first expected name is still in its decomposed spelling. Normalising serves the
    // comparison only, and the path returned must keep the spelling on disk or it might not open
    // the file.
    EXPECT_EQ(relativeTo(dir.path(), LibraryScanner::collectAudioFileURLs(dir.path())),
              (QStringList{QStringLiteral("e\u0301a.mp3"), QStringLiteral("\u00E9b.mp3"), QStringLiteral("\uFF21.mp3"),
                           QStringLiteral("\U0001F3B5.mp3")}));
}

// What a tag write killed before its rename leaves beside the track is never a track itself; a
// user's file that only looks alike is.
TEST(FolderScanning, LeavesOutTheTagWritersTemporaryFiles)
{
    QTemporaryDir dir;
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    // The three names left out have a fixed prefix, an upper-case UUID and a lower-case extension,
    // and one of them sits in a subfolder. The last two entries each change the case of one part
    // and so count as the user's own. They differ from each other only in case, so the test needs
    // a case-sensitive file system.
    for (const QString& name : {QStringLiteral("song.mp3"), QStringLiteral("kavro-mp3-id3-") + uuid + QStringLiteral(".mp3"),
                                QStringLiteral("kavro-metadata-") + uuid + QStringLiteral(".flac"),
                                QStringLiteral("sub/kavro-metadata-") + uuid + QStringLiteral(".m4a"),
                                QStringLiteral("kavro-metadata-") + uuid.toLower() + QStringLiteral(".mp3"),
                                QStringLiteral("kavro-metadata-") + uuid + QStringLiteral(".MP3")})
        touch(dir.path() + u'/' + name);
    // The two lookalikes share their text up to the second character of the UUID, where "F"
    // (U+0046) sorts before "f" (U+0066). That puts the ".MP3" name first.
    EXPECT_EQ(relativeTo(dir.path(), LibraryScanner::collectAudioFileURLs(dir.path())),
              (QStringList{QStringLiteral("kavro-metadata-") + uuid + QStringLiteral(".MP3"),
                           QStringLiteral("kavro-metadata-") + uuid.toLower() + QStringLiteral(".mp3"), QStringLiteral("song.mp3")}));
}

// The scan reports a bad root as an empty list and not as an exception. A missing path, a null
// string and a path that names a file are all treated alike, so a caller cannot tell them from an
// empty folder by this result.
TEST(FolderScanning, MissingOrUnreadableFolderGivesEmptyList)
{
    QTemporaryDir dir;
    EXPECT_TRUE(LibraryScanner::collectAudioFileURLs(dir.path() + QStringLiteral("/nope")).isEmpty());
    EXPECT_TRUE(LibraryScanner::collectAudioFileURLs(QString()).isEmpty());
    touch(dir.path() + QStringLiteral("/file.mp3"));
    // Even a supported audio file gives nothing when passed as the root: the argument has to be a
    // folder.
    EXPECT_TRUE(LibraryScanner::collectAudioFileURLs(dir.path() + QStringLiteral("/file.mp3")).isEmpty());
    // Root passes permission checks, so a folder with no permission bits would still be readable
    // and the checks below would fail.
    if (::geteuid() != 0) {
        touch(dir.path() + QStringLiteral("/locked/x.mp3"));
        QFile::setPermissions(dir.path() + QStringLiteral("/locked"), QFileDevice::Permissions());
        // One locked subfolder does not end the scan; what can be read beside it is still
        // returned.
        EXPECT_EQ(relativeTo(dir.path(), LibraryScanner::collectAudioFileURLs(dir.path())), QStringList{"file.mp3"});
        // ...and named with the read failures, so its songs are not skipped unseen.
        const LibraryScanner::FolderScan scan = LibraryScanner::scanFolder(dir.path());
        ASSERT_EQ(scan.unusableNames.size(), 1);
        EXPECT_EQ(scan.unusableNames[0].path, QFileInfo(dir.path()).absoluteFilePath() + QStringLiteral("/locked"));
        EXPECT_EQ(scan.unusableNames[0].message, LibraryScanner::unreadableFolderMessage(QStringLiteral("Permission denied")));
        // The folder itself unreadable is the caller's to report.
        QFile::setPermissions(dir.path() + QStringLiteral("/locked"), QFileDevice::Permissions());
        // With an unreadable root the list of unusable names is empty as well, so a caller that
        // looks only at this list would take the scan for a clean one.
        EXPECT_TRUE(LibraryScanner::scanFolder(dir.path() + QStringLiteral("/locked")).unusableNames.isEmpty());
        // Gives the owner access again, since QTemporaryDir has to list and empty the folder when
        // it removes the tree.
        QFile::setPermissions(dir.path() + QStringLiteral("/locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(FolderScanning, NamesWhatLiesPastThePathLimit)
{
    // 120 folders of 40 letters: past PATH_MAX, made one level at a time from the folder above.
    QTemporaryDir dir;
    // The tree is built through descriptors because no call here could take the full path. mkdirat
    // and openat see just one 40-letter name, relative to the folder already open.
    int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const QByteArray level(40, 'd');
    // Each level adds 41 bytes with its slash, so 120 levels add 4920 bytes, more than the 4096 of
    // PATH_MAX on Linux. The parent is closed once the child has been tried, so at most two of
    // these descriptors are open at a time.
    for (int depth = 0; depth < 120; ++depth) {
        ASSERT_EQ(::mkdirat(fd, level.constData(), 0700), 0);
        const int next = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "deep.mp3", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
    // A file within reach shows that the scan goes on and returns its other results after it meets
    // the path that is too long.
    touch(dir.path() + QStringLiteral("/near.mp3"));

    const LibraryScanner::FolderScan scan = LibraryScanner::scanFolder(dir.path());
    EXPECT_EQ(relativeTo(dir.path(), scan.audioFiles), QStringList{"near.mp3"});
    // The whole unreachable branch gives one entry, for the place where the walk had to stop, and
    // not one for each folder below it.
    ASSERT_EQ(scan.unusableNames.size(), 1);
    EXPECT_TRUE(scan.unusableNames[0].path.startsWith(QFileInfo(dir.path()).absoluteFilePath() + u'/' + QString::fromLatin1(level)));
    // PATH_MAX counts the terminating zero byte, so the longest usable path is PATH_MAX - 1 bytes.
    // The size is taken after encodeName because the limit is on bytes, not on QString characters.
    EXPECT_GT(QFile::encodeName(scan.unusableNames[0].path).size(), PATH_MAX - 1);
    EXPECT_EQ(scan.unusableNames[0].message, LibraryScanner::unreadableFolderMessage(QStringLiteral("File name too long")));
    // QTemporaryDir cannot remove what it cannot reach by path; rm works from descriptors.
    EXPECT_EQ(std::system(QStringLiteral("rm -rf '%1/%2'").arg(dir.path(), QString::fromLatin1(level)).toLocal8Bit().constData()), 0);
}

// --- IO stress hooks ---

class IOStressHooks : public ::testing::Test {
protected:
    // The hooks are set through static calls and so outlive a test. Clearing them here, which
    // gtest does even after a failed ASSERT, keeps one test's delays out of the next.
    void TearDown() override { LibraryIOStressHooks::clear(); }
};

TEST_F(IOStressHooks, PresetStoresNanosecondsAndClampsValues)
{
    // The first five fields are the inputs, with the delays in milliseconds; the rest is what must
    // be read back, with the delays in nanoseconds.
    struct Case {
        int metadata, artwork, scan, playback;
        std::optional<int> concurrency;
        std::uint64_t metadataNs, artworkNs, scanNs, playbackNs;
        std::optional<int> storedOverride;
        bool active;
    };
    // 40 becomes 40'000'000, and a negative delay becomes 0. An override of 0 or -3 is stored as
    // 1, while an absent one stays absent. The hooks are active when any delay is above zero or an
    // override is set, so the third row is active with all its delays at zero.
    const Case cases[] = {
        {40, 30, 40, 25, 2, 40'000'000, 30'000'000, 40'000'000, 25'000'000, 2, true},
        {-5, -1, 0, -100, std::nullopt, 0, 0, 0, 0, std::nullopt, false},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, true},
        {0, 0, 0, 0, -3, 0, 0, 0, 0, 1, true},
        {0, 0, 1, 0, std::nullopt, 0, 0, 1'000'000, 0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // Nothing is cleared between rows, so a preset has to replace the whole state. The second
        // row depends on this: the override of 2 from the first must be gone.
        LibraryIOStressHooks::applyPreset(c.metadata, c.artwork, c.scan, c.playback, c.concurrency);
        EXPECT_EQ(LibraryIOStressHooks::metadataReadExtraNanoseconds(), c.metadataNs);
        EXPECT_EQ(LibraryIOStressHooks::artworkExtractExtraNanoseconds(), c.artworkNs);
        EXPECT_EQ(LibraryIOStressHooks::scanPerFileExtraNanoseconds(), c.scanNs);
        EXPECT_EQ(LibraryIOStressHooks::playbackOpenExtraNanoseconds(), c.playbackNs);
        EXPECT_EQ(LibraryIOStressHooks::metadataConcurrencyOverride(), c.storedOverride);
        EXPECT_EQ(LibraryIOStressHooks::isActive(), c.active);
    }
    LibraryIOStressHooks::clear();
    EXPECT_FALSE(LibraryIOStressHooks::isActive());
    EXPECT_EQ(LibraryIOStressHooks::metadataConcurrencyOverride(), std::nullopt);
}

TEST_F(IOStressHooks, EffectiveConcurrencyOnlyLowersTheDefault)
{
    struct Case {
        int defaultConcurrency;
        std::optional<int> override;
        int expected;
    };
    // The result is the smaller of the default and the override, and at least 1. A default of 6
    // with 10 stays 6, 6 with -4 gives 1, and -3 with 5 gives 1, as the default is raised to 1
    // before the override could matter.
    const Case cases[] = {
        {6, std::nullopt, 6}, {6, 2, 2}, {6, 10, 6}, {6, 0, 1}, {6, -4, 1}, {0, std::nullopt, 1}, {-3, 5, 1},
    };
    for (const Case& c : cases) {
        LibraryIOStressHooks::setMetadataConcurrencyOverride(c.override);
        EXPECT_EQ(LibraryIOStressHooks::effectiveMetadataConcurrency(c.defaultConcurrency), c.expected)
            << c.defaultConcurrency << " / " << c.override.value_or(-999);
    }
}

// --- Folder access tokens ---

TEST(FolderAccessTokens, ByteFormIsVersionedJsonAndRoundTrips)
{
    QTemporaryDir dir;
    // The trailing "/./" checks that the path is cleaned before it is stored, so different
    // spellings of one folder give the same token path.
    const FolderAccessToken token = FolderAccessToken::create(dir.path() + QStringLiteral("/./"));
    EXPECT_EQ(token.path, QDir::cleanPath(dir.path()));
    const QByteArray bytes = token.encoded();
    // Device and inode are written as quoted decimal strings. A JSON number read as a double would
    // lose digits above 2^53. The order of the keys is fixed too, since the bytes are compared as
    // a prefix.
    const QByteArray unsignedPart = QByteArray("{\"kind\":\"kavro.folderAccess\",\"version\":2,\"path\":\"") + QDir::cleanPath(dir.path()).toUtf8()
        + "\",\"device\":\"" + QByteArray::number(token.device) + "\",\"inode\":\"" + QByteArray::number(token.inode) + "\"";
    ASSERT_TRUE(bytes.startsWith(unsignedPart + ",\"mac\":\"")) << bytes.constData();
    // The 8 is the length of the text that opens the mac field, 64 that of the mac itself and 2
    // that of the closing quote and brace. Nothing may follow the mac.
    EXPECT_EQ(bytes.size(), unsignedPart.size() + 8 + 64 + 2);
    EXPECT_EQ(FolderAccessToken::decode(bytes), token);
    EXPECT_EQ(FolderAccessToken::resolve(bytes), (FolderAccessToken::Resolved{token.path, false, true}));
}

// A token proves the folder was chosen on this computer only when this user's secret signed it: an
// earlier build's unsigned token is read but proves nothing (and is signed only when asked to, for
// the same folder still), one signed under another key or edited after signing is damaged, and the
// secret is an owner-only file whose bytes no token carries.
TEST(FolderAccessTokens, OnlyATokenSignedHereProvesItsFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Music");
    const QString other = dir.filePath("Other");
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(other));
    const QByteArray ours = FolderAccessToken::create(folder).encoded();
    EXPECT_TRUE(FolderAccessToken::isFreshFor(ours, folder));
    EXPECT_FALSE(FolderAccessToken::isFreshFor(ours, other));

    const QByteArray earlier = test::forgedFolderToken(folder, false);
    // An unsigned token still resolves to its folder and is not stale; the last field, false, is
    // what marks it as unproven. Compare the signed token in the test above, where that field is
    // true.
    EXPECT_EQ(FolderAccessToken::resolve(earlier), (FolderAccessToken::Resolved{folder, false, false}));
    EXPECT_FALSE(FolderAccessToken::isFreshFor(earlier, folder));
    const std::optional<QByteArray> upgraded = FolderAccessToken::upgraded(earlier, folder);
    ASSERT_TRUE(upgraded);
    EXPECT_TRUE(FolderAccessToken::isFreshFor(*upgraded, folder));
    EXPECT_FALSE(FolderAccessToken::upgraded(earlier, other)) << "not the folder the row names";
    EXPECT_FALSE(FolderAccessToken::upgraded(ours, folder)) << "already signed";
    FolderAccessToken moved = FolderAccessToken::decode(earlier);
    moved.inode += 1;
    // The inode is changed in the text of an unsigned token, so there is no mac to break. The
    // refusal that follows can only come from comparing the stored inode with that of the folder
    // on disk.
    QByteArray staleEarlier = earlier;
    staleEarlier.replace("\"inode\":\"" + QByteArray::number(moved.inode - 1), "\"inode\":\"" + QByteArray::number(moved.inode));
    EXPECT_FALSE(FolderAccessToken::upgraded(staleEarlier, folder)) << "the folder was replaced since";

    // Swaps in the path of another real folder but keeps the old mac, so the signature no longer
    // fits the contents.
    QByteArray edited = ours;
    edited.replace(folder.toUtf8(), other.toUtf8());
    // Both folders are tried because the first token names one and the edited token names the
    // other. A bad signature is worse than none: such a token cannot be upgraded, and resolving it
    // throws instead of returning an unproven result.
    for (const QByteArray& bytes : {test::forgedFolderToken(folder, true), edited}) {
        EXPECT_FALSE(FolderAccessToken::isFreshFor(bytes, folder)) << bytes.constData();
        EXPECT_FALSE(FolderAccessToken::isFreshFor(bytes, other)) << bytes.constData();
        EXPECT_FALSE(FolderAccessToken::upgraded(bytes, other)) << bytes.constData();
        try {
            FolderAccessToken::resolve(bytes);
            ADD_FAILURE() << "resolved: " << bytes.constData();
        } catch (const FolderAccessTokenError& error) {
            EXPECT_EQ(error.kind(), FolderAccessTokenError::Kind::malformed);
        }
    }

    // The key file exists by now because signing the first token above needed it.
    QFile secret(FolderAccessToken::secretPath());
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    const QByteArray key = secret.readAll();
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(secret.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_FALSE(ours.contains(key.toHex()) || ours.contains(key.toBase64()));
}

// A key file that is gone, cut, readable by others or a link is replaced by a new key at
// the next signing, never a failure: what the old key signed then proves nothing (its folders are
// asked for again), what the new one signs does. A folder under the key's name is no key, and
// signing says so as an error.
TEST(FolderAccessTokens, AKeyFileThatCannotBeReadAsOursIsReplacedByANewOne)
{
    QTemporaryDir dir;
    // Moves the key file under the temporary folder, so the damage done below does not touch the
    // key that other tests sign with. The override is lifted at the end.
    KavroAppStorage::setDataRootOverride(dir.filePath("data"));
    const QString folder = dir.filePath("Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString key = FolderAccessToken::secretPath();
    const QByteArray before = FolderAccessToken::create(folder).encoded();
    ASSERT_TRUE(FolderAccessToken::isFreshFor(before, folder));
    const QByteArray name = QFile::encodeName(key);
    const struct {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"removed", [&] { ::unlink(name.constData()); }},
        {"cut", [&] { ASSERT_EQ(::truncate(name.constData(), 5), 0); }},
        {"readable by others", [&] { ::chmod(name.constData(), 0644); }},
        {"a link to another file", [&] {
             const QByteArray other = QFile::encodeName(dir.filePath("other.key"));
             QFile copy(dir.filePath("other.key"));
             ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
             copy.write(QByteArray(32, 'k'));
             copy.close();
             ::chmod(other.constData(), 0600);
             ::unlink(name.constData());
             ASSERT_EQ(::symlink(other.constData(), name.constData()), 0);
         }},
    };
    for (const auto& c : cases) {
        // Signing first puts a good key in place, so each case damages a working key and not what
        // the previous case left behind.
        const QByteArray signedBefore = FolderAccessToken::create(folder).encoded();
        c.damage();
        // Checked before anything is signed again: with the key damaged, the check answers false
        // and does not throw.
        EXPECT_FALSE(FolderAccessToken::isFreshFor(signedBefore, folder)) << c.what;
        QByteArray signedAfter;
        EXPECT_NO_THROW(signedAfter = FolderAccessToken::create(folder).encoded()) << c.what;
        EXPECT_TRUE(FolderAccessToken::isFreshFor(signedAfter, folder)) << c.what;
        // lstat looks at the name itself. stat would follow a link and could report a regular file
        // of the right size and mode while the link was still there.
        struct stat info {};
        ASSERT_EQ(::lstat(name.constData(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISREG(info.st_mode) && (info.st_mode & 0777) == 0600 && info.st_size == 32) << c.what;
    }
    EXPECT_EQ(QFile(dir.filePath("other.key")).size(), 32) << "a link's target is never written";

    // A folder now stands where the key file should be. Unlike the four cases above, this is not
    // replaced, and signing fails with the kind "unreadable".
    ASSERT_TRUE(QFile::remove(key) && QDir().mkpath(key));
    try {
        FolderAccessToken::create(folder).encoded();
        ADD_FAILURE() << "signed with no key";
    } catch (const FolderAccessTokenError& error) {
        EXPECT_EQ(error.kind(), FolderAccessTokenError::Kind::unreadable);
    }
    EXPECT_FALSE(FolderAccessToken::isFreshFor(before, folder));
    KavroAppStorage::setDataRootOverride({});
}

TEST(FolderAccessTokens, DamagedBytesAreMalformedAndReadAsDamagedAccess)
{
    // Most rows break a single field: a version 2 token without its mac, another kind, a relative
    // path, a device given as a number, a negative device. The last inode has 23 digits, while the
    // largest 64-bit value has 20, so it must be refused and not wrapped or cut.
    const QByteArray damaged[] = {
        "",
        "garbage",
        "[]",
        R"({"kind":"kavro.folderAccess","version":2,"path":"/tmp","device":"1","inode":"2"})",
        R"({"kind":"other","version":1,"path":"/tmp","device":"1","inode":"2"})",
        R"({"kind":"kavro.folderAccess","version":1,"path":"relative/dir","device":"1","inode":"2"})",
        R"({"kind":"kavro.folderAccess","version":1,"path":"/tmp","device":1,"inode":"2"})",
        R"({"kind":"kavro.folderAccess","version":1,"path":"/tmp","device":"-1","inode":"2"})",
        R"({"kind":"kavro.folderAccess","version":1,"path":"/tmp","device":"1","inode":"99999999999999999999999"})",
    };
    for (const QByteArray& bytes : damaged) {
        try {
            FolderAccessToken::resolve(bytes);
            ADD_FAILURE() << "resolved: " << bytes.constData();
        } catch (const FolderAccessTokenError& error) {
            EXPECT_EQ(error.kind(), FolderAccessTokenError::Kind::malformed) << bytes.constData();
            // The user sees one fixed text, whatever was wrong with the bytes. A folder that has
            // been removed leads to the same text in the next test.
            EXPECT_EQ(LibraryErrorDescription::securityBookmarkUserMessage(error),
                      LibraryErrorDescription::damagedSecurityBookmarkMessage.toString());
        }
    }
}

TEST(FolderAccessTokens, ReplacedFolderIsStaleAndRemovedFolderFails)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray bytes = FolderAccessToken::create(folder).encoded();

    // The old folder still exists under another name, so the new one cannot reuse its inode.
    ASSERT_TRUE(QDir().rename(folder, dir.path() + QStringLiteral("/Music.old")));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The path still names a folder, but with another inode, so the token resolves and is flagged
    // as stale. An exception is kept for when nothing is there, as the second half shows.
    EXPECT_EQ(FolderAccessToken::resolve(bytes), (FolderAccessToken::Resolved{folder, true}));
    EXPECT_EQ(SecurityScopedLibraryFileAccess().resolveBookmark(bytes), (LibraryFileAccess::ResolvedBookmark{folder, true}));

    ASSERT_TRUE(QDir(folder).removeRecursively());
    try {
        FolderAccessToken::resolve(bytes);
        ADD_FAILURE() << "a removed folder resolved";
    } catch (const FolderAccessTokenError& error) {
        EXPECT_EQ(error.kind(), FolderAccessTokenError::Kind::folderMissing);
        EXPECT_EQ(LibraryErrorDescription::securityBookmarkUserMessage(error),
                  LibraryErrorDescription::damagedSecurityBookmarkMessage.toString());
    }
    EXPECT_THROW(FolderAccessToken::create(folder), FolderAccessTokenError);
}

TEST(FolderAccessTokens, FileAccessAdapterStartsWithoutScope)
{
    QTemporaryDir dir;
    SecurityScopedLibraryFileAccess access;
    EXPECT_TRUE(access.startAccessing(dir.path()));
    access.stopAccessing(dir.path());
    // Access was already stopped above, so making and resolving a token must not depend on an open
    // access.
    EXPECT_EQ(access.resolveBookmark(access.bookmarkData(dir.path())), (LibraryFileAccess::ResolvedBookmark{dir.path(), false}));
}

// --- Legacy single-folder store, errors and the local source ---

TEST(LibraryFolderStoreTests, SavesResolvesAndClearsTheLegacyToken)
{
    QTemporaryDir dir;
    InMemorySettingsStore settings;
    LibraryFolderStore store(settings);
    // With nothing saved, both calls answer "none"; resolving throws only when there are bytes
    // that cannot be used.
    EXPECT_EQ(store.savedBookmarkData(), std::nullopt);
    EXPECT_EQ(store.resolveFolderURL(), std::nullopt);

    store.saveBookmark(dir.path());
    const std::optional<QByteArray> saved = store.savedBookmarkData();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(settings.bytesValue(QStringLiteral("libraryFolderBookmarks")), saved);
    EXPECT_EQ(store.resolveFolderURL(), dir.path());

    // A token that cannot be made leaves the saved one in place.
    EXPECT_THROW(store.saveBookmark(dir.path() + QStringLiteral("/missing")), FolderAccessTokenError);
    EXPECT_EQ(store.savedBookmarkData(), saved);

    store.clearSavedBookmark();
    EXPECT_EQ(store.savedBookmarkData(), std::nullopt);

    // Writes to the settings directly, since saveBookmark would not store bytes that are not a
    // token.
    settings.setBytes(QStringLiteral("libraryFolderBookmarks"), QByteArray("garbage"));
    EXPECT_THROW(store.resolveFolderURL(), FolderAccessTokenError);
    EXPECT_EQ(store.savedBookmarkData(), QByteArray("garbage")); // resolving never changes the stored value
}

TEST(LibraryFolderStoreTests, StaleTokenResolvesToNone)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Songs");
    ASSERT_TRUE(QDir().mkpath(folder));
    InMemorySettingsStore settings;
    LibraryFolderStore store(settings);
    store.saveBookmark(folder);
    ASSERT_TRUE(QDir().rename(folder, dir.path() + QStringLiteral("/Songs.old")));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A stale token gives "none" where garbage throws, so a caller has to handle both outcomes.
    // The saved bytes stay in place either way.
    EXPECT_EQ(store.resolveFolderURL(), std::nullopt);
    EXPECT_TRUE(store.savedBookmarkData().has_value());
}

TEST(LibraryFolderAccessErrors, DescriptionsShownToTheUser)
{
    // The last two rows show how a wrapped exception is described: a malformed token error is
    // replaced by the fixed damaged-access text and its own wording is dropped, while a general
    // error keeps its message.
    const struct {
        LibraryFolderAccessError error;
        QString text;
    } cases[] = {
        {LibraryFolderAccessError::pathMismatch(QStringLiteral("/A"), QStringLiteral("/B")),
         QStringLiteral("Selected \u201C/A\u201D does not match the library folder \u201C/B\u201D. Choose the same root folder.")},
        {LibraryFolderAccessError::bookmarkMissing(),
         QStringLiteral("Missing security bookmark for this library folder. Use Refresh folder access or add the folder again with +.")},
        {LibraryFolderAccessError::userCancelled(), QStringLiteral("Folder access was not renewed.")},
        {LibraryFolderAccessError::bookmarkInvalid(std::make_exception_ptr(
             FolderAccessTokenError(FolderAccessTokenError::Kind::malformed, QStringLiteral("isn’t in the correct format")))),
         LibraryErrorDescription::damagedSecurityBookmarkMessage.toString()},
        {LibraryFolderAccessError::bookmarkInvalid(std::make_exception_ptr(Error(QStringLiteral("Disk not mounted.")))),
         QStringLiteral("Disk not mounted.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryErrorDescription::userMessage(c.error), c.text);
}

TEST(LocalFileLibrarySourceTests, SourceIdAndNoResolution)
{
    const LocalFileLibrarySource source(QStringLiteral("/Music"));
    EXPECT_EQ(source.sourceId(), QStringLiteral("local:/Music"));
    EXPECT_EQ(source.rootURL(), QStringLiteral("/Music"));
    // This source has no lookup from a number to a path and answers "none". The folder is not
    // created by the test, so building the source must not depend on it.
    EXPECT_EQ(source.resolvePath(42), std::nullopt);
}
