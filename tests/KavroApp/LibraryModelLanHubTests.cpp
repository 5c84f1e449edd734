// The model's one sync hub: a new lower-case id each launch and the host's name, bound at start-up
// to the library the model opened, and left off while no device is paired.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Sync/KavroLANPairing.h"

#include <gtest/gtest.h>
#include <QHostInfo>
#include <QTest>

using namespace kavro;

namespace {

class LibraryModelLanHubTest : public test::TemporaryLibraryTest {
protected:
    ManualScheduler scheduler;
};

TEST_F(LibraryModelLanHubTest, StartUpBindsTheHubAndLeavesItOffWithoutAPairedDevice)
{
    LibraryModel model(scheduler);
    LibraryModel another(scheduler);
    EXPECT_TRUE(KavroLANPairing::isDeviceId(model.lanHub.hubDeviceId()));
    EXPECT_NE(model.lanHub.hubDeviceId(), another.lanHub.hubDeviceId());
    EXPECT_EQ(model.lanHub.hubName(), QHostInfo::localHostName());
    EXPECT_FALSE(model.lanHub.database()) << "construction opens nothing";

    model.bootstrapCore();
    ASSERT_TRUE(model.isLibraryCoreReady());
    EXPECT_EQ(model.lanHub.database(), model.db());
    ASSERT_TRUE(model.lanHub.deviceStore());
    // The read of the paired devices comes back from the hub's pool; with none, the hub stays off.
    bool read = false;
    model.lanHub.reloadPairedDevices([&] { read = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }, 10000));
    EXPECT_TRUE(model.lanHub.pairedDevices().isEmpty());
    EXPECT_FALSE(model.lanHub.isAdvertising());
    EXPECT_EQ(model.lanHub.lastStatus(), u"Hub off"_qs);
}

} // namespace
