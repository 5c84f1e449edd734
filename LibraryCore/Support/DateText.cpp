#include "LibraryCore/Support/DateText.h"

#include <cmath>

#include <QLocale>
#include <QTime>

namespace kavro::DateText {

namespace {

// True when the text ends in a zone designator: "Z" or an offset such as +02:00 / -0530.
bool hasZoneDesignator(QStringView text)
{
    if (text.endsWith(u'Z') || text.endsWith(u'z'))
        return true;
    // The offset sign comes after the seconds, so look only past the time's start.
    const qsizetype timeStart = text.indexOf(u'T', 0, Qt::CaseInsensitive);
    if (timeStart < 0)
        return false;
    const QStringView time = text.mid(timeStart);
    return time.contains(u'+') || time.contains(u'-');
}

std::optional<QDateTime> parseIso(QStringView text)
{
    const QDateTime parsed = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

// SQLite's date and time functions read a time value the way this does (date.c: parseYyyyMmDd,
// parseHhMmSs, parseTimezone, computeJD), so a column SQL can order and compare reads the same here.
class SqliteTimeValue {
public:
    explicit SqliteTimeValue(QStringView text) : m_text(text) {}

    // Milliseconds since 1970 in UTC; no value for text SQLite would not read as a date or time.
    // Numbers and 'now' are not taken: stored dates are text or real numbers, never numeric text.
    std::optional<qint64> milliseconds()
    {
        if (!dateThenTime() && !(reset(), time()))
            return std::nullopt;
        return julianDayMs();
    }

private:
    void reset()
    {
        m_at = 0;
        m_hasDate = m_hasTime = false;
        m_zoneMinutes = 0;
    }

    char16_t at(qsizetype i) const { return i < m_text.size() ? m_text[i].unicode() : u'\0'; }
    static bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

    // count digits at m_at, within [low, high]; then the separator, when one is given.
    std::optional<int> digits(int count, int low, int high, char16_t separator = u'\0')
    {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = at(m_at + i);
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        if (value < low || value > high || (separator && at(m_at + count) != separator))
            return std::nullopt;
        m_at += count + (separator ? 1 : 0);
        return value;
    }

    bool dateThenTime()
    {
        const bool negative = at(0) == u'-';
        m_at = negative ? 1 : 0;
        const auto year = digits(4, 0, 9999, u'-');
        const auto month = year ? digits(2, 1, 12, u'-') : std::nullopt;
        const auto day = month ? digits(2, 1, 31) : std::nullopt;
        if (!day)
            return false;
        m_year = negative ? -*year : *year;
        m_month = *month;
        m_day = *day;
        while (isSpace(at(m_at)) || at(m_at) == u'T')
            ++m_at;
        m_hasDate = true;
        const qsizetype timeStart = m_at;
        if (time())
            return true;
        m_hasTime = false;
        m_zoneMinutes = 0;
        return timeStart >= m_text.size();
    }

    bool time()
    {
        const auto hour = digits(2, 0, 24, u':');
        const auto minute = hour ? digits(2, 0, 59) : std::nullopt;
        if (!minute)
            return false;
        int second = 0;
        double fraction = 0;
        if (at(m_at) == u':') {
            ++m_at;
            const auto whole = digits(2, 0, 59);
            if (!whole)
                return false;
            second = *whole;
            if (at(m_at) == u'.' && at(m_at + 1) >= u'0' && at(m_at + 1) <= u'9') {
                double scale = 1;
                for (++m_at; at(m_at) >= u'0' && at(m_at) <= u'9'; ++m_at) {
                    fraction = fraction * 10 + (at(m_at) - u'0');
                    scale *= 10;
                }
                fraction /= scale;
                // Some 310 digits take the sum and its scale to infinity: SQLite reads no time then,
                // and NaN seconds must never reach the integer conversion below.
                if (std::isnan(fraction))
                    return false;
            }
        }
        m_hour = *hour;
        m_minute = *minute;
        m_seconds = second + fraction;
        m_hasTime = true;
        return zone();
    }

    // Blanks, then Z or ±HH:MM or nothing, then blanks to the end.
    bool zone()
    {
        while (isSpace(at(m_at)))
            ++m_at;
        m_zoneMinutes = 0;
        const char16_t c = at(m_at);
        if (c == u'-' || c == u'+') {
            ++m_at;
            const auto hours = digits(2, 0, 14, u':');
            const auto minutes = hours ? digits(2, 0, 59) : std::nullopt;
            if (!minutes)
                return false;
            m_zoneMinutes = (c == u'-' ? -1 : 1) * (*hours * 60 + *minutes);
        } else if (c == u'Z' || c == u'z') {
            ++m_at;
        }
        while (isSpace(at(m_at)))
            ++m_at;
        return m_at >= m_text.size();
    }

    std::optional<qint64> julianDayMs() const
    {
        int y = m_hasDate ? m_year : 2000;
        int m = m_hasDate ? m_month : 1;
        const int d = m_hasDate ? m_day : 1;
        if (y < -4713 || y > 9999)
            return std::nullopt;
        if (m <= 2) {
            --y;
            m += 12;
        }
        const int a = y / 100;
        const int b = 2 - a + (a / 4);
        const int x1 = 36525 * (y + 4716) / 100;
        const int x2 = 306001 * (m + 1) / 10000;
        qint64 julianMs = qint64((x1 + x2 + d + b - 1524.5) * 86400000);
        if (m_hasTime) {
            julianMs += m_hour * 3600000 + m_minute * 60000 + qint64(m_seconds * 1000 + 0.5);
            julianMs -= qint64(m_zoneMinutes) * 60000;
        }
        // SQLite's range of valid julian days.
        if (julianMs < 0 || julianMs > 464269060799999)
            return std::nullopt;
        constexpr qint64 kUnixEpochJulianMs = 210866760000000;
        return julianMs - kUnixEpochJulianMs;
    }

    QStringView m_text;
    qsizetype m_at = 0;
    bool m_hasDate = false;
    bool m_hasTime = false;
    int m_year = 0, m_month = 0, m_day = 0, m_hour = 0, m_minute = 0;
    double m_seconds = 0;
    int m_zoneMinutes = 0;
};

std::optional<qint64> sqliteTimeValueMs(QStringView text)
{
    return SqliteTimeValue(text).milliseconds();
}

} // namespace

QString databaseText(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    return QLocale::c().toString(date.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

std::optional<QDateTime> fromDatabaseText(QStringView text)
{
    if (const std::optional<qint64> ms = sqliteTimeValueMs(text))
        return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    // ISO 8601 beyond SQLite's forms (an offset without its colon, a lower-case t), as older rows may hold.
    text = text.trimmed();
    if (text.size() >= 19 && (text[10] == u'T' || text[10] == u't')) {
        // Stored ISO text without a designator was written in UTC.
        if (!hasZoneDesignator(text))
            return parseIso(text.toString() + u'Z');
        return parseIso(text);
    }
    return std::nullopt;
}

QString iso8601(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    return QLocale::c().toString(date.toUTC(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString wholeSecondIso8601(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    return QLocale::c().toString(date.toUTC(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> fromWholeSecondIso8601(QStringView text)
{
    // Qt's ISO reader takes fractions and other variants; this form is checked character by character.
    const auto digitsAt = [&](qsizetype at, qsizetype count) -> std::optional<int> {
        if (at + count > text.size())
            return std::nullopt;
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                return std::nullopt;
            value = value * 10 + (text[i].unicode() - u'0');
        }
        return value;
    };
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const auto year = digitsAt(0, 4), month = digitsAt(5, 2), day = digitsAt(8, 2);
    const auto hour = digitsAt(11, 2), minute = digitsAt(14, 2), second = digitsAt(17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QStringView zone = text.mid(19);
    if (zone != u"Z") {
        const bool colon = zone.size() == 6;
        if ((zone.size() != 6 && zone.size() != 5) || (zone[0] != u'+' && zone[0] != u'-') || (colon && zone[3] != u':'))
            return std::nullopt;
        const auto hours = digitsAt(20, 2), minutes = digitsAt(colon ? 23 : 22, 2);
        if (!hours || !minutes || *hours > 23 || *minutes > 59)
            return std::nullopt;
        offsetSeconds = (*hours * 3600 + *minutes * 60) * (zone[0] == u'-' ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

std::optional<QDateTime> fromIso8601(QStringView text)
{
    // A full date-time with a zone is required; a bare date or a local time is not an instant.
    if (text.size() < 20 || (text[10] != u'T' && text[10] != u't') || !hasZoneDesignator(text))
        return std::nullopt;
    return parseIso(text);
}

namespace {
// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateUnixMs = 978307200LL * 1000;
} // namespace

double secondsSinceReferenceDate(const QDateTime& date)
{
    // Whole milliseconds are exact in a double, so the one division rounds once.
    return double(date.toMSecsSinceEpoch() - kReferenceDateUnixMs) / 1000.0;
}

std::optional<QDateTime> fromSecondsSinceReferenceDate(double seconds)
{
    // About ±290 million years: far past any real date, well inside what QDateTime holds.
    constexpr double kLimitSeconds = 9.0e15;
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLimitSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + kReferenceDateUnixMs, Qt::UTC);
}

} // namespace kavro::DateText
