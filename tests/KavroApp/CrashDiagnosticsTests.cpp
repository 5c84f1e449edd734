/*
 * Drives a CrashDiagnostics store against a temporary folder and a hand-moved clock, then checks
 * the files it leaves behind and the state it reports. A new store takes its view of the previous
 * launch from the files already there, so a test plants them before constructing it. Breadcrumbs
 * reach their file behind the caller's back, so tests flush or destroy the store before decoding
 * the trail. The session marker and the persistent log are read right after the call that changes
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "KavroApp/Model/CrashDiagnostics.h"
#include "LibraryCore/Support/Clock.h"

using namespace kavro;

namespace {

// The shared store settles its folder on first use: make that the run's own data folder (the test
// main points XDG_DATA_HOME at it) before any test overrides the data root with a folder it deletes.
class SharedDiagnosticsFolder : public ::testing::Environment {
public:
    void SetUp() override { CrashDiagnostics::shared(); }
};
// Registration must happen before RUN_ALL_TESTS, so it runs as the initializer of a
// namespace-scope variable. GoogleTest owns and deletes the object; the pointer is only there to
// trigger the call.
[[maybe_unused]] ::testing::Environment* const sharedDiagnosticsFolder = ::testing::AddGlobalTestEnvironment(new SharedDiagnosticsFolder);

class CrashDiagnosticsTest : public ::testing::Test {
protected:
    // Names a subfolder of the temporary folder that nobody has created yet, so a store in a new
    // test meets a true first launch.
    QString dir() const { return QDir(root.path()).filePath(u"Diagnostics"_qs); }
    QByteArray read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        // Tests call this before any store exists, so the folder may still be missing.
        QDir().mkpath(dir());
        QFile file(QDir(dir()).filePath(name));
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The keys of the file's top object in file order, as jq reads them.
    QStringList jqKeys(const QString& path) const
    {
        // Without jq the caller's comparison fails with this text in its output, instead of
        // passing or showing a bare empty list.
        if (QStandardPaths::findExecutable(u"jq"_qs).isEmpty())
            return {u"jq missing"_qs};
        QProcess jq;
        // Plain "keys" would sort the names and hide a wrong order in the file.
        jq.start(u"jq"_qs, {u"-r"_qs, u"keys_unsorted[]"_qs, path});
        jq.waitForFinished();
        return QString::fromUtf8(jq.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir root;
    // The 400 ms are deliberate input: timestamps in the files must drop them (10:15:30Z), while
    // the unclean duration must keep them (90.4).
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(10, 15, 30, 400), Qt::UTC)};
};

TEST_F(CrashDiagnosticsTest, FirstLaunchWritesOneSessionStartAndTheMarkerKeysInOrder)
{
    CrashDiagnostics store(dir(), clock);
    EXPECT_FALSE(store.previousSessionEndedUnclean());
    EXPECT_FALSE(store.previousSessionIdForRecovery());

    store.startSession(u"1.0 (7)"_qs);
    store.flushBreadcrumbs();
    const auto crumbs = CrashDiagnostics::decodeBreadcrumbs(read(store.breadcrumbsPath()));
    ASSERT_TRUE(crumbs);
    ASSERT_EQ(crumbs->size(), 1);
    EXPECT_EQ(crumbs->first().name, u"app.sessionStarted"_qs);
    // The whole map is compared, so an extra key fails too. With no earlier session the shutdown
    // counts as clean, and the duration key is present with an empty value.
    EXPECT_EQ(crumbs->first().details,
              (QMap<QString, QString>{{u"version"_qs, u"1.0 (7)"_qs}, {u"previousCleanShutdown"_qs, u"true"_qs}, {u"previousUncleanDurationSeconds"_qs, QString()}}));
    EXPECT_EQ(jqKeys(store.sessionPath()), (QStringList{u"appVersion"_qs, u"cleanShutdown"_qs, u"launchedAt"_qs, u"sessionId"_qs}));
    const QByteArray marker = read(store.sessionPath());
    EXPECT_TRUE(marker.contains("\"launchedAt\": \"2026-03-01T10:15:30Z\"")) << marker.constData();
    const QString id = store.snapshot().currentSession->sessionId;
    // 36 characters are a UUID's 32 hex digits and 4 hyphens, without the braces that QUuid adds
    // by default.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());

    clock.advance(5);
    store.markCleanShutdown();
    EXPECT_EQ(jqKeys(store.sessionPath()),
              (QStringList{u"appVersion"_qs, u"cleanShutdown"_qs, u"cleanShutdownAt"_qs, u"launchedAt"_qs, u"sessionId"_qs}));
    // No flush comes before this read: markCleanShutdown() itself must have the trail on disk when
    // it returns.
    EXPECT_EQ(CrashDiagnostics::decodeBreadcrumbs(read(store.breadcrumbsPath()))->last().name, u"app.cleanShutdown"_qs);
}

TEST_F(CrashDiagnosticsTest, ThePreviousMarkerDecidesTheUncleanReport)
{
    struct Case {
        const char* marker;
        bool previousKnown;
        bool unclean;
        QString cleanDetail;
        QString duration;
    };
    // Only a marker that decodes in full counts as a previous session. A missing launchedAt, a
    // launchedAt with fractional seconds and text that is not JSON all behave like a first launch:
    // no known session, reported as clean. In the first row the clock stands at 10:15:30.4 and the
    // launch was at 10:14:00, which gives 90.4 seconds.
    const Case cases[] = {
        {R"({"sessionId":"A","appVersion":"1","launchedAt":"2026-03-01T10:14:00Z","cleanShutdown":false})", true, true, u"false"_qs, u"90.4"_qs},
        {R"({"sessionId":"A","appVersion":"1","launchedAt":"2026-03-01T10:14:00Z","cleanShutdown":true,"cleanShutdownAt":"2026-03-01T10:14:30Z"})", true, false, u"true"_qs, QString()},
        {R"({"sessionId":"A","appVersion":"1","cleanShutdown":false})", false, false, u"true"_qs, QString()},
        {R"({"sessionId":"A","appVersion":"1","launchedAt":"2026-03-01T10:14:00.250Z","cleanShutdown":false})", false, false, u"true"_qs, QString()},
        {"not json", false, false, u"true"_qs, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        // The store of the previous round has left its own marker and trail here, which would
        // otherwise leak into this case.
        QDir(dir()).removeRecursively();
        write(u"last_launch.json"_qs, c.marker);
        CrashDiagnostics store(dir(), clock);
        store.startSession(u"2"_qs);
        // startSession() has already replaced the marker on disk, so the answers must come from
        // what was read before that.
        EXPECT_EQ(store.previousSessionEndedUnclean(), c.unclean);
        EXPECT_EQ(store.previousSessionIdForRecovery().has_value(), c.previousKnown);
        const CrashBreadcrumb start = store.snapshot().breadcrumbs.last();
        EXPECT_EQ(start.details.value(u"previousCleanShutdown"_qs), c.cleanDetail);
        EXPECT_EQ(start.details.value(u"previousUncleanDurationSeconds"_qs), c.duration);
    }
}

TEST_F(CrashDiagnosticsTest, TrailKeepsTheNewest200AndSortsDetails)
{
    CrashDiagnostics store(dir(), clock);
    store.markCleanShutdown();
    EXPECT_FALSE(QFile::exists(store.sessionPath())) << "no session: nothing written";
    EXPECT_TRUE(store.snapshot().breadcrumbs.isEmpty());

    // One more than the trail holds: crumb 1 falls out, leaving 2 to 201.
    for (int i = 1; i <= 201; ++i)
        store.recordBreadcrumb(u"test.crumb"_qs, {{u"n"_qs, QString::number(i)}});
    store.flushBreadcrumbs();
    const auto crumbs = CrashDiagnostics::decodeBreadcrumbs(read(store.breadcrumbsPath()));
    ASSERT_TRUE(crumbs);
    ASSERT_EQ(crumbs->size(), 200);
    EXPECT_EQ(crumbs->first().details.value(u"n"_qs), u"2"_qs);
    EXPECT_EQ(crumbs->last().details.value(u"n"_qs), u"201"_qs);

    store.recordBreadcrumb(u"library.removeFolder"_qs, {{u"zeta"_qs, u"a/b"_qs}, {u"alpha"_qs, u"1"_qs}});
    store.recordBreadcrumb(u"library.cancelIndexing"_qs);
    store.flushBreadcrumbs();
    const QByteArray file = read(store.breadcrumbsPath());
    EXPECT_LT(file.lastIndexOf("\"alpha\""), file.lastIndexOf("\"zeta\""));
    // The literal stands for a\/b in the file.
    EXPECT_TRUE(file.contains("a\\/b")) << "slashes stay escaped";
    EXPECT_TRUE(file.contains("\"details\": {}"));

    // The trail continues into the next launch; one malformed entry voids the whole file.
    EXPECT_EQ(CrashDiagnostics(dir(), clock).snapshot().breadcrumbs.size(), 200);
    // The first entry is complete and the second lacks its timestamp, yet neither is kept.
    write(u"breadcrumbs.json"_qs, R"([{"timestamp":"2026-03-01T10:14:00Z","name":"a","details":{}},{"name":"b","details":{}}])");
    EXPECT_TRUE(CrashDiagnostics(dir(), clock).snapshot().breadcrumbs.isEmpty());
}

TEST_F(CrashDiagnosticsTest, RecordingDoesNotWaitForTheTrailFileAndKeepsItsOrder)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Atomic because the hook runs off the test's thread; on it, the wait below would block
    // recording for good.
    std::atomic<int> writes = 0;
    // The optional lets the test destroy the store midway. It is declared after the promise, so it
    // also goes first at the end of the test.
    std::optional<CrashDiagnostics> store(std::in_place, dir(), clock);
    store->setBeforeTrailWriteForTesting([&] {
        ++writes;
        released.wait();
    });

    // With the writer held before its first write, every call still returns.
    for (int i = 1; i <= 500; ++i)
        store->recordBreadcrumb(u"test.crumb"_qs, {{u"n"_qs, QString::number(i)}});
    // Checks before the release use EXPECT: an ASSERT leaving here would destroy the store while
    // its pending write still waits for the promise.
    EXPECT_FALSE(QFile::exists(store->breadcrumbsPath()));
    EXPECT_EQ(store->snapshot().breadcrumbs.last().details.value(u"n"_qs), u"500"_qs);

    release.set_value();
    store->flushBreadcrumbs();
    const auto crumbs = CrashDiagnostics::decodeBreadcrumbs(read(store->breadcrumbsPath()));
    ASSERT_TRUE(crumbs);
    ASSERT_EQ(crumbs->size(), 200);
    // 500 crumbs less the newest 200 drop 1 to 300, so entry 0 is 301 and entry 199 is 500.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(crumbs->at(i).details.value(u"n"_qs), QString::number(301 + i)) << "entry " << i;
    // One write may already be held with an early trail; one more covers everything recorded
    // since.
    EXPECT_LE(writes.load(), 2) << "the held-back trails are written once, newest only";

    // A store going away writes what is still pending, without a flush.
    store->recordBreadcrumb(u"last.crumb"_qs);
    store.reset();
    EXPECT_EQ(CrashDiagnostics::decodeBreadcrumbs(read(QDir(dir()).filePath(u"breadcrumbs.json"_qs)))->last().name, u"last.crumb"_qs);
}

TEST_F(CrashDiagnosticsTest, PersistentLogKeepsTheNewest999Lines)
{
    CrashDiagnostics store(dir(), clock);
    for (int i = 1; i <= 999; ++i)
        store.appendPersistentLog(u"line "_qs + QString::number(i));
    QList<QByteArray> lines = read(store.persistentLogPath()).split('\n');
    EXPECT_EQ(lines.size(), 1000) << "999 lines and the empty piece after the last";
    EXPECT_EQ(lines.first(), "2026-03-01T10:15:30Z line 1");

    store.appendPersistentLog(u"line 1000"_qs);
    lines = read(store.persistentLogPath()).split('\n');
    EXPECT_EQ(lines.size(), 1000);
    EXPECT_TRUE(lines.first().endsWith(" line 2"));
    // Index 999 is the empty piece after the final newline, so 998 is the last real line.
    EXPECT_TRUE(lines[998].endsWith(" line 1000"));
}

TEST_F(CrashDiagnosticsTest, AnUnwritableFolderKeepsTheStateInMemory)
{
    // A plain file in the parent's place makes creating the folder fail for every user, root
    // included, which permission bits would not.
    write(u"blocker"_qs, "a file where the folder should be");
    CrashDiagnostics store(QDir(dir()).filePath(u"blocker/Diagnostics"_qs), clock);
    store.startSession(u"1"_qs);
    store.recordBreadcrumb(u"a.b"_qs);
    store.appendPersistentLog(u"x"_qs);
    store.markCleanShutdown();
    EXPECT_TRUE(store.snapshot().currentSession->cleanShutdown);
    // The session start, a.b and the clean shutdown; the log line is no breadcrumb.
    EXPECT_EQ(store.snapshot().breadcrumbs.size(), 3);
}

} // namespace
