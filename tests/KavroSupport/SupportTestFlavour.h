// The support flavour for one test: its application id, a data root of the test's own and the
// support table installed, all undone at the end.
#pragma once

#include "KavroApp/Model/SupportHooks.h"
#include "KavroSupport/KavroSupport.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kavro::testing {

class SupportFlavourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        KavroAppStorage::setDataRootOverride(root.path());
        KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
        KavroSupport::install();
    }
    void TearDown() override
    {
        SupportHooksTable::install(nullptr);
        KavroAppStorage::setApplicationIdentifier({});
        KavroAppStorage::setDataRootOverride({});
    }
    QString supportFolder() const { return QDir(root.path()).filePath(QStringLiteral("Kavro-Support/Support")); }
    QString logPath() const { return QDir(supportFolder()).filePath(QStringLiteral("album-grid-live.log")); }
    // The log file's entries (the file starts with an empty line).
    QStringList logLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        lines.removeAll(QString());
        return lines;
    }
    QStringList logLinesWith(const QString& text) const { return logLines().filter(text); }
    QTemporaryDir root;
};

} // namespace kavro::testing
