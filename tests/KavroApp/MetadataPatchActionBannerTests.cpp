// The banner of the last metadata action over a model's outcome state: which banner each mix of
// error, status line and acknowledgment gives, "Dismiss" clearing only the error, "View change…"
// asking for the history window on the acknowledged batch, and a long message growing the banner.
#include "KavroApp/MetadataTools/MetadataPatchActionBanner.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kavro;

namespace {

using Kind = MetadataPatchActionBanner::Kind;

// The banner is tested over a real model: each test changes the model's outcome state and reads
// the banner back, with no call on the banner in between except clicks on its buttons.
class MetadataPatchActionBannerTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        // The base comes first, since the model is built on what the temporary library has
        // prepared.
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(Scheduler::main());
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        banner = new MetadataPatchActionBanner(*model, host.get());
        layout->addWidget(banner);
        host->resize(640, 120);
        // QWidget::isVisible is true only when the widget and its ancestors are shown. Without a
        // shown host every visibility check below would read false.
        host->show();
    }
    void TearDown() override
    {
        // Deleting the host deletes the banner, its child, which was built on a reference to the
        // model. The model must therefore go second, and the temporary library last.
        host.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // Sets the three values one after the other, so the banner may pass through a mixed state on
    // the way. Only the state after the last call is meant to be checked.
    void setState(std::optional<QString> error, std::optional<QString> status, bool acknowledged)
    {
        model->setMetadataPatchApplyLastErrorMessage(std::move(error));
        model->setMetadataLastActionMessage(std::move(status));
        // The id batch-7 is what the history test expects back from the model after "View
        // change…".
        model->setMetadataPatchApplyAcknowledgment(acknowledged ? std::optional(MetadataPatchApplyAcknowledgment{u"batch-7"_qs, 2, false, 0})
                                                                : std::nullopt);
    }

    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<QWidget> host;
    // Not owned here: the host deletes it, so the pointer must not be used once the host is reset.
    MetadataPatchActionBanner* banner = nullptr;
};

// One banner runs through the cases in order, so each case also checks that the symbol, text and
// buttons of the case before it are gone.
TEST_F(MetadataPatchActionBannerTest, ChoosesTheBannerFromErrorStatusAndAcknowledgment)
{
    struct Case {
        std::optional<QString> error;
        std::optional<QString> status;
        bool acknowledged;
        Kind kind;
        QString symbol;
        QString message;
        bool dismiss;
        bool viewChange;
    };
    const QString updated = u"Updated 2 tracks in your library index. File tags were not changed."_qs;
    // An error wins over a status and hides "View change…" even with an acknowledgment. An empty
    // error counts as none, so the second row falls through to the status. An acknowledgment
    // changes the symbol and adds the button, but without a status text it shows nothing, whether
    // that text is missing or empty.
    const QList<Case> cases{
        {u"Disk full."_qs, updated, true, Kind::error, u"exclamationmark.triangle"_qs, u"Disk full."_qs, true, false},
        {u""_qs, updated, true, Kind::status, u"clock.arrow.circlepath"_qs, updated, false, true},
        {std::nullopt, u"Restored 2 tracks."_qs, false, Kind::status, u"checkmark.circle"_qs, u"Restored 2 tracks."_qs, false, false},
        {std::nullopt, std::nullopt, true, Kind::none, QString(), QString(), false, false},
        {std::nullopt, u""_qs, true, Kind::none, QString(), QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        setState(c.error, c.status, c.acknowledged);
        EXPECT_EQ(banner->kind(), c.kind);
        EXPECT_EQ(banner->isVisible(), c.kind != Kind::none);
        EXPECT_EQ(banner->symbolName(), c.symbol);
        EXPECT_EQ(banner->messageLabel()->text(), c.message);
        EXPECT_EQ(banner->dismissButton()->isVisible(), c.dismiss);
        EXPECT_EQ(banner->viewChangeButton()->isVisible(), c.viewChange);
    }
}

TEST_F(MetadataPatchActionBannerTest, DismissClearsOnlyTheErrorAndViewChangeOpensTheHistoryOnTheBatch)
{
    // "Nothing to apply" sets the error and the status to one text; an older acknowledgment stays.
    const QString nothing = u"Nothing to apply \u2014 every suggested facet is unchecked under Patch fields to allow fixing."_qs;
    // Both texts are equal, so after "Dismiss" the message reads the same and only the kind tells
    // that the banner moved from error to status.
    setState(nothing, nothing, true);
    int opened = 0;
    // Counts the requests in place of opening a window. The batch asked for is not an argument of
    // this action; it is read from the model afterwards.
    model->openMetadataPatchHistoryWindowAction = [&] { ++opened; };
    // QTest delivers the click before it returns, so the model can be checked at once without a
    // wait.
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(model->metadataPatchApplyLastErrorMessage(), std::nullopt);
    EXPECT_EQ(model->metadataLastActionMessage(), nothing);
    EXPECT_TRUE(model->metadataPatchApplyAcknowledgment());
    EXPECT_EQ(banner->kind(), Kind::status);
    EXPECT_EQ(banner->messageLabel()->text(), nothing);
    // The button was hidden while the error stood, so it has to have appeared before it can be
    // clicked.
    ASSERT_TRUE(banner->viewChangeButton()->isVisible());
    QTest::mouseClick(banner->viewChangeButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(model->metadataPatchHistoryInitialBatchId(), u"batch-7"_qs);

    // The acknowledged batch is restored: the model clears it and the status loses its button.
    model->setMetadataLastActionMessage(u"Restored 2 tracks in your library index. Audio files were not changed."_qs);
    // The status is replaced first, while the acknowledgment still stands. The plain checkmark is
    // due only after this second call.
    model->setMetadataPatchApplyAcknowledgment(std::nullopt);
    EXPECT_EQ(banner->symbolName(), u"checkmark.circle"_qs);
    EXPECT_FALSE(banner->viewChangeButton()->isVisible());
}

TEST_F(MetadataPatchActionBannerTest, ALongMessageWrapsAndGrowsTheBanner)
{
    setState(std::nullopt, u"short"_qs, false);
    ASSERT_TRUE(banner->hasHeightForWidth());
    // A changed text posts a layout request. Delivering it here makes the heights below come from
    // the current text instead of an earlier layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int oneLine = banner->heightForWidth(600);
    QString longMessage;
    // The sentence has 49 characters with its trailing space, so the message is 980 characters
    // long and cannot fit on a few lines at a width of 600.
    for (int i = 0; i < 20; ++i)
        longMessage += u"File tags were requested but failed on one file. "_qs;
    model->setMetadataLastActionMessage(longMessage);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The layouts that hold it (the window's column) ask for this height at that width.
    EXPECT_GT(banner->heightForWidth(600), 4 * oneLine);
    EXPECT_LE(banner->minimumSizeHint().width(), 300) << "it wraps rather than widening the column";
    EXPECT_EQ(banner->messageLabel()->text(), longMessage);
}

} // namespace
