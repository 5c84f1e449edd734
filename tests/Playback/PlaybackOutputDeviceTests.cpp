/*
 * Checks how audio outputs are listed, classified and chosen. The catalogue tests pass fake
 * devices straight to the list builder; the others drive a PlaybackEngine whose settings, output,
 * device list and scheduler come from the harness. A choice lives in the settings as a device UID
 * and reaches the output only while that device is listed. A change of the device list posts a
 * refresh that runs at scheduler.runDue(), so the hot-plug test looks at the state before and
 * after that call.
 */
#include "PlaybackEngineHarness.h"

using namespace kavro;
using namespace kavro::test;

namespace {

using Kind = PlaybackOutputDeviceKind;

// Two channels by default, so the device counts as an output; with 0 channels the list leaves it
// out. Flags such as isHidden keep their defaults unless the caller sets them.
AudioDeviceInfo sink(const char* id, const QString& description, int channels = 2)
{
    return {QByteArray(id), description, channels};
}

// Keeps the order, so comparing the result checks sorting as well as membership.
QStringList uniqueIDsOf(const QList<PlaybackOutputDevice>& devices)
{
    QStringList ids;
    for (const PlaybackOutputDevice& device : devices)
        ids.append(device.uniqueID);
    return ids;
}

// Twelve devices go in and seven come out. Dropped are the one without channels, the hidden one,
// the one with an empty UID, one recognised by its name and one by its UID, as "Anything" is an
// ordinary name.
TEST(PlaybackOutputDeviceCatalog, ListsVisibleOutputsSortedByNameWithTheUIDForAMissingName)
{
    FakeAudioDeviceCatalogue catalogue;
    AudioDeviceInfo hidden = sink("hidden", u"Hidden"_qs);
    hidden.isHidden = true;
    catalogue.devices = {
        sink("zeta", u"  Zeta \n"_qs),
        sink("mic", u"Microphone"_qs, 0),
        hidden,
        sink("aggregate-by-name", u"CA Default Device Aggregate"_qs),
        sink("C A DefaultDevice_77", u"Anything"_qs),
        sink("beta", u"Beta"_qs),
        sink("twin-1", u"Twin"_qs),
        sink("no-name", u""_qs),
        sink("blank-name", u" \t\n"_qs),
        sink("alpha", u"alpha"_qs),
        sink("twin-2", u"Twin"_qs),
        sink("", u"No UID"_qs),
    };
    // Names are trimmed and missing ones replaced before sorting: Zeta comes last in spite of its
    // leading spaces, and blank-name and no-name take their places between Beta and Twin.
    const QList<PlaybackOutputDevice> devices = PlaybackOutputDeviceCatalog::outputDevices(catalogue);
    // Case is ignored in the order; the twins keep the catalogue's order.
    EXPECT_EQ(uniqueIDsOf(devices),
              (QStringList{u"alpha"_qs, u"beta"_qs, u"blank-name"_qs, u"no-name"_qs, u"twin-1"_qs, u"twin-2"_qs,
                           u"zeta"_qs}));
    QStringList names;
    for (const PlaybackOutputDevice& device : devices)
        names.append(device.name);
    EXPECT_EQ(names, (QStringList{u"alpha"_qs, u"Beta"_qs, u"blank-name"_qs, u"no-name"_qs, u"Twin"_qs, u"Twin"_qs,
                                  u"Zeta"_qs}));
    // contains() looks for a UID among the listed outputs, so the UID of a hidden device and a
    // mere display name both fail.
    EXPECT_TRUE(PlaybackOutputDeviceCatalog::contains(catalogue, u"twin-2"_qs));
    EXPECT_FALSE(PlaybackOutputDeviceCatalog::contains(catalogue, u"hidden"_qs));
    EXPECT_FALSE(PlaybackOutputDeviceCatalog::contains(catalogue, u"Twin"_qs));
}

// Headphone words in the name are tried first, then the transport in the UID, then other words in
// the name. So "Display Audio" on a PCI card is builtIn, while "Studio Display" behind an unknown
// tunnel is display.
TEST(PlaybackOutputDeviceCatalog, ClassifiesBySinkNameThenByDeviceName)
{
    struct Case {
        const char* uniqueID;
        QString name;
        Kind kind;
    };
    const QList<Case> cases{
        // Headphone words win over any transport.
        {"bluez_sink.AA_BB_CC.a2dp_sink", u"AirPods Pro"_qs, Kind::headphones},
        {"alsa_output.usb-Sennheiser-00.analog-stereo", u"USB Headphones"_qs, Kind::headphones},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo", u"Earphones"_qs, Kind::headphones},
        {"bluez_output.AA_BB_CC.1", u"Kitchen Speaker"_qs, Kind::bluetooth},
        {"raop_output.LivingRoom.local", u"Living Room"_qs, Kind::airPlay},
        {"alsa_output.usb-Focusrite_Scarlett-00.analog-stereo", u"Scarlett 2i2"_qs, Kind::usb},
        // HDMI outputs sit on a PCI card: the display test comes first.
        {"alsa_output.pci-0000_01_00.1.hdmi-stereo", u"GA102 Audio"_qs, Kind::display},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo", u"Display Audio"_qs, Kind::builtIn},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo", u"Built-in Audio"_qs, Kind::builtIn},
        // An unknown transport classifies by name alone.
        {"tunnel.studio", u"Studio Display"_qs, Kind::display},
        {"null_sink", u"HDMI Out"_qs, Kind::display},
        {"tunnel.laptop", u"MacBook Pro Speakers"_qs, Kind::builtIn},
        {"combined", u"Built-In Speakers"_qs, Kind::builtIn},
        {"null_sink", u"Null Output"_qs, Kind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        FakeAudioDeviceCatalogue catalogue;
        catalogue.devices = {sink(c.uniqueID, c.name)};
        const QList<PlaybackOutputDevice> devices = PlaybackOutputDeviceCatalog::outputDevices(catalogue);
        // Guards the access to devices[0] below.
        ASSERT_EQ(devices.size(), 1);
        EXPECT_EQ(toText(devices[0].kind), toText(c.kind));
    }
    // Each kind must survive the way to text and back.
    for (const Kind kind : allPlaybackOutputDeviceKinds())
        EXPECT_EQ(fromText<Kind>(toText(kind)), kind);
    // Unknown text, here with a capital B, gives nullopt and no fallback kind.
    EXPECT_EQ(fromText<Kind>(u"BuiltIn"), std::nullopt);
}

// Two outputs, the first marked as default. The list is filled before a test calls makeEngine(),
// because the engine reads it during construction.
class PlaybackOutputDevices : public EngineHarness {
protected:
    void SetUp() override
    {
        devices.devices = {sink("sink-a", u"Speakers A"_qs), sink("sink-b", u"Speakers B"_qs)};
        devices.devices[0].isDefault = true;
    }
    // Reads the settings directly, past the engine, so a test can tell what is stored from what
    // the engine reports.
    std::optional<QString> stored() const { return settings.stringValue(u"playbackOutputDeviceUniqueID"_qs); }
};

// Four values are kept apart: the stored text, the engine's choice (trimmed, and kept when its
// device is absent), the picker's selection and the output's device. The last two are empty unless
// the chosen device is present.
TEST_F(PlaybackOutputDevices, ConstructionAppliesTheStoredChoiceOnlyWhenItsDeviceIsPresent)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> choice;
        QString picker;
        QByteArray outputDevice;
    };
    // Traced: the padded UID is read as sink-b and applied, yet stays padded in the settings.
    // sink-gone remains the choice while picker and output are empty.
    const QList<Case> cases{
        {"nothing stored", std::nullopt, std::nullopt, u""_qs, ""},
        {"present device", u"sink-b"_qs, u"sink-b"_qs, u"sink-b"_qs, "sink-b"},
        {"padded UID", u"  sink-b\n"_qs, u"sink-b"_qs, u"sink-b"_qs, "sink-b"},
        {"blank UID", u"   "_qs, std::nullopt, u""_qs, ""},
        {"missing device", u"sink-gone"_qs, u"sink-gone"_qs, u""_qs, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leftover value, so an empty device afterwards proves that construction wrote it.
        output.setDevice("stale");
        // Settings outlive a loop turn; without this, the UID of one row could carry over into a
        // row that stores nothing.
        settings.remove(u"playbackOutputDeviceUniqueID"_qs);
        if (c.stored)
            settings.setString(u"playbackOutputDeviceUniqueID"_qs, *c.stored);
        PlaybackEngine& engine = makeEngine();
        EXPECT_EQ(uniqueIDsOf(engine.availablePlaybackOutputDevices()), (QStringList{u"sink-a"_qs, u"sink-b"_qs}));
        EXPECT_EQ(engine.playbackOutputDeviceUniqueID(), c.choice);
        EXPECT_EQ(engine.playbackOutputPickerSelection(), c.picker);
        EXPECT_EQ(output.device(), c.outputDevice);
        // Reading and applying never rewrite what is stored.
        EXPECT_EQ(stored(), c.stored);
    }
}

TEST_F(PlaybackOutputDevices, ChoosingStoresTheTrimmedUIDOrRemovesItAndApplies)
{
    struct Case {
        const char* name;
        // A function, since the rows go through two setters: the one for the UID and the one for
        // the picker.
        std::function<void(PlaybackEngine&)> choose;
        std::optional<QString> stored;
        QString picker;
        QByteArray outputDevice;
    };
    // An absent device is still stored, though not applied, whereas blank text, nullopt and the
    // picker's empty entry remove the key.
    const QList<Case> cases{
        {"a device", [](PlaybackEngine& e) { e.setPlaybackOutputDeviceUniqueID(u" sink-b\n"_qs); }, u"sink-b"_qs,
         u"sink-b"_qs, "sink-b"},
        {"picker", [](PlaybackEngine& e) { e.setPlaybackOutputPickerSelection(u"sink-a"_qs); }, u"sink-a"_qs,
         u"sink-a"_qs, "sink-a"},
        {"absent device", [](PlaybackEngine& e) { e.setPlaybackOutputDeviceUniqueID(u"sink-gone"_qs); },
         u"sink-gone"_qs, u""_qs, ""},
        {"spaces", [](PlaybackEngine& e) { e.setPlaybackOutputDeviceUniqueID(u"   "_qs); }, std::nullopt, u""_qs, ""},
        {"none", [](PlaybackEngine& e) { e.setPlaybackOutputDeviceUniqueID(std::nullopt); }, std::nullopt, u""_qs, ""},
        {"picker default", [](PlaybackEngine& e) { e.setPlaybackOutputPickerSelection(u""_qs); }, std::nullopt, u""_qs,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // sink-b is stored and applied first, so removing the key and emptying the output are real
        // changes.
        settings.setString(u"playbackOutputDeviceUniqueID"_qs, u"sink-b"_qs);
        PlaybackEngine& engine = makeEngine();
        c.choose(engine);
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(engine.playbackOutputPickerSelection(), c.picker);
        EXPECT_EQ(output.device(), c.outputDevice);
    }
}

TEST_F(PlaybackOutputDevices, AHotPlugRefreshesOnTheNextTurnAndTheChoiceReturnsWithItsDevice)
{
    settings.setString(u"playbackOutputDeviceUniqueID"_qs, u"sink-b"_qs);
    PlaybackEngine& engine = makeEngine();
    int listChanges = 0;
    QObject::connect(&engine, &PlaybackEngine::availablePlaybackOutputDevicesChanged, [&] { ++listChanges; });
    ASSERT_EQ(output.device(), "sink-b");
    // Copied before the list is replaced, so the same devices can be plugged in again at the end.
    const QList<AudioDeviceInfo> both = devices.devices;

    // Unplugged: nothing happens inside the catalogue's notification.
    devices.setDevices({both[0]});
    // The catalogue has already changed, but the engine shows both devices until the scheduler
    // runs the refresh.
    EXPECT_EQ(engine.availablePlaybackOutputDevices().size(), 2);
    EXPECT_EQ(output.device(), "sink-b");
    scheduler.runDue();
    EXPECT_EQ(uniqueIDsOf(engine.availablePlaybackOutputDevices()), QStringList{u"sink-a"_qs});
    EXPECT_EQ(output.device(), "");
    EXPECT_EQ(engine.playbackOutputPickerSelection(), u""_qs);
    // The choice outlives its device; just its effect on output and picker is gone. That is what
    // lets it come back below.
    EXPECT_EQ(engine.playbackOutputDeviceUniqueID(), u"sink-b"_qs);
    EXPECT_EQ(listChanges, 1);

    // A change that leaves the list as it was tells no observer.
    devices.setDevices({both[0]});
    scheduler.runDue();
    EXPECT_EQ(listChanges, 1);

    // Plugged back in: the choice applies again without being made again.
    devices.setDevices(both);
    scheduler.runDue();
    EXPECT_EQ(output.device(), "sink-b");
    EXPECT_EQ(engine.playbackOutputPickerSelection(), u"sink-b"_qs);
    // One change for unplugging and one for plugging in; the unchanged list between them added
    // none.
    EXPECT_EQ(listChanges, 2);
}

TEST_F(PlaybackOutputDevices, AGoneEngineNeitherListensNorRunsAPendingRefresh)
{
    makeEngine();
    // Leaves a refresh pending when the engine goes away.
    devices.setDevices({});
    engine.reset();
    // Destroying the engine has to clear the callback, or the next device change would call into a
    // dead object.
    EXPECT_FALSE(devices.onOutputsChanged);
    // A marker: a refresh that still ran would overwrite it.
    output.setDevice("untouched");
    scheduler.runDue();
    EXPECT_EQ(output.device(), "untouched");
}

TEST_F(PlaybackOutputDevices, AirPlayIsOfferedWhileTheQueuePlayerCarriesTheAudio)
{
    PlaybackEngine& engine = makeEngine();
    // A precondition: the expectations below are about playback without equalizer routing.
    ASSERT_FALSE(engine.isParametricEQRoutingActive());
    EXPECT_TRUE(engine.isAirPlayOutputAvailable());
    // Compares addresses, so it must be the engine's own player and not another one in the same
    // state.
    EXPECT_EQ(engine.airPlayRoutePlayer(), &PlaybackEngineTestAccess::player(engine));
}

} // namespace
