// A live list's world for the track row tests: a temporary library, a real engine on an offline
// output and a manual clock, and an album of songs held as FLAC and AAC copies.
#pragma once

#include <gtest/gtest.h>
#include <QMenu>
#include <QTest>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/TrackList/TrackRowListSurface.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/PlaybackEngineHarness.h"
#include "tests/KavroApp/PointerEvents.h"

namespace kavro::test {


// Song n of the album as a FLAC file (id 10 + n) or an AAC file (id 20 + n).
inline Track copy(int n, bool flac)
{
    Track t;
    t.id = (flac ? 10 : 20) + n;
    t.path = QStringLiteral("/music/Band/Album/%1 Song %1.%2").arg(n).arg(flac ? QStringLiteral("flac") : QStringLiteral("m4a"));
    t.title = QStringLiteral("Song %1").arg(n);
    t.artist = QStringLiteral("Band");
    t.album = QStringLiteral("Album");
    t.durationSeconds = 200 + n;
    t.trackNumber = n;
    return t;
}

inline QList<Track> twoFormatAlbum(int songs)
{
    QList<Track> tracks;
    for (int n = 1; n <= songs; ++n)
        tracks << copy(n, false) << copy(n, true);
    return tracks;
}

inline Track plain(qint64 id)
{
    Track t = makeTrack(id);
    t.artist = QStringLiteral("Band");
    return t;
}

class TrackRowListsTest : public TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>();
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        engine->onInteractionEvent = [this](const QString& name, const PlaybackEngine::InteractionFields& fields) {
            if (name == u"playback.togglePlayPause")
                toggles.append(fields.value(QStringLiteral("isPlaying")));
        };
    }
    void TearDown() override
    {
        engine.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // The centre of a row's title, where a double click plays and nothing else is hit.
    static QPoint titlePoint(TrackRowListSurface& list, int index)
    {
        return list.layoutOf(index).title.center().toPoint();
    }

    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    QStringList toggles;
};

} // namespace kavro::test
