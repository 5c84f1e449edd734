// The desktop media-player integration without a bus: what it publishes (metadata, status, the
// modes) and what the bus's commands do to an engine on an offline output. Items are never decoded
// (the scheduler is not run); time updates are sent through the engine's chained callback.
#include "PlaybackEngineHarness.h"

#include <QDBusObjectPath>
#include <QStringList>

#include "Playback/NowPlaying/MprisMapping.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

using namespace kavro;
using namespace kavro::test;

namespace {

Track describedTrack(qint64 id)
{
    Track track = makeTrack(id, 245.5);
    track.artist = QStringLiteral("Artist %1").arg(id);
    track.album = QStringLiteral("Album %1").arg(id);
    return track;
}

QString trackIdOf(const QVariantMap& metadata)
{
    return metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
}

TEST(MprisMapping, MetadataCarriesTheTrackInBusUnits)
{
    Track track = describedTrack(42);
    track.path = QStringLiteral("/music/A b/42.mp3");
    const QVariantMap withArt = mpris::metadata(track, 245.5, QStringLiteral("/cache/art work/42.jpg"));
    EXPECT_EQ(trackIdOf(withArt), QStringLiteral("/local/kavro/Track/42"));
    EXPECT_EQ(withArt.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Track 42"));
    EXPECT_EQ(withArt.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Artist 42")});
    EXPECT_EQ(withArt.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Album 42"));
    const QVariant length = withArt.value(QStringLiteral("mpris:length"));
    EXPECT_EQ(length.typeId(), QMetaType::LongLong); // the bus type is int64
    EXPECT_EQ(length.toLongLong(), 245'500'000);
    EXPECT_EQ(withArt.value(QStringLiteral("mpris:artUrl")).toString(), QStringLiteral("file:///cache/art%20work/42.jpg"));
    EXPECT_EQ(withArt.value(QStringLiteral("xesam:url")).toString(), QStringLiteral("file:///music/A%20b/42.mp3"));
    track.path.clear();
    EXPECT_FALSE(mpris::metadata(track, 245.5, {}).contains(QStringLiteral("xesam:url")));

    for (const std::optional<QString>& noArt : {std::optional<QString>(), std::optional<QString>(QString())})
        EXPECT_FALSE(mpris::metadata(track, 245.5, noArt).contains(QStringLiteral("mpris:artUrl")));
}

TEST(MprisMapping, LoopStatusAndRepeatModeMapBothWays)
{
    const QList<std::pair<RepeatMode, QString>> pairs{
        {RepeatMode::off, QStringLiteral("None")},
        {RepeatMode::one, QStringLiteral("Track")},
        {RepeatMode::all, QStringLiteral("Playlist")},
    };
    for (const auto& [mode, text] : pairs) {
        EXPECT_EQ(mpris::loopStatus(mode), text);
        EXPECT_EQ(mpris::repeatModeFromLoopStatus(text), mode);
    }
    for (const QString& unknown : {QStringLiteral("none"), QStringLiteral("All"), QString(), QStringLiteral("off")})
        EXPECT_FALSE(mpris::repeatModeFromLoopStatus(unknown).has_value()) << qPrintable(unknown);
}

TEST(MprisMapping, SeekTargetsStayWithinTheTrack)
{
    struct Case {
        const char* name;
        double current;
        qint64 offset;
        double duration;
        double expected;
    };
    const QList<Case> cases{
        {"forward", 10, 5'000'000, 200, 15},
        {"backward", 10, -4'500'000, 200, 5.5},
        {"before the start", 10, -20'000'000, 200, 0},
        {"past the end", 190, 30'000'000, 200, 200},
        {"no known duration", 10, 30'000'000, 0, 40},
        // Found by fuzzing: Seek(INT64_MAX) on a track of unknown length read back as INT64_MIN.
        {"the longest seek of unknown length", 10, std::numeric_limits<qint64>::max(), 0, mpris::kLongestSeekSeconds},
        {"the longest seek back", 10, std::numeric_limits<qint64>::min(), 0, 0},
    };
    for (const Case& c : cases) {
        const double target = mpris::seekTarget(c.current, c.offset, c.duration);
        EXPECT_DOUBLE_EQ(target, c.expected) << c.name;
        EXPECT_GE(mpris::microseconds(target), 0) << c.name;
    }
    EXPECT_EQ(mpris::microseconds(1e300), std::numeric_limits<qint64>::max());
    EXPECT_EQ(mpris::microseconds(-1e300), std::numeric_limits<qint64>::min());
}

class SystemPlaybackIntegrationTest : public EngineHarness {
protected:
    SystemPlaybackIntegration& bindIntegration()
    {
        integration = std::make_unique<SystemPlaybackIntegration>();
        integration->artworkProvider = [this](const Track& track) -> std::optional<QString> {
            artworkRequests.append(track.id);
            if (track.id == 2)
                return std::nullopt;
            return QStringLiteral("/cache/%1.jpg").arg(track.id);
        };
        QObject::connect(integration.get(), &SystemPlaybackIntegration::playerPropertiesChanged,
                         [this](const QVariantMap& changed) { announcements.append(changed); });
        QObject::connect(integration.get(), &SystemPlaybackIntegration::seeked,
                         [this](qint64 position) { seeks.append(position); });
        integration->bind(*engine);
        return *integration;
    }
    void playQueue(int count, int startAt = 0)
    {
        QList<Track> tracks;
        for (int i = 1; i <= count; ++i)
            tracks.append(describedTrack(i));
        engine->replaceQueue(tracks, startAt, true, false, true);
    }
    // Records what the integration announces from now on.
    void recordAnnouncements()
    {
        announcements.clear();
        seeks.clear();
    }
    // Property names of each announcement, in order.
    QList<QStringList> announcedNames() const
    {
        QList<QStringList> names;
        for (const QVariantMap& changed : announcements)
            names.append(changed.keys());
        return names;
    }

    std::unique_ptr<SystemPlaybackIntegration> integration;
    QList<qint64> artworkRequests;
    QList<QVariantMap> announcements;
    QList<qint64> seeks;
};

TEST_F(SystemPlaybackIntegrationTest, HostCallbacksRunFirstAndThePlayerFollowsTheEngine)
{
    makeEngine();
    QList<QString> order;
    const auto hostTrackChange = engine->onTrackChange;
    engine->onTrackChange = [&](const std::optional<Track>& track) {
        hostTrackChange(track);
        order.append(QStringLiteral("host"));
    };
    SystemPlaybackIntegration& mpris = bindIntegration();
    QObject::connect(&mpris, &SystemPlaybackIntegration::playerPropertiesChanged,
                     [&] { order.append(QStringLiteral("published")); });

    playQueue(3);
    EXPECT_EQ(order.first(), QStringLiteral("host"));
    EXPECT_EQ(trackChanges.last(), describedTrack(1)); // the harness's host still sees every change
    EXPECT_EQ(trackIdOf(mpris.metadata()), QStringLiteral("/local/kavro/Track/1"));
    EXPECT_EQ(mpris.metadata().value(QStringLiteral("mpris:artUrl")).toString(), QStringLiteral("file:///cache/1.jpg"));
    EXPECT_EQ(mpris.playbackStatus(), QStringLiteral("Playing"));

    recordAnnouncements();
    engine->pause();
    EXPECT_EQ(mpris.playbackStatus(), QStringLiteral("Paused"));
    EXPECT_EQ(announcedNames(), QList<QStringList>{{QStringLiteral("PlaybackStatus")}});

    // Track 2 has no artwork: the key goes rather than keeping track 1's picture.
    scheduler.manualClock().advance(1);
    engine->advanceToNext();
    EXPECT_EQ(trackIdOf(mpris.metadata()), QStringLiteral("/local/kavro/Track/2"));
    EXPECT_FALSE(mpris.metadata().contains(QStringLiteral("mpris:artUrl")));
    EXPECT_EQ(QSet<qint64>(artworkRequests.begin(), artworkRequests.end()), (QSet<qint64>{1, 2}));
}

TEST_F(SystemPlaybackIntegrationTest, TimeUpdatesReplaceTheLengthOnlyForATrack)
{
    makeEngine();
    SystemPlaybackIntegration& mpris = bindIntegration();
    playQueue(1);
    recordAnnouncements();
    const qsizetype artworkAsked = artworkRequests.size();

    engine->onTimeUpdate(3, 244.25);
    engine->onTimeUpdate(3.5, 244.25);
    engine->onTimeUpdate(4, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(mpris.metadata().value(QStringLiteral("mpris:length")).toLongLong(), 244'250'000);
    EXPECT_EQ(announcedNames(), QList<QStringList>{{QStringLiteral("Metadata")}});
    EXPECT_EQ(artworkRequests.size(), artworkAsked); // artwork is looked up per track, not per tick

    engine->replaceQueue({}, 0, true, false, false);
    EXPECT_TRUE(mpris.metadata().isEmpty());
    EXPECT_EQ(mpris.playbackStatus(), QStringLiteral("Stopped"));
    engine->onTimeUpdate(1, 100);
    EXPECT_TRUE(mpris.metadata().isEmpty());
}

TEST_F(SystemPlaybackIntegrationTest, BindingWhileATrackPlaysPublishesItAtOnce)
{
    makeEngine();
    playQueue(3, 1);
    SystemPlaybackIntegration& mpris = bindIntegration();
    EXPECT_EQ(trackIdOf(mpris.metadata()), QStringLiteral("/local/kavro/Track/2"));
    EXPECT_EQ(mpris.playbackStatus(), QStringLiteral("Playing"));
    engine->seek(12.5);
    EXPECT_EQ(mpris.positionMicroseconds(), 12'500'000);
}

TEST_F(SystemPlaybackIntegrationTest, TransportCommandsReachTheEngine)
{
    makeEngine();
    SystemPlaybackIntegration& mpris = bindIntegration();
    playQueue(3);
    mpris.stop();
    EXPECT_FALSE(engine->isPlaying());
    mpris.playPause();
    EXPECT_TRUE(engine->isPlaying());
    mpris.pause();
    EXPECT_FALSE(engine->isPlaying());
    mpris.play();
    EXPECT_TRUE(engine->isPlaying());
    mpris.next();
    EXPECT_EQ(engine->currentQueueIndex(), 1);
    scheduler.manualClock().advance(1);
    mpris.previous();
    EXPECT_EQ(engine->currentQueueIndex(), 0);
}

TEST_F(SystemPlaybackIntegrationTest, VolumeIsTheEnginesAndRaiseIsOfferedOnlyWithAHandler)
{
    makeEngine();
    SystemPlaybackIntegration& mpris = bindIntegration();
    recordAnnouncements();
    const QList<std::pair<double, float>> cases{{0.5, 0.5f}, {1.5, 1.0f}, {-1, 0.0f}, {0.25, 0.25f}};
    for (const auto& [asked, stored] : cases) {
        mpris.setVolume(asked);
        EXPECT_FLOAT_EQ(engine->volume(), stored) << asked;
        EXPECT_DOUBLE_EQ(mpris.volume(), stored) << asked;
    }
    engine->setVolume(0.75f); // the app's own volume bar is announced too
    ASSERT_FALSE(announcements.isEmpty());
    EXPECT_DOUBLE_EQ(announcements.last().value(u"Volume"_qs).toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(settings.doubleValue(u"playbackVolume"_qs).value_or(-1), 0.75);

    EXPECT_FALSE(mpris.canRaise());
    mpris.raise(); // nothing to call
    int raised = 0;
    mpris.raiseWindow = [&raised] { ++raised; };
    EXPECT_TRUE(mpris.canRaise());
    mpris.raise();
    EXPECT_EQ(raised, 1);
}

TEST_F(SystemPlaybackIntegrationTest, PositionsActOnlyOnTheCurrentTrack)
{
    makeEngine();
    SystemPlaybackIntegration& mpris = bindIntegration();
    recordAnnouncements();
    mpris.seekBy(5'000'000); // nothing loaded
    mpris.setPosition(QStringLiteral("/local/kavro/Track/1"), 1'000'000);
    EXPECT_TRUE(seeks.isEmpty());

    playQueue(2);
    scheduler.manualClock().advance(1);
    engine->advanceToNext(); // track 2 (245.5 s) is current; track 1's id is stale
    mpris.setPosition(QStringLiteral("/local/kavro/Track/1"), 30'000'000);
    mpris.setPosition(QStringLiteral("/local/kavro/Track/2"), -1);
    EXPECT_EQ(engine->currentTimeSeconds(), 0);
    EXPECT_TRUE(seeks.isEmpty());

    mpris.setPosition(QStringLiteral("/local/kavro/Track/2"), 30'000'000);
    EXPECT_EQ(mpris.positionMicroseconds(), 30'000'000);
    mpris.seekBy(-45'000'000);
    EXPECT_EQ(mpris.positionMicroseconds(), 0);
    mpris.seekBy(10'000'000);
    mpris.seekBy(1'000'000'000);
    EXPECT_EQ(mpris.positionMicroseconds(), 245'500'000);
    EXPECT_EQ(seeks, (QList<qint64>{30'000'000, 0, 10'000'000, 245'500'000}));
}

TEST_F(SystemPlaybackIntegrationTest, ShuffleIsSetToTheAskedStateNotToggled)
{
    makeEngine();
    SystemPlaybackIntegration& mpris = bindIntegration();
    recordAnnouncements();
    const QList<std::pair<bool, bool>> steps{{true, true}, {true, true}, {false, false}, {false, false}};
    for (const auto& [asked, expected] : steps) {
        mpris.setShuffle(asked);
        EXPECT_EQ(engine->shuffleEnabled(), expected);
        EXPECT_EQ(mpris.shuffle(), expected);
    }
    EXPECT_EQ(settings.boolValue(u"playbackShuffleEnabled"_qs), false);
    EXPECT_EQ(announcedNames(), (QList<QStringList>{{QStringLiteral("Shuffle")}, {QStringLiteral("Shuffle")}}));

    // A change made by the app's own controls is announced too.
    recordAnnouncements();
    engine->toggleShuffle();
    EXPECT_EQ(announcedNames(), QList<QStringList>{{QStringLiteral("Shuffle")}});
}

TEST_F(SystemPlaybackIntegrationTest, LoopStatusIsSetToTheAskedModeFromAnyMode)
{
    for (RepeatMode start : allRepeatModes()) {
        for (const QString& asked : {QStringLiteral("None"), QStringLiteral("Track"), QStringLiteral("Playlist")}) {
            SCOPED_TRACE(qPrintable(toText(start) + QStringLiteral(" -> ") + asked));
            settings.setString(u"playbackRepeatMode"_qs, toText(start));
            makeEngine();
            SystemPlaybackIntegration& mpris = bindIntegration();
            recordAnnouncements();
            EXPECT_TRUE(mpris.setLoopStatus(asked));
            EXPECT_EQ(mpris.loopStatus(), asked);
            EXPECT_EQ(mpris::loopStatus(engine->repeatMode()), asked);
            EXPECT_EQ(settings.stringValue(u"playbackRepeatMode"_qs), toText(engine->repeatMode()));
            // One announcement of the asked mode, none of the modes passed on the way; none at all
            // when the mode already holds.
            const QList<QVariantMap> expected{{{QStringLiteral("LoopStatus"), asked}}};
            EXPECT_EQ(announcements, mpris::loopStatus(start) == asked ? QList<QVariantMap>{} : expected);
        }
    }
    settings.setString(u"playbackRepeatMode"_qs, u"off"_qs);
    makeEngine();
    SystemPlaybackIntegration& mpris = bindIntegration();
    EXPECT_FALSE(mpris.setLoopStatus(QStringLiteral("playlist")));
    EXPECT_EQ(engine->repeatMode(), RepeatMode::off);
}

TEST_F(SystemPlaybackIntegrationTest, EitherSideMayGoFirst)
{
    makeEngine();
    bindIntegration();
    integration.reset();
    playQueue(1); // the chain still reaches the host
    EXPECT_FALSE(trackChanges.isEmpty());

    SystemPlaybackIntegration& mpris = bindIntegration();
    engine.reset();
    mpris.play();
    mpris.setShuffle(true);
    mpris.seekBy(1'000'000);
    EXPECT_EQ(mpris.positionMicroseconds(), 0);
    EXPECT_FALSE(mpris.shuffle());
}

} // namespace
