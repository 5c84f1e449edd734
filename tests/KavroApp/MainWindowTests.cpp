/*
 * Sets each application identifier in turn and checks the title of a main window built afterwards.
 */
#include "KavroApp/Shell/MainWindow.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <gtest/gtest.h>
#include <QApplication>

using namespace kavro;

TEST(MainWindow, TitleFollowsFlavour)
{
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::regularBundleIdentifier));
    EXPECT_EQ(MainWindow().windowTitle(), QStringLiteral("Kavro"));
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    EXPECT_EQ(MainWindow().windowTitle(), QStringLiteral("Kavro Support"));
    // The identifier is set through a static call and outlives this test, so the support one must
    // not linger.
    KavroAppStorage::setApplicationIdentifier({});
}
