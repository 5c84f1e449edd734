/*
 * Checks how smart playlist rules are shown: first the wording from the formatter, then the flow
 * layout's arithmetic, then the widgets that put both on screen. The formatter has a friendly
 * line, summary(), that borrows the picker's card names, and plainSummary(), which spells out
 * field, operator and value. The layout is tested first as pure size and placement functions and
 * then with live widgets. Widget geometry settles through the event loop, so tests wait with QTRY
 * macros before reading positions directly.
 */
#include "KavroApp/Support/FlowLayout.h"
#include "KavroApp/Playlists/SmartPlaylistEditableRulesSummary.h"
#include "KavroApp/Playlists/SmartPlaylistRuleSummaryFormatter.h"
#include "KavroApp/Playlists/SmartPlaylistRulesSummary.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kavro;

namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;
namespace RuleLines = SmartPlaylistRuleSummaryFormatter;

SmartPlaylistRule summaryRule(Field field, Op op, Value value) { return {QUuid::createUuid(), field, op, std::move(value)}; }

// A fixed-size child for the flow layout.
class FixedBox final : public QWidget {
public:
    FixedBox(QSize size, QWidget* parent) : QWidget(parent), m_size(size) {}
    // A plain QWidget without a layout has an invalid size hint; this override gives the layout a
    // known size to place, so expected positions can be worked out by hand.
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

TEST(SmartPlaylistRuleSummary, ComposerLines)
{
    struct Case {
        SmartPlaylistRule rule;
        QString line;
    };
    // A rule takes a card's wording only when it reads as that card, and the line then shows the
    // card's number, not the rule's: a play count of gte 12 says 5 times and gte 25 says 20, while
    // gte 3 reaches no card and keeps its 3. The same goes for 31 days, "this month", against 32
    // days, which are spelled out. Text values stand in curly quotes and numbers do not. An
    // unknown mood, or one in the wrong case, leaves just the field's name.
    const Case cases[] = {
        {summaryRule(Field::rating, Op::gte, Value::integer(1)), "Rated at least 1 star"},
        {summaryRule(Field::rating, Op::gte, Value::integer(4)), "Rated at least 4 stars"},
        {summaryRule(Field::rating, Op::equals, Value::integer(3)), "Rating is 3"},
        {summaryRule(Field::playCount, Op::gte, Value::integer(12)), "Played at least 5 times"},
        {summaryRule(Field::playCount, Op::gte, Value::integer(20)), "Played at least 20 times"},
        {summaryRule(Field::playCount, Op::gte, Value::integer(25)), "Played at least 20 times"},
        {summaryRule(Field::playCount, Op::gte, Value::integer(3)), "Played at least 3 times"},
        {summaryRule(Field::playCount, Op::eq, Value::integer(0)), "Never played"},
        {summaryRule(Field::playCount, Op::equals, Value::integer(0)), "Play count is 0"},
        {summaryRule(Field::playCount, Op::isNull, Value::none()), "Play count is empty "},
        {summaryRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(7)), "Played this week"},
        {summaryRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(8)), "Played this month"},
        {summaryRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(31)), "Played this month"},
        {summaryRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(32)), "Played in the last 32 days"},
        {summaryRule(Field::lastPlayedAt, Op::olderThanDays, Value::integer(90)), "Not played in 3 months"},
        {summaryRule(Field::lastPlayedAt, Op::olderThanDays, Value::integer(30)), "Last played not played in the last (days) 30"},
        {summaryRule(Field::bpmAnalyzed, Op::between, Value::intRange(60, 90)), "Relaxed tempo"},
        {summaryRule(Field::bpmAnalyzed, Op::between, Value::intRange(90, 115)), "Groovy tempo"},
        {summaryRule(Field::bpmAnalyzed, Op::between, Value::intRange(115, 130)), "Energetic tempo"},
        {summaryRule(Field::bpmAnalyzed, Op::between, Value::intRange(130, 170)), "Intense tempo"},
        {summaryRule(Field::bpmAnalyzed, Op::between, Value::intRange(50, 100)), "Tempo 50\u2013100 BPM"},
        {summaryRule(Field::bpmAnalyzed, Op::gte, Value::integer(170)), "Extreme tempo"},
        {summaryRule(Field::bpmAnalyzed, Op::gte, Value::integer(150)), "Intense tempo"},
        {summaryRule(Field::bpmAnalyzed, Op::gte, Value::integer(100)), "Tempo 100 BPM"},
        {summaryRule(Field::bpmAnalyzed, Op::lt, Value::integer(80)), "Relaxed tempo"},
        {summaryRule(Field::bpmAnalyzed, Op::eq, Value::integer(120)), "Tempo 120 BPM"},
        {summaryRule(Field::analysisMood, Op::equals, Value::string("chill")), "Sounds chill"},
        {summaryRule(Field::analysisMood, Op::equals, Value::string("melancholic")), "Sounds melancholic"},
        {summaryRule(Field::analysisMood, Op::equals, Value::string("Chill")), "Mood"},
        {summaryRule(Field::analysisMood, Op::equals, Value::string("sleepy")), "Mood"},
        {summaryRule(Field::analysisMood, Op::equals, Value::integer(2)), "Mood"},
        {summaryRule(Field::isFavourite, Op::equals, Value::boolean(true)), "Only favourites"},
        {summaryRule(Field::isFavourite, Op::equals, Value::boolean(false)), "Exclude favourites"},
        {summaryRule(Field::isFavourite, Op::equals, Value::none()), "Favourites"},
        {summaryRule(Field::artist, Op::notContains, Value::string("Aurora")), "Artist does not contain \u201CAurora\u201D"},
        {summaryRule(Field::album, Op::equals, Value::string("Live")), "Album is \u201CLive\u201D"},
        // Rules no picker card says read as themselves, never as the card nearest them.
        {summaryRule(Field::rating, Op::lte, Value::integer(2)), "Rating is at most 2"},
        {summaryRule(Field::playCount, Op::lt, Value::integer(3)), "Play count is less than 3"},
        {summaryRule(Field::search, Op::notContains, Value::string("blue")), "Search does not contain \u201Cblue\u201D"},
        {summaryRule(Field::artist, Op::contains, Value::string("")), "Artist contains"},
        {summaryRule(Field::album, Op::contains, Value::string("Neon")), "Album includes \u201CNeon\u201D"},
        {summaryRule(Field::genre, Op::equals, Value::integer(4)), "Genre is 4"},
        {summaryRule(Field::search, Op::contains, Value::string("blue")), "Search contains \u201Cblue\u201D"},
        {summaryRule(Field::title, Op::isNull, Value::string("ignored")), "Title is empty"},
        {summaryRule(Field::year, Op::between, Value::intRange(1990, 1999)), "Year is between 1990\u20131999"},
        {summaryRule(Field::composer, Op::isNotNull, Value::none()), "Composer is set"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleLines::summary(c.rule), c.line) << c.line.toStdString();
}

TEST(SmartPlaylistRuleSummary, PlainLinesAndRowSymbols)
{
    EXPECT_EQ(RuleLines::plainSummary(summaryRule(Field::isFavourite, Op::equals, Value::boolean(true))), "Favourite is Yes");
    EXPECT_EQ(RuleLines::plainSummary(summaryRule(Field::isFavourite, Op::equals, Value::boolean(false))), "Favourite is No");
    // A favourite value that is not a boolean has no Yes or No to show, so the line falls back to
    // the field's name alone.
    EXPECT_EQ(RuleLines::plainSummary(summaryRule(Field::isFavourite, Op::notEquals, Value::string("x"))), "Favourite");
    EXPECT_EQ(RuleLines::plainSummary(summaryRule(Field::search, Op::contains, Value::string("blue"))), "Search contains \u201Cblue\u201D");
    // No friendly wording on the playlist page.
    EXPECT_EQ(RuleLines::plainSummary(summaryRule(Field::bpmAnalyzed, Op::between, Value::intRange(90, 115))),
              "Analyzed BPM is between 90\u2013115");
    EXPECT_EQ(RuleLines::plainSummary(summaryRule(Field::genre, Op::isNotNull, Value::string("Rock"))), "Genre is set");

    // The symbol follows the field and not the wording: this threshold still gets the tempo
    // symbol. Composer belongs to no picker category and gets the general filter symbol.
    EXPECT_EQ(RuleLines::symbol(summaryRule(Field::bpmAnalyzed, Op::gte, Value::integer(1))), "metronome");
    EXPECT_EQ(RuleLines::symbol(summaryRule(Field::composer, Op::contains, Value::string("Bach"))),
              "line.3.horizontal.decrease.circle");
}

TEST(SmartPlaylistRuleSummary, FlowLayoutSizesAndPlacements)
{
    const QList<QSizeF> three(3, QSizeF(40, 20));
    // Two children take 40 + 8 + 40 = 88 of the 100; a third would need 136, so it wraps. Height
    // is 20 + 8 + 20 = 48, and the reported width is the offered 100, not the 88 in use. Without a
    // width, three lines and two gaps give 76.
    EXPECT_EQ(FlowLayout::sizeThatFits(three, 100.0, 8), QSizeF(100, 48));
    EXPECT_EQ(FlowLayout::placement(three, QRectF(0, 0, 100, 48), 8),
              (QList<QPointF>{{0, 0}, {48, 0}, {0, 28}}));
    // Bounds elsewhere: placement starts at their corner.
    EXPECT_EQ(FlowLayout::placement(three, QRectF(10, 5, 100, 48), 8),
              (QList<QPointF>{{10, 5}, {58, 5}, {10, 33}}));
    // No width: every child has a line of its own, the reported width is 0.
    EXPECT_EQ(FlowLayout::sizeThatFits(three, std::nullopt, 8), QSizeF(0, 76));
    EXPECT_EQ(FlowLayout::sizeThatFits({}, 100.0, 8), QSizeF(100, 0));
    // Exactly fitting: 40 + 8 + 52 = 100 stays on one line; one point more wraps.
    EXPECT_EQ(FlowLayout::sizeThatFits({{40, 20}, {52, 30}}, 100.0, 8), QSizeF(100, 30));
    // 40 + 8 + 53 = 101 is one too many, so the height becomes 20 + 8 + 30 = 58.
    EXPECT_EQ(FlowLayout::sizeThatFits({{40, 20}, {53, 30}}, 100.0, 8), QSizeF(100, 58));
    // A child wider than the width stands alone at the left edge and runs past it.
    const QList<QSizeF> wide{{30, 10}, {150, 12}, {30, 10}};
    // The wide child cannot share a line on either side. Lines start at 0, at 10 + 8 = 18, and at
    // 18 + 12 + 8 = 38.
    EXPECT_EQ(FlowLayout::placement(wide, QRectF(0, 0, 100, 100), 8),
              (QList<QPointF>{{0, 0}, {0, 18}, {0, 38}}));
    // The overlong child does not widen the result: the width stays 100, and the height is 38 +
    // 10.
    EXPECT_EQ(FlowLayout::sizeThatFits(wide, 100.0, 8), QSizeF(100, 48));
    // The first line's height is its tallest child.
    EXPECT_EQ(FlowLayout::placement({{40, 10}, {40, 30}, {40, 10}}, QRectF(0, 0, 100, 0), 8),
              (QList<QPointF>{{0, 0}, {48, 0}, {0, 38}}));
}

TEST(SmartPlaylistRuleSummary, FlowLayoutPlacesLiveWidgets)
{
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    QList<FixedBox*> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.append(new FixedBox(QSize(40, 20), &host));
        flow->addWidget(boxes.last());
    }
    EXPECT_EQ(flow->heightForWidth(100), 48);
    host.resize(100, 48);
    host.show();
    // Showing the host only schedules the layout pass, so the last box is polled until it lands.
    // The others are placed in the same pass and can then be compared at once.
    QTRY_COMPARE(boxes[2]->geometry(), QRect(0, 28, 40, 20));
    EXPECT_EQ(boxes[0]->geometry(), QRect(0, 0, 40, 20));
    EXPECT_EQ(boxes[1]->geometry(), QRect(48, 0, 40, 20));
    // Widening to 136 puts all three on one line.
    host.resize(136, 20);
    // 136 is the exact fit, 3 x 40 + 2 x 8, and the last box starts after two boxes and two gaps,
    // at 96.
    QTRY_COMPARE(boxes[2]->geometry(), QRect(96, 0, 40, 20));
    // A hidden child takes no place.
    boxes[1]->hide();
    flow->activate();
    QTRY_COMPARE(boxes[2]->geometry(), QRect(48, 0, 40, 20));
}

TEST(SmartPlaylistRuleSummary, ReadOnlyChipsWrapInRuleOrder)
{
    SmartPlaylistRules rules;
    rules.rules = {summaryRule(Field::genre, Op::contains, Value::string("Rock")),
                   summaryRule(Field::isFavourite, Op::equals, Value::boolean(true)),
                   summaryRule(Field::title, Op::isNull, Value::none())};
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* summary = new SmartPlaylistRulesSummary(rules, &page);
    column->addWidget(summary);
    // The stretch takes the page's spare height, so the summary's own height follows its number of
    // lines and can be compared between wide and narrow.
    column->addStretch();
    EXPECT_EQ(summary->chipTexts(), (QStringList{"Genre contains Rock", "Favourite is Yes", "Title is empty"}));

    page.resize(1000, 300);
    page.show();
    const QList<QWidget*> chips = summary->chips();
    ASSERT_EQ(chips.size(), 3);
    QTRY_VERIFY(chips[2]->geometry().left() > chips[1]->geometry().left());
    // QRect::right() is left + width - 1, hence the extra 1 before the gap of 8. A chip at 0 that
    // is 100 wide has right() 99, and the next starts at 108.
    EXPECT_EQ(chips[1]->geometry().left(), chips[0]->geometry().right() + 1 + 8);
    EXPECT_EQ(chips[0]->geometry().top(), chips[2]->geometry().top());

    // Narrow: the page's summary grows taller and the chips stack at the left edge.
    const int wideHeight = summary->height();
    // Only 4 wider than the first chip, which is less than the gap of 8, so the second chip cannot
    // stay beside it whatever its own width.
    page.resize(chips[0]->width() + 4, 300);
    QTRY_COMPARE(chips[1]->geometry().left(), 0);
    EXPECT_GT(chips[1]->geometry().top(), chips[0]->geometry().bottom());
    EXPECT_GT(summary->height(), wideHeight);

    // No rules: no chips and no height.
    summary->setRules(SmartPlaylistRules{});
    EXPECT_TRUE(summary->chips().isEmpty());
    EXPECT_EQ(summary->heightForWidth(400), 0);
}

TEST(SmartPlaylistRuleSummary, ActiveFilterRowsReportEditAndDelete)
{
    const QList<SmartPlaylistRule> rules{summaryRule(Field::bpmAnalyzed, Op::between, Value::intRange(90, 115)),
                                         summaryRule(Field::composer, Op::contains, Value::string("Bach")),
                                         summaryRule(Field::rating, Op::gte, Value::integer(4))};
    QList<QUuid> edited;
    QList<QUuid> deleted;
    // Both callbacks capture the id lists by reference. The lists are declared before the widget
    // and so outlive it.
    SmartPlaylistEditableRulesSummary summary(
        rules, false, [&](const SmartPlaylistRule& r) { edited.append(r.id); },
        [&](const SmartPlaylistRule& r) { deleted.append(r.id); });
    summary.resize(700, 400);
    summary.show();

    const QList<QWidget*> rows = summary.rows();
    ASSERT_EQ(rows.size(), 3);
    // Collects the label texts of one row in child order: the summary line first, then the
    // category's title if the rule has a category.
    const auto texts = [](QWidget* row) {
        QStringList out;
        for (QLabel* label : row->findChildren<QLabel*>())
            out.append(label->text());
        return out;
    };
    EXPECT_EQ(texts(rows[0]), (QStringList{"Groovy tempo", "Tempo"}));
    // No category: one line only.
    EXPECT_EQ(texts(rows[1]), (QStringList{"Composer contains Bach"}));
    EXPECT_EQ(texts(rows[2]), (QStringList{"Rated at least 4 stars", "Star rating"}));

    QTest::mouseClick(rows[2]->findChild<QToolButton*>("ActiveFilterEdit"), Qt::LeftButton);
    QTest::mouseClick(rows[1]->findChild<QToolButton*>("ActiveFilterDelete"), Qt::LeftButton);
    // A composer rule has no step in the filter picker: its Edit is disabled and opens nothing.
    QToolButton* composerEdit = rows[1]->findChild<QToolButton*>("ActiveFilterEdit");
    EXPECT_FALSE(composerEdit->isEnabled());
    // click() does nothing on a disabled button, so the edited list checked below must hold the
    // rating rule's id alone.
    composerEdit->click();
    EXPECT_TRUE(rows[0]->findChild<QToolButton*>("ActiveFilterEdit")->isEnabled());
    EXPECT_EQ(edited, QList<QUuid>{rules[2].id});
    EXPECT_EQ(deleted, QList<QUuid>{rules[1].id});

    // One column stacks; two columns pair the rows.
    QTRY_VERIFY(rows[1]->geometry().top() > rows[0]->geometry().bottom());
    summary.setUsesTwoColumns(true);
    // The rows are fetched again after the switch instead of relying on the earlier pointers.
    const QList<QWidget*> paired = summary.rows();
    QTRY_VERIFY(paired[1]->geometry().left() > paired[0]->geometry().right());
    // Side by side, centred on one line (the rows differ in height).
    EXPECT_NEAR(paired[1]->geometry().center().y(), paired[0]->geometry().center().y(), 1);
    EXPECT_LT(paired[0]->geometry().top(), 60); // packed under the heading, not spread over the height
    EXPECT_GT(paired[2]->geometry().top(), paired[0]->geometry().bottom());
}

TEST(SmartPlaylistRuleSummary, DeletingFromTheRowsOwnPressRebuildsSafely)
{
    QList<SmartPlaylistRule> rules{summaryRule(Field::genre, Op::contains, Value::string("Rock")),
                                   summaryRule(Field::genre, Op::contains, Value::string("Jazz"))};
    // The delete callback needs the widget, but it is handed to the widget's own constructor. It
    // therefore goes through this pointer, which stays null until it is set after construction and
    // before the first click.
    SmartPlaylistEditableRulesSummary* summary = nullptr;
    SmartPlaylistEditableRulesSummary owned(
        rules, false, {},
        [&](const SmartPlaylistRule& r) {
            rules.removeIf([&](const SmartPlaylistRule& x) { return x.id == r.id; });
            // Runs while the pressed button is still delivering its click, and replaces the very
            // row that holds the button. The rebuild must therefore not destroy that button before
            // its handler has returned.
            summary->setRules(rules);
        });
    summary = &owned;
    owned.show();
    QTest::mouseClick(owned.rows()[0]->findChild<QToolButton*>("ActiveFilterDelete"), Qt::LeftButton);
    // The click calls the callback directly, so the new rows can be checked without waiting.
    ASSERT_EQ(owned.rows().size(), 1);
    EXPECT_EQ(owned.rows()[0]->findChild<QLabel*>("ActiveFilterSummary")->text(), "Genre includes \u201CJazz\u201D");
}
