// The one door from shared code into the support build's diagnostics (KavroSupport/). The support
// executable installs the table at start-up; in the regular build it stays unset, so every
// diagnostic call costs one pointer test and builds nothing. Any thread reads it; it is set once,
// before the application object, and never changed while other threads run (tests excepted).
#pragma once

#include <functional>
#include <optional>
#include <QMap>
#include <QString>
#include <QStringView>

class QWidget;

namespace kavro {

class LibraryModel;
class PlaybackEngine;
struct IndexingProgress;
class SettingsStore;

// A message built only when it is written: a borrowed callable returning the text.
class SupportMessage {
public:
    template <class F>
    explicit SupportMessage(const F& make) noexcept
        : m_object(&make), m_call([](const void* object) -> QString { return (*static_cast<const F*>(object))(); }) {}
    SupportMessage() noexcept : m_object(nullptr), m_call([](const void*) { return QString(); }) {}
    QString operator()() const { return m_call(m_object); }

private:
    const void* m_object;
    QString (*m_call)(const void*);
};

struct SupportHooks {
    // AlbumGridLiveDebug: one "AlbumGrid" line; "expand." and "albumDetail." events feed the watch.
    void (*liveDebug)(QStringView event, SupportMessage message) = nullptr;
    // The step watch: a running step's id (0: none), ended by the thread that finished the step.
    quint64 (*beginWatch)(const QString& step, const QString& detail) = nullptr;
    void (*endWatch)(quint64 id) = nullptr;
    // The expand sequence of one album expansion.
    void (*beginExpandSequence)(const QString& artist, const QString& album) = nullptr;
    void (*markExpandSequenceComplete)(const QString& event, const QString& detail) = nullptr;
    void (*cancelExpandSequence)() = nullptr;
    // A tap on an album tile's artwork ("artwork", "artwork.double") or the grid's album detail opening.
    void (*logTap)(const QString& surface, const QString& artist, const QString& album) = nullptr;
    // The playback engine's callbacks, after the crash breadcrumb.
    void (*recordInteraction)(const QString& name, const QMap<QString, QString>& details) = nullptr;
    void (*noteEQRoutingMutation)(bool willBegin) = nullptr;
    void (*noteTrackDidChange)(std::optional<qint64> trackId, bool eqRoutingActive) = nullptr;
    // The General pane's support actions. The browse check runs on the main thread between events and
    // hands its display summary to done; the playback check returns its line at once.
    void (*runBrowseStress)(LibraryModel& library, PlaybackEngine& playback, std::function<void(const QString&)> done) = nullptr;
    QString (*runPlaybackStress)(LibraryModel& library, PlaybackEngine& playback) = nullptr;
    // The stress data buttons: a seed (heavy: ~2K of each, else ~1K) or the purge of its playlists,
    // on the main thread; the sentence to show, or none with the error in the model's lastError.
    std::optional<QString> (*seedBrowseStressData)(LibraryModel& library, SettingsStore& settings, bool heavy) = nullptr;
    std::optional<QString> (*purgeBrowseStressPlaylists)(LibraryModel& library) = nullptr;
    // What the crash report and the General pane read.
    QString (*instructionsSummary)() = nullptr;
    QString (*stressSummaryForExport)() = nullptr;
    std::optional<QString> (*lastBrowseStressReport)() = nullptr; // the display summary of this process's last run
    void (*onSessionStarted)(const QString& appVersion) = nullptr;
    // The indexing performance monitor's inputs (main thread): every progress value the coordinator
    // publishes, the warm-up's album counts and the wall time of each live browse refresh.
    void (*noteIndexingProgress)(const IndexingProgress& progress) = nullptr;
    void (*noteArtworkWarmProgress)(qint64 done, qint64 total) = nullptr;
    void (*noteLiveBrowseRefresh)(double elapsedMs) = nullptr;
    // The indexing overlay's perf panel, a child of parent.
    QWidget* (*makeIndexPerfPanel)(QWidget* parent) = nullptr;
};

namespace SupportHooksTable {
inline const SupportHooks* installed = nullptr;
inline const SupportHooks* get() noexcept { return installed; }
// The support build's start-up (and tests) install it; null removes it.
inline void install(const SupportHooks* table) noexcept { installed = table; }
} // namespace SupportHooksTable

// The watch and the expand sequence from shared code: each a pointer test outside the support build.
namespace SupportWatch {
// A running step's id, 0 outside the support build; the detail is built only inside it.
template <class F>
inline quint64 begin(const QString& step, const F& detail)
{
    const SupportHooks* hooks = SupportHooksTable::get();
    return hooks && hooks->beginWatch ? hooks->beginWatch(step, detail()) : 0;
}
inline void end(quint64 id)
{
    if (const SupportHooks* hooks = SupportHooksTable::get(); id && hooks && hooks->endWatch)
        hooks->endWatch(id);
}
inline void beginExpandSequence(const QString& artist, const QString& album)
{
    if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->beginExpandSequence)
        hooks->beginExpandSequence(artist, album);
}
inline void markExpandSequenceComplete(const QString& event, const QString& detail)
{
    if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->markExpandSequenceComplete)
        hooks->markExpandSequenceComplete(event, detail);
}
inline void cancelExpandSequence()
{
    if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->cancelExpandSequence)
        hooks->cancelExpandSequence();
}
inline void logTap(const QString& surface, const QString& artist, const QString& album)
{
    if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->logTap)
        hooks->logTap(surface, artist, album);
}
} // namespace SupportWatch

} // namespace kavro
