// Paces the upgrade of album tiles from preview to full artwork: requests queue per album (the
// latest action of an album wins and keeps the album's place), and a drain runs them six at a
// time, one after another, with a 48 ms pause before each batch. Each finished action is announced
// with its album key so the tile showing that album picks the new image up. Process-wide; main
// thread only; time comes from an injectable scheduler.
#pragma once

#include <functional>
#include <QObject>
#include <QString>

namespace kavro {

class Scheduler;

class BrowseArtworkSharpenSchedulerNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void didPrefetchAlbum(const QString& albumKey);
};

namespace BrowseArtworkSharpenScheduler {

// An asynchronous sharpen: it calls done (on the main thread) when its work has finished. An action
// that drops done uncalled counts as finished once the last copy goes.
using SharpenAction = std::function<void(std::function<void()> done)>;

inline constexpr int kBatchSize = 6;
inline constexpr double kBatchPauseSeconds = 0.048;

// An empty album key is ignored.
void schedule(const QString& albumKey, SharpenAction sharpen);
BrowseArtworkSharpenSchedulerNotifier& notifier();

// Tests: the scheduler of the pauses (null: the main one) and an empty queue.
void setSchedulerForTesting(Scheduler* scheduler);
void resetForTesting();

} // namespace BrowseArtworkSharpenScheduler

} // namespace kavro
