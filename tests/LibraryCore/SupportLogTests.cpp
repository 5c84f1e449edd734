/*
 * Exercises the support log, the performance log that feeds it, and the string hash beside them.
 * In the support flavour a logged line goes to standard error and, with a time stamp, to a file;
 * KavroPerf's measurements reach both that file and a Qt logging category. The fixture sends the
 * storage to a temporary folder and selects the flavour before each test, and the tests then
 * compare the file, the export and the captured standard error. Flavour, data root, captured
 * standard error and the Qt message handler belong to the whole process, so whatever changes them
 * has to put them back.
 */
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/StableStringHash.h"
#include "LibraryCore/Support/StorageError.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrentRun>
#include <stdexcept>
#include <thread>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "ScopedEnvironmentVariable.h"

using namespace kavro;

namespace {

// The groups are 1 for the category, 2 for the main-thread flag and 3 for the message; the tests
// pick them by number, so a new group must not shift them.
const QRegularExpression stampedLine(
    u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z \\[(\\w+)\\] t=\\d+\\.\\d{3} main=(true|false) (.*)$"_qs);

// Points the storage at a temporary root and picks the flavour; restores the regular flavour after.
class SupportLogTest : public ::testing::Test {
protected:
    // The root is redirected before anything is logged, so the log file lands in the temporary
    // folder. logPath spells out the expected place on its own and does not ask the code under
    // test.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        KavroAppStorage::setDataRootOverride(root.path());
        KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
        logPath = QDir(root.path()).filePath(u"Kavro-Support/Support/album-grid-live.log"_qs);
    }
    // The overrides are static and outlive the fixture, so they are cleared for the tests that
    // follow.
    void TearDown() override
    {
        KavroAppStorage::setApplicationIdentifier({});
        KavroAppStorage::setDataRootOverride({});
    }
    // Splitting keeps empty parts, so the empty line at the top of a new file counts in the sizes
    // below. A file that cannot be opened gives an empty list, while an existing empty file gives
    // one empty line.
    QStringList fileLines() const
    {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n');
    }
    // Creates the folder as well, since no log call may have made it yet. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(logPath).path());
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir root;
    QString logPath;
};

} // namespace

TEST_F(SupportLogTest, FirstLineOnAMissingFileFollowsAnEmptyLine)
{
    EXPECT_EQ(KavroSupportLog::logFileURL(), logPath);
    testing::internal::CaptureStderr();
    KavroSupportLog::log(u"Perf", u"albumGrid.rebuildLayout: 12.3ms");
    const std::string err = testing::internal::GetCapturedStderr();
    // The form on standard error has no time stamp in front and ends with a line feed; the file
    // has it the other way round.
    EXPECT_TRUE(QRegularExpression(u"^\\[Perf\\] t=\\d+\\.\\d{3} main=true albumGrid.rebuildLayout: 12.3ms\n$"_qs)
                    .match(QString::fromStdString(err)).hasMatch()) << err;

    // An entry is written with its line feed in front, so a new file holds "\n" and then the
    // entry: two parts when split, the first one empty.
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString());
    const auto match = stampedLine.match(lines[1]);
    ASSERT_TRUE(match.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(match.captured(1), u"Perf"_qs);
    EXPECT_EQ(match.captured(3), u"albumGrid.rebuildLayout: 12.3ms"_qs);
    EXPECT_EQ(KavroSupportLog::exportContents(), lines.join(u'\n'));
    EXPECT_FALSE(KavroSupportLog::exportContents().endsWith(u'\n'));
}

TEST_F(SupportLogTest, KeepsTheLast4000LinesAndCutsTheFileBackATenthPastTheCap)
{
    // Exactly at the cap of 4000, and joined without a final line feed, so the next entry starts
    // its own line.
    QStringList old;
    for (int i = 1; i <= 4000; ++i)
        old.append(QStringLiteral("old %1").arg(i));
    writeFile(old.join(u'\n').toUtf8());
    testing::internal::CaptureStderr();
    KavroSupportLog::log(u"Test", u"newest");
    // Appended: the file runs over its cap, the export keeps the last 4000.
    QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 4001);
    EXPECT_EQ(stampedLine.match(lines.last()).captured(3), u"newest"_qs);
    // 4001 lines are in the file, so the export drops just one, "old 1".
    QStringList exported = KavroSupportLog::exportContents().split(u'\n');
    ASSERT_EQ(exported.size(), 4000);
    EXPECT_EQ(exported.first(), u"old 2"_qs);

    // A line with line feeds stays one line: it cannot forge entries of its own.
    KavroSupportLog::log(u"Test", u"first\nsecond\rthird");
    lines = fileLines();
    EXPECT_EQ(lines.size(), 4002);
    EXPECT_EQ(stampedLine.match(lines.last()).captured(3), u"first\\nsecond\\rthird"_qs);

    // The file stands at 4002 lines; 398 more bring it to 4400, which is the cap plus a tenth and
    // still allowed. The next call makes 4401 and triggers the cut, which drops the oldest 401, so
    // "old 402" comes first.
    for (int i = 0; i < 398; ++i)
        KavroSupportLog::log(u"Test", u"more");
    KavroSupportLog::log(u"Test", u"after");
    testing::internal::GetCapturedStderr();
    lines = fileLines();
    ASSERT_EQ(lines.size(), 4000); // 4401 entries: cut back to the cap
    EXPECT_EQ(lines.first(), u"old 402"_qs);
    EXPECT_EQ(stampedLine.match(lines.last()).captured(3), u"after"_qs);
    EXPECT_EQ(KavroSupportLog::exportContents(), lines.join(u'\n'));
}

TEST_F(SupportLogTest, UnreadableFileIsReplacedAndBackgroundThreadsSayMainFalse)
{
    // The bytes FF FE are not valid UTF-8. The export then gives nothing, and the next log call
    // starts the file afresh, so "more" is gone as well.
    writeFile("bad \xFF\xFE bytes\nmore");
    EXPECT_EQ(KavroSupportLog::exportContents(), QString());
    testing::internal::CaptureStderr();
    // Joined at once, so the line is written before the file is read.
    std::thread([] { KavroSupportLog::log(u"Worker", u"from a thread"); }).join();
    testing::internal::GetCapturedStderr();
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString());
    const auto match = stampedLine.match(lines[1]);
    EXPECT_EQ(match.captured(1), u"Worker"_qs);
    EXPECT_EQ(match.captured(2), u"false"_qs);
}

TEST_F(SupportLogTest, ConcurrentCallersLoseNoLine)
{
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                KavroSupportLog::log(u"Test", QStringLiteral("%1-%2").arg(t).arg(i));
        });
    for (auto& thread : threads)
        thread.join();
    testing::internal::GetCapturedStderr();
    // 4 threads with 25 lines each make 100, plus the empty first line.
    EXPECT_EQ(fileLines().size(), 101);
}

TEST_F(SupportLogTest, FallsBackToAPrivateFolderInTheTemporaryFolderOrToNoFile)
{
    // A file where the flavour folder should be makes the support folder impossible.
    KavroAppStorage::setDataRootOverride(QDir(root.path()).filePath(u"blocker"_qs));
    // A plain file now stands where the data root should be, so no folder can be created beneath
    // it.
    QFile blocker(QDir(root.path()).filePath(u"blocker"_qs));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(KavroSupportLog::supportDirectory(), StorageError);

    // The shared temporary folder is ours here, so what another user could put there can be staged.
    QTemporaryDir sharedTemp;
    const test::ScopedEnvironmentVariable tmpdir("TMPDIR", sharedTemp.path().toUtf8());
    // The user id is part of the name, so different users sharing one temporary folder get
    // different folders.
    const QString privateFolder = QDir(sharedTemp.path()).filePath(QStringLiteral("kavro-support-%1").arg(::getuid()));
    const QString fixedName = QDir(sharedTemp.path()).filePath(u"album-grid-live.log"_qs);
    ASSERT_TRUE(QFile::link(QDir(root.path()).filePath(u"victim"_qs), fixedName)); // a trap at the old fixed name

    EXPECT_EQ(KavroSupportLog::logFileURL(), QDir(privateFolder).filePath(u"album-grid-live.log"_qs));
    struct stat info {};
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check where stat
    // would let it pass.
    ASSERT_EQ(::lstat(QFile::encodeName(privateFolder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the owner may read, write or enter; the mask strips the file-type bits from the mode.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    testing::internal::CaptureStderr();
    KavroSupportLog::log(u"Test", u"kept privately");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(KavroSupportLog::exportContents().contains(u"kept privately"_qs));
    // The link points to a file that does not exist, and writing through it would create that
    // file. Its absence shows the link was not followed.
    EXPECT_FALSE(QFileInfo::exists(QDir(root.path()).filePath(u"victim"_qs)));

    // A folder of that name that others may enter, or a link in its place: no file at all.
    struct Trap {
        const char* name;
        // Puts the trap in place and returns whether that worked, so a trap that could not be set
        // fails the test and does not pass unnoticed.
        std::function<bool()> stage;
    };
    const Trap traps[] = {
        {"open to everyone", [&] { return QDir().mkdir(privateFolder) && ::chmod(QFile::encodeName(privateFolder).constData(), 0777) == 0; }},
        {"a link to a folder", [&] { return QFile::link(root.path(), privateFolder); }},
        {"a plain file", [&] { QFile f(privateFolder); return f.open(QIODevice::WriteOnly); }},
    };
    for (const Trap& trap : traps) {
        SCOPED_TRACE(trap.name);
        // isDir follows links, so the extra link check matters: removing recursively through the
        // link from the second trap would reach into the data root. A link or a plain file is
        // removed by itself. The first round clears the private folder made above.
        if (QFileInfo(privateFolder).isDir() && !QFileInfo(privateFolder).isSymLink())
            QDir(privateFolder).removeRecursively();
        else
            QFile::remove(privateFolder);
        ASSERT_TRUE(trap.stage());
        EXPECT_EQ(KavroSupportLog::logFileURL(), std::nullopt);
        testing::internal::CaptureStderr();
        KavroSupportLog::log(u"Test", u"goes to standard error only");
        // With no file to write to, the line must still reach standard error, and the export stays
        // empty.
        EXPECT_NE(testing::internal::GetCapturedStderr().find("goes to standard error only"), std::string::npos);
        EXPECT_EQ(KavroSupportLog::exportContents(), QString());
    }
    QFile::remove(privateFolder);
}

TEST_F(SupportLogTest, RegularBuildWritesNothing)
{
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::regularBundleIdentifier));
    EXPECT_FALSE(KavroSupportLog::isActive());
    testing::internal::CaptureStderr();
    KavroSupportLog::log(u"Perf", u"nothing");
    // This text leaves out the word "nothing", so the search below can only hit the support log's
    // line, even if the category prints to standard error.
    KavroPerf::info(u"perf info goes only to the logging category"_qs);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("nothing"), std::string::npos);
    EXPECT_FALSE(QFileInfo::exists(logPath));
    // Not even the support folder may be created, so its parent is checked as well as the file.
    EXPECT_FALSE(QFileInfo::exists(QDir(root.path()).filePath(u"Kavro-Support"_qs)));
    EXPECT_EQ(KavroSupportLog::logFileURL(), std::nullopt);
    EXPECT_EQ(KavroSupportLog::exportContents(), QString());
}

namespace {
// Held at namespace scope because a Qt message handler is a plain function pointer and cannot
// capture a local list.
QStringList capturedPerf;
void capturePerf(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category pointer may be null, so it is tested before the name is compared. Other
    // messages are dropped while this handler is installed.
    if (type == QtInfoMsg && context.category && QByteArray(context.category) == "kavro.perf")
        capturedPerf.append(message);
}
} // namespace

TEST_F(SupportLogTest, MeasureLogsTheSameTextToBothLogs)
{
    capturedPerf.clear();
    // The old handler is kept and put back before the checks, so their output does not pass
    // through the capturing one.
    const QtMessageHandler previous = qInstallMessageHandler(capturePerf);
    testing::internal::CaptureStderr();
    const int result = KavroPerf::measure(u"albumGrid.rebuildLayout", [] { return 42; });
    // The exception must pass through measure unchanged, and a body that throws is not logged.
    EXPECT_THROW(KavroPerf::measure(u"failing", []() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    int counter = 0;
    KavroPerf::measure(u"void body", [&] { ++counter; });
    testing::internal::GetCapturedStderr();
    qInstallMessageHandler(previous);

    EXPECT_EQ(result, 42);
    EXPECT_EQ(counter, 1);
    // Three measurements ran but only two finished, so two messages are expected.
    ASSERT_EQ(capturedPerf.size(), 2);
    EXPECT_TRUE(QRegularExpression(u"^albumGrid.rebuildLayout: \\d+\\.\\dms$"_qs).match(capturedPerf[0]).hasMatch())
        << capturedPerf[0].toStdString();
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 3); // the empty first line and the two measurements; the failure logged nothing
    // The file entry without its stamp must equal the message sent to the category, so both come
    // from one measured time.
    EXPECT_EQ(stampedLine.match(lines[1]).captured(3), capturedPerf[0]);
    EXPECT_TRUE(capturedPerf[1].startsWith(u"void body: "_qs));
}

TEST_F(SupportLogTest, MeasureAsyncWaitsForTheFuture)
{
    testing::internal::CaptureStderr();
    // The outer future gives the inner one's result, and the file is read only after both futures
    // have finished.
    QFuture<int> ok = KavroPerf::measureAsync(u"async"_qs, [] { return QtConcurrent::run([] { return 7; }); });
    EXPECT_EQ(ok.result(), 7);
    QFuture<int> failing = KavroPerf::measureAsync(u"asyncFailing"_qs, [] {
        return QtConcurrent::run([]() -> int { throw QUnhandledException(); });
    });
    EXPECT_ANY_THROW(failing.waitForFinished());
    testing::internal::GetCapturedStderr();
    const QStringList lines = fileLines();
    // The empty first line and one measurement; the failed work left no entry.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(stampedLine.match(lines[1]).captured(3).startsWith(u"async: "_qs));
}

TEST(KavroPerf, RoundsElapsedMillisecondsToOneDecimal)
{
    struct Case { double ms; QString expected; };
    // One decimal is kept even when it is zero: 0.04 gives "0.0ms", 1234.56 rounds up to
    // "1234.6ms" and 12.0 stays "12.0ms".
    const Case cases[] = {
        {0.04, u"x: 0.0ms"_qs}, {1234.56, u"x: 1234.6ms"_qs}, {42.7, u"x: 42.7ms"_qs}, {12.0, u"x: 12.0ms"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KavroPerf::measurementMessage(u"x", c.ms), c.expected);
    // formatLine takes the time and the thread flag as arguments, so the text can be checked
    // exactly. Three decimals are kept, and 0.0004 becomes 0.000.
    EXPECT_EQ(KavroSupportLog::formatLine(u"Perf", u"m", 812.345, true), u"[Perf] t=812.345 main=true m"_qs);
    EXPECT_EQ(KavroSupportLog::formatLine(u"Perf", u"m", 0.0004, false), u"[Perf] t=0.000 main=false m"_qs);
    EXPECT_GT(KavroSupportLog::systemUptimeSeconds(), 0.0);
}

TEST(StableStringHash, IsFnv1aOverUtf8)
{
    // FNV-1a mixes in one byte at a time, so the encoding decides the result: "Beyoncé" has seven
    // characters but is hashed as eight bytes. The empty text mixes in nothing and gives the
    // starting value.
    struct Case { QString text; quint64 expected; };
    const Case cases[] = {
        {QString(), 0xcbf29ce484222325ULL},
        {u"a"_qs, 0xaf63dc4c8601ec8cULL},
        {u"é"_qs, 0x0ac21707b7181e01ULL}, // bytes C3 A9, not the UTF-16 unit 00E9
        {u"Beyoncé"_qs, 0xc52055e60da36f97ULL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kavroStableStringHash(c.text), c.expected) << c.text.toStdString();
}

// A peer's bytes echoed into a log line stay one line of the log's own: breaks and control
// characters escaped, the rest cut with "…".
TEST(KavroPerfLog, TextFromOutsideIsEscapedAndBounded)
{
    using namespace kavro;
    // The backslash is doubled too, so a literal \n in the input can be told from an escaped line
    // feed. The escape character becomes \x1b, which leaves "[31m" as harmless text.
    EXPECT_EQ(KavroPerf::escapedForLog(u"bad json\nkavro.fatal: planted\r\t\x1b[31m\\", 300),
              u"bad json\\nkavro.fatal: planted\\r\\t\\x1b[31m\\\\"_qs);
    // U+2028 and U+0085 also break lines in some viewers; they are written in hex without padding,
    // as \x2028 and \x85.
    EXPECT_EQ(KavroPerf::escapedForLog(u"a\u2028b\u0085c", 300), u"a\\x2028b\\x85c"_qs);
    // 500 characters are cut to 300 and the "…" is added on top, so the result is 301 long.
    EXPECT_EQ(KavroPerf::escapedForLog(QString(500, u'x'), 300), QString(300, u'x') + u'…');
    // Printable letters beyond ASCII are not control characters and pass unchanged.
    EXPECT_EQ(KavroPerf::escapedForLog(u"Björk", 300), u"Björk"_qs);
}
