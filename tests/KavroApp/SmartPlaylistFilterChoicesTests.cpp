/*
 * Checks the mapping between stored smart playlist rules and the filter picker's choices in both
 * directions: a choice builds a rule, and a stored rule reads back as a category and, where one
 * fits, a choice. SmartPlaylistFilterPickerSlots sits between the two. Its apply() seeds the slots
 * from a stored rule and keeps that rule; builtRule() then returns the kept rule for its category
 * until keptRule is reset, and builds from the slots after that. Where ids are random and beside
 * the point, sameId() blanks them before comparing.
 */
#include "KavroApp/Playlists/SmartPlaylistFilterChoices.h"

#include <gtest/gtest.h>
#include <QSet>

using namespace kavro;

namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;
using Category = SmartPlaylistFilterCategory;

// Each call draws a new random id, so two rules made from the same arguments still differ as whole
// rules. Compare them through sameId(), or hold on to one rule when the id matters.
SmartPlaylistRule choiceRule(Field field, Op op, Value value) { return {QUuid::createUuid(), field, op, std::move(value)}; }

// The rule with a fixed id, so rules built at different times compare by field, operator and value.
SmartPlaylistRule sameId(SmartPlaylistRule r)
{
    r.id = QUuid();
    return r;
}

} // namespace

TEST(SmartPlaylistFilterChoices, CategoriesInGridOrderWithTheirTextsAndRuleFields)
{
    struct Case {
        Category category;
        const char* raw;
        const char* title;
        const char* symbol;
        Field field;
    };
    const Case cases[] = {
        {Category::mood, "mood", "Mood", "waveform.path", Field::analysisMood},
        {Category::genre, "genre", "Genre", "guitars", Field::genre},
        {Category::favourites, "favourites", "Favourites", "heart.fill", Field::isFavourite},
        {Category::rating, "rating", "Star rating", "star.fill", Field::rating},
        {Category::recentlyPlayed, "recentlyPlayed", "Recently played", "clock.arrow.circlepath", Field::lastPlayedAt},
        {Category::tempo, "tempo", "Tempo", "metronome", Field::bpmAnalyzed},
        {Category::artist, "artist", "Artist", "person.fill", Field::artist},
        {Category::album, "album", "Album", "square.stack.fill", Field::album},
        {Category::search, "search", "Search", "magnifyingglass", Field::search},
        {Category::playCount, "playCount", "Play count", "arrow.trianglehead.2.clockwise.rotate.90", Field::playCount},
    };
    // Has to stop the test on a mismatch: the loop indexes the category list by position in this
    // table, and a shorter list would be read past its end.
    ASSERT_EQ(allSmartPlaylistFilterCategories().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allSmartPlaylistFilterCategories()[qsizetype(i)], c.category);
        EXPECT_EQ(toText(c.category), c.raw);
        EXPECT_EQ(fromText<Category>(QString::fromLatin1(c.raw)), c.category);
        EXPECT_EQ(title(c.category), c.title);
        EXPECT_EQ(symbol(c.category), c.symbol);
        // With isNull and no value there is nothing but the field to place the rule by. It still
        // gets its category, so a rule can find its step even when no card describes it.
        EXPECT_EQ(smartPlaylistFilterCategory(choiceRule(c.field, Op::isNull, Value::none())), c.category);
        // The category the picker builds a rule in is the category that rule reads back as.
        EXPECT_EQ(smartPlaylistFilterCategory(SmartPlaylistFilterPickerSlots{}.builtRule(c.category)), c.category);
    }
    EXPECT_EQ(fromText<Category>(u"Mood"), std::nullopt);
    // Typographic apostrophe and one-character ellipsis.
    EXPECT_EQ(subtitle(Category::favourites), QStringLiteral("Songs you\u2019ve marked with a heart"));
    EXPECT_EQ(subtitle(Category::genre), QStringLiteral("Rock, jazz, electronic\u2026"));
    for (Field field : {Field::title, Field::composer, Field::year, Field::durationSeconds, Field::libraryFolderId,
                        Field::trackNumber, Field::discNumber})
        EXPECT_EQ(smartPlaylistFilterCategory(choiceRule(field, Op::equals, Value::integer(1))), std::nullopt) << toText(field).toStdString();
}

TEST(SmartPlaylistFilterChoices, EveryChoiceIsRecognisedAsTheChoiceThatMadeIt)
{
    for (RecentPlayChoice c : allRecentPlayChoices())
        EXPECT_EQ(recentPlayChoiceForRule(makeRule(c)), c) << toText(c).toStdString();
    for (TempoChoice c : allTempoChoices())
        EXPECT_EQ(tempoChoiceForRule(makeRule(c)), c) << toText(c).toStdString();
    for (PlayCountChoice c : allPlayCountChoices())
        EXPECT_EQ(playCountChoiceForRule(makeRule(c)), c) << toText(c).toStdString();

    // The loops above would still pass if builder and reader changed together, so three rules are
    // also spelled out in full. Note Op::eq for the zero play count: the reader does not recognise
    // Op::equals with 0 as neverPlayed.
    EXPECT_EQ(sameId(makeRule(PlayCountChoice::neverPlayed)), sameId(choiceRule(Field::playCount, Op::eq, Value::integer(0))));
    EXPECT_EQ(sameId(makeRule(TempoChoice::extreme)), sameId(choiceRule(Field::bpmAnalyzed, Op::gte, Value::integer(170))));
    EXPECT_EQ(sameId(makeRule(RecentPlayChoice::notRecently)),
              sameId(choiceRule(Field::lastPlayedAt, Op::olderThanDays, Value::integer(90))));
    EXPECT_EQ(choiceCard(TempoChoice::groovy).subtitle, QStringLiteral("90\u2013115 BPM"));
    EXPECT_EQ(moodCard(AnalysisMood::melancholic).symbol, QStringLiteral("cloud.rain"));
    EXPECT_EQ(favouritesCard(false).title, QStringLiteral("Exclude favourites"));

    // A new rule each time, with upper-case id text once stored.
    const SmartPlaylistRule a = makeRule(TempoChoice::groovy);
    const SmartPlaylistRule b = makeRule(TempoChoice::groovy);
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
    // Read from the JSON, the form that gets stored. 32 hex digits and 4 hyphens make 36
    // characters, which rules out the braces and lower-case letters that QUuid::toString() gives
    // by default.
    const QString stored = a.toJson().value(QStringLiteral("id")).toString();
    EXPECT_EQ(stored, stored.toUpper());
    EXPECT_EQ(stored.size(), 36);
}

TEST(SmartPlaylistFilterChoices, NearRulesAreRecognisedAndOthersAreNot)
{
    struct Recent {
        Op op;
        qint64 days;
        std::optional<RecentPlayChoice> expected;
    };
    // Reading is wider than building. The week card writes 7 days and the month card 30, yet 1
    // reads as a week, and 8, 14 and 31 read as a month; 32 is past both. For olderThanDays the
    // bound runs the other way: 365 counts as notRecently, while 89 falls one short of the card's
    // 90. The gte row shows that the operator must match as well as the number.
    for (const Recent& c : {Recent{Op::withinLastDays, 1, RecentPlayChoice::lastWeek},
                            Recent{Op::withinLastDays, 7, RecentPlayChoice::lastWeek},
                            Recent{Op::withinLastDays, 8, RecentPlayChoice::lastMonth},
                            Recent{Op::withinLastDays, 14, RecentPlayChoice::lastMonth},
                            Recent{Op::withinLastDays, 31, RecentPlayChoice::lastMonth},
                            Recent{Op::withinLastDays, 32, std::nullopt},
                            Recent{Op::withinLastDays, 60, std::nullopt},
                            Recent{Op::olderThanDays, 89, std::nullopt},
                            Recent{Op::olderThanDays, 30, std::nullopt},
                            Recent{Op::olderThanDays, 365, RecentPlayChoice::notRecently},
                            Recent{Op::gte, 7, std::nullopt}})
        EXPECT_EQ(recentPlayChoiceForRule(choiceRule(Field::lastPlayedAt, c.op, Value::integer(c.days))), c.expected)
            << toText(c.op).toStdString() << " " << c.days;

    struct Tempo {
        Op op;
        Value value;
        std::optional<TempoChoice> expected;
    };
    // A range need not equal a card's to be recognised: 100 to 110 reads as groovy, which is 90 to
    // 115. Lying inside a card is not always enough, though: 70 to 85 is within relaxed, 60 to 90,
    // and gets no choice. One-sided rules have sharp edges: gte 130 is intense and 129 nothing, lt
    // 90 is relaxed and 91 nothing. The last two rows pair an operator with the wrong kind of
    // value, a single number for between and a range for gte, and must come back empty.
    const Tempo tempos[] = {
        {Op::between, Value::intRange(40, 80), TempoChoice::relaxed},
        {Op::between, Value::intRange(70, 85), std::nullopt},
        {Op::between, Value::intRange(90, 115), TempoChoice::groovy},
        {Op::between, Value::intRange(100, 110), TempoChoice::groovy},
        {Op::between, Value::intRange(115, 130), TempoChoice::energetic},
        {Op::between, Value::intRange(130, 170), TempoChoice::intense},
        {Op::between, Value::intRange(170, 400), TempoChoice::extreme},
        {Op::between, Value::intRange(100, 140), std::nullopt},
        {Op::gte, Value::integer(150), TempoChoice::intense},
        {Op::gte, Value::integer(130), TempoChoice::intense},
        {Op::gte, Value::integer(129), std::nullopt},
        {Op::gte, Value::integer(100), std::nullopt},
        {Op::lt, Value::integer(90), TempoChoice::relaxed},
        {Op::lt, Value::integer(91), std::nullopt},
        {Op::eq, Value::integer(120), std::nullopt},
        {Op::between, Value::integer(100), std::nullopt},
        {Op::gte, Value::intRange(170, 200), std::nullopt},
    };
    for (const Tempo& c : tempos)
        EXPECT_EQ(tempoChoiceForRule(choiceRule(Field::bpmAnalyzed, c.op, c.value)), c.expected)
            << toText(c.op).toStdString() << " " << c.value.stringValue().toStdString();

    struct Count {
        Op op;
        qint64 n;
        std::optional<PlayCountChoice> expected;
    };
    // A threshold counts as the highest card it reaches: gte 19 is still atLeastFive, gte 20 is
    // atLeastTwenty, and gte 3 reaches neither. Zero is recognised with eq but not with equals.
    for (const Count& c : {Count{Op::eq, 0, PlayCountChoice::neverPlayed}, Count{Op::equals, 0, std::nullopt},
                           Count{Op::eq, 1, std::nullopt}, Count{Op::gte, 3, std::nullopt},
                           Count{Op::gte, 5, PlayCountChoice::atLeastFive}, Count{Op::gte, 19, PlayCountChoice::atLeastFive},
                           Count{Op::gte, 20, PlayCountChoice::atLeastTwenty}})
        EXPECT_EQ(playCountChoiceForRule(choiceRule(Field::playCount, c.op, Value::integer(c.n))), c.expected)
            << toText(c.op).toStdString() << " " << c.n;

    // A choice looks only at its own field.
    EXPECT_EQ(recentPlayChoiceForRule(choiceRule(Field::playCount, Op::withinLastDays, Value::integer(7))), std::nullopt);
    EXPECT_EQ(tempoChoiceForRule(choiceRule(Field::year, Op::gte, Value::integer(170))), std::nullopt);
}

// Saved unchanged, every rule of a field the picker has a step for comes back as it was stored,
// whatever its operator and value: no rule turns into the nearest card or its opposite.
TEST(SmartPlaylistFilterChoices, EveryRuleSavedUnchangedIsTheStoredRule)
{
    // Mixes values a card could write with ones that building would change or drop, such as padded
    // text, a mood in capitals and a number held as text. Each meets every field with a step, so
    // mismatched types are covered too.
    const Value values[] = {Value::integer(2),       Value::integer(0),    Value::integer(365), Value::string("  Aurora Lane\n"),
                            Value::string("PARTY"),  Value::string("3"),   Value::intRange(70, 85), Value::boolean(false),
                            Value::none()};
    int rules = 0;
    for (const Field field : allSmartPlaylistRuleFields()) {
        const std::optional<Category> category = smartPlaylistFilterCategory(choiceRule(field, Op::equals, Value::none()));
        if (!category)
            continue;
        for (const Op op : allSmartPlaylistRuleOperators())
            for (const Value& value : values) {
                const SmartPlaylistRule stored = choiceRule(field, op, value);
                SCOPED_TRACE(qPrintable(toText(field) + u' ' + toText(op) + u' ' + value.stringValue()));
                SmartPlaylistFilterPickerSlots slots;
                slots.editingRuleID = stored.id;
                slots.apply(stored);
                // Whole rules are compared here, id included. The kept rule is what makes this
                // hold: rebuilt from the slots, a mood of "PARTY" would come out as the default
                // chill.
                EXPECT_EQ(slots.builtRule(*category), stored);
                // What the step's choices would build instead is flagged whenever it differs.
                const SmartPlaylistRule said = slots.choicesRule(*category);
                // The pointer must be null when the choices would save the same field, operator
                // and value, and set otherwise. A play count of eq 0 is just what the neverPlayed
                // card builds, so nothing is unsaid; equals 0 would turn into gte 5 and has to be
                // flagged.
                EXPECT_EQ(slots.unsaidRule(*category) != nullptr, sameId(said) != sameId(stored));
                ++rules;
            }
    }
    // Keeps the loops from passing by skipping too much. Ten fields have a step and there are nine
    // values, so each operator accounts for 90 rules. Giving another field a step changes the 10.
    EXPECT_EQ(rules, 10 * int(allSmartPlaylistRuleOperators().size()) * int(std::size(values)));
}

// A choice made in the step replaces the kept rule: the step's choices start on the nearest card
// (or the default) and build the picker's own rule with the edited rule's id.
TEST(SmartPlaylistFilterChoices, AChoiceMadeReplacesTheEditedRuleWithThePickersOwn)
{
    struct Case {
        const char* name;
        SmartPlaylistRule edited;
        SmartPlaylistRule saved; // id ignored
    };
    // What gets saved depends on how the slot was seeded. 14 days reads as the month card and
    // saves 30; 60 days matches no card, leaves the default week and saves 7. Ratings are clamped
    // to 1 through 5, so 0 gives 1 and 9 gives 5, while a rating held as text is not converted and
    // leaves the default 4. Search, mood and favourites drop a negating operator and keep a value
    // they recognise; artist, genre and album keep their operator.
    const Case cases[] = {
        {"within 14 days", choiceRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(14)),
         choiceRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(30))},
        {"within 60 days", choiceRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(60)),
         choiceRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(7))},
        {"older than 30 days", choiceRule(Field::lastPlayedAt, Op::olderThanDays, Value::integer(30)),
         choiceRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(7))},
        {"tempo 70-85", choiceRule(Field::bpmAnalyzed, Op::between, Value::intRange(70, 85)),
         choiceRule(Field::bpmAnalyzed, Op::between, Value::intRange(90, 115))},
        {"tempo at least 150", choiceRule(Field::bpmAnalyzed, Op::gte, Value::integer(150)),
         choiceRule(Field::bpmAnalyzed, Op::between, Value::intRange(130, 170))},
        {"play count eq 0", choiceRule(Field::playCount, Op::eq, Value::integer(0)), choiceRule(Field::playCount, Op::eq, Value::integer(0))},
        {"play count equals 0", choiceRule(Field::playCount, Op::equals, Value::integer(0)),
         choiceRule(Field::playCount, Op::gte, Value::integer(5))},
        {"play count at least 3", choiceRule(Field::playCount, Op::gte, Value::integer(3)),
         choiceRule(Field::playCount, Op::gte, Value::integer(5))},
        {"rating 0", choiceRule(Field::rating, Op::gte, Value::integer(0)), choiceRule(Field::rating, Op::gte, Value::integer(1))},
        {"rating 9", choiceRule(Field::rating, Op::equals, Value::integer(9)), choiceRule(Field::rating, Op::gte, Value::integer(5))},
        {"rating as text", choiceRule(Field::rating, Op::gte, Value::string("3")), choiceRule(Field::rating, Op::gte, Value::integer(4))},
        // A text rule keeps its own operator: saved unchanged, it never turns around.
        {"artist not containing", choiceRule(Field::artist, Op::notContains, Value::string("  Aurora Lane\n")),
         choiceRule(Field::artist, Op::notContains, Value::string("Aurora Lane"))},
        {"genre equals", choiceRule(Field::genre, Op::equals, Value::string("Rock")), choiceRule(Field::genre, Op::equals, Value::string("Rock"))},
        {"album is not", choiceRule(Field::album, Op::notEquals, Value::string("Live")), choiceRule(Field::album, Op::notEquals, Value::string("Live"))},
        {"search not containing", choiceRule(Field::search, Op::notContains, Value::string("blue")),
         choiceRule(Field::search, Op::contains, Value::string("blue"))},
        {"search", choiceRule(Field::search, Op::contains, Value::string(" blue  moon ")),
         choiceRule(Field::search, Op::contains, Value::string("blue  moon"))},
        {"exclude favourites", choiceRule(Field::isFavourite, Op::notEquals, Value::boolean(false)),
         choiceRule(Field::isFavourite, Op::equals, Value::boolean(false))},
        {"mood in capitals", choiceRule(Field::analysisMood, Op::equals, Value::string("PARTY")),
         choiceRule(Field::analysisMood, Op::equals, Value::string("chill"))},
        {"mood", choiceRule(Field::analysisMood, Op::notEquals, Value::string("focus")),
         choiceRule(Field::analysisMood, Op::equals, Value::string("focus"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPlaylistFilterPickerSlots slots;
        slots.editingRuleID = c.edited.id;
        slots.apply(c.edited);
        const std::optional<Category> category = smartPlaylistFilterCategory(c.edited);
        ASSERT_TRUE(category);
        // Without the reset builtRule() would return the edited rule untouched, and the rows whose
        // saved rule differs would fail.
        slots.keptRule.reset(); // what the step does on any choice
        const SmartPlaylistRule saved = slots.builtRule(*category);
        EXPECT_EQ(saved.id, c.edited.id);
        EXPECT_EQ(sameId(saved), sameId(c.saved));
    }
}

TEST(SmartPlaylistFilterChoices, SeedingWritesOnlyTheSlotOfTheRulesField)
{
    const SmartPlaylistFilterPickerSlots initial;
    EXPECT_EQ(initial.selectedMood, AnalysisMood::chill);
    EXPECT_EQ(initial.minimumRating, 4);
    EXPECT_TRUE(initial.favouritesOnly);
    EXPECT_EQ(initial.tempoChoice, TempoChoice::groovy);

    SmartPlaylistFilterPickerSlots slots = initial;
    // None of these three rules may write a slot: title has no step, the artist rule holds a
    // number instead of text, and "yes" is not a boolean. Values are not converted to fit.
    slots.apply(choiceRule(Field::title, Op::isNull, Value::none()));
    slots.apply(choiceRule(Field::artist, Op::contains, Value::integer(3)));
    const SmartPlaylistRule favouriteAsText = choiceRule(Field::isFavourite, Op::equals, Value::string("yes"));
    slots.apply(favouriteAsText);
    // The rule of a step is kept to be saved as it is; no slot was written.
    EXPECT_EQ(slots.keptRule, favouriteAsText);
    // The kept rule would make the slots differ from the starting state, so it has to go before
    // the comparison.
    slots.keptRule.reset();
    EXPECT_EQ(slots, initial);

    // Seeding keeps the text as it stands; only building trims it.
    slots.apply(choiceRule(Field::album, Op::contains, Value::string(" Neon Skyline ")));
    EXPECT_EQ(slots.albumText, QStringLiteral(" Neon Skyline "));
    EXPECT_EQ(slots.artistText, QString());

    // Slots of other categories survive: tempo chosen, then a genre built, tempo still there.
    slots.tempoChoice = TempoChoice::relaxed;
    slots.genreText = QStringLiteral("Jazz");
    // The kept rule is still the album rule seeded above. It answers for the album step only, so
    // building genre reads genreText instead of handing back the album rule.
    EXPECT_EQ(slots.builtRule(Category::genre).value, Value::string("Jazz"));
    EXPECT_EQ(slots.builtRule(Category::tempo).value, Value::intRange(60, 90));
    // Whatever the category, the built rule carries the editing id.
    EXPECT_EQ(slots.builtRule(Category::tempo).id, slots.editingRuleID);
    EXPECT_EQ(slots.builtRule(Category::mood).id, slots.editingRuleID);
}
