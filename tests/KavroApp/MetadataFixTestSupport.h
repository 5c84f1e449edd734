// What the Fix metadata window's tests share: a real model over a temporary library (the import
// choice already made), a folder of real audio files indexed into it, the theme the views take,
// and a wait on a state that keeps the event loop running.
#pragma once

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/AudioFixtures.h"

#include <functional>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace kavro::test {

inline bool spinUntil(const std::function<bool()>& condition, int milliseconds = 120000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class MetadataFixLibraryTest : public TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        model = std::make_unique<LibraryModel>(Scheduler::main());
    }
    // The windows and states built on the model go first (the subclass's TearDown).
    void TearDown() override
    {
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // Writes the files into folder and indexes it as a library folder.
    void indexFolder(const QString& folder, const QList<AudioFileSpec>& files)
    {
        makeAudioFiles(QDir(folder), files);
        bool done = false;
        model->addLibraryFolder(folder, [&] { done = true; });
        EXPECT_TRUE(spinUntil([&] { return done && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    }

    QTemporaryDir media;
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    std::unique_ptr<LibraryModel> model;
};

} // namespace kavro::test
