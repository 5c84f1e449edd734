/*
 * Checks how dates are written to text and read back, first against instants spelled out by hand
 * and then against SQLite itself. The first two tests fix the written forms and show which texts
 * each of the two readers takes. The last gives the same text to DateText::fromDatabaseText and to
 * SQL on an in-memory connection, and compares the results as milliseconds since 1970, so SQLite
 * rather than a table of expected values decides what is right.
 */
#include "LibraryCore/Support/DateText.h"

#include "LibraryCore/Database/Connection.h"

#include <gtest/gtest.h>
#include <QTimeZone>

using namespace kavro;

namespace {
// The parts must form a real date and time, since QDate and QTime do not carry over: day 30 of
// February would give an invalid QDateTime. That is why the case for 2026-02-30 below expects 2
// March.
QDateTime utcInstant(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
} // namespace

TEST(DateText, WritesUtcForms)
{
    const QDateTime instant = utcInstant(2026, 3, 14, 9, 26, 53, 589);
    EXPECT_EQ(DateText::databaseText(instant), u"2026-03-14 09:26:53.589"_qs);
    EXPECT_EQ(DateText::iso8601(instant), u"2026-03-14T09:26:53.589Z"_qs);
    // Another zone is converted, never written in its local time.
    const QDateTime tokyo = instant.toTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(DateText::databaseText(tokyo), u"2026-03-14 09:26:53.589"_qs);
    EXPECT_EQ(DateText::iso8601(utcInstant(1, 1, 1, 0, 0, 0, 5)), u"0001-01-01T00:00:00.005Z"_qs);
    // An invalid QDateTime gives empty text. QString compares null and empty as equal, so either
    // would pass here.
    EXPECT_EQ(DateText::iso8601(QDateTime()), QString());
}

TEST(DateText, ReadsDatabaseAndIsoForms)
{
    const QDateTime instant = utcInstant(2026, 3, 14, 9, 26, 53, 589);
    // One text with the result expected from each reader; nullopt means that reader must refuse
    // it. The ISO reader takes only texts with both a T and a zone, while the database reader also
    // takes those without.
    struct Case { QString text; std::optional<QDateTime> database; std::optional<QDateTime> iso; };
    const Case cases[] = {
        {u"2026-03-14 09:26:53.589"_qs, instant, std::nullopt},
        {u"2026-03-14 09:26:53"_qs, utcInstant(2026, 3, 14, 9, 26, 53, 0), std::nullopt},
        {u"2026-03-14 09:26:53.5"_qs, utcInstant(2026, 3, 14, 9, 26, 53, 500), std::nullopt},
        {u"2026-03-14T09:26:53.589Z"_qs, instant, instant},
        {u"2026-03-14T09:26:53Z"_qs, utcInstant(2026, 3, 14, 9, 26, 53, 0), utcInstant(2026, 3, 14, 9, 26, 53, 0)},
        {u"2026-03-14T11:26:53.589+02:00"_qs, instant, instant},
        {u"2026-03-14T04:26:53.589-0500"_qs, instant, instant},
        {u"2026-03-14T09:26:53.589"_qs, instant, std::nullopt}, // stored without a zone means UTC
        {u"2026-03-14"_qs, utcInstant(2026, 3, 14, 0, 0, 0, 0), std::nullopt},
        {u"2026-02-30 10:00:00"_qs, utcInstant(2026, 3, 2, 10, 0, 0, 0), std::nullopt}, // SQLite counts on past the month
        {u"14/03/2026 09:26"_qs, std::nullopt, std::nullopt},
        {u"2026-03-14 09:26:53.x"_qs, std::nullopt, std::nullopt},
        {QString(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto database = DateText::fromDatabaseText(c.text);
        const auto iso = DateText::fromIso8601(c.text);
        EXPECT_EQ(database, c.database) << c.text.toStdString();
        EXPECT_EQ(iso, c.iso) << c.text.toStdString();
        // QDateTime's == compares instants, so a result left in +02:00 would pass the comparisons
        // above. The time spec needs its own check.
        if (database)
            EXPECT_EQ(database->timeSpec(), Qt::UTC);
        if (iso)
            EXPECT_EQ(iso->timeSpec(), Qt::UTC);
    }
}

// Every form SQLite's date functions read is read here as the same instant; what SQLite refuses is refused.
TEST(DateText, ReadsEverySqliteTimeValueAsSqliteDoes)
{
    // Some of these carry over or fill in a date: 24:00 is midnight of the next day, 2024-02-30 is
    // 1 March, and a bare 03:04 falls on 2000-01-01. With +14:00, 03:04:05.999 on 2 January is
    // 13:04:05.999 UTC on 1 January.
    const QString texts[] = {
        u"2024-01-02"_qs,
        u"2024-01-02 03:04"_qs,
        u"2024-01-02 03:04:05"_qs,
        u"2024-01-02 03:04:05.123"_qs,
        u"2024-01-02 03:04:05.1"_qs,
        u"2024-01-02 03:04:05.123456"_qs,
        u"2024-01-02 03:04:05.0006"_qs,
        u"2024-01-02T03:04"_qs,
        u"2024-01-02T03:04:05"_qs,
        u"2024-01-02T03:04:05.123"_qs,
        u"2024-01-02 03:04:05+02:00"_qs,
        u"2024-01-02 03:04:05.123Z"_qs,
        u"2024-01-02T03:04:05.123z"_qs,
        u"2024-01-02 03:04-05:30"_qs,
        u"2024-01-02T03:04:05.999+14:00"_qs,
        u"2024-01-02 03:04:05 +01:00 "_qs,
        u"2024-01-02 03:04:05 Z"_qs,
        u"2024-01-02 24:00"_qs,
        u"2024-01-02T"_qs,
        u"2024-01-02  03:04"_qs,
        u"2024-02-30"_qs,
        u"0000-01-01 00:00"_qs,
        u"-0044-03-15 12:00"_qs,
        u"9999-12-31 23:59:59.999"_qs,
        u"03:04"_qs,
        u"03:04:05"_qs,
        u"03:04:05.678"_qs,
        u"03:04:05.678+01:00"_qs,
        u"23:59Z"_qs,
    };
    // Each of these is just outside a rule: a field with one digit, a second of 60, a point with
    // no digits after it, an offset past 14 hours or without minutes, and a date before SQLite's
    // julian day count starts.
    const QString refused[] = {
        u""_qs, u" 2024-01-02"_qs, u"2024-1-02"_qs, u"2024-13-01"_qs,
        u"2024-01-32"_qs, u"2024-01-02x"_qs, u"2024-01-02 3:04"_qs, u"2024-01-02 25:00"_qs,
        u"2024-01-02 03:60"_qs, u"2024-01-02 03:04:60"_qs, u"2024-01-02 03:04:05."_qs,
        u"2024-01-02 03:04:05+15:00"_qs, u"2024-01-02 03:04:05+02"_qs, u"2024-01-02 03:04:05 junk"_qs,
        u"03:04:05Zx"_qs, u"-4714-01-01"_qs,
    };
    const auto connection = Connection::openInMemory();
    // SQLite's own reading in milliseconds since 1970, whose start is julian day 2440587.5;
    // 1970-01-02 is one day later and gives 86400000. ROUND is needed because julianday returns a
    // floating-point number and CAST alone would cut 4.9999 to 4. For a text SQLite refuses,
    // julianday is NULL, which passes through the arithmetic and comes out as nullopt.
    const auto sqliteMs = [&](const QString& text) {
        std::optional<qint64> ms;
        connection->fetchAll("SELECT CAST(ROUND((julianday(?) - 2440587.5) * 86400000.0) AS INTEGER)", text,
                             [&](const Statement& row) { ms = row.optionalInt64(0); });
        return ms;
    };
    for (const QString& text : texts) {
        const std::optional<qint64> expected = sqliteMs(text);
        // ASSERT rather than EXPECT, because the value is dereferenced below. A failure ends the
        // whole test, so later texts go untried.
        ASSERT_TRUE(expected) << "not a SQLite time value: " << text.toStdString();
        const auto read = DateText::fromDatabaseText(text);
        ASSERT_TRUE(read) << text.toStdString();
        EXPECT_EQ(read->toMSecsSinceEpoch(), *expected) << text.toStdString();
        EXPECT_EQ(read->timeSpec(), Qt::UTC);
    }
    for (const QString& text : refused) {
        // Checks the list itself: a text that SQLite does read fails here, apart from any fault in
        // the reader.
        EXPECT_EQ(sqliteMs(text), std::nullopt) << text.toStdString();
        EXPECT_EQ(DateText::fromDatabaseText(text), std::nullopt) << text.toStdString();
    }
    // Found by fuzzing: 310 and more fraction digits sum to infinity and made NaN seconds, which
    // were converted to 64 bits. Read as SQLite reads them: a time up to there, none past it.
    for (const int digits : {16, 308, 310, 1000}) {
        const QString text = u"2024-01-02 03:04:05."_qs + QString(digits, u'9');
        const std::optional<qint64> expected = sqliteMs(text);
        const auto read = DateText::fromDatabaseText(text);
        // Whether there is a value is compared first, so a text only one side reads fails here,
        // and the values are compared only when both exist.
        EXPECT_EQ(read.has_value(), expected.has_value()) << digits;
        if (read && expected)
            EXPECT_EQ(read->toMSecsSinceEpoch(), *expected) << digits;
    }
    // Here the digits add up to only 1, but the scale for 401 places is beyond the largest double,
    // about 1.8e308. Both results are dereferenced, so both sides must read this as a time.
    const QString zeros = u"2024-01-02 03:04:05."_qs + QString(400, u'0') + u'1';
    EXPECT_EQ(DateText::fromDatabaseText(zeros)->toMSecsSinceEpoch(), *sqliteMs(zeros));
    // SQLite also reads these, but the time of reading or a julian day number in text is no stored date.
    EXPECT_EQ(DateText::fromDatabaseText(u"now"), std::nullopt);
    // As a julian day this would be midnight on 2023-02-25. It cannot go in the refused list
    // above, where SQLite must refuse the text too.
    EXPECT_EQ(DateText::fromDatabaseText(u"2460000.5"), std::nullopt);
}
