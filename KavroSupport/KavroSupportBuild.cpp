/*
 * Runs the start of a support session and composes the instruction text for the user.
 * onSessionStarted() is the way in: it logs the session, sets up the other diagnostics and finally
 * lets writeInstructionsIfNeeded() save the text. Both that file and the on-screen summary come
 * from instructionsSummary(), which looks up the two paths and has instructionsText() join them
 * with the fixed pieces. A flag in the settings store carries the "already written" state from one
 * launch to the next.
 */
#include "KavroSupport/KavroSupportBuild.h"

#include "KavroApp/Model/LibraryIOStressPreferences.h"
#include "KavroSupport/IndexArtworkPerfMonitor.h"
#include "KavroSupport/PlaybackSupportDiagnostics.h"
#include "KavroSupport/SupportBrowseStressReport.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QDir>
#include <QSaveFile>

namespace kavro::KavroSupportBuild {

namespace {

// Ends with a line break after "Log file:" because the log path is appended directly; the same
// holds for the report heading below.
const char16_t* const kIntroduction =
    u"Kavro Support is a separate diagnostic app. It does not change your regular Kavro install or its library.\n"
    u"\n"
    u"You start fresh: add your music folder again in this app only.\n"
    u"\n"
    u"Log file:\n";

// The two leading line breaks end the log path's line and leave a blank one, since the path is
// appended without a break of its own.
const char16_t* const kReportHeading = u"\n\nLast browse stress report (when run):\n";

// The limits and counts in this text are typed by hand. The 30× figures have to follow the bursts
// passed by the runPlaybackStress hook, and the 150ms and 900ms guards the line logged by
// logSessionPolicy(). "Step 2 above" and "step 3 above" point into the first list, so renumbering
// it means changing them too.
const char16_t* const kSteps =
    u"\n\n"
    u"If Albums misbehaves or the library failed to open:\n"
    u"1. Settings \u2192 General \u2192 Check library database\u2026\n"
    u"2. Settings \u2192 General \u2192 Repair library database\u2026 (fixes schema, migrations, browse index)\n"
    u"3. Settings \u2192 General \u2192 Export Diagnostic Report\u2026\n"
    u"4. Send the zip back \u2014 includes album-grid-live.log, last-browse-stress-report, and library health.\n"
    u"\n"
    u"After Kavro freezes:\n"
    u"1. Force quit if needed, reopen Kavro Support.\n"
    u"2. Run repair (step 2 above) if the health check reports problems.\n"
    u"3. Export diagnostic report (step 3 above).\n"
    u"\n"
    u"Live log (tail -f the path above while testing):\n"
    u"- Album grid: taps, expand coalesce (150ms+120ms), panel mount, stalls (50/150/2000ms)\n"
    u"- Playback: every command with deltaMs between clicks, SUPPRESSED when guards block\n"
    u"  (transport 150ms, queue burst 900ms), path=jump vs replace for expanded-track clicks\n"
    u"- EQ: routing mutations, eqReload timing, eqRouting on each track change\n"
    u"- IndexPerf: live phase timings, visible-tile ensureCached vs warmAllAlbums (also in the indexing panel)\n"
    u"- BrowseStress: scored p50/p95 for section switches, expand hops, genres, artists, songs, playlists, playback\n"
    u"\n"
    u"Full automated stress (recommended):\n"
    u"1. Optional: Settings \u2192 General \u2192 Seed ~1K playlists, favourites & ratings\u2026\n"
    u"2. Settings \u2192 General \u2192 Run full browse stress check\u2026 (sections + expand + genres/artists/songs/favs/playlists + playback)\n"
    u"3. Read the in-app summary (PASS/WARN/FAIL + worst steps). Details also append to the live log and last-browse-stress-report.txt.\n"
    u"4. Still do a short manual wheel-scroll on Albums (automated suite pulses the artwork scroll gate only).\n"
    u"5. Export Diagnostic Report and send the zip.\n"
    u"\n"
    u"Intense playback-only test:\n"
    u"1. Open an album (expanded track list), or rely on the full suite which expands one for you.\n"
    u"2. Settings \u2192 General \u2192 Run playback stress check (30\u00d7 Next + 30\u00d7 track switches).\n"
    u"3. Or manually hammer Next/Previous and double-click tracks; watch deltaMs and SUPPRESSED.\n"
    u"4. Enable Parametric EQ in Settings, repeat, confirm eqRouting stays true in the log.";

// Gives the full path of the report file inside the support folder, without checking that the file
// exists.
QString supportFolderOrUnknown()
{
    try {
        return QDir(KavroSupportLog::supportDirectory()).filePath(QString::fromUtf16(SupportBrowseStressReport::fileName));
    } catch (const std::exception&) {
        // A support folder that cannot be had becomes a word in the text, so the rest of the
        // instructions can still be shown.
        return QStringLiteral("unknown");
    }
}

} // namespace

// Has no build check, unlike instructionsSummary(), so the text can be put together for given
// paths in any build.
QString instructionsText(const QString& logPath, const QString& reportPath)
{
    return QString::fromUtf16(kIntroduction) + logPath + QString::fromUtf16(kReportHeading) + reportPath
        + QString::fromUtf16(kSteps);
}

QString instructionsSummary()
{
    if (!KavroAppStorage::isSupportApp())
        return {};
    return instructionsText(KavroSupportLog::logFileURL().value_or(QStringLiteral("unknown")), supportFolderOrUnknown());
}

// Meant for the support build, where onSessionStarted() calls it after its own check: elsewhere
// instructionsSummary() yields an empty text.
void writeInstructionsIfNeeded(SettingsStore& settings)
{
    const QString key = QString::fromLatin1(instructionsWrittenKey);
    // A missing key counts as not written. Once it is true the file is left alone, so a changed
    // text reaches an existing installation only under a new key name.
    if (settings.boolValue(key).value_or(false))
        return;
    QString folder;
    try {
        folder = KavroSupportLog::supportDirectory();
    } catch (const std::exception&) {
        // Leaves without setting the key, so the next launch tries again.
        return;
    }
    const QString path = QDir(folder).filePath(QString::fromUtf16(instructionsFileName));
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure halfway
    // leaves an earlier file as it was. It also remembers a failed write and makes commit() return
    // false, which is why the result of write() is not tested.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(instructionsSummary().toUtf8());
    if (!file.commit())
        return;
    settings.setBool(key, true);
    KavroSupportLog::log(u"Session", QStringLiteral("wrote instructions ") + path);
}

void onSessionStarted(const QString& appVersion)
{
    if (!KavroAppStorage::isSupportApp())
        return;
    KavroSupportLog::log(u"Session", QStringLiteral("support build started version=") + appVersion);
    // Only the exact value 1 counts; with 0, an empty value or no variable at all the line is left
    // out. This code just records the switch in the log.
    if (qEnvironmentVariable("KAVRO_NO_BROWSE_ARTWORK") == u"1")
        KavroSupportLog::log(u"Session", u"browse artwork disabled KAVRO_NO_BROWSE_ARTWORK=1");
    IndexArtworkPerfMonitor::shared().installHooksIfNeeded();
    PlaybackSupportDiagnostics::logSessionPolicy();
    // Has to come before the isActive() test, so that the test and the logged delays reflect the
    // stored preset of this session.
    LibraryIOStressPreferences::applyStoredPreset(SettingsStore::standard());
    if (LibraryIOStressHooks::isActive())
        KavroSupportLog::log(u"IOStress", QStringLiteral("active preset=")
                                              + SettingsStore::standard().stringValue(LibraryIOStressPreferences::presetKey).value_or(QStringLiteral("?"))
                                              + u' ' + LibraryIOStressPreferences::configuredDelaysText());
    writeInstructionsIfNeeded(SettingsStore::standard());
}

} // namespace kavro::KavroSupportBuild
