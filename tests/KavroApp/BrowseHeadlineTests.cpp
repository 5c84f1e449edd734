// The browse headline and its buttons: the looks of the capsule and round buttons per state, the
// headline's choice between one row and a stacked row, its button height rule, and the Songs
// headline on the live Songs view.
#include "KavroApp/Browse/BrowseHeadlinePlaybackButton.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/ButtonStateFade.h"
#include "KavroApp/Browse/CircleHoverControlButton.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroTheme/ThemeStyles.h"
#include "Playback/PlaybackEngineHarness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace kavro;

namespace {

// Surface, border and playing row carry an alpha of their own, so a look that overwrites the
// opacity instead of scaling it would fail, and the colours differ so that a swapped token shows.
ThemeTokens headlineTestTokens()
{
    ThemeTokens t;
    t.background = QColor(250, 250, 250);
    t.surface = QColor(240, 240, 240, 200);
    t.foreground = Qt::black;
    t.muted = QColor(120, 120, 120);
    t.accent = QColor(200, 40, 60);
    t.border = QColor(10, 20, 30, 128);
    t.playingRowBackground = QColor(200, 40, 60, 20);
    return t;
}

// Forwards to scaledOpacity, so the tables below check which token and factor a state picks; the
// multiplication itself is checked once, on the surface: 200/255 × 0.94 is about 0.737.
QColor scaledBy(QColor color, double factor)
{
    return scaledOpacity(color, factor);
}

// Hands the enter event straight to the widget, with no real pointer involved; sendEvent returns
// after delivery, so the hover state can be checked on the next line.
void enterButton(QWidget* widget)
{
    QEnterEvent event(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), widget->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(widget, &event);
}

void leaveButton(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// Hover changes the first, third and fourth value, and only in an enabled button: the two disabled
// rows are equal. Pressing keeps the hovered colours and lowers the last value from 1 to 0.88.
TEST(BrowseHeadlineButtons, CapsuleLookPerState)
{
    using Look = BrowseHeadlinePlaybackButtonStyle::Look;
    const ThemeTokens t = headlineTestTokens();
    struct Case {
        const char* name;
        bool enabled, hovered, pressed;
        Look expected;
    };
    const QColor none(Qt::transparent);
    const Case cases[] = {
        {"enabled, outside", true, false, false, {scaledBy(t.accent, 0.88), scaledBy(t.surface, 0.94), none, scaledBy(t.border, 0.45), 1}},
        {"enabled, inside", true, true, false, {t.accent, scaledBy(t.surface, 0.94), t.playingRowBackground, scaledBy(t.accent, 0.34), 1}},
        {"disabled", false, false, false, {scaledBy(t.accent, 0.42), scaledBy(t.surface, 0.7), none, scaledBy(t.border, 0.22), 1}},
        {"disabled, pointer inside", false, true, false, {scaledBy(t.accent, 0.42), scaledBy(t.surface, 0.7), none, scaledBy(t.border, 0.22), 1}},
        {"pressed", true, true, true, {t.accent, scaledBy(t.surface, 0.94), t.playingRowBackground, scaledBy(t.accent, 0.34), 0.88}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowseHeadlinePlaybackButtonStyle::look(c.enabled, c.hovered, c.pressed, t), c.expected);
    }
    // Opacities multiply the token's own (the surface is already translucent).
    EXPECT_NEAR(scaledBy(t.surface, 0.94).alphaF(), 200 / 255.0 * 0.94, 0.01);
}

TEST(BrowseHeadlineButtons, ADisabledCapsuleKeepsItsSizeIgnoresClicksAndNeverHovers)
{
    FixedMotionPreference motion{true};
    int clicks = 0;
    BrowseHeadlinePlaybackButton button(u"Shuffle All"_qs, u"shuffle"_qs, u"Shuffle all, Songs"_qs, false, 41,
                                        [&] { ++clicks; }, motion);
    button.setTokens(headlineTestTokens());
    button.show();
    const QSize size = button.size();
    EXPECT_EQ(size.height(), 41);
    // Padding, symbol, spacing and the whole title: never cut.
    const double title = QFontMetricsF(ThemeStyles::font(14, QFont::DemiBold)).horizontalAdvance(u"Shuffle All"_qs);
    // The text advance can be fractional, so the sum is rounded up: a title of 80.3 gives 57 +
    // 80.3 = 137.3 and a width of 138, where truncation would cut off a part of a pixel.
    EXPECT_EQ(size.width(), int(std::ceil(18 + 14 + 7 + title + 18)));
    // The pointer enters while the button is disabled, which gives no hover, yet setEnabled(true)
    // brings the hover with no second enter event. So the button has to know that the pointer is
    // inside even while it is disabled.
    enterButton(&button);
    EXPECT_FALSE(button.isHovered());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);

    button.setEnabled(true); // the pointer is still inside
    EXPECT_TRUE(button.isHovered());
    EXPECT_EQ(button.size(), size);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    leaveButton(&button);
    EXPECT_FALSE(button.isHovered());
}

// Hover decides the disc first: accent at 0.16 if selected, else border at 0.36, whatever the idle
// chrome says. Without hover there is a disc only with idle chrome, and then in the border colour
// even when selected. Selection alone turns the symbol from muted to accent.
TEST(CircleHoverControlButton, LookPerStateAndSymbolSize)
{
    using Look = CircleHoverControlButtonStyle::Look;
    const ThemeTokens t = headlineTestTokens();
    const QColor none(Qt::transparent);
    struct Case {
        const char* name;
        bool hovered, selected, idleChrome, pressed;
        Look expected;
    };
    const Case cases[] = {
        {"idle", false, false, false, false, {t.muted, 1, none}},
        {"idle with chrome", false, false, true, false, {t.muted, 1, scaledBy(t.border, 0.22)}},
        {"selected idle", false, true, false, false, {t.accent, 1, none}},
        {"selected idle with chrome: border, not accent", false, true, true, false, {t.accent, 1, scaledBy(t.border, 0.22)}},
        {"hovered", true, false, false, false, {t.muted, 1, scaledBy(t.border, 0.36)}},
        {"hovered and selected", true, true, true, false, {t.accent, 1, scaledBy(t.accent, 0.16)}},
        {"pressed fades the symbol only", true, false, false, true, {t.muted, 0.55, scaledBy(t.border, 0.36)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CircleHoverControlButtonStyle::look(c.hovered, c.selected, c.idleChrome, c.pressed, t), c.expected);
    }
    struct Size {
        double diameter, symbol;
    };
    // The symbol is 0.42 of the diameter but at least 10: 26 gives 10.92 and 40 gives 16.8, while
    // 20 would give 8.4 and is raised to 10. The two rules meet at 10 / 0.42, about 23.8.
    for (const Size& s : {Size{26, 10.92}, Size{10 / 0.42, 10}, Size{20, 10}, Size{40, 16.8}})
        EXPECT_NEAR(CircleHoverControlButtonStyle::symbolSize(s.diameter), s.symbol, 1e-9) << s.diameter;
}

TEST(CircleHoverControlButton, OnlyTheInscribedCircleClicksAndHoverShowsTheDisc)
{
    FixedMotionPreference motion{true};
    int clicks = 0;
    CircleHoverControlButton button(u"play.fill"_qs, false, 26, false, u"Play 1999"_qs, [&] { ++clicks; }, motion);
    const ThemeTokens t = headlineTestTokens();
    button.setTokens(t);
    button.show();
    EXPECT_EQ(button.size(), QSize(26, 26));
    // The circle has radius 13 around (13, 13). The corner (1, 1) is about 17 away and misses;
    // (13, 1) is 12 away and still hits, so two of the three clicks count.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1)); // a corner, outside the circle
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(13, 13));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(13, 1)); // the circle's top edge
    EXPECT_EQ(clicks, 2);

    // The disc shows only while hovered; the pixel at the rim tells.
    const auto rim = [&] { return button.grab().toImage().pixelColor(13, 2); };
    // Sampled once before the hover as the reference for both comparisons. Each later grab follows
    // its event with no wait, so the disc has to come and go at once under the reduced motion set
    // above.
    const QColor idle = rim();
    // The enter point (2, 2) lies about 15.6 from the centre, outside the circle, and still
    // hovers: the circle limits clicks, not hover.
    enterButton(&button);
    EXPECT_TRUE(button.isHovered());
    EXPECT_EQ(button.currentLook().disc, scaledBy(t.border, 0.36));
    EXPECT_NE(rim(), idle);
    leaveButton(&button);
    EXPECT_EQ(rim(), idle);
}

// Worked through for the first row: 200 + 12 + 250 + 12 + 12 = 486, and an exact fit stays inline.
// A menu of 38 adds 12 + 38 and moves the limit to 536. A cluster of 0 means no buttons, and then
// the offered width does not matter: a 900 title in 100 still gives one row.
TEST(BrowseHeadlineLayout, InlineWhenTitleButtonsAndMenuFitElseStacked)
{
    using Layout = BrowseHeadlineLayout;
    using Form = Layout::Form;
    struct Case {
        const char* name;
        Layout::Widths widths;
        double offered;
        Form expected;
    };
    // Inline ideal: title + 12 + cluster + 12 + 12 (spacer), and 12 + menu with a menu.
    const Case cases[] = {
        {"exactly fits", {200, 250, 0}, 486, Form::inlineRow},
        {"half a point short", {200, 250, 0}, 485.5, Form::stacked},
        {"wide", {200, 250, 0}, 1200, Form::inlineRow},
        {"with a menu fits", {200, 250, 38}, 536, Form::inlineRow},
        {"the menu tips it over", {200, 250, 38}, 535, Form::stacked},
        {"one button only", {200, 90, 0}, 326, Form::inlineRow},
        {"one button, too narrow", {200, 90, 0}, 325, Form::stacked},
        {"no buttons: one row at any width", {900, 0, 38}, 100, Form::titleOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Layout::form(c.widths, c.offered), c.expected);
    }
    // A measured height of 0 or less counts as no measurement. With a line of 41 the limit is 1.5
    // × 41 = 61.5, inclusive; 62 is taken for more than one line and falls back to 41.
    struct Height {
        double measured, line, expected;
    };
    // The measured height while it is one line (up to 1.5 lines), else one line.
    for (const Height& h : {Height{0, 41, 41}, Height{40.4, 41, 40.4}, Height{61.5, 41, 61.5}, Height{62, 41, 41},
                            Height{-3, 41, 41}})
        EXPECT_EQ(Layout::rowHeight(h.measured, h.line), h.expected) << h.measured;
}

TEST(BrowseHeadlineLayout, ALongTitleWrapsToTwoLinesAtMostAndTheButtonsKeepOneLine)
{
    FixedMotionPreference motion{true};
    BrowseHeadlineTitleRow::Inputs inputs;
    inputs.title = u"A headline far too long for the narrow width it is given, again and again and again"_qs;
    inputs.onPlay = [] {};
    inputs.subtitle = QString(); // an empty subtitle adds nothing
    BrowseHeadlineTitleRow row(inputs, motion);
    const double line = BrowseHeadlineLayout::lineHeight(34);
    EXPECT_EQ(row.playButton()->height(), int(std::ceil(line))); // before any measurement
    row.resize(300, row.heightForWidth(300));
    row.show();
    EXPECT_EQ(row.form(), BrowseHeadlineLayout::Form::stacked);
    const double lineSpacing = QFontMetricsF(ThemeStyles::font(34, QFont::Bold)).lineSpacing();
    EXPECT_NEAR(row.titleHeight(), 2 * lineSpacing, 0.01); // never a third line
    EXPECT_EQ(row.rowHeight(), line);
    EXPECT_EQ(row.playButton()->height(), int(line));
    EXPECT_FALSE(row.subtitleLabel().isVisible());
    // Stacked height: two title lines, a gap of 10 and one button line; the empty subtitle adds
    // neither a height nor a gap.
    EXPECT_EQ(row.heightForWidth(300), int(std::ceil(2 * lineSpacing + 10 + line)));
}

class SongsHeadlineTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        model = std::make_unique<LibraryModel>(scheduler);
        model->navigation.setSection(LibraryNavigation::Section::songs);
        model->setIsIndexing(true); // the list page shows while nothing is loaded
        view = std::make_unique<SongsListView>(*model, engine.get(), scheduler);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of building: the view was given the model and the
        // engine, and the engine was given settings from the base class, so each goes before what
        // it was given.
        view.reset();
        model.reset();
        engine.reset();
        TemporaryLibraryTest::TearDown();
    }
    // The geometry of a child in the headline's coordinates.
    QRect inHeadline(const QWidget& child) const
    {
        return QRect(child.mapTo(&view->headline(), QPoint(0, 0)), child.size());
    }

    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<SongsListView> view;
};

TEST_F(SongsHeadlineTest, ButtonsBesideTheTitleWhenWideAndUnderItWhenNarrow)
{
    BrowseHeadlineTitleRow& headline = view->headline();
    ASSERT_NE(headline.playButton(), nullptr);
    ASSERT_NE(headline.shuffleButton(), nullptr);
    EXPECT_EQ(headline.menuButton(), nullptr); // Songs has no headline menu
    EXPECT_EQ(headline.playButton()->accessibleName(), u"Play Songs"_qs);
    EXPECT_EQ(headline.shuffleButton()->accessibleName(), u"Shuffle all, Songs"_qs);
    // Nothing loaded: both disabled.
    EXPECT_FALSE(headline.playButton()->isEnabled());
    EXPECT_FALSE(headline.shuffleButton()->isEnabled());

    // Wide, narrow and wide again: the last step shows that the headline also returns from the
    // stacked form.
    struct Step {
        int viewWidth;
        BrowseHeadlineLayout::Form form;
    };
    view->show();
    for (const Step& step : {Step{1280, BrowseHeadlineLayout::Form::inlineRow}, Step{360, BrowseHeadlineLayout::Form::stacked},
                             Step{1280, BrowseHeadlineLayout::Form::inlineRow}}) {
        SCOPED_TRACE(step.viewWidth);
        view->resize(step.viewWidth, 800);
        // The form may follow the resize only after events have run, so it is waited for; the
        // geometry is read after one more round of events.
        ASSERT_TRUE(QTest::qWaitFor([&] { return headline.form() == step.form; }, 5000));
        QCoreApplication::processEvents();
        const QRect title = inHeadline(headline.titleText());
        const QRect play = inHeadline(*headline.playButton());
        const QRect shuffle = inHeadline(*headline.shuffleButton());
        // QRect::right() is the last column inside the rectangle, so the edge is one further: a
        // button at 0 with a width of 100 has right() 99, and the next starts at 99 + 1 + 10 =
        // 110.
        EXPECT_EQ(shuffle.left(), play.right() + 1 + 10);
        EXPECT_EQ(play.height(), int(std::ceil(headline.rowHeight())));
        if (step.form == BrowseHeadlineLayout::Form::inlineRow) {
            EXPECT_EQ(play.left(), title.right() + 1 + 12);
            // Centres are whole pixels, so an odd and an even height can differ by one.
            EXPECT_LE(std::abs(play.center().y() - title.center().y()), 1);
        } else {
            EXPECT_EQ(play.left(), 0);
            EXPECT_GE(play.top(), title.bottom() + 10);
        }
        // The subtitle sits under everything and the headline grows to hold it.
        const QRect subtitle = inHeadline(headline.subtitleLabel());
        EXPECT_GE(subtitle.top(), play.bottom() + 6);
        EXPECT_LE(subtitle.bottom(), headline.height());
        EXPECT_EQ(headline.subtitleLabel().text(), u"0 songs"_qs);
    }
}

} // namespace
