/*
 * Checks how the music folder is resolved from the default or a stored choice, which paths count
 * as inside it, and which library folders count as managed. A choice travels through the settings
 * store under one key: saving writes it, resolving reads it, and clearing it or finding it
 * unusable removes it. The fixture points the process-wide data root at a temporary folder before
 * each test and resets it afterwards. Only the display path test does without the fixture.
 */
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/StorageError.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kavro;

namespace {

// Has to match the key MediaFolderLocation reads, because the tests plant raw values under it and
// then check that it is gone.
const QString kKey = QStringLiteral("kavroLibraryMusicFolderBookmark");

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// temporary folder and settings store, and no choice carries over.
class MediaFolderLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running with an unusable base folder.
        ASSERT_TRUE(root.isValid());
        // Canonical, so expectations compare with resolved paths even if the temp folder is behind a symlink.
        base = QFileInfo(root.path()).canonicalFilePath();
        KavroAppStorage::setDataRootOverride(base);
        // Only the expected default path. Nothing is created here, which lets the first test prove
        // that resolving makes the folder.
        music = base + "/Kavro/Kavro Library/Music";
    }
    void TearDown() override { KavroAppStorage::setDataRootOverride({}); }

    bool inside(const QString& path) { return MediaFolderLocation::pathIsInsideOrEqualKavroLibraryMusicRoot(path, settings); }

    QTemporaryDir root;
    QString base;
    QString music;
    InMemorySettingsStore settings;
};

} // namespace

TEST_F(MediaFolderLocationTest, DefaultFolderIsCreatedEvenWithoutCreate)
{
    // Passing false does not hold back creation of the default folder, and the Artwork folder next
    // to it is made as well. A custom folder behaves differently.
    EXPECT_EQ(MediaFolderLocation::resolvedMusicDirectory(settings, false), music);
    EXPECT_TRUE(QFileInfo(music).isDir());
    EXPECT_TRUE(QFileInfo(base + "/Kavro/Artwork").isDir());
    EXPECT_FALSE(MediaFolderLocation::usesCustomMusicDirectory(settings));
}

TEST_F(MediaFolderLocationTest, InsideOrEqualIsCaseSensitiveAndWholeComponent)
{
    QDir().mkpath(base + "/elsewhere");
    ASSERT_TRUE(QFile::link(music, base + "/elsewhere/link-to-music"));
    struct Case { QString path; bool expected; };
    // Paths are resolved before they are compared, so a dotted path back into Music and a file
    // reached through the link both count. Matching goes by whole components: Music2 begins with
    // the same letters but is a sibling, and the parent folder is not inside its child.
    const Case cases[] = {
        {music, true},
        {music + "/", true},
        {music + "/x/y.mp3", true},
        {music + "/../Music/z", true},
        {base + "/elsewhere/link-to-music/a.flac", true},
        {base + "/Kavro/Kavro Library/Music2/y.mp3", false},
        {base + "/Kavro/Kavro Library/Music2", false},
        {base + "/Kavro/Kavro Library", false},
        {base + "/Kavro/Kavro Library/music/y.mp3", false},
        {base + "/Kavro/kavro library/Music", false},
        {"", false},
        {"/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inside(c.path), c.expected) << c.path.toStdString();
}

TEST_F(MediaFolderLocationTest, CustomFolderReplacesDefault)
{
    const QString custom = base + "/Custom/Library";
    MediaFolderLocation::saveCustomMusicDirectory(custom, settings);
    EXPECT_TRUE(MediaFolderLocation::usesCustomMusicDirectory(settings));

    // A chosen folder that is missing on disk is recreated only when asked.
    EXPECT_EQ(MediaFolderLocation::resolvedMusicDirectory(settings, false), custom);
    EXPECT_FALSE(QFileInfo::exists(custom));
    // Containment is answered for the chosen folder even though it does not exist on disk yet.
    EXPECT_TRUE(inside(custom + "/a.mp3"));
    // A custom choice replaces the default instead of adding to it, so the old music folder no
    // longer counts as inside.
    EXPECT_FALSE(inside(music + "/a.mp3"));
    EXPECT_FALSE(inside(base + "/Custom/Library2"));
    EXPECT_EQ(MediaFolderLocation::resolvedMusicDirectory(settings, true), custom);
    EXPECT_TRUE(QFileInfo(custom).isDir());

    MediaFolderLocation::clearCustomMusicDirectory(settings);
    EXPECT_FALSE(MediaFolderLocation::usesCustomMusicDirectory(settings));
    EXPECT_EQ(MediaFolderLocation::resolvedMusicDirectory(settings, false), music);

    EXPECT_THROW(MediaFolderLocation::saveCustomMusicDirectory("relative/folder", settings), StorageError);
    // The choice was cleared just before, so a missing key shows that the rejected relative path
    // was not stored.
    EXPECT_FALSE(settings.contains(kKey));
}

TEST_F(MediaFolderLocationTest, UnusableStoredChoiceIsForgotten)
{
    // The second token holds two bytes that cannot occur in UTF-8, with the length given
    // explicitly.
    const QByteArray tokens[] = {QByteArray("relative/path"), QByteArray("\xff\xfe", 2), QByteArray()};
    for (const QByteArray& token : tokens) {
        settings.setBytes(kKey, token);
        EXPECT_EQ(MediaFolderLocation::resolvedMusicDirectory(settings, false), music);
        // Resolving also changes the settings: a choice it cannot use is removed, so the next call
        // starts from the default.
        EXPECT_FALSE(settings.contains(kKey));
    }
    // The path is absolute this time, but it is stored as a string where the choice is kept as
    // bytes, and that is enough to have it dropped.
    settings.setString(kKey, base + "/Custom");
    EXPECT_EQ(MediaFolderLocation::resolvedMusicDirectory(settings, false), music);
    EXPECT_FALSE(settings.contains(kKey));
}

TEST_F(MediaFolderLocationTest, NoPathIsInsideWhenFolderCannotBeLocated)
{
    // The data root is a file, so the flavour folder cannot be made.
    const QString blocker = base + "/not-a-folder";
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    KavroAppStorage::setDataRootOverride(blocker);
    // This would be the default music path under the new root, but with no folder to compare
    // against the answer is false, not an error.
    EXPECT_FALSE(inside(blocker + "/Kavro/Kavro Library/Music"));
    // The exact label is enough on its own, so a folder can still be recognised as managed when
    // the music folder cannot be located.
    EXPECT_TRUE(LibraryFolderRoot({1, "/nowhere", "Kavro Library", true, 0}).isKavroLibraryManaged(settings));
}

TEST_F(MediaFolderLocationTest, ManagedFolderDetection)
{
    struct Case { QString label; QString path; bool managed; };
    // Either test is sufficient: the label matches exactly, or the path lies in the music folder.
    // The lower-case label fails at /somewhere/else but passes under music because of its path. A
    // trailing blank is enough to spoil the label match.
    const Case cases[] = {
        {"Kavro Library", "/somewhere/else", true},
        {"kavro library", "/somewhere/else", false},
        {"KAVRO LIBRARY", music, true},
        {"kavro library", music + "/Album", true},
        {"Music2", base + "/Kavro/Kavro Library/Music2", false},
        {"Kavro Library ", base + "/other", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryFolderRoot({1, c.path, c.label, true, 0}).isKavroLibraryManaged(settings), c.managed)
            << c.label.toStdString() << " " << c.path.toStdString();

    // The no-argument form reads the standard store.
    MediaFolderLocation::saveCustomMusicDirectory(base + "/Custom", settings);
    // The standard store is set to the fixture's own member by address, so it is reset below,
    // before the fixture and its settings are destroyed.
    SettingsStore::setStandard(&settings);
    EXPECT_TRUE(LibraryFolderRoot({1, base + "/Custom/x", "X", true, 0}).isKavroLibraryManaged());
    // The default folder no longer counts, since the custom choice saved above has taken its
    // place.
    EXPECT_FALSE(LibraryFolderRoot({1, music, "X", true, 0}).isKavroLibraryManaged());
    SettingsStore::setStandard(nullptr);
}

TEST(MediaFolderLocation, DisplayPath)
{
    struct Case { const char* path; const char* expected; };
    // Only paths below the home folder are shortened. /home/ab shares the leading letters with
    // /home/a but is another folder, and the home folder itself stays written out.
    const Case cases[] = {
        {"/home/a/Music/Library", "~/Music/Library"},
        {"/home/ab/Music", "/home/ab/Music"},
        {"/home/a", "/home/a"},
        {"/srv/music", "/srv/music"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaFolderLocation::displayPath(c.path, "/home/a"), c.expected) << c.path;
}
