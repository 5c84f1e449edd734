// Stored and JSON forms of dates: always Gregorian and UTC, whatever the user's locale or calendar.
#pragma once

#include <optional>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace kavro::DateText {

// Database form "yyyy-MM-dd HH:mm:ss.SSS" in UTC.
QString databaseText(const QDateTime& date);
// Reads every time value SQLite's date functions read, as they read it: YYYY-MM-DD, optionally
// followed (after T or blanks) by HH:MM, HH:MM:SS or HH:MM:SS.SSS; or a time alone on 2000-01-01;
// each time optionally followed by Z or ±HH:MM. Also ISO 8601 with a T. No value when unreadable.
std::optional<QDateTime> fromDatabaseText(QStringView text);

// Internet date-time with milliseconds and the UTC designator, e.g. 2026-03-14T09:26:53.589Z.
QString iso8601(const QDateTime& date);
// Reads ISO 8601 with or without fractional seconds and with Z or an offset; result in UTC.
std::optional<QDateTime> fromIso8601(QStringView text);

// The sync protocol's form: internet date-time in UTC with whole seconds, 2024-05-01T12:30:00Z
// (the sub-second part is cut, not rounded).
QString wholeSecondIso8601(const QDateTime& date);
// Reads only YYYY-MM-DDTHH:MM:SS followed by Z or an offset (+HH:MM or +HHMM); fractional seconds,
// a lower-case T or Z, blanks and out-of-range fields give no value. Result in UTC.
std::optional<QDateTime> fromWholeSecondIso8601(QStringView text);

// Seconds since 2001-01-01 00:00:00 UTC (the reference date of dates stored as numbers), with the
// millisecond precision of QDateTime.
double secondsSinceReferenceDate(const QDateTime& date);
// No value when the number is not finite or beyond any representable date.
std::optional<QDateTime> fromSecondsSinceReferenceDate(double seconds);

} // namespace kavro::DateText
