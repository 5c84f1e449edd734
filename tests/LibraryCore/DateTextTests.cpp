#include "LibraryCore/Support/DateText.h"

#include <gtest/gtest.h>
#include <QTimeZone>

using namespace kavro;

namespace {
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
} // namespace

TEST(DateText, WritesUtcForms)
{
    const QDateTime instant = utc(2026, 3, 14, 9, 26, 53, 589);
    EXPECT_EQ(DateText::databaseText(instant), u"2026-03-14 09:26:53.589"_qs);
    EXPECT_EQ(DateText::iso8601(instant), u"2026-03-14T09:26:53.589Z"_qs);
    // Another zone is converted, never written in its local time.
    const QDateTime tokyo = instant.toTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(DateText::databaseText(tokyo), u"2026-03-14 09:26:53.589"_qs);
    EXPECT_EQ(DateText::iso8601(utc(1, 1, 1, 0, 0, 0, 5)), u"0001-01-01T00:00:00.005Z"_qs);
    EXPECT_EQ(DateText::iso8601(QDateTime()), QString());
}

TEST(DateText, ReadsDatabaseAndIsoForms)
{
    const QDateTime instant = utc(2026, 3, 14, 9, 26, 53, 589);
    struct Case { QString text; std::optional<QDateTime> database; std::optional<QDateTime> iso; };
    const Case cases[] = {
        {u"2026-03-14 09:26:53.589"_qs, instant, std::nullopt},
        {u"2026-03-14 09:26:53"_qs, utc(2026, 3, 14, 9, 26, 53, 0), std::nullopt},
        {u"2026-03-14 09:26:53.5"_qs, utc(2026, 3, 14, 9, 26, 53, 500), std::nullopt},
        {u"2026-03-14T09:26:53.589Z"_qs, instant, instant},
        {u"2026-03-14T09:26:53Z"_qs, utc(2026, 3, 14, 9, 26, 53, 0), utc(2026, 3, 14, 9, 26, 53, 0)},
        {u"2026-03-14T11:26:53.589+02:00"_qs, instant, instant},
        {u"2026-03-14T04:26:53.589-0500"_qs, instant, instant},
        {u"2026-03-14T09:26:53.589"_qs, instant, std::nullopt}, // stored without a zone means UTC
        {u"2026-03-14"_qs, std::nullopt, std::nullopt},
        {u"2026-02-30 10:00:00"_qs, std::nullopt, std::nullopt},
        {u"14/03/2026 09:26"_qs, std::nullopt, std::nullopt},
        {u"2026-03-14 09:26:53.x"_qs, std::nullopt, std::nullopt},
        {QString(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto database = DateText::fromDatabaseText(c.text);
        const auto iso = DateText::fromIso8601(c.text);
        EXPECT_EQ(database, c.database) << c.text.toStdString();
        EXPECT_EQ(iso, c.iso) << c.text.toStdString();
        if (database)
            EXPECT_EQ(database->timeSpec(), Qt::UTC);
        if (iso)
            EXPECT_EQ(iso->timeSpec(), Qt::UTC);
    }
}
