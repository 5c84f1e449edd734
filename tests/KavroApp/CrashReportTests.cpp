/*
 * Checks the crash report export from its smallest parts up to the real dialogs: redaction of
 * text, the JSON written from it, the choice of crash files and log lines, and finally the
 * finished zip. CrashReportSources carries the folders, clock and diagnostics into the exporter,
 * so the export tests stay inside temporary folders. The dialog flow takes no sources as an
 * argument and gets them through setSourcesForTesting(), which the fixture clears again after each
 * test. Python reads the JSON and zip results, so Qt does not vouch for its own output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "KavroApp/Diagnostics/CrashReportExportFlow.h"
#include "KavroApp/Diagnostics/CrashReportExporter.h"
#include "KavroApp/Diagnostics/CrashReportRedactor.h"
#include "KavroApp/Diagnostics/FatalSignalHandler.h"
#include "KavroApp/Diagnostics/RecentLogBuffer.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioDeviceCatalogue.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

using namespace kavro;

namespace crash_report_tests {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT needs a function returning void, and on failure it leaves only this helper, not the test
// that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// Python's own json module, apart from Qt: the text must be JSON to any reader.
QString pythonJson(const QString& path, const QString& expression)
{
    // The expression is pasted into the script as Python source, with d as the parsed document.
    // The path travels as an argument instead, so it needs no quoting.
    QProcess python;
    python.start(u"/usr/bin/python3"_qs, {u"-c"_qs, u"import json,sys; d=json.load(open(sys.argv[1])); print(%1)"_qs.arg(expression), path});
    python.waitForFinished();
    // Bad JSON or a missing key raises in Python; returning the traceback makes the failed
    // comparison show the cause.
    if (python.exitCode() != 0)
        return u"invalid: "_qs + QString::fromUtf8(python.readAllStandardError());
    // Trimming removes the newline that print adds, but also any white space at the ends of the
    // value itself.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// The leading false turns full paths off. Home and login are fixed by the caller, so results do
// not depend on the account that runs the tests.
CrashReportRedactor redactorFor(const QString& home, const QString& login, QStringList folders = {})
{
    return CrashReportRedactor{false, std::move(folders), UserIdentity{home, login}};
}

} // namespace crash_report_tests

using namespace crash_report_tests;

TEST(CrashReportRedaction, PathsLoginAndVolumesTable)
{
    struct Case {
        const char* what;
        CrashReportRedactor redactor;
        QString input;
        QString expected;
    };
    // Everything below a replaced folder shrinks to a single <NAME>, so
    // "/home/zed/ZQXMUSIC/Band/01.flac" shows neither band nor depth; a volume path shrinks to its
    // tag alone. A folder matches only up to a path separator, which is why "/srv/zeddy" survives
    // a home of "/srv/zed". The login matches as a whole word: with login "f", "false" stays and
    // "fine-f" becomes "fine-<USER>", because the hyphen ends a word. Names with spaces and
    // non-ASCII letters must go completely, while the text after the path, such as ": Permission
    // denied", stays readable.
    const Case cases[] = {
        {"home folder", redactorFor(u"/home/zed"_qs, u"zed"_qs), u"open /home/zed/notes.txt"_qs, u"open <HOME>/<NAME>"_qs},
        {"a longer folder name is not the home", redactorFor(u"/srv/zed"_qs, u"zed"_qs), u"/srv/zeddy/a"_qs, u"/srv/zeddy/a"_qs},
        {"/home/<login> when home lies elsewhere", redactorFor(u"/var/lib/zed"_qs, u"zed"_qs), u"/var/lib/zed and /home/zed/x"_qs,
         u"<HOME> and <HOME>/<NAME>"_qs},
        {"library folder inside home keeps its own name out", redactorFor(u"/home/zed"_qs, u"zed"_qs, {u"/home/zed/ZQXMUSIC/"_qs}),
         u"/home/zed/ZQXMUSIC/Band/01.flac"_qs, u"<LIBRARY_FOLDER>/<NAME>"_qs},
        {"nested library folders, longest first", redactorFor(u"/home/zed"_qs, u"zed"_qs, {u"/data"_qs, u"/data/inner"_qs}),
         u"\"/data/inner/a\" \"/data/b\""_qs, u"\"<LIBRARY_FOLDER>/<NAME>\" \"<LIBRARY_FOLDER>/<NAME>\""_qs},
        {"/media volume", redactorFor(u"/home/zed"_qs, u"zed"_qs), u"read \"/media/zed/ZQXDRIVE/Music/a.flac\" failed"_qs,
         u"read \"<VOLUME_PATH>\" failed"_qs},
        {"/run/media and /mnt", redactorFor(u"/home/zed"_qs, u"zed"_qs), u"/run/media/zed/USB/x /mnt/NAS/y"_qs,
         u"<VOLUME_PATH> <VOLUME_PATH>"_qs},
        {"one-letter login only as a word", redactorFor(u"/home/f"_qs, u"f"_qs), u"false f fine-f /home/f/a"_qs,
         u"false <USER> fine-<USER> <HOME>/<NAME>"_qs},
        {"login case-sensitive", redactorFor(u"/home/zed"_qs, u"zed"_qs), u"Zed zed"_qs, u"Zed <USER>"_qs},
        {"empty text", redactorFor(u"/home/zed"_qs, u"zed"_qs), QString(), QString()},
        {"a missing file's message names neither the song nor its folders",
         redactorFor(u"/home/zed"_qs, u"zed"_qs, {u"/home/zed/Musik"_qs}),
         u"Couldn’t play \"Lied 3 – ü\": the file \"/home/zed/Musik/Björk Ødegaard - Sånger/03 Lied 3 ü.flac\" is missing."_qs,
         u"Couldn’t play \"<NAME>\": the file \"<LIBRARY_FOLDER>/<NAME>\" is missing."_qs},
        {"curly quotes and a reason after the path", redactorFor(u"/home/zed"_qs, u"zed"_qs),
         u"Couldn’t import “Quartz”: /home/zed/Quartz/01.mp3: Permission denied"_qs,
         u"Couldn’t import “<NAME>”: <HOME>/<NAME>: Permission denied"_qs},
        {"full paths: unchanged", CrashReportRedactor{true, {u"/m"_qs}, UserIdentity{u"/home/zed"_qs, u"zed"_qs}},
         u"/home/zed/a /m/b /media/zed/V"_qs, u"/home/zed/a /m/b /media/zed/V"_qs},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(c.redactor.redact(c.input), c.expected) << c.what;

    const CrashReportRedactor redactor = redactorFor(u"/home/zed"_qs, u"zed"_qs);
    // The file name contains a space, so the value has to run up to the next key, "message=", and
    // not stop at the first blank. Stopping early would leave "Song.flac" in the log.
    EXPECT_EQ(redactor.redactLog(u"2026-01-01T00:00:00Z playback.itemFailed trackId=4 file=My Song.flac message=cannot open /home/zed/x\n"_qs),
              u"2026-01-01T00:00:00Z playback.itemFailed trackId=4 file=<NAME> message=cannot open <HOME>/<NAME>\n"_qs);
    // Both lines come from the same category, but only the one with a bracketed tag carries a
    // title. The progress line with its track count must come through unchanged.
    EXPECT_EQ(redactor.redactLog(u"2026-01-01T00:00:00Z kavro.metadataAudit: [titleCase] Björk — Sånger från Ödemark\n"
                                 u"2026-01-01T00:00:01Z kavro.metadataAudit: metadata scan started: 4 tracks\n"_qs),
              u"2026-01-01T00:00:00Z kavro.metadataAudit: [titleCase] <NAME>\n"
              u"2026-01-01T00:00:01Z kavro.metadataAudit: metadata scan started: 4 tracks\n"_qs);
    // The key decides here: an album or lastPathComponent value is hidden whole although nothing
    // in it looks like a path, while an error text goes through the path rules and keeps its other
    // words.
    EXPECT_EQ(redactor.redactDetail(u"album"_qs, u"ZQXALBUM"_qs), u"<NAME>"_qs);
    EXPECT_EQ(redactor.redactDetail(u"lastPathComponent"_qs, u"ZQXMUSIC"_qs), u"<NAME>"_qs);
    EXPECT_EQ(redactor.redactDetail(u"error"_qs, u"no /home/zed/x"_qs), u"no <HOME>/<NAME>"_qs);
}

// A one-letter login inside keywords, escapes and keys must leave the document JSON, and a time
// that is not finite is written as null instead of failing the export.
TEST(CrashReportDocuments, OneLetterLoginAndNonFiniteTimesStayValidJson)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"runtime-state.json"_qs);
    CrashReportPlaybackState playback;
    playback.currentTimeSeconds = std::numeric_limits<double>::infinity();
    playback.durationSeconds = std::nan("");
    playback.playbackFailureActive = true;
    playback.playbackFailureMessage = u"line\nf failed at /home/f/song.flac"_qs;
    // The login also serves as a key and follows a tab. Once serialized, that tab is the two
    // characters \t, and "\tf" would read as the word "tf", so replacing in the finished text
    // would miss the login; replacing "f" everywhere would break "false" and the key.
    const QJsonObject document{{u"playback"_qs, playback.toJson()}, {u"f"_qs, false}, {u"note"_qs, u"tab\tf\n"_qs}};
    CrashReportExporter::writeJSON(document, path, redactorFor(u"/home/f"_qs, u"f"_qs));

    // Infinity and NaN have no JSON form and must arrive as null, Python's None. Looking up d['f']
    // raises if the key was redacted.
    EXPECT_EQ(pythonJson(path, u"d['playback']['durationSeconds'], d['playback']['currentTimeSeconds'], d['f']"_qs), u"None None False"_qs);
    EXPECT_EQ(pythonJson(path, u"d['playback']['playbackFailureMessage']"_qs), u"line\n<USER> failed at <HOME>/<NAME>"_qs);
    // repr makes the tab and newline visible, and its quotes keep the trimming in pythonJson()
    // from removing the trailing newline.
    EXPECT_EQ(pythonJson(path, u"repr(d['note'])"_qs), u"'tab\\t<USER>\\n'"_qs);
    const QByteArray bytes = readAll(path);
    EXPECT_TRUE(bytes.contains("\"hasCurrentTrack\": false")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("currentTrackId")) << "absent optionals are left out, not null";
    EXPECT_TRUE(bytes.contains("<HOME>\\/<NAME>")) << "slashes escaped";
}

TEST(CrashReportDocuments, SnapshotKeepsTheNewest80AndHidesNames)
{
    CrashDiagnosticsSnapshot snapshot;
    // Each crumb carries its index, so the test can tell which ones survive the cut as well as how
    // many.
    for (int i = 0; i < 150; ++i)
        snapshot.breadcrumbs.append({QDateTime::fromSecsSinceEpoch(i, Qt::UTC), u"navigation.expandAlbum"_qs,
                                     {{u"artist"_qs, u"ZQXBAND"_qs}, {u"index"_qs, QString::number(i)}, {u"path"_qs, u"/home/zed/a"_qs}}});
    CrashReportExportOptions options;
    const auto redacted = CrashReportExporter::redactedSnapshot(snapshot, redactorFor(u"/home/zed"_qs, u"zed"_qs), options);
    ASSERT_EQ(redacted.breadcrumbs.size(), 80);
    // The newest 80 of 0 to 149 begin at 70.
    EXPECT_EQ(redacted.breadcrumbs.first().details.value(u"index"_qs), u"70"_qs);
    EXPECT_EQ(redacted.breadcrumbs.last().details.value(u"artist"_qs), u"<NAME>"_qs);
    EXPECT_EQ(redacted.breadcrumbs.last().details.value(u"path"_qs), u"<HOME>/<NAME>"_qs);
    EXPECT_FALSE(redacted.currentSession);

    // Full paths leave the values alone but do not lift the limit of 80. Without a user identity
    // there is also no home or login to replace.
    const auto full = CrashReportExporter::redactedSnapshot(snapshot, CrashReportRedactor{true, {}, std::nullopt}, options);
    ASSERT_EQ(full.breadcrumbs.size(), 80);
    EXPECT_EQ(full.breadcrumbs.last().details, snapshot.breadcrumbs.last().details);
}

TEST(CrashReportFiles, FreshReportsByNameSizeAndAge)
{
    QTemporaryDir dir;
    ManualClock clock(QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC));
    CrashReportSources sources;
    sources.crashReportsDirectory = dir.path();
    sources.clock = &clock;
    CrashReportExportOptions options;
    struct File {
        QString name;
        double ageDays;
        qint64 size;
    };
    // Each file breaks or just meets one rule. In seconds the cut-off is 7 * 86400 = 604800; 7.01
    // days come to 605664, which is 864 too old. The name rule is case-sensitive at both ends, and
    // "KavroSupport-" passes because it too starts with "Kavro".
    const File files[] = {
        {u"Kavro-a.crash.txt"_qs, 1, 10},
        {u"Kavro-limit.crash.txt"_qs, 2, 600000},       // exactly the limit: kept
        {u"Kavro-big.crash.txt"_qs, 1, 600001},         // one byte more: left out
        {u"Kavro-old.crash.txt"_qs, 7.01, 10},          // past the look-back
        {u"Kavro-cutoff.crash.txt"_qs, 7, 10},          // at the cut-off: kept
        {u"Other-b.crash.txt"_qs, 0.5, 10},             // another program
        {u"kavro-c.crash.txt"_qs, 0.5, 10},             // lower-case prefix
        {u"Kavro-d.CRASH.TXT"_qs, 0.5, 10},             // upper-case suffix
        {u"KavroSupport-e.crash.txt"_qs, 3, 10},
    };
    for (const File& f : files) {
        const QString path = dir.filePath(f.name);
        writeFile(path, QByteArray(f.size, 'x'));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Set through a second handle after writeFile() has closed the file, since writing the
        // content would renew the modification time.
        ASSERT_TRUE(file.setFileTime(clock.now().addSecs(-qint64(f.ageDays * 86400)), QFileDevice::FileModificationTime));
    }
    // Captures the options by reference, so each call sees the maxCrashReports set just before it.
    const auto names = [&] {
        QStringList list;
        for (const QString& path : CrashReportExporter::freshCrashReportPaths(options, sources))
            list.append(QFileInfo(path).fileName());
        return list;
    };
    options.maxCrashReports = 10;
    // Newest first: 1, 2, 3 and 7 days old. A limit of 10 leaves all four in, so only the name,
    // size and age rules are at work here.
    EXPECT_EQ(names(), (QStringList{u"Kavro-a.crash.txt"_qs, u"Kavro-limit.crash.txt"_qs, u"KavroSupport-e.crash.txt"_qs, u"Kavro-cutoff.crash.txt"_qs}));
    options.maxCrashReports = 3;
    EXPECT_EQ(names().size(), 3);
    // The preview must count after the limit, or it would announce more files than the export
    // takes.
    EXPECT_EQ(CrashReportExporter::preview(options, sources).crashReportCount, 3);
}

TEST(CrashReportFiles, PersistentLogCutAndRecentLogWindow)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines.append(u"line %1"_qs.arg(i));
    const QString cut = CrashReportExporter::trimmedPersistentLogForExport(lines.join(u'\n') + u'\n', 150);
    EXPECT_EQ(cut.split(u'\n').size(), 150);
    EXPECT_TRUE(cut.startsWith(u"line 151\n"_qs)) << "149 lines and the empty piece after the last";

    ManualClock clock(QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC));
    RecentLogBuffer log(clock);
    log.append(u"kavro.old"_qs, u"before the window"_qs);
    // The first entry was logged at 12:00. At 12:31 a window of 30 minutes reaches back to 12:01,
    // so it lies outside.
    clock.advance(31 * 60);
    for (int i = 0; i < 5; ++i)
        log.append(u"kavro.playback"_qs, u"entry %1"_qs.arg(i));
    // All five entries share one time, so the limit of 2 has to follow the order of appending:
    // entries 3 and 4 stay, older one first.
    EXPECT_EQ(log.recentLines(30 * 60, 2), (QStringList{u"2026-12-18 12:31:00 +0000 [kavro.playback] entry 3"_qs,
                                                        u"2026-12-18 12:31:00 +0000 [kavro.playback] entry 4"_qs}));
    CrashReportSources sources;
    // Sources left at their defaults give a sentence ending in a newline, not an empty text.
    EXPECT_EQ(CrashReportExporter::collectRecentKavroLogs(120, sources), u"No recent Kavro log entries were available to this process.\n"_qs);
}

TEST(CrashReportFiles, FatalSignalReportNames)
{
    // The epoch itself checks the padding with zeros, and the last second of a leap day checks the
    // calendar arithmetic. The names keep the "Kavro" prefix and ".crash.txt" suffix that
    // freshCrashReportPaths() looks for; changing them on one side only would drop these reports
    // from the export.
    const struct {
        QDateTime time;
        const char* name;
    } cases[] = {
        {QDateTime::fromSecsSinceEpoch(0, Qt::UTC), "Kavro-19700101T000000Z.crash.txt"},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC), "Kavro-20240229T235959Z.crash.txt"},
        {QDateTime(QDate(2026, 12, 18), QTime(12, 14, 22), Qt::UTC), "Kavro-20261218T121422Z.crash.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FatalSignalHandler::reportFileName(c.time.toSecsSinceEpoch()), QString::fromLatin1(c.name));
}

namespace crash_report_tests {

// Gives each test a running diagnostics session, an empty library and an idle player, with every
// path the exporter uses placed under one temporary folder.
class CrashReportExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        diagnostics = std::make_unique<CrashDiagnostics>(root.filePath(u"Diagnostics"_qs), Clock::system());
        diagnostics->startSession(u"1.0 (7)"_qs);
        // Only a pointer is handed over; the fixture keeps ownership, so diagnostics must outlive
        // every export that uses these sources.
        sources.diagnostics = diagnostics.get();
        sources.crashReportsDirectory = root.filePath(u"Diagnostics/crash-reports"_qs);
        QDir().mkpath(sources.crashReportsDirectory);
        sources.clock = &Clock::system();
        // A temporary folder of its own lets the tests prove that staging is cleaned up: after an
        // export it must be empty, on success and on failure.
        sources.temporaryDirectory = root.filePath(u"tmp"_qs);
        QDir().mkpath(sources.temporaryDirectory);
        library.setLibraryFolders({LibraryFolderRoot{.pathPrefix = u"/srv/ZQXMUSIC"_qs}});
    }
    // The override outlives the fixture object, and its diagnostics pointer would dangle in the
    // next test that runs the flow.
    void TearDown() override { CrashReportExportFlow::setSourcesForTesting(std::nullopt); }

    // Names of the archive's entries, read by Python's zipfile.
    QStringList zipEntries(const QString& path) const
    {
        QProcess python;
        python.start(u"/usr/bin/python3"_qs, {u"-c"_qs, u"import zipfile,sys; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))"_qs, path});
        python.waitForFinished();
        return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList crumbNames() const
    {
        QStringList names;
        for (const CrashBreadcrumb& crumb : diagnostics->snapshot().breadcrumbs)
            names.append(crumb.name);
        return names;
    }

    // Members are destroyed in reverse order. Declared first, the folder goes last, after the
    // diagnostics store has written what was still pending.
    QTemporaryDir root;
    std::unique_ptr<CrashDiagnostics> diagnostics;
    CrashReportSources sources;
    LibraryModel library;
    OfflineOutput output;
    InMemorySettingsStore settings;
    FakeAudioDeviceCatalogue devices;
    // Stays below the output, settings and devices, because members are initialized in order of
    // declaration and the engine is built from them.
    PlaybackEngine playback{output, Scheduler::main(), settings, devices};
};

} // namespace crash_report_tests

TEST_F(CrashReportExportTest, ZipHoldsOneFolderAndReplacesOnlyTheConfirmedPath)
{
    writeFile(QDir(sources.crashReportsDirectory).filePath(u"Kavro-20261218T120000Z.crash.txt"_qs), "Fatal signal\n/srv/ZQXMUSIC/a.flac\n");
    const QString confirmed = root.filePath(u"report.zip"_qs);
    // A file already sits at the exact path passed in, and that one may be replaced.
    writeFile(confirmed, "an older export");
    const CrashReportExportResult result = CrashReportExporter::exportReport(confirmed, library, playback, {}, sources);
    ASSERT_EQ(result.kind, CrashReportExportResult::Kind::zip);
    EXPECT_EQ(result.path, confirmed);
    const QStringList entries = zipEntries(confirmed);
    ASSERT_FALSE(entries.isEmpty());
    // The folder's own entry comes first and ends in a slash; the checks below use it as the
    // prefix for all others.
    const QString top = entries.first();
    EXPECT_TRUE(top.startsWith(u"KavroCrashReport-"_qs) && top.endsWith(u'/')) << qPrintable(top);
    for (const char* name : {"crash-reports/", "crash-reports/Kavro-20261218T120000Z.crash.txt", "diagnostics.json", "runtime-state.json",
                             "kavro.log.txt", "README.txt"})
        EXPECT_TRUE(entries.contains(top + QString::fromLatin1(name))) << name;
    // An entry outside the folder would scatter files next to it when the zip is unpacked.
    for (const QString& entry : entries)
        EXPECT_TRUE(entry.startsWith(top)) << qPrintable(entry);
    EXPECT_TRUE(QDir(sources.temporaryDirectory).isEmpty()) << "the staging folder is gone";

    // A name as long as the file system allows still gets its zip.
    const QString longest = root.filePath(QString(251, u'n') + u".zip"_qs);
    EXPECT_EQ(CrashReportExporter::exportReport(longest, library, playback, {}, sources).kind, CrashReportExportResult::Kind::zip);
    EXPECT_TRUE(QFileInfo(longest).isFile());

    // Confirmed "other" without the extension: "other.zip" is not the user's to replace.
    const QString unconfirmed = root.filePath(u"other.zip"_qs);
    writeFile(unconfirmed, "keep me");
    // Written as try and catch, not EXPECT_THROW, because the kind of error matters as well.
    try {
        CrashReportExporter::exportReport(root.filePath(u"other"_qs), library, playback, {}, sources);
        ADD_FAILURE() << "an export over an unconfirmed file must fail";
    } catch (const CrashReportExportError& error) {
        EXPECT_EQ(error.kind(), CrashReportExportError::Kind::zipDestinationTaken);
    }
    EXPECT_EQ(readAll(unconfirmed), "keep me");
    // The failure must not leave anything under the name without the extension either, neither
    // file nor folder.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(u"other"_qs)));
    EXPECT_TRUE(QDir(sources.temporaryDirectory).isEmpty());

    // Nowhere to write: the sentence names the file the user chose, not the fallback folder.
    try {
        // /proc accepts no new files, even from root, so this fails whatever account runs the
        // test.
        CrashReportExporter::exportReport(u"/proc/kavro-report.zip"_qs, library, playback, {}, sources);
        ADD_FAILURE() << "an export into /proc must fail";
    } catch (const CrashReportExportError& error) {
        EXPECT_EQ(error.userFacingDescription(),
                  u"Kavro could not save the crash report as “/proc/kavro-report.zip”. Choose a folder you can write to and try again."_qs);
    }
    EXPECT_TRUE(QDir(sources.temporaryDirectory).isEmpty());
}

// The request and outcome breadcrumbs around the real dialogs: the checkbox reaches the export.
TEST_F(CrashReportExportTest, FlowDialogsCancelAndExportWithFullPaths)
{
    // Must come before the first exportCrashReport(), which would otherwise not use the test's
    // folders and diagnostics.
    CrashReportExportFlow::setSourcesForTesting(sources);
    const QString destination = root.filePath(u"flow.zip"_qs);
    QString alertText;
    QMessageBox::StandardButton escapedAs = QMessageBox::NoButton;
    bool cancel = true;
    QTimer driver;
    driver.setInterval(20);
    // The modal dialogs block exportCrashReport() in an event loop of their own. The timer keeps
    // firing inside that loop and plays the user, so it has to run before the call.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // Null while no dialog is open. qobject_cast passes null through, so such a tick does
        // nothing.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (cancel) {
                dialog->reject();
                return;
            }
            CrashReportExportFlow::fullPathsCheckBox(*dialog)->click();
            // "fileNameEdit" is the object name inside Qt's own file dialog; a native platform
            // dialog has no such child widget.
            dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs)->setText(destination);
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == u"Export")
                    button->click();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Each alert overwrites the text, so after a call it holds the last alert shown. The
            // bar separates headline from detail.
            alertText = box->text() + u'|' + box->informativeText();
            // Escape closes it as OK does: it never opens the file manager.
            QObject::connect(box, &QMessageBox::buttonClicked, box,
                             [&, box](QAbstractButton* clicked) { escapedAs = box->standardButton(clicked); });
            // Sent only once the connection above exists, since the key press closes the box and
            // emits buttonClicked on the way.
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    driver.start();

    CrashReportExportFlow::exportCrashReport(library, playback);
    QStringList names = crumbNames();
    // Guards the index arithmetic below, which counts back two places from the end.
    ASSERT_GE(names.size(), 2);
    // Only the tail is compared, because startSession() in SetUp has already put a crumb in the
    // trail.
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{u"crashReport.exportRequested"_qs, u"crashReport.exportCancelled"_qs}));
    // The second to last crumb is the request. QMap returns its keys sorted, so the expected list
    // is alphabetical.
    EXPECT_EQ(diagnostics->snapshot().breadcrumbs.at(names.size() - 2).details.keys(),
              (QStringList{u"isIndexing"_qs, u"queueCount"_qs, u"section"_qs}));
    EXPECT_FALSE(QFileInfo::exists(destination));

    // The driver captured this flag by reference and takes its export branch from the next tick
    // on.
    cancel = false;
    CrashReportExportFlow::exportCrashReport(library, playback);
    const CrashBreadcrumb last = diagnostics->snapshot().breadcrumbs.last();
    EXPECT_EQ(last.name, u"crashReport.exportSucceeded"_qs);
    // The box was clicked once in the dialog, so "true" shows that it starts unchecked and that
    // its state reaches the export.
    EXPECT_EQ(last.details.value(u"includeFullPaths"_qs), u"true"_qs);
    EXPECT_EQ(last.details.value(u"kind"_qs), u"zip"_qs);
    EXPECT_EQ(alertText, u"Crash report exported|Kavro saved a crash report zip. Review it before sending."_qs);
    EXPECT_EQ(escapedAs, QMessageBox::Ok);
    EXPECT_TRUE(QFileInfo(destination).isFile());

    // A failing export ends in the failure alert, in a sentence, and its breadcrumb.
    const QString blocked = root.filePath(u"not-a-folder"_qs);
    writeFile(blocked, "x");
    // A copy, so only the temporary folder differs from the export that has just succeeded.
    CrashReportSources failing = sources;
    // A plain file stands where the folder is expected, so no staging folder can be created inside
    // it.
    failing.temporaryDirectory = blocked;
    CrashReportExportFlow::setSourcesForTesting(failing);
    // The successful export left its zip here; without removing it, the last check could not show
    // that the failed one wrote nothing.
    QFile::remove(destination);
    CrashReportExportFlow::exportCrashReport(library, playback);
    EXPECT_EQ(diagnostics->snapshot().breadcrumbs.last().name, u"crashReport.exportFailed"_qs);
    EXPECT_EQ(alertText, u"Could not export crash report|Kavro could not create a temporary folder for the crash report."_qs);
    EXPECT_FALSE(QFileInfo::exists(destination));
}
