/*
 * Turns the signed distance between two moments into one count and one unit, picked from a table
 * of fixed lengths in seconds (a month is 30 days, a year 365).
 */
#include "LibraryCore/Support/RelativeDateText.h"

#include <array>
#include <cstdlib>

namespace kavro {

QString RelativeDateText::abbreviated(const QDateTime& moment, const QDateTime& now)
{
    const qint64 seconds = now.secsTo(moment);
    const qint64 magnitude = std::llabs(seconds);
    struct Unit {
        qint64 seconds;
        const char* one;
        const char* many;
    };
    // Must run from the largest unit to the smallest, since the first that fits wins.
    static constexpr std::array<Unit, 7> units{{{365 * 86400, "yr.", "yr."},
                                                {30 * 86400, "mo.", "mo."},
                                                {7 * 86400, "wk.", "wk."},
                                                {86400, "day", "days"},
                                                {3600, "hr.", "hr."},
                                                {60, "min.", "min."},
                                                {1, "sec.", "sec."}}};
    qint64 count = 0;
    const char* name = "sec.";
    for (const Unit& unit : units)
        if (magnitude >= unit.seconds || unit.seconds == 1) {
            // Division drops the rest: 45 days is 3888000 s, and 3888000 / 2592000 gives "1 mo.".
            count = magnitude / unit.seconds;
            name = count == 1 ? unit.one : unit.many;
            break;
        }
    const QString amount = QString::number(count) + u' ' + QLatin1String(name);
    // Equal moments read as past: "0 sec. ago".
    return seconds > 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

} // namespace kavro
