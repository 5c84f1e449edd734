// A test fixture: the application with its main window up over a temporary library, on a manual
// scheduler whose start-up task has opened the library (and put up the error alerts).
#pragma once

#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"

#include <gtest/gtest.h>
#include <memory>
#include <QApplication>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

namespace kavro::test {

class RunningAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        KavroAppStorage::setDataRootOverride(root.path());
        SettingsStore::setStandard(&settings);
        MainWindowStatePersistence::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        previousStyle = QApplication::style()->name();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        app = std::make_unique<KavroApp>(output, scheduler);
        window = app->showMainWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            scheduler.runDue();
            return app->library().isLibraryCoreReady();
        }, 5000));
    }
    void TearDown() override
    {
        app.reset();
        // As the application tests do: the style without the application's overlay bars, the
        // live-resize gate lowered.
        if (qobject_cast<OverlayScrollbarStyle*>(QApplication::style()))
            QApplication::setStyle(QStyleFactory::create(previousStyle));
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        MainWindowStatePersistence::resetForTesting();
        SettingsStore::setStandard(nullptr);
        KavroAppStorage::setDataRootOverride({});
    }

    QTemporaryDir root;
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    std::unique_ptr<KavroApp> app;
    QWidget* window = nullptr;
    QString previousStyle;
};

} // namespace kavro::test
