#include "LibraryCore/Support/DateText.h"

#include <cmath>

#include <QLocale>
#include <QTime>

namespace kavro::DateText {

namespace {

// Milliseconds of a fraction of a second written as digits ("5" is 500, "58912" is 589).
std::optional<int> fractionMilliseconds(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    int ms = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const char16_t c = digits[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (i < 3)
            ms = ms * 10 + (c - u'0');
    }
    for (qsizetype i = digits.size(); i < 3; ++i)
        ms *= 10;
    return ms;
}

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

} // namespace

QString databaseText(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    return QLocale::c().toString(date.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

std::optional<QDateTime> fromDatabaseText(QStringView text)
{
    text = text.trimmed();
    // "yyyy-MM-dd HH:mm:ss" with an optional fraction of any length.
    if (text.size() >= 19 && text[10] == u' ') {
        const QDate date = QLocale::c().toDate(text.first(10).toString(), QStringLiteral("yyyy-MM-dd"));
        const QTime whole = QLocale::c().toTime(text.mid(11, 8).toString(), QStringLiteral("HH:mm:ss"));
        if (!date.isValid() || !whole.isValid())
            return std::nullopt;
        int ms = 0;
        if (text.size() > 19) {
            if (text[19] != u'.')
                return std::nullopt;
            const auto fraction = fractionMilliseconds(text.mid(20));
            if (!fraction)
                return std::nullopt;
            ms = *fraction;
        }
        return QDateTime(date, whole.addMSecs(ms), Qt::UTC);
    }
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
