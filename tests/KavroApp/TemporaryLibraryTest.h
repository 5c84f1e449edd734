// A test fixture base: a temporary flavour folder and an in-memory settings store installed as the
// standard ones, and the sqlite3 command-line tool on the library file (an independent reader and
// writer).
#pragma once

#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "Support/SqliteShell.h"

#include <functional>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace kavro::test {

class TemporaryLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        KavroAppStorage::setDataRootOverride(root.path());
        SettingsStore::setStandard(&settings);
    }
    void TearDown() override
    {
        SettingsStore::setStandard(nullptr);
        KavroAppStorage::setDataRootOverride({});
    }

    QString supportFolder() const { return KavroAppStorage::applicationSupportDirectory(false); }
    QString databasePath() const { return supportFolder() + QStringLiteral("/library.sqlite"); }
    QString sqlite(const QString& sql) const
    {
        QProcess process;
        startSqliteShell(process, {QStringLiteral("-batch"), databasePath(), sql});
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Runs the event loop until the condition holds; false when it still does not after the time.
    static bool waitFor(const std::function<bool()>& condition, int milliseconds = 120000)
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

    QTemporaryDir root;
    InMemorySettingsStore settings;
};

} // namespace kavro::test
