// The smart-playlist compiler's statement texts and bound arguments, and the rule sets it refuses.
// The statements' results against a library are checked in PlaylistStoreTests.
#include "LibraryCore/Playlists/SmartPlaylistRulesError.h"
#include "LibraryCore/PlaylistStore/SmartPlaylistSQLCompiler.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <gtest/gtest.h>

#include "Support/QtPrinting.h"

using namespace kavro;

namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;
using Kind = SmartPlaylistRulesError::Kind;

// The alias equals the table name, so the FROM line reads "tracks AS tracks" and the expected
// track columns below are written with the prefix "tracks.".
const QString kAlias = QStringLiteral("tracks");

// A new random id goes into each rule, so no expected text or argument here can depend on it.
SmartPlaylistRule rule(Field field, Op op, Value value)
{
    return SmartPlaylistRule{QUuid::createUuid(), field, op, std::move(value)};
}

// The defaults are a supported version, "all" matching, title order and no limit, so a test spells
// out only what it varies. The flag in the sort is true for ascending: {Field::year, false} comes
// out as "tracks.year DESC".
SmartPlaylistRules rulesOf(QList<SmartPlaylistRule> list, SmartPlaylistSort sort = {Field::title, true},
                           std::optional<qint64> limit = std::nullopt)
{
    return SmartPlaylistRules{1, SmartPlaylistMatch::all, std::move(list), sort, limit};
}

TEST(SmartPlaylistSQLCompiler, ExampleGivesItsExactStatementAndArguments)
{
    SmartPlaylistRules rules = rulesOf({rule(Field::genre, Op::contains, Value::string(u"jazz"_qs)),
                                        rule(Field::year, Op::between, Value::intRange(1960, 1969))},
                                       {Field::year, false}, 100);
    const SmartPlaylistCompiledQuery query = SmartPlaylistSQLCompiler::compile(rules, {}, kAlias);
    // Values stand as question marks, and only their place in the text ties them to the argument
    // list, so both must change together. The leading (tracks.year IS NULL) term is 0 for a known
    // year and 1 for a missing one, which keeps missing years last even though the years run
    // downwards. Title and then id settle ties, so the order is fully determined.
    EXPECT_EQ(query.sql, u"SELECT tracks.*\nFROM tracks AS tracks\nWHERE "_qs
                             + LibraryRepository::browseVisibleTracksPredicate(kAlias)
                             + u" AND (kavro_folded_contains(tracks.genre, ?) AND tracks.year BETWEEN ? AND ?)\n"
                               "ORDER BY (tracks.year IS NULL) ASC, tracks.year DESC, tracks.title COLLATE kavro_sort ASC, tracks.id ASC\n"
                               "LIMIT ?"_qs);
    // In the order of the question marks: the genre text, both ends of the year range, then the
    // limit.
    EXPECT_EQ(query.arguments, (QList<DatabaseValue>{u"jazz"_qs, 1960, 1969, 100}));

    // The count: same condition, no order, no limit; "any" with one rule still wraps it in AND ( ).
    rules.match = SmartPlaylistMatch::any;
    // With the range rule gone only "jazz" stays bound; the limit of 100 is still in the rules,
    // but the count leaves it out.
    rules.rules.removeLast();
    const SmartPlaylistCompiledQuery count = SmartPlaylistSQLCompiler::compileCount(rules, {}, kAlias);
    EXPECT_EQ(count.sql, u"SELECT COUNT(*)\nFROM tracks AS tracks\nWHERE "_qs + LibraryRepository::browseVisibleTracksPredicate(kAlias)
                             + u" AND (kavro_folded_contains(tracks.genre, ?))"_qs);
    EXPECT_EQ(count.arguments, QList<DatabaseValue>{u"jazz"_qs});
}

TEST(SmartPlaylistSQLCompiler, LimitIsCappedAndBoundLast)
{
    // A missing limit and one above the cap both bind 5000, a smaller one passes unchanged, and
    // 5000 itself is the edge.
    const struct {
        std::optional<qint64> limit;
        qint64 bound;
    } cases[] = {{std::nullopt, 5000}, {7000, 5000}, {25, 25}, {5000, 5000}};
    for (const auto& c : cases) {
        // The integer 5 given to a text field is bound as the text "5": the value is converted to
        // suit its field.
        const auto rules = rulesOf({rule(Field::title, Op::contains, Value::integer(5))}, {Field::title, true}, c.limit);
        const SmartPlaylistCompiledQuery query = SmartPlaylistSQLCompiler::compile(rules, {}, kAlias);
        // -999 only labels the row without a limit in a failure message.
        EXPECT_EQ(query.arguments, (QList<DatabaseValue>{u"5"_qs, c.bound})) << c.limit.value_or(-999);
    }
}

TEST(SmartPlaylistSQLCompiler, RefusedRuleSetsNameTheirFault)
{
    // Builds a set with a single rule and otherwise valid defaults, so a refusal can only come
    // from that rule.
    const auto one = [](Field field, Op op, Value value) { return rulesOf({rule(field, op, std::move(value))}); };
    auto version2 = one(Field::title, Op::contains, Value::string(u"a"_qs));
    version2.version = 2;
    auto limit0 = one(Field::title, Op::contains, Value::string(u"a"_qs));
    limit0.limit = 0;
    auto limitMinus1 = limit0;
    limitMinus1.limit = -1;
    // The version and empty-set rows leave the detail blank because it is not compared for them.
    // Text is read as a number before its range is checked: " -3 " is refused as a negative day
    // count, while "1.5" is no valid year and comes back itself as the detail.
    const struct {
        const char* name;
        SmartPlaylistRules rules;
        Kind kind;
        QString detail;
    } cases[] = {
        {"version 2", version2, Kind::unsupportedVersion, {}},
        {"no rules", rulesOf({}), Kind::emptyRules, {}},
        {"limit 0", limit0, Kind::invalidValue, u"limit must be positive"_qs},
        {"limit -1", limitMinus1, Kind::invalidValue, u"limit must be positive"_qs},
        {"tempo equals", one(Field::bpmAnalyzed, Op::equals, Value::integer(120)), Kind::unsupportedOperator, u"equals"_qs},
        {"mood contains", one(Field::analysisMood, Op::contains, Value::string(u"chill"_qs)), Kind::unsupportedOperator,
         u"contains"_qs},
        {"unknown mood", one(Field::analysisMood, Op::eq, Value::string(u"calm"_qs)), Kind::invalidValue,
         u"unknown mood: calm"_qs},
        {"negative days", one(Field::lastPlayedAt, Op::olderThanDays, Value::integer(-5)), Kind::invalidValue,
         u"day count must not be negative"_qs},
        {"negative days as text", one(Field::lastPlayedAt, Op::withinLastDays, Value::string(u" -3 "_qs)),
         Kind::invalidValue, u"day count must not be negative"_qs},
        {"blank text", one(Field::artist, Op::contains, Value::string(u"  \n"_qs)), Kind::invalidValue, u"empty string"_qs},
        {"range wanted", one(Field::year, Op::between, Value::integer(1990)), Kind::invalidValue,
         u"expected numeric range"_qs},
        {"not a number", one(Field::year, Op::gt, Value::string(u"1.5"_qs)), Kind::invalidValue, u"1.5"_qs},
        {"wrong kind", one(Field::rating, Op::gte, Value::boolean(true)), Kind::invalidValue, u"Rating"_qs},
        {"favourite range", one(Field::isFavourite, Op::equals, Value::intRange(1, 2)), Kind::invalidValue,
         u"expected yes/no for favourite"_qs},
    };
    // The failure line is reached only if compile returns. An exception of another type is not
    // caught here and would end the loop with the remaining rows untested.
    for (const auto& c : cases) {
        try {
            SmartPlaylistSQLCompiler::compile(c.rules, {}, kAlias);
            ADD_FAILURE() << c.name << " compiled";
        } catch (const SmartPlaylistRulesError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            // The version error is checked through its whole message, which must carry the
            // offending number 2; for an empty rule set the kind alone is checked.
            if (c.kind == Kind::unsupportedVersion) {
                EXPECT_EQ(error.description(), u"This smart playlist uses an unsupported rule version (2)."_qs);
            } else if (c.kind != Kind::emptyRules) {
                EXPECT_EQ(error.detail(), c.detail) << c.name;
            }
        }
    }
}

TEST(SmartPlaylistSQLCompiler, AnalysedFacetsJoinTheAnalysisAndBindTheirValues)
{
    // The text begins with a line feed because the join stands on a line of its own after the FROM
    // line.
    const QString join = u"\nINNER JOIN track_analysis AS ta ON ta.track_id = tracks.id AND ta.status = 'complete'"_qs;
    // A mood sort alone adds the join, to the list and to the count.
    const auto moodSorted = rulesOf({rule(Field::title, Op::contains, Value::string(u"a"_qs))}, {Field::analysisMood, false});
    const SmartPlaylistCompiledQuery list = SmartPlaylistSQLCompiler::compile(moodSorted, {}, kAlias);
    EXPECT_TRUE(list.sql.contains(join));
    EXPECT_TRUE(list.sql.endsWith(
        u"ORDER BY ta.analysis_mood DESC, tracks.title COLLATE kavro_sort ASC, tracks.id ASC\nLIMIT ?"_qs));
    // The inner join drops tracks without a complete analysis, so a count made without it could be
    // larger than the list it belongs to.
    EXPECT_TRUE(SmartPlaylistSQLCompiler::compileCount(moodSorted, {}, kAlias).sql.contains(join));
    EXPECT_FALSE(SmartPlaylistSQLCompiler::compile(rulesOf({rule(Field::title, Op::contains, Value::string(u"a"_qs))}), {}, kAlias)
                     .sql.contains(u"track_analysis"_qs));

    // compileRule appends to this list, so the next two calls leave their values in it one after
    // the other: 120.0, then "chill".
    QList<DatabaseValue> arguments;
    // The text " 120 " is trimmed and bound as a floating-point number. Since the column is
    // rounded, a track measured at 119.6 matches 120.
    EXPECT_EQ(SmartPlaylistSQLCompiler::compileRule(rule(Field::bpmAnalyzed, Op::eq, Value::string(u" 120 "_qs)), {}, kAlias,
                                                    true, arguments),
              u"ROUND(ta.bpm_analyzed) = ?"_qs);
    // In SQL, NULL != 'chill' gives NULL and not true, so without the IS NULL part the tracks with
    // no mood would drop out.
    EXPECT_EQ(SmartPlaylistSQLCompiler::compileRule(rule(Field::analysisMood, Op::notEquals, Value::string(u"Chill"_qs)), {},
                                                    kAlias, true, arguments),
              u"(ta.analysis_mood IS NULL OR ta.analysis_mood != ?)"_qs);
    EXPECT_EQ(arguments, (QList<DatabaseValue>{120.0, u"chill"_qs}));
    // Used without the join, a tempo rule is refused rather than naming a missing table.
    EXPECT_THROW(SmartPlaylistSQLCompiler::compileRule(rule(Field::bpmAnalyzed, Op::gt, Value::integer(1)), {}, kAlias, false,
                                                       arguments),
                 SmartPlaylistRulesError);
}

TEST(SmartPlaylistSQLCompiler, FavouritesAndExclusionsBindEveryIdInOrder)
{
    // The value picks the condition: a yes gives IN, the rest NOT IN, and notEquals does not turn
    // that round. With no favourites the condition shrinks to the constant 0 (no track) or 1
    // (every track). "TRUE" counts as yes in capitals, but " yes" with its blank does not. Ids are
    // expected in ascending order, {7, 2} as 2, 7, since a QSet has no order of its own.
    const struct {
        Value value;
        QSet<qint64> favourites;
        QString condition;
        QList<DatabaseValue> arguments;
    } cases[] = {
        {Value::string(u"yes"_qs), {}, u"0"_qs, {}},
        {Value::string(u"TRUE"_qs), {}, u"0"_qs, {}},
        {Value::string(u" yes"_qs), {}, u"1"_qs, {}},
        {Value::string(u"y"_qs), {}, u"1"_qs, {}},
        {Value::boolean(true), {7, 2}, u"tracks.id IN (?, ?)"_qs, {2, 7}},
        {Value::integer(0), {7, 2}, u"tracks.id NOT IN (?, ?)"_qs, {2, 7}},
    };
    for (const auto& c : cases) {
        // A fresh list for each row, since compileRule adds to what it is given.
        QList<DatabaseValue> arguments;
        EXPECT_EQ(SmartPlaylistSQLCompiler::compileRule(rule(Field::isFavourite, Op::notEquals, c.value), {c.favourites},
                                                        kAlias, false, arguments),
                  c.condition)
            << c.value.stringValue().toStdString();
        EXPECT_EQ(arguments, c.arguments) << c.value.stringValue().toStdString();
    }

    // The year sort and the limit of 10 leave no trace in the sample: it orders by RANDOM() and
    // binds the count passed to it, 7000, which is not cut to 5000 as a playlist limit would be.
    const auto rules = rulesOf({rule(Field::genre, Op::equals, Value::string(u" Jazz "_qs))}, {Field::year, true}, 10);
    const SmartPlaylistCompiledQuery sample = SmartPlaylistSQLCompiler::compileRandomSample(rules, {}, {9, 3}, 7000, kAlias);
    EXPECT_TRUE(sample.sql.endsWith(u") AND tracks.id NOT IN (?, ?)\nORDER BY RANDOM()\nLIMIT ?"_qs)) << sample.sql.toStdString();
    EXPECT_EQ(sample.arguments, (QList<DatabaseValue>{u"jazz"_qs, 3, 9, 7000}));
    // A sample of zero tracks is refused and not compiled into LIMIT 0.
    EXPECT_THROW(SmartPlaylistSQLCompiler::compileRandomSample(rules, {}, {}, 0, kAlias), SmartPlaylistRulesError);
}

TEST(SmartPlaylistSQLCompiler, OrderClauses)
{
    // A title sort needs no second title term, and its id tie-break turns with the direction; the
    // other fields fall back on ascending title and id. Rating can be missing and gets the IS NULL
    // term, play count goes without it, and a favourite sort leaves just the title order.
    const struct {
        SmartPlaylistSort sort;
        QString clause;
    } cases[] = {
        {{Field::title, false}, u"tracks.title COLLATE kavro_sort DESC, tracks.id DESC"_qs},
        {{Field::rating, false},
         u"(tracks.rating IS NULL) ASC, tracks.rating DESC, tracks.title COLLATE kavro_sort ASC, tracks.id ASC"_qs},
        {{Field::playCount, false}, u"tracks.play_count DESC, tracks.title COLLATE kavro_sort ASC, tracks.id ASC"_qs},
        {{Field::isFavourite, true}, u"tracks.title COLLATE kavro_sort ASC, tracks.id ASC"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmartPlaylistSQLCompiler::orderClause(c.sort, kAlias, false), c.clause);
}

} // namespace
