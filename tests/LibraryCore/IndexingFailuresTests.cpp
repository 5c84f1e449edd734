/*
 * Checks what the indexer reports while it runs and what it stores when files cannot be read. The
 * first tests work on plain values: phase names, fractions, time estimates and the timeline
 * report, with a manual clock wherever time matters. The rest use the real schema in memory, where
 * replaceIndexingFailures swaps one folder's list of failures for another in a single step. Those
 * tests cover list order, counts per folder, removal along with the folder, and what remains after
 * a failed replacement.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <QTimeZone>

#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Indexing/IndexingEvent.h"
#include "LibraryCore/Indexing/IndexingProgress.h"
#include "LibraryCore/Indexing/IndexingResult.h"
#include "LibraryCore/Indexing/IndexingTimelineRecorder.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using P = IndexingPhase;

// --- Phases and progress ---

TEST(IndexingProgressValues, PhaseTextAndTitles)
{
    // Parsing needs the exact text: a capital first letter, a space or an empty string gives no
    // phase.
    struct Case {
        QString text;
        std::optional<P> phase;
    };
    const Case cases[] = {
        {"readingMetadata", P::readingMetadata},
        {"finalizingBrowseFacets", P::finalizingBrowseFacets},
        {"ReadingMetadata", std::nullopt},
        {"reading metadata", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromText<P>(c.text), c.phase) << c.text.toStdString();
    // Going through the complete list catches a phase whose text is missing or shared with
    // another, because it would not come back as itself.
    for (const P phase : allIndexingPhases())
        EXPECT_EQ(fromText<P>(toText(phase)), phase);
    EXPECT_EQ(allIndexingPhases().size(), 10);
    EXPECT_EQ(allIndexingPhases().first(), P::idle);
    EXPECT_EQ(allIndexingPhases().last(), P::finished);
    EXPECT_EQ(title(P::importingFiles), "Importing to Kavro Library");
    EXPECT_EQ(title(P::finalizingBrowseFacets), "Updating browse index");
    EXPECT_EQ(title(P::warmingArtwork), "Caching artwork");
}

TEST(IndexingProgressValues, Fraction)
{
    struct Case {
        P phase;
        int completed, total;
        double fraction;
    };
    // Only the phases that work through files divide completed by total, and a total of 0 gives
    // 0.0 there, not a division by zero. Other phases ignore the counts: finalizing, reloading,
    // auto fix and artwork report 1.0, while saving failures, finished and idle report 0.0.
    const Case cases[] = {
        {P::readingMetadata, 3, 12, 0.25},
        {P::readingMetadata, 5, 0, 0.0},
        {P::scanningFiles, 15, 10, 1.5}, // not clamped
        {P::importingFiles, 1, 4, 0.25},
        {P::finalizingBrowseFacets, 0, 0, 1.0},
        {P::finalizingBrowseFacets, 3, 12, 1.0},
        {P::reloadingLibrary, 0, 0, 1.0},
        {P::runningAutoFix, 0, 5, 1.0},
        {P::warmingArtwork, 2, 9, 1.0},
        {P::savingFailures, 3, 12, 0.0},
        {P::finished, 12, 12, 0.0},
        {P::idle, 1, 2, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ((IndexingProgress{c.phase, c.completed, c.total}).fraction(), c.fraction) << toText(c.phase).toStdString();
}

TEST(IndexingProgressValues, ElapsedAndRemainingFollowTheSessionStart)
{
    ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
    // Session times are plain seconds counted from the start of 2001 in UTC, so one minute past
    // that midnight is 60.
    const double now = DateText::secondsSinceReferenceDate(clock.now());
    EXPECT_DOUBLE_EQ(DateText::secondsSinceReferenceDate(QDateTime(QDate(2001, 1, 1), QTime(0, 1), QTimeZone::utc())), 60.0);

    struct Case {
        const char* name;
        IndexingProgress progress;
        std::optional<double> remaining;
    };
    // In the first case 50 files in 10 seconds is 5 per second, so the 100 files left need 20
    // seconds. The others give no estimate: no rate can be formed yet, the session is too young,
    // the phase does not count files, the start is unknown or lies ahead, or nothing is left to
    // do. Note that finished work gives nullopt, not 0.
    const Case cases[] = {
        {"50 of 150 in 10 s", {P::readingMetadata, 50, 150, 0, {}, now - 10}, 20.0},
        {"nothing done yet", {P::readingMetadata, 0, 150, 0, {}, now - 10}, std::nullopt},
        {"half a second in", {P::readingMetadata, 50, 150, 0, {}, now - 0.5}, std::nullopt},
        {"not a file phase", {P::finalizingBrowseFacets, 50, 150, 0, {}, now - 10}, std::nullopt},
        {"no start", {P::readingMetadata, 50, 150, 0, {}, std::nullopt}, std::nullopt},
        {"all done", {P::readingMetadata, 150, 150, 0, {}, now - 10}, std::nullopt},
        {"start ahead", {P::scanningFiles, 50, 150, 0, {}, now + 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> remaining = c.progress.estimatedRemainingSeconds(clock);
        // Has to stop the test on a mismatch, because the next step dereferences both optionals.
        ASSERT_EQ(remaining.has_value(), c.remaining.has_value()) << c.name;
        if (remaining) {
            EXPECT_NEAR(*remaining, *c.remaining, 1e-9) << c.name;
        }
    }

    // Elapsed time does not depend on the file counts. A start that lies in the future, or none at
    // all, gives 0 and never a negative number.
    EXPECT_DOUBLE_EQ((IndexingProgress{P::readingMetadata, 0, 0, 0, {}, now - 10}).elapsedSeconds(clock), 10.0);
    EXPECT_DOUBLE_EQ((IndexingProgress{P::readingMetadata, 0, 0, 0, {}, now + 10}).elapsedSeconds(clock), 0.0);
    EXPECT_DOUBLE_EQ((IndexingProgress{P::readingMetadata}).elapsedSeconds(clock), 0.0);
}

TEST(IndexingProgressValues, EqualityIgnoresOnlyTheSessionStart)
{
    // Two progress values that differ only in when the session started compare equal. Differences
    // in the detail text or in the rate, here 4.5 against 4.6, still count.
    const IndexingProgress base{P::readingMetadata, 3, 12, 4.5, QStringLiteral("a.mp3"), 100};
    IndexingProgress restarted = base;
    restarted.sessionStartedAt = 200;
    EXPECT_EQ(base, restarted);
    IndexingProgress otherDetail = base;
    otherDetail.detail.reset();
    EXPECT_NE(base, otherDetail);
    IndexingProgress otherRate = base;
    otherRate.filesPerSecond = 4.6;
    EXPECT_NE(base, otherRate);

    // The failed count comes from the list of read failures, two here, and not from discovered
    // minus indexed, which would also be 2, so keep the list in step with it.
    const IndexingResult result{.discoveredCount = 3, .indexedCount = 1, .readFailures = {{"/a", "x"}, {"/b", "y"}}};
    EXPECT_EQ(result.failedCount(), 2);
    // Events holding different alternatives are unequal even when their contents look alike.
    EXPECT_NE((IndexingEvent{IndexingEvent::Finished{3, 1.0}}), (IndexingEvent{IndexingEvent::Failed{"3"}}));
}

// --- Timeline report ---

TEST(IndexingTimeline, FormatsEventsInFixedColumns)
{
    using E = IndexingTimelineRecorder::Event;
    // The second event has counts too long for their column, and the third has counts in a phase
    // that does not show them.
    const QList<E> events{
        {0.5, P::scanningFiles, 0, 0, 0, std::nullopt},
        {1.25, P::readingMetadata, 1234567, 12345678, 10, QStringLiteral("a.mp3")},
        {4, P::finalizingBrowseFacets, 5, 9, 0, std::nullopt},
    };
    // Progress is cut to 12 characters, so 1234567/12345678 ends as 1234567/1234, and a dash
    // stands in when there is no file count to show. The bracket holds the time since the previous
    // event: 1.25 - 0.50 = 0.75 and 4.00 - 1.25 = 2.75, with the first event measured from zero.
    // The total is the last event's time.
    const QStringList expected{
        "Indexing timeline (3 samples)",
        " elapsed   phase                      progress     detail",
        "  0.50s  scanningFiles               \u2014              (+0.50s)",
        "  1.25s  readingMetadata             1234567/1234  a.mp3 (+0.75s)",
        "  4.00s  finalizingBrowseFacets      \u2014              (+2.75s)",
        "Total: 4.00s (last phase: finalizingBrowseFacets)",
    };
    EXPECT_EQ(IndexingTimelineRecorder::formatLines(events), expected);
}

// Recording is accepted but leaves nothing behind, so the snapshot stays empty and the report is
// its single placeholder line.
TEST(IndexingTimeline, RecorderKeepsNoSamples)
{
    ManualClock clock(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 30), QTimeZone::utc()));
    IndexingTimelineRecorder recorder(clock);
    EXPECT_DOUBLE_EQ(recorder.started(), 30.0);
    recorder.record({P::readingMetadata, 1, 2});
    EXPECT_TRUE(recorder.snapshot().isEmpty());
    EXPECT_EQ(recorder.formattedReportLines(), QStringList{"(no indexing events recorded)"});

    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    recorder.printReport(stream);
    // The stream has just been written to, and C requires a repositioning call before reading from
    // it. This also goes back to the start of the text.
    std::rewind(stream);
    char buffer[64] = {};
    const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, read), "(no indexing events recorded)\n");
}

// --- Stored failure records, on the real schema ---

class IndexingFailureRecords : public ::testing::Test {
protected:
    // Both folders are needed because failures refer to a folder row, and because replacing one
    // folder's list has to be seen leaving the other alone.
    IndexingFailureRecords() : database(LibraryDatabase::openInMemoryForDiagnostics()), repository(database)
    {
        first = addFolder("/music");
        second = addFolder("/more");
    }

    DatabasePool& pool() { return *database->dbWriter; }

    // Adds a folder with plain SQL, using the prefix as its label too. The new id is read inside
    // the same write, because the last inserted row id belongs to the connection that did the
    // insert.
    qint64 addFolder(const QString& prefix)
    {
        return pool().write([&](Connection& db) {
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order)"
                                  " VALUES (?, x'00', ?, 0)"),
                   prefix, prefix);
            return db.lastInsertRowId();
        });
    }

    // Keeps the order in which the repository returns the failures, so the tests can compare the
    // order as well as the contents.
    QStringList paths(qint64 folder)
    {
        QStringList result;
        for (const IndexingFailure& failure : repository.indexingFailures(folder))
            result.append(failure.path);
        return result;
    }

    std::shared_ptr<LibraryDatabase> database;
    LibraryRepository repository;
    qint64 first = 0;
    qint64 second = 0;
};

TEST_F(IndexingFailureRecords, ReplacementSharesOneMomentAndTouchesOneFolder)
{
    // Moved one millisecond back to leave a margin for the comparison with the stored time below.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    repository.replaceIndexingFailures(first, {{"/music/b.mp3", "Unreadable"}, {"/music/A.mp3", "Bad header"}, {"/music/c.mp3", "Empty"}});
    repository.replaceIndexingFailures(second, {{"/more/x.mp3", "Unreadable"}});

    const QList<IndexingFailure> stored = repository.indexingFailures(first);
    ASSERT_EQ(stored.size(), 3);
    // A.mp3 was given second but is listed first, since the list comes back sorted by path.
    EXPECT_EQ(stored[0].path, "/music/A.mp3");
    EXPECT_EQ(stored[0].message, "Bad header");
    EXPECT_EQ(stored[0].libraryFolderId, first);
    EXPECT_GE(stored[0].occurredAt, before);
    // One replacement stamps its rows with a single time, so they can be recognised as coming from
    // the same run.
    for (const IndexingFailure& failure : stored)
        EXPECT_EQ(failure.occurredAt, stored[0].occurredAt);

    // The new list takes the place of the old one and is not added to it: three rows go, one
    // comes, and the second folder keeps its own.
    repository.replaceIndexingFailures(first, {{"/music/d.mp3", "Unreadable"}});
    EXPECT_EQ(paths(first), QStringList{"/music/d.mp3"});
    EXPECT_EQ(paths(second), QStringList{"/more/x.mp3"});

    // An empty list is how a run without failures clears the folder's earlier ones.
    repository.replaceIndexingFailures(first, {});
    EXPECT_TRUE(paths(first).isEmpty());
    EXPECT_EQ(paths(second), QStringList{"/more/x.mp3"});
}

TEST_F(IndexingFailureRecords, ListedByPathIgnoringAsciiCaseThenInsertionOrder)
{
    struct Case {
        QStringList inserted;
        QStringList listed;
    };
    // In the second case the three names are equal once case is ignored, so insertion order
    // decides. A plain byte comparison would have put SONG.mp3 first.
    const Case cases[] = {
        {{"b.mp3", "A.mp3", "c.mp3"}, {"A.mp3", "b.mp3", "c.mp3"}},
        {{"Song.mp3", "song.mp3", "SONG.mp3"}, {"Song.mp3", "song.mp3", "SONG.mp3"}},
        {{"x.mp3", "x.mp3"}, {"x.mp3", "x.mp3"}}, // duplicates are kept
    };
    for (const Case& c : cases) {
        QList<IndexingReadFailure> failures;
        for (const QString& path : c.inserted)
            failures.append({path, "m"});
        // The cases can share one folder because each replacement removes the rows of the case
        // before.
        repository.replaceIndexingFailures(first, failures);
        EXPECT_EQ(paths(first), c.listed) << c.inserted.join(',').toStdString();
    }
}

TEST_F(IndexingFailureRecords, CountsDeletionAndCascade)
{
    const qint64 neverIndexed = addFolder("/never");
    const qint64 clean = addFolder("/clean");
    repository.replaceIndexingFailures(first, {{"/music/a.mp3", "x"}, {"/music/b.mp3", "y"}});
    repository.replaceIndexingFailures(second, {{"/more/a.mp3", "x"}});
    repository.replaceIndexingFailures(clean, {});
    // Folders without failures have no entry at all, not an entry of 0. That holds both for the
    // folder that was never given a list and for the one given an empty list.
    EXPECT_EQ(repository.indexingFailureCountsByFolder(), (QHash<qint64, int>{{first, 2}, {second, 1}}));
    EXPECT_FALSE(repository.indexingFailureCountsByFolder().contains(neverIndexed));

    // Only the folder row is deleted here; its failure rows go with it through the schema's
    // cascade.
    pool().write([&](Connection& db) { db.run(QStringLiteral("DELETE FROM library_folders WHERE id = ?"), first); });
    EXPECT_TRUE(repository.indexingFailures(first).isEmpty());
    EXPECT_EQ(repository.indexingFailureCountsByFolder(), (QHash<qint64, int>{{second, 1}}));

    repository.deleteAllIndexingFailures();
    EXPECT_TRUE(repository.indexingFailureCountsByFolder().isEmpty());
}

TEST_F(IndexingFailureRecords, FailedReplacementKeepsThePreviousList)
{
    repository.replaceIndexingFailures(first, {{"/music/old.mp3", "x"}});
    // Lets the first new row in and refuses the second, so the replacement fails halfway, after
    // the old list has been taken out and one new row written.
    pool().write([](Connection& db) {
        db.execute(QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT ON indexing_failures\n"
                                  "WHEN NEW.path = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    EXPECT_THROW(repository.replaceIndexingFailures(first, {{"/music/new.mp3", "x"}, {"bad", "x"}}), DatabaseError);
    // The old entry is back and new.mp3 is gone, so removal and inserts share one transaction.
    EXPECT_EQ(paths(first), QStringList{"/music/old.mp3"});

    // A folder that does not exist is refused, and nothing is written.
    EXPECT_THROW(repository.replaceIndexingFailures(9999, {{"/x.mp3", "x"}}), DatabaseError);
    EXPECT_FALSE(repository.indexingFailureCountsByFolder().contains(9999));
}

TEST_F(IndexingFailureRecords, ClearingWithoutTheTableDoesNothing)
{
    EXPECT_TRUE(pool().read([](Connection& db) { return LibraryRepository::indexingFailuresTableExists(db); }));
    // Without the table a plain DELETE would be an SQL error, so the call below can succeed only
    // if it allows for the table being absent.
    pool().write([](Connection& db) { db.execute(QStringLiteral("DROP TABLE indexing_failures")); });
    EXPECT_FALSE(pool().read([](Connection& db) { return LibraryRepository::indexingFailuresTableExists(db); }));
    EXPECT_NO_THROW(repository.deleteAllIndexingFailures());
}

} // namespace
} // namespace kavro
