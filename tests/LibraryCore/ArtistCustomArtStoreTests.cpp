/*
 * Checks which picture file an artist gets, and what saving, loading, removing and looking up do
 * to the files on disk. The fixture points KavroAppStorage at a temporary directory, so the static
 * ArtistCustomArtStore calls work on that directory until the override is cleared. An artist may
 * own two files, one named by a numeric id and one by a hash of the name, and a table of cases
 * runs the operations over their combinations. Further tests cover a folder that cannot be made, a
 * write cut short, and two separate processes arriving at the same file name.
 */
#include "LibraryCore/Artwork/ArtistCustomArtStore.h"
#include "LibraryCore/Artwork/CustomArtFolder.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/StorageError.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "Support/TestChildProcess.h"

using namespace kavro;

namespace {

const QString kArtist = QStringLiteral("Nina Simone");
// FNV-1a of the name's UTF-8, worked out apart from the code under test.
const QString kNameFile = QStringLiteral("artist-16649338872602664290.jpg");
const QString kIdFile = QStringLiteral("artist-42.jpg");

class ArtistCustomArtStoreTest : public ::testing::Test {
protected:
    // The override is process-wide state, so it has to be in place before a test's first store
    // call; without it the store would work in the ordinary data folder.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        KavroAppStorage::setDataRootOverride(root.path());
    }
    // Clearing the override keeps a later test in the same process from using this fixture's
    // directory, which is deleted along with root.
    void TearDown() override { KavroAppStorage::setDataRootOverride({}); }

    QString folder() const { return root.filePath(QStringLiteral("Kavro/ArtistCustomArt")); }
    // Writes a file directly, past the store, so that a test's starting state does not depend on
    // save working. The file is closed, and so flushed, when f goes out of scope.
    void put(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile f(QDir(folder()).filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir root;
};

TEST_F(ArtistCustomArtStoreTest, FileNamesFollowTheIdElseTheStableNameHash)
{
    EXPECT_EQ(ArtistCustomArtStore::fileName(kArtist, 42), kIdFile);
    EXPECT_EQ(ArtistCustomArtStore::fileName(kArtist, std::nullopt), kNameFile);
    // The sign is kept as it is: the prefix "artist-" followed by "-7" gives two hyphens, which
    // keeps -7 apart from 7.
    EXPECT_EQ(ArtistCustomArtStore::fileName(kArtist, -7), u"artist--7.jpg"_qs);
    // Letter case and Unicode composition are not folded: each spelling has its own picture.
    EXPECT_EQ(ArtistCustomArtStore::fileName(u"nina simone"_qs, std::nullopt), u"artist-9973486543305554978.jpg"_qs);
    EXPECT_EQ(ArtistCustomArtStore::fileName(u"Beyonc\u00e9"_qs, std::nullopt), u"artist-14204447671286198167.jpg"_qs);
    EXPECT_EQ(ArtistCustomArtStore::fileName(u"Beyonce\u0301"_qs, std::nullopt), u"artist-17263662880089967189.jpg"_qs);
    EXPECT_EQ(ArtistCustomArtStore::filePath(kArtist, 42), QDir(folder()).filePath(kIdFile));
}

// Which files exist before and after each operation, with id 42 or without: "I" is the id's file
// (bytes "id"), "N" the name's (bytes "name").
TEST_F(ArtistCustomArtStoreTest, OperationsOverTheIdAndNameFiles)
{
    enum class Op { exists, load, save, remove, removeAll };
    struct Case {
        const char* what;
        QString before;
        Op op;
        bool withId;
        QString after;
        QByteArray result; // exists: "1"/"0"; load: the bytes or "-" for nothing
    };
    const Case cases[] = {
        {"exists with an id ignores the name's file", "N", Op::exists, true, "N", "0"},
        {"exists without an id", "N", Op::exists, false, "N", "1"},
        {"exists of nothing", "", Op::exists, false, "", "0"},
        {"load with an id prefers the id's file", "IN", Op::load, true, "IN", "id"},
        {"load with an id falls back to the name's", "N", Op::load, true, "N", "name"},
        {"load without an id never reads the id's", "I", Op::load, false, "I", "-"},
        {"save with an id drops the name's file", "N", Op::save, true, "I", {}},
        {"save without an id keeps the id's file", "I", Op::save, false, "IN", {}},
        {"save replaces an older picture", "I", Op::save, true, "I", {}},
        {"remove with an id leaves the name's", "IN", Op::remove, true, "N", {}},
        {"removeAll with an id takes both", "IN", Op::removeAll, true, "", {}},
        {"removeAll without an id takes the name's only", "IN", Op::removeAll, false, "I", {}},
        {"remove of nothing is no error", "", Op::remove, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no folder at all. With before set to "", nothing creates it again,
        // so those cases also show that a missing folder counts as no picture.
        QDir(folder()).removeRecursively();
        if (c.before.contains(u'I'))
            put(kIdFile, "id");
        if (c.before.contains(u'N'))
            put(kNameFile, "name");
        const std::optional<qint64> id = c.withId ? std::optional<qint64>(42) : std::nullopt;
        switch (c.op) {
        case Op::exists:
            EXPECT_EQ(QByteArray(ArtistCustomArtStore::exists(kArtist, id) ? "1" : "0"), c.result);
            break;
        case Op::load:
            // "-" stands for an empty optional, which keeps "nothing found" apart from a file with
            // no bytes in it.
            EXPECT_EQ(ArtistCustomArtStore::loadData(kArtist, id).value_or("-"), c.result);
            break;
        case Op::save:
            ArtistCustomArtStore::save("new", kArtist, id);
            break;
        case Op::remove:
            ArtistCustomArtStore::remove(kArtist, id);
            break;
        case Op::removeAll:
            ArtistCustomArtStore::removeAll(kArtist, id);
            break;
        }
        QStringList expected;
        if (c.after.contains(u'I'))
            expected << kIdFile;
        if (c.after.contains(u'N'))
            expected << kNameFile;
        // files() lists by name, where "artist-16..." comes before "artist-42", while the lines
        // above append the id's file first. Without the sort, the "IN" cases would fail on order
        // alone.
        expected.sort();
        EXPECT_EQ(files(), expected);
        // The list of names cannot tell a replaced picture from an untouched one. In "save
        // replaces an older picture" it is the id's file before and after, and only the bytes show
        // the change from "id" to "new".
        if (c.op == Op::save) {
            EXPECT_EQ(ArtistCustomArtStore::loadData(kArtist, id), QByteArray("new"));
        }
    }
}

TEST_F(ArtistCustomArtStoreTest, AFolderThatCannotBeMadeFailsWritesAndReadsAsNothing)
{
    QDir().mkpath(root.filePath(u"Kavro"_qs));
    QFile squatter(folder()); // a file where the folder belongs
    ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
    squatter.close();

    EXPECT_THROW(ArtistCustomArtStore::directoryPath(), StorageError);
    EXPECT_THROW(ArtistCustomArtStore::save("x", kArtist, 42), StorageError);
    EXPECT_THROW(ArtistCustomArtStore::remove(kArtist, std::nullopt), StorageError);
    EXPECT_THROW(ArtistCustomArtStore::removeAll(kArtist, 42), StorageError);
    // Lookups differ from the writes above: where the folder cannot be made they report no picture
    // and do not throw.
    EXPECT_FALSE(ArtistCustomArtStore::exists(kArtist, 42));
    EXPECT_FALSE(ArtistCustomArtStore::loadData(kArtist, 42).has_value());
}

TEST_F(ArtistCustomArtStoreTest, AWriteCutShortLeavesTheOldPictureWhole)
{
    put(kIdFile, "old");
    // A file size limit fails the write half-way, as a full disk would.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write call return an error, which the store can then report as an exception.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays as it was, which is what allows the old
    // value to be put back below. The 64 KiB picture is far over these 1024 bytes.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        ArtistCustomArtStore::save(QByteArray(64 * 1024, 'x'), kArtist, 42);
    } catch (const CustomArtFileError&) {
        threw = true;
    }
    // The limit covers every file this process writes, so it is lifted before the expectations,
    // whose own output may go to a file. For the same reason the exception was only noted in
    // threw.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ArtistCustomArtStore::loadData(kArtist, 42), QByteArray("old"));
    EXPECT_EQ(files(), QStringList{kIdFile}); // no temporary file left beside it
}

// Run as a child: saves a picture for the name-only artist into the root the parent names.
TEST(ArtistCustomArtStoreChild, DISABLED_SaveForTheNameOnlyArtist)
{
    // A plain TEST without the fixture, since the child has to write into the parent's directory
    // and not one of its own. The DISABLED_ prefix makes googletest skip it in an ordinary run.
    KavroAppStorage::setDataRootOverride(qEnvironmentVariable("KAVRO_CUSTOM_ART_CHILD_ROOT"));
    ArtistCustomArtStore::save(qEnvironmentVariable("KAVRO_CUSTOM_ART_CHILD_BYTES").toUtf8(), kArtist, std::nullopt);
    KavroAppStorage::setDataRootOverride({});
}

TEST_F(ArtistCustomArtStoreTest, TwoLaunchesNameTheNameOnlyArtistsFileAlike)
{
    // Two real processes are needed here, because a hash seeded anew for each process, as Qt's own
    // is by default, would look stable within one. With such a hash the folder would end up
    // holding two files.
    for (const char* bytes : {"first launch", "second launch"}) {
        QProcess child;
        test::startTestChild(child, u"ArtistCustomArtStoreChild"_qs,
                             {{u"KAVRO_CUSTOM_ART_CHILD_ROOT"_qs, root.path()},
                              {u"KAVRO_CUSTOM_ART_CHILD_BYTES"_qs, QString::fromLatin1(bytes)}});
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    }
    // The second launch replaced the first's file: one name, the same both times.
    EXPECT_EQ(files(), QStringList{kNameFile});
    EXPECT_EQ(ArtistCustomArtStore::loadData(kArtist, std::nullopt), QByteArray("second launch"));
}

} // namespace
