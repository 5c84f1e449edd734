/*
 * Formats sidebar events as single text lines and passes them to a test sink if one is set,
 * otherwise to the support log or KavroPerf. Navigation events go through record, which adds the
 * time since the last row click and that row's name, then through emitNav, which puts the uptime
 * in front. markRowClick has to run before the events it should time. The sink, the uptime source
 * and the last click are process-wide state without locking.
 */
#include "KavroApp/Model/SidebarDiagnostics.h"

#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/KavroSupportLog.h"

#include <charconv>
#include <QStringList>

namespace kavro {

namespace {

// Returned by reference so that setSink can replace it; it starts empty, which selects the real
// logs.
std::function<void(const QString&, const QString&)>& sink()
{
    static std::function<void(const QString&, const QString&)> s;
    return s;
}

std::function<double()>& uptimeSource()
{
    static std::function<double()> s;
    return s;
}

double uptime() { return uptimeSource() ? uptimeSource()() : KavroSupportLog::systemUptimeSeconds(); }

// Both are set together by markRowClick and cleared together by reset. No value means no click
// yet, which an uptime of 0 could not express.
std::optional<double> g_lastClickUptime;
std::optional<QString> g_lastClickRow;

// printf's rounding (an exact half goes to even: 1.25 is "1.2"), with a point whatever the locale.
QString fixed(double value, int decimals)
{
    char buffer[64];
    // to_chars writes no terminating null, so the length comes from the returned end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

void supportLog(const QString& category, const QString& text)
{
    if (sink())
        sink()(category, text);
    else if (KavroSupportLog::isActive())
        KavroSupportLog::log(category, text);
}

// At uptime 12.5, event "click" with message "row=Albums" becomes "t=12.500 click row=Albums".
void emitNav(const QString& event, const QString& message)
{
    QString text = u"t="_qs + fixed(uptime(), 3) + u' ' + event;
    if (!message.isEmpty())
        text += u' ' + message;
    supportLog(u"SidebarNav"_qs, text);
}

// The parts, the since-click parts, the "SidebarNav" line and, with a prefix, the KavroPerf line.
void record(const QString& event, QStringList parts, const QString& perfPrefix = {})
{
    // Uptimes are in seconds, the field in milliseconds: a click at 100.0 and an event at 100.25
    // give "sinceClickMs=250.0". The click is not used up, so later events keep measuring from it
    // until the next one; before the first click both fields are left out.
    if (g_lastClickUptime)
        parts.append(u"sinceClickMs="_qs + fixed((uptime() - *g_lastClickUptime) * 1000, 1));
    if (g_lastClickRow)
        parts.append(u"clickRow="_qs + *g_lastClickRow);
    const QString message = parts.join(u' ');
    emitNav(event, message);
    if (perfPrefix.isEmpty())
        return;
    // Unlike the navigation line, this one carries no "t=" field and does not depend on the
    // support log being active. The prefix brings its own trailing space.
    if (sink())
        sink()(u"Perf"_qs, perfPrefix + message);
    else
        KavroPerf::info(perfPrefix + message);
}

} // namespace

namespace SidebarInteractionDiagnostics {

QString line(const QString& event, const std::map<QString, QString>& details)
{
    QStringList parts{u"event="_qs + event};
    for (const auto& [key, value] : details)
        parts.append(key + u'=' + value);
    return parts.join(u' ');
}

void log(const QString& event, const std::map<QString, QString>& details) { supportLog(u"Sidebar"_qs, line(event, details)); }

void recordPlayButtonTap(const QString& rowTitle, const std::optional<QString>& help)
{
    // An absent help text and an empty one both come out as "help=".
    log(u"playButtonTap"_qs, {{u"row"_qs, rowTitle}, {u"help"_qs, help.value_or(QString())}});
}

} // namespace SidebarInteractionDiagnostics

namespace SidebarNavigationLiveDebug {

std::optional<double> lastClickUptime() { return g_lastClickUptime; }
std::optional<QString> lastClickRow() { return g_lastClickRow; }

// Emits directly instead of through record, so the click line does not report a time since itself.
void markRowClick(const QString& row)
{
    g_lastClickUptime = uptime();
    g_lastClickRow = row;
    emitNav(u"click"_qs, u"row="_qs + row);
}

void recordSelectSection(const QString& from, const QString& to, double syncMs, bool closingDrill, const QString& deferred)
{
    QStringList parts{u"from="_qs + from, u"to="_qs + to, u"syncMs="_qs + fixed(syncMs, 1),
                      u"closingDrill="_qs + (closingDrill ? u"true"_qs : u"false"_qs)};
    if (!deferred.isEmpty())
        parts.append(u"deferred="_qs + deferred);
    record(u"selectSection"_qs, parts, u"sidebar.selectSection "_qs);
}

void recordLibrarySourceSelected(std::optional<qint64> folderId, const QString& title)
{
    // No folder id is written as "all"; an id of 0 still prints as 0.
    record(u"librarySource"_qs,
           {u"title="_qs + title, u"folderId="_qs + (folderId ? QString::number(*folderId) : u"all"_qs)},
           u"sidebar.librarySource "_qs);
}

void recordMainSurfaceRouted(const QString& section, const QString& shellIdentity)
{
    record(u"mainSurfaceRouted"_qs, {u"section="_qs + section, u"shell="_qs + shellIdentity},
           u"sidebar.mainSurfaceRouted "_qs);
}

void recordEntranceAnimation(const QString& section, bool reducedMotion)
{
    // The duration is a fixed figure chosen by the flag, 150 with reduced motion and 240 without,
    // not a measurement. No prefix is passed, so there is no KavroPerf line.
    record(u"entranceAnimation"_qs, {u"section="_qs + section, u"durationMs="_qs + fixed(reducedMotion ? 150 : 240, 0),
                                     u"reducedMotion="_qs + (reducedMotion ? u"true"_qs : u"false"_qs)});
}

} // namespace SidebarNavigationLiveDebug

namespace SidebarDiagnosticsTesting {
void setSink(std::function<void(const QString&, const QString&)> s) { sink() = std::move(s); }
void setUptime(std::function<double()> u) { uptimeSource() = std::move(u); }
// Leaves the sink and the uptime source in place; those are restored by setting empty functions.
void reset()
{
    g_lastClickUptime.reset();
    g_lastClickRow.reset();
}
} // namespace SidebarDiagnosticsTesting

} // namespace kavro
