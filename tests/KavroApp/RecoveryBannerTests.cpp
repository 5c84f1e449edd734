// The unclean-shutdown banner over a diagnostics store of its own (temporary folder, manual clock)
// with a seeded previous-session marker.
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Shell/UncleanShutdownRecoveryOverlay.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kavro;

namespace {

const QString kPreviousId = u"0F0E0D0C-0000-4000-8000-000000000001"_qs;

class RecoveryBannerTest : public test::TemporaryLibraryTest {
protected:
    // A diagnostics store whose previous session launched `secondsBefore` this start and did or did
    // not shut down cleanly; none seeded for no marker.
    std::unique_ptr<CrashDiagnostics> diagnosticsAfter(std::optional<double> secondsBefore, bool clean = false)
    {
        // A fresh folder per call, so the table rows of one test never read each other's session
        // files.
        const QString dir = root.filePath(u"Diagnostics-%1"_qs.arg(++m_stores));
        QDir().mkpath(dir);
        auto store = std::make_unique<CrashDiagnostics>(dir, scheduler.clock());
        if (secondsBefore) {
            // Subtracted in milliseconds: 44.9 becomes 44900, which takes the start at
            // 10:00:00.900 back to exactly 09:59:16.000.
            const QDateTime launched = scheduler.clock().now().addMSecs(-qint64(*secondsBefore * 1000));
            // The last field, an optional time, is filled just for a clean session; the launch
            // time serves for it, as the tests don't look at its value.
            CrashSessionMarker marker{kPreviousId, u"1.0"_qs, launched, clean, clean ? std::optional(launched) : std::nullopt};
            // The file closes at the end of this block, which flushes the marker to disk before
            // startSession() below runs. Seeding has to come first, because the marker stands for
            // what an earlier run left behind.
            QFile file(store->sessionPath());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(CrashDiagnostics::encode(marker));
        }
        store->startSession(u"1.1"_qs);
        return store;
    }
    // Counts the crumbs that say the offer was shown for the seeded session. The id is compared
    // too, so a crumb naming another session would not pass for the expected one.
    int offerCrumbs(const CrashDiagnostics& diagnostics) const
    {
        int count = 0;
        for (const CrashBreadcrumb& crumb : diagnostics.snapshot().breadcrumbs)
            if (crumb.name == u"recovery.uncleanShutdownOfferShown" && crumb.details.value(u"previousSessionId"_qs) == kPreviousId)
                ++count;
        return count;
    }

    // Declared before the model, which takes it in its initialiser. The 900 ms are deliberate; the
    // age limits in the first test depend on them.
    ManualScheduler scheduler{QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 900), Qt::UTC)};
    LibraryModel model{scheduler};
    // Reduced motion: the banner appears and leaves without a transition, so isVisible() can be
    // checked right after a call.
    FixedMotionPreference still{true};
    // Parent of the banners. Each banner is a local of its test and dies before this fixture
    // member, taking itself off the parent's child list, so it is not deleted twice.
    QWidget content;
    int m_stores = 0;
};

TEST_F(RecoveryBannerTest, ShownOnlyForALongEnoughUncleanSessionNotDismissedBefore)
{
    // The marker keeps whole seconds, so this start is 0.9 s past one: 44.9 s before it is exact.
    struct Case {
        // Printed with a failed check to tell which row it was.
        const char* name;
        std::optional<double> secondsBefore;
        bool clean;
        // The id stored as dismissed before the banner is made; empty leaves the setting absent.
        std::optional<QString> dismissed;
        bool shown;
    };
    // The limit is 45 s, inclusive. The 45 s row launches at 09:59:15.900; dropping the fraction
    // makes the stored age 45.9 s, still on the shown side, whereas 44.9 s loses nothing and stays
    // below. A stored dismissal counts just for the session it names.
    const Case cases[] = {
        {"no previous session", std::nullopt, false, {}, false},
        {"clean", 600.0, true, {}, false},
        {"44.9 s", 44.9, false, {}, false},
        {"45 s", 45.0, false, {}, true},
        {"an hour", 3600.0, false, {}, true},
        {"dismissed before", 600.0, false, kPreviousId, false},
        {"another id dismissed", 600.0, false, u"OTHER"_qs, true},
    };
    for (const Case& c : cases) {
        // The settings live as long as the test, so a dismissal stored by one row would silence
        // the next.
        settings.remove(UncleanShutdownRecoveryOverlay::dismissedSessionIdKey);
        if (c.dismissed)
            settings.setString(UncleanShutdownRecoveryOverlay::dismissedSessionIdKey, *c.dismissed);
        // Declared before the banner, which refers to it, and so destroyed after it.
        auto diagnostics = diagnosticsAfter(c.secondsBefore, c.clean);
        UncleanShutdownRecoveryOverlay banner(model, *diagnostics, settings, scheduler, &content);
        banner.setMotionPreference(still);
        // A child widget reports isVisible() only while its parent is shown; without this the
        // check below would fail even for a banner that offers.
        content.show();
        EXPECT_EQ(banner.showsRecoveryOffer(), c.shown) << c.name;
        EXPECT_EQ(banner.isVisible(), c.shown) << c.name;
        // The crumb goes with the offer: one when shown, none when held back.
        EXPECT_EQ(offerCrumbs(*diagnostics), c.shown ? 1 : 0) << c.name;
        // The next row's banner is then built under a hidden parent, just as the first one was.
        content.hide();
    }
}

// Runs the same checks over three ways of leaving: the timeout, the close button and the export
// button. Each must hide the banner, store the previous session's id and leave a single crumb.
TEST_F(RecoveryBannerTest, EveryWayOutStoresThePreviousSessionOnce)
{
    struct Case {
        const char* name;
        std::function<void(UncleanShutdownRecoveryOverlay&)> leave;
    };
    // Outside the table so that the count covers all rows; the final check then proves that the
    // export callback ran, and that its inner checks were not skipped.
    int exported = 0;
    const Case cases[] = {
        {"by itself after 12 s",
         [&](UncleanShutdownRecoveryOverlay& banner) {
             // Stops 0.1 s short of the limit, then steps onto it, so that both an early and a
             // late timer are caught.
             scheduler.advance(11.9);
             EXPECT_TRUE(banner.showsRecoveryOffer()) << "not before 12 s";
             scheduler.advance(0.1);
         }},
        {"close", [&](UncleanShutdownRecoveryOverlay& banner) { banner.closeButton()->click(); }},
        {"export",
         [&](UncleanShutdownRecoveryOverlay& banner) {
             // Called from within click(), so its checks see the state at the moment the export
             // flow would open: the dismissal must already be complete.
             banner.exportReport = [&] {
                 EXPECT_FALSE(banner.showsRecoveryOffer()) << "hidden before the export flow opens";
                 EXPECT_EQ(settings.stringValue(UncleanShutdownRecoveryOverlay::dismissedSessionIdKey), kPreviousId);
                 ++exported;
             };
             banner.exportButton()->click();
         }},
    };
    for (const Case& c : cases) {
        settings.remove(UncleanShutdownRecoveryOverlay::dismissedSessionIdKey);
        // 600 s and unclean, well past the 45 s limit, so each row starts with an offer.
        auto diagnostics = diagnosticsAfter(600.0);
        UncleanShutdownRecoveryOverlay banner(model, *diagnostics, settings, scheduler, &content);
        banner.setMotionPreference(still);
        content.show();
        // Fatal on failure, because leaving a banner that was never offered would prove nothing.
        ASSERT_TRUE(banner.showsRecoveryOffer()) << c.name;
        // The library becoming ready changes nothing while shown: no second crumb, no new timer.
        model.setStartupPhase(LibraryModel::StartupPhase::ready);
        EXPECT_EQ(offerCrumbs(*diagnostics), 1) << c.name;

        c.leave(banner);
        EXPECT_FALSE(banner.showsRecoveryOffer()) << c.name;
        EXPECT_FALSE(banner.isVisible()) << c.name;
        EXPECT_EQ(settings.stringValue(UncleanShutdownRecoveryOverlay::dismissedSessionIdKey), kPreviousId) << c.name;
        // The pending dismissal of a closed banner runs no more, and the offer does not come back.
        scheduler.advance(30);
        // Asks again explicitly, so that the stored id, and not just the lack of a trigger, is
        // what keeps the offer away.
        banner.evaluateRecoveryOffer();
        EXPECT_FALSE(banner.showsRecoveryOffer()) << c.name;
        EXPECT_EQ(offerCrumbs(*diagnostics), 1) << c.name;
        // Puts the shared model back, so that setting it to ready is a real change in the next row
        // too.
        model.setStartupPhase(LibraryModel::StartupPhase::notStarted);
        content.hide();
    }
    EXPECT_EQ(exported, 1);
}

TEST_F(RecoveryBannerTest, SpringsInFromTheTopEdgeFadingAndFadesOut)
{
    // The spring: at rest at 0, past halfway within a response, a small overshoot, settled by 0.6 s.
    EXPECT_DOUBLE_EQ(UncleanShutdownRecoveryOverlay::springProgress(0), 0);
    // These points fix the curve's shape without pinning its formula: 0.2 s is past half, 0.44 s
    // is beyond the target, and 0.6 s is within 0.002 of it.
    EXPECT_GT(UncleanShutdownRecoveryOverlay::springProgress(0.2), 0.5);
    EXPECT_GT(UncleanShutdownRecoveryOverlay::springProgress(0.44), 1.0);
    EXPECT_NEAR(UncleanShutdownRecoveryOverlay::springProgress(0.6), 1.0, 0.002);

    // Motion is allowed here, unlike in the fixture's preference, so the transition really runs.
    FixedMotionPreference moving{false};
    auto diagnostics = diagnosticsAfter(600.0);
    UncleanShutdownRecoveryOverlay banner(model, *diagnostics, settings, scheduler, &content);
    banner.setMotionPreference(moving);
    content.show();
    ASSERT_TRUE(banner.showsRecoveryOffer());
    ASSERT_TRUE(banner.isTransitioning());
    // Reads the current opacity from the graphics effect. A banner without such an effect counts
    // as fully opaque, so the check holds whether or not the effect stays after the fade.
    const auto opacity = [&] {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(banner.graphicsEffect());
        return fade ? fade->opacity() : 1.0;
    };
    EXPECT_LT(banner.y(), 16) << "starts above its place";
    EXPECT_LT(opacity(), 1.0);
    // Waits in real time with the event loop running: the transition is not driven by the manual
    // scheduler, which this test never advances.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner.isTransitioning(); }, 3000));
    // 320 px wide, 20 px from the right edge and 16 px from the top; in content 800 px wide, x
    // would be 460.
    EXPECT_EQ(banner.geometry(), QRect(content.width() - 20 - 320, 16, 320, banner.height()));
    EXPECT_EQ(opacity(), 1.0);

    banner.closeButton()->click();
    // The offer ends at the click while the widget stays visible for its fade, so the two states
    // have to be asked separately.
    EXPECT_FALSE(banner.showsRecoveryOffer());
    EXPECT_TRUE(banner.isVisible()) << "fading out";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner.isVisible(); }, 3000));
    EXPECT_EQ(banner.y(), 16) << "leaves where it is";
}

TEST_F(RecoveryBannerTest, ItsLinkAndLightbulbReadInEitherSchemeAndTheButtonsFadeWhenDisabled)
{
    // Stands in for the system's scheme, so the test can switch it at will.
    FixedColorSchemeSource system;
    ThemeController theme(settings, system);
    auto diagnostics = diagnosticsAfter(600.0);
    UncleanShutdownRecoveryOverlay banner(model, *diagnostics, settings, scheduler, &content);
    banner.setMotionPreference(still);
    content.resize(800, 500);
    content.show();
    ASSERT_TRUE(banner.isVisible());
    // The scheme changes while the banner shows, as the walk and a user's system switch do.
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        SCOPED_TRACE(scheme == ColorScheme::Dark ? "dark" : "light");
        system.set(scheme);
        // Applied to the parent; the banner must pick up the new palette as its child.
        ThemeApplication::apply(&content, theme.tokens(), theme.colorScheme());
        // The lightbulb, drawn when the banner came, is drawn again in this scheme's accent.
        const QColor accent = banner.palette().color(QPalette::Active, QPalette::Link);
        int bulbs = 0;
        // Labels without a pixmap hold text and are passed over. The count below makes sure that a
        // bulb was in fact compared.
        for (QLabel* label : banner.findChildren<QLabel*>())
            if (!label->pixmap().isNull()) {
                ++bulbs;
                const QColor drawn = test::symbolInk(label->pixmap().toImage());
                EXPECT_TRUE(test::nearlyEqualInk(drawn, accent)) << drawn.name().toStdString() << ", accent " << accent.name().toStdString();
            }
        EXPECT_EQ(bulbs, 1);
        QPushButton* link = banner.exportButton();
        // Grabs the area from the parent and not from the button itself, so the banner's
        // background behind the link is in the picture and the contrast is that of the pair on
        // screen.
        const QImage shown = content.grab(QRect(link->mapTo(&content, QPoint()), link->size())).toImage();
        EXPECT_GE(test::strongestContrast(shown), 4.5);
        for (QPushButton* button : {link, banner.closeButton()}) {
            SCOPED_TRACE(qPrintable(button->accessibleName()));
            // Compares the button's contrast in both states; the streamed ratios show by how much
            // a failure missed.
            const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*button);
            EXPECT_TRUE(look.fades()) << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
        }
    }
}

} // namespace
