#include "LibraryCore/Support/KavroAppStorage.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kavro;

TEST(KavroAppStorage, FlavourFolderAndNames)
{
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    struct Case { QString id; QString folder; QString display; bool support; };
    const Case cases[] = {
        {QString(), "Kavro", "Kavro", false},
        {"local.kavro.desktop", "Kavro", "Kavro", false},
        {"local.kavro.desktop.support", "Kavro-Support", "Kavro Support", true},
        {"local.kavro.desktop.Support", "Kavro", "Kavro", false},
    };
    for (const Case& c : cases) {
        KavroAppStorage::setApplicationIdentifier(c.id);
        EXPECT_EQ(KavroAppStorage::isSupportApp(), c.support) << c.id.toStdString();
        EXPECT_EQ(KavroAppStorage::applicationSupportFolderName(), c.folder);
        EXPECT_EQ(KavroAppStorage::displayName(), c.display);
        const QString folder = KavroAppStorage::applicationSupportDirectory(true);
        EXPECT_EQ(folder, QDir(root.path()).filePath(c.folder));
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    KavroAppStorage::setApplicationIdentifier({});
    KavroAppStorage::setDataRootOverride({});
}
