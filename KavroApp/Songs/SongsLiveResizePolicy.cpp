/*
 * Parses the environment switches into enum values and booleans, and keeps the counts and extremes
 * of the sizes committed during a resize. The names returned by toText() are also what mode() and
 * tableBisects() match against, so each spelling lives in one place. The record functions feed the
 * fields that summaryLine() and tracksLiveWidthAndHeight() read, and the latter consults mode()
 * before judging them.
 */
#include "KavroApp/Songs/SongsLiveResizePolicy.h"

#include <QRegularExpression>
#include <QtGlobal>

namespace kavro {

namespace SongsLiveResizePolicy {

namespace {

constexpr Mode kModes[] = {Mode::live, Mode::freeze, Mode::width8, Mode::width16};
constexpr TableBisect kBisects[] = {TableBisect::directChrome, TableBisect::leanBars, TableBisect::parentGeo,
                                    TableBisect::noOffsetReaders, TableBisect::clipOnly};

// Nothing is trimmed here: only the exact text 1 turns a switch on, while an unset variable,
// "true" or "1 " leaves it off.
bool switchOn(const char* key)
{
    return qEnvironmentVariable(key) == QLatin1String("1");
}

} // namespace

QString toText(Mode mode)
{
    switch (mode) {
    case Mode::live: return QStringLiteral("live");
    case Mode::freeze: return QStringLiteral("freeze");
    case Mode::width8: return QStringLiteral("width8");
    case Mode::width16: return QStringLiteral("width16");
    }
    return QStringLiteral("live");
}

QString toText(TableBisect bisect)
{
    switch (bisect) {
    case TableBisect::directChrome: return QStringLiteral("directChrome");
    case TableBisect::leanBars: return QStringLiteral("leanBars");
    case TableBisect::parentGeo: return QStringLiteral("parentGeo");
    case TableBisect::noOffsetReaders: return QStringLiteral("noOffsetReaders");
    case TableBisect::clipOnly: return QStringLiteral("clipOnly");
    }
    return {};
}

Mode mode()
{
    const QString text = qEnvironmentVariable(modeEnvironmentKey).trimmed().toLower();
    // Plain equality is enough after lower-casing because the mode names have no capitals: "
    // Width8 " becomes "width8" and matches. A new mode with a capital in its name would never be
    // found.
    for (Mode m : kModes) {
        if (text == toText(m))
            return m;
    }
    return Mode::live;
}

bool freezesHeightDuringLiveResize()
{
    return mode() != Mode::live;
}

bool liveChromeUpdatesWidthOnly()
{
    const Mode m = mode();
    return m == Mode::width8 || m == Mode::width16;
}

bool freezesChromeDuringLiveResize()
{
    return switchOn(freezeChromeEnvironmentKey) || mode() == Mode::freeze;
}

bool disablesViewportProbe()
{
    return switchOn(noProbeEnvironmentKey);
}

QSet<TableBisect> tableBisects()
{
    QSet<TableBisect> result;
    const QString text = qEnvironmentVariable(tableBisectEnvironmentKey).trimmed().toLower();
    static const QRegularExpression separators(QStringLiteral("[,+|]"));
    for (const QString& raw : text.split(separators, Qt::SkipEmptyParts)) {
        QString piece = raw;
        while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
            piece.remove(0, 1);
        while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
            piece.chop(1);
        // The text was lower-cased above while the names are camel case, hence the case-blind
        // compare. "leanBars + clipOnly" splits into "leanbars " and " cliponly", which match once
        // stripped; a repeated name collapses in the set.
        for (TableBisect b : kBisects) {
            if (piece.compare(toText(b), Qt::CaseInsensitive) == 0)
                result.insert(b);
        }
    }
    return result;
}

bool hasBisect(TableBisect bisect)
{
    return tableBisects().contains(bisect);
}

} // namespace SongsLiveResizePolicy

namespace {

double span(double low, double high)
{
    // Before the first record low is the largest double and high is 0, so the guard gives 0
    // instead of a huge negative number.
    return low < high ? high - low : 0;
}

} // namespace

void SongsLiveResizeDiagnostics::recordWidth(double width)
{
    ++widthCommits;
    minWidth = qMin(minWidth, width);
    maxWidth = qMax(maxWidth, width);
}

void SongsLiveResizeDiagnostics::recordHeight(double height)
{
    ++heightCommits;
    minHeight = qMin(minHeight, height);
    maxHeight = qMax(maxHeight, height);
}

QString SongsLiveResizeDiagnostics::summaryLine() const
{
    return QString::asprintf("songsTrack wCommits=%lld wSpan=%.0f hCommits=%lld hSpan=%.0f",
                             static_cast<long long>(widthCommits), span(minWidth, maxWidth),
                             static_cast<long long>(heightCommits), span(minHeight, maxHeight));
}

bool SongsLiveResizeDiagnostics::tracksLiveWidthAndHeight() const
{
    if (SongsLiveResizePolicy::mode() != SongsLiveResizePolicy::Mode::live)
        return true;
    // Four commits alone prove nothing, as they could all carry one size. Widths 800, 804, 806 and
    // 808 pass with a span of 8; 800, 802, 804 and 806 span 6 and fail.
    return widthCommits >= 4 && heightCommits >= 4 && minWidth < maxWidth && span(minWidth, maxWidth) >= 8
        && minHeight < maxHeight && span(minHeight, maxHeight) >= 8;
}

SongsLiveResizeDiagnostics& SongsLiveResizeDiagnostics::shared()
{
    static SongsLiveResizeDiagnostics diagnostics;
    return diagnostics;
}

} // namespace kavro
