/*
 * Checks how a browse stress run is graded, summarised and published, how coroutine tasks use the
 * event loop, and how the support build writes its instructions file. The report tests build
 * results by hand with phase() and compare exact text, so a change of wording, spacing or rounding
 * has to be made on both sides. The last report is kept outside any object, so the tests that
 * depend on it clear it first.
 */
#include "SupportTestFlavour.h"

#include "KavroSupport/KavroSupportBuild.h"
#include "KavroSupport/SupportBrowseStressReport.h"
#include "KavroSupport/SupportBrowseStressRunner.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QEventLoop>
#include <sys/stat.h>

using namespace kavro;
using namespace kavro::SupportBrowseStressReport;

namespace {

// Builds a phase from pairs of milliseconds and outcome. The samples are numbered i=0, i=1 and so
// on in list order, which tells equal timings apart.
PhaseResult phase(const QString& name, std::initializer_list<std::pair<double, Outcome>> samples, QStringList notes = {})
{
    PhaseResult p{name, {}, notes};
    int i = 0;
    for (const auto& [ms, outcome] : samples)
        p.samples.append(Sample{u"step"_qs, ms, QStringLiteral("i=%1").arg(i++), outcome});
    return p;
}

} // namespace

TEST(BrowseStressReport, PercentilesPickWithoutInterpolating)
{
    // The results follow from sorting the values and cutting p × (n − 1) to a whole index. For 10,
    // 20, 30, 40 the median has 0.5 × 3 = 1.5, index 1, which is 20; p95 has 2.85, index 2, which
    // is 30. The largest value therefore comes from worstMs().
    EXPECT_EQ(percentile({40, 10, 30, 20}, 0.5), 20);
    EXPECT_EQ(percentile({40, 10, 30, 20}, 0.95), 30);
    EXPECT_EQ(phase(u"p"_qs, {{40, Outcome::pass}, {10, Outcome::pass}, {30, Outcome::pass}, {20, Outcome::pass}}).worstMs(), 40);
    EXPECT_EQ(percentile({10, 30}, 0.95), 10);
    EXPECT_EQ(percentile({}, 0.5), 0);
    // Fractions outside 0 to 1 still give a sample: NaN falls to the lowest, 7 is held to the
    // highest.
    EXPECT_EQ(percentile({5, 1}, std::nan("")), 1);
    EXPECT_EQ(percentile({5, 1}, 7), 5);
}

TEST(BrowseStressReport, GradesAtItsLimitsAndScoresTheWorstOutcome)
{
    // Both limits are inclusive: exactly 50 already warns and exactly 150 already fails.
    EXPECT_EQ(grade(50.0, 50, 150), Outcome::warn);
    EXPECT_EQ(grade(150.0, 50, 150), Outcome::fail);
    EXPECT_EQ(grade(49.9, 50, 150), Outcome::pass);
    EXPECT_EQ(scoreOverall({phase(u"a"_qs, {{1, Outcome::pass}, {2, Outcome::fail}}), phase(u"b"_qs, {{3, Outcome::warn}})}), Outcome::fail);
    // A phase without samples has no say in the overall score, even when it carries notes. When no
    // phase has samples, the score is skipped rather than pass.
    EXPECT_EQ(scoreOverall({phase(u"a"_qs, {}, {u"note"_qs}), phase(u"b"_qs, {{3, Outcome::warn}})}), Outcome::warn);
    EXPECT_EQ(scoreOverall({phase(u"a"_qs, {})}), Outcome::skipped);
    EXPECT_EQ(outcomeFromRawValue(u"warn"_qs), Outcome::warn);
    EXPECT_FALSE(outcomeFromRawValue(u"WARN"_qs));
}

TEST(BrowseStressReport, DisplaySummaryAndExportTextReadAsSupportExpects)
{
    Report r;
    r.startedAt = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    r.finishedAt = QDateTime::fromMSecsSinceEpoch(13340, Qt::UTC);
    r.libraryCounts = {48, 13, 8, 0, 0};
    // Two samples tie at 60 ms, and the summary names the first of them, i=1. It prints two of
    // this phase's three notes, while a skipped phase gets its notes on one line.
    r.phases = {phase(u"sectionSwitch"_qs, {{12.5, Outcome::pass}, {60, Outcome::warn}, {60, Outcome::warn}}, {u"one"_qs, u"two"_qs, u"three"_qs}),
                phase(u"playlists"_qs, {}, {u"No playlists."_qs, u"Second."_qs})};
    r.playbackSummary = u"end trackAfter=-1"_qs;
    r.overall = Outcome::warn;
    // The 12340 ms between the two times read as 12.3s here and as 12.34 in the export.
    EXPECT_EQ(r.displaySummary(u"/log"_qs), u"Overall: WARN  (12.3s)\n"
                                            "Library: albums=48 artists=13 genres=8 playlists=0 songsLoaded=0\n"
                                            "\u2022 sectionSwitch: n=3 p50=60.0ms p95=60.0ms worst=60.0ms warn=2 fail=0\n"
                                            "    worst step: step 60.0ms i=1\n"
                                            "    note: one\n"
                                            "    note: two\n"
                                            "\u2022 playlists: skipped \u2014 No playlists.; Second.\n"
                                            "Playback: end trackAfter=-1\n"
                                            "Log: /log"_qs);
    EXPECT_EQ(r.exportText(), u"supportBrowseStressReport overall=warn durationSec=12.34\n"
                              "counts albums=48 artists=13 genres=8 playlists=0 songsLoaded=0\n"
                              "phase=sectionSwitch n=3 p50=60.0 p95=60.0 worst=60.0 warn=2 fail=0\n"
                              "phase=playlists skipped\n"
                              "playback end trackAfter=-1"_qs);
    // Without a playback summary its line goes, and the newline that stood before it now ends the
    // text.
    r.playbackSummary.clear();
    EXPECT_TRUE(r.exportText().endsWith(u"phase=playlists skipped\n"_qs));
    EXPECT_TRUE(r.displaySummary(std::nullopt).endsWith(u"Log: \u2014"_qs));
}

TEST(BrowseStressRunner, OutsideTheSupportBuildReturnsASkippedReportAtOnce)
{
    KavroAppStorage::setApplicationIdentifier({});
    clearLastReportForTesting();
    LibraryModel library;
    OfflineOutput output;
    ManualScheduler scheduler;
    PlaybackEngine engine(output, scheduler);
    std::optional<Report> report;
    // The references are parameters and not captures: a coroutine keeps its parameters in its own
    // frame, while captures would die with this temporary lambda object.
    [](std::optional<Report>& out, LibraryModel& l, PlaybackEngine& e) -> MainTask<> {
        out = co_await SupportBrowseStressRunner::run(l, e);
    }(report, library, engine).start();
    // No event loop has run yet, so a report can be here only if the runner finished without
    // suspending.
    ASSERT_TRUE(report);
    EXPECT_EQ(report->overall, Outcome::skipped);
    EXPECT_TRUE(report->phases.isEmpty());
    EXPECT_EQ(report->playbackSummary, u"skipped (not Support)"_qs);
    EXPECT_TRUE(report->displaySummary(std::nullopt).startsWith(u"Overall: SKIPPED  (0.0s)\nLibrary: albums=0"_qs));
    EXPECT_FALSE(hasLastReport());
}

TEST(MainTask, AwaitsNestedTasksAndSleepsOnTheEventLoop)
{
    QList<QString> steps;
    bool finished = false;
    const auto child = [](QList<QString>& out) -> MainTask<int> {
        out.append(u"child"_qs);
        co_await sleepFor(5.0);
        co_return 7;
    };
    [](QList<QString>& out, bool& done, auto make) -> MainTask<> {
        out.append(u"start"_qs);
        const int value = co_await make(out);
        out.append(QString::number(value));
        done = true;
    }(steps, finished, child).start();
    EXPECT_EQ(steps, (QList<QString>{u"start"_qs, u"child"_qs})); // suspended in the sleep, not blocked
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    // The sleep ends through the event loop, so events are processed here until the outer task has
    // received the child's 7 and set its flag.
    while (!finished && loop.processEvents(QEventLoop::WaitForMoreEvents), !finished)
        ;
    EXPECT_EQ(steps, (QList<QString>{u"start"_qs, u"child"_qs, u"7"_qs}));
}

class SupportSessionTest : public kavro::testing::SupportFlavourTest {};

TEST_F(SupportSessionTest, InstructionsMatchTheirFixedPiecesAndAreWrittenOnceAfterASuccessfulWrite)
{
    // The markers split the text into three fixed pieces, counted in UTF-8 bytes: 181 before the
    // log path, 40 between the paths and 2055 after the report path. Adding 5 and 8 steps over the
    // markers themselves.
    const QByteArray text = KavroSupportBuild::instructionsText(u"@LOG@"_qs, u"@REPORT@"_qs).toUtf8();
    const qsizetype log = text.indexOf("@LOG@");
    const qsizetype report = text.indexOf("@REPORT@");
    EXPECT_EQ(log, 181);
    EXPECT_EQ(report - (log + 5), 40);
    EXPECT_EQ(text.size() - (report + 8), 2055);
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_TRUE(text.contains("\n  (transport 150ms, queue burst 900ms)"));

    InMemorySettingsStore settings;
    const QString key = QString::fromLatin1(KavroSupportBuild::instructionsWrittenKey);
    // A support folder that cannot be made: no file, and the key stays unset so a later launch tries again.
    QFile blocker(QDir(root.path()).filePath(u"Kavro-Support"_qs));
    // An ordinary file under the folder's name takes its place, so the folder cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ::testing::internal::CaptureStderr();
    KavroSupportBuild::writeInstructionsIfNeeded(settings);
    EXPECT_FALSE(settings.boolValue(key).value_or(false));
    ASSERT_TRUE(QFile::remove(blocker.fileName()));

    KavroSupportBuild::writeInstructionsIfNeeded(settings);
    const QString path = QDir(supportFolder()).filePath(QString::fromUtf16(KavroSupportBuild::instructionsFileName));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), KavroSupportBuild::instructionsSummary());
    EXPECT_TRUE(settings.boolValue(key).value_or(false));
    EXPECT_EQ(logLinesWith(u"wrote instructions "_qs).size(), 1);
    // Once written, a deleted file is not written again.
    ASSERT_TRUE(QFile::remove(path));
    KavroSupportBuild::writeInstructionsIfNeeded(settings);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SupportSessionTest, ABrowseStressReportIsPublishedAndItsFileHoldsTheSummary)
{
    clearLastReportForTesting();
    Report r;
    r.startedAt = r.finishedAt = QDateTime::currentDateTimeUtc();
    r.overall = Outcome::pass;
    publish(r);
    persistReportFile(r);
    QFile file(QDir(supportFolder()).filePath(QString::fromUtf16(fileName)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), r.displaySummary());
    const SupportHooks& hooks = KavroSupport::hooks();
    EXPECT_EQ(hooks.lastBrowseStressReport(), r.displaySummary());
    EXPECT_TRUE(hooks.stressSummaryForExport().contains(u"\nsupportBrowseStressReport overall=pass"_qs));
    // Leaves no report behind for tests that run later in the same process.
    clearLastReportForTesting();
}
