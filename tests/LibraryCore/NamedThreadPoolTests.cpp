#include "LibraryCore/Support/NamedThreadPool.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include "Support/TestChildProcess.h"


namespace kavro {

namespace {

void touch(const QString& path)
{
    QFile file(path);
    (void)file.open(QIODevice::WriteOnly);
}

} // namespace

// Run as a child: leaves one job running and one queued on a pool of one thread, and returns.
TEST(NamedThreadPoolChild, DISABLED_EndWithAJobRunningAndOneQueued)
{
    const QString folder = qEnvironmentVariable("KAVRO_NAMED_POOL_CHILD_DIR");
    QThreadPool* pool = namedPool(u"test.namedPool"_qs, 1);
    static std::atomic<bool> started{false};
    pool->start([folder] {
        started = true;
        QThread::msleep(300);
        touch(folder + u"/started-job-finished"_qs);
    });
    pool->start([folder] { touch(folder + u"/queued-job-ran"_qs); });
    while (!started)
        QThread::yieldCurrentThread();
}

// Its jobs read statics the exit tears down: the application's end lets them finish rather than
// ending the process under a running job.
TEST(NamedThreadPoolTest, TheApplicationsEndLetsTheRunningAndQueuedJobsFinish)
{
    QTemporaryDir folder;
    QProcess child;
    test::startTestChild(child, u"NamedThreadPoolChild"_qs, {{u"KAVRO_NAMED_POOL_CHILD_DIR"_qs, folder.path()}});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_TRUE(QFile::exists(folder.filePath(u"started-job-finished"_qs)));
    EXPECT_TRUE(QFile::exists(folder.filePath(u"queued-job-ran"_qs)));
}

} // namespace kavro
