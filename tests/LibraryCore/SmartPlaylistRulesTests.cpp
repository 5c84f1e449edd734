/*
 * Pins down how smart playlist rule sets turn into JSON text and back, and which input is refused.
 * Many checks go through SmartPlaylistRules::decode, on fixed text or on what encodeJson wrote,
 * and compare the result by value. The helpers supply the input: a full stored text, a rule
 * wrapped around a chosen value object, and a rule set that mixes the value kinds. The rest covers
 * the texts of the enumerations, display strings, rule sets made from a library search and what a
 * rule set reports about the fields it uses.
 */
#include "LibraryCore/Playlists/SmartPlaylistRules.h"
#include "LibraryCore/Playlists/SmartPlaylistRulesError.h"
#include "LibraryCore/Support/JsonDecodingError.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace kavro;

namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;

// The encoder's output is compared with this text character by character, so reordering or
// reformatting it breaks ReadsTheStoredForm.
const char* const kStoredExample =
    R"({"version":1,"match":"all","rules":[{"id":"6B1E3B0A-2F4C-4D7E-9A11-0C3D5E7F9B21","field":"genre","op":"contains","value":{"string":{"_0":"jazz"}}}],"sort":{"field":"year","ascending":false},"limit":100})";

// A stored rule set with one rule whose value object is the given JSON text.
QByteArray withValue(const char* valueJson)
{
    // The value text goes in as it is. Field and operator stay "year" and "between" even around a
    // string or a bool, so the tests using this also show that decoding does not demand a value
    // that fits the operator.
    return QByteArray(R"({"version":1,"match":"any","rules":[{"id":"6B1E3B0A-2F4C-4D7E-9A11-0C3D5E7F9B21","field":"year","op":"between","value":)")
           + valueJson + R"(}],"sort":{"field":"title","ascending":true}})";
}

// One rule for each of the five value kinds. Tests refer to the rules by position, such as the
// range at index 2 and the empty value at index 4, so their order matters. The ids are new on each
// call, so a round trip has to be compared with one kept result.
SmartPlaylistRules everyValueKind()
{
    SmartPlaylistRules rules;
    rules.match = SmartPlaylistMatch::any;
    rules.rules = {
        {QUuid::createUuid(), Field::title, Op::notContains, Value::string("live \"take\" ü")},
        {QUuid::createUuid(), Field::playCount, Op::gte, Value::integer(-9007199254740993LL)},
        {QUuid::createUuid(), Field::bpmAnalyzed, Op::between, Value::intRange(90, 120)},
        {QUuid::createUuid(), Field::isFavourite, Op::equals, Value::boolean(false)},
        {QUuid::createUuid(), Field::genre, Op::isNull, Value::none()},
    };
    rules.sort = {Field::lastPlayedAt, false};
    rules.limit = 250;
    return rules;
}

} // namespace

TEST(SmartPlaylistRules, EnumerationTexts)
{
    const QStringList fieldTexts{"title", "artist", "album", "genre", "composer", "year", "rating", "play_count",
                                 "last_played_at", "duration_seconds", "library_folder_id", "track_number",
                                 "disc_number", "search", "is_favourite", "bpm_analyzed", "analysis_mood"};
    const auto& fields = allSmartPlaylistRuleFields();
    // Stops the test here on a mismatch, because the loop uses one index for both lists. A new
    // field needs its text at the same position in fieldTexts.
    ASSERT_EQ(fields.size(), fieldTexts.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(toText(fields[i]), fieldTexts[i]);
        // Stored rule sets hold these texts, so changing one would make playlists that use it
        // unreadable.
        EXPECT_EQ(fromText<Field>(fieldTexts[i]), fields[i]);
    }
    const QStringList operatorTexts{"equals", "not_equals", "contains", "not_contains", "gt", "gte", "lt",
                                    "lte", "between", "is_null", "is_not_null", "older_than_days",
                                    "within_last_days", "eq"};
    const auto& operators = allSmartPlaylistRuleOperators();
    ASSERT_EQ(operators.size(), operatorTexts.size());
    for (qsizetype i = 0; i < operators.size(); ++i) {
        EXPECT_EQ(toText(operators[i]), operatorTexts[i]);
        EXPECT_EQ(fromText<Op>(operatorTexts[i]), operators[i]);
    }
    // Matching is exact: another case, the enumerator's own spelling or a shortened name such as
    // "bpm" gives no field.
    for (const char* text : {"Title", "playCount", "PLAY_COUNT", "isFavourite", "bpm", ""})
        EXPECT_FALSE(fromText<Field>(QString(text)).has_value()) << text;
    for (const char* text : {"notEquals", "EQ", "is null", "==", ""})
        EXPECT_FALSE(fromText<Op>(QString(text)).has_value()) << text;
    EXPECT_EQ(fromText<SmartPlaylistMatch>(u"any"), SmartPlaylistMatch::any);
    EXPECT_FALSE(fromText<SmartPlaylistMatch>(u"All").has_value());

    EXPECT_EQ(displayName(Field::trackNumber), "Track #");
    EXPECT_EQ(displayName(Field::bpmAnalyzed), "Analyzed BPM");
    // Two operators with different stored texts share one display name, so a display name cannot
    // be turned back into a single operator.
    EXPECT_EQ(displayName(Op::eq), displayName(Op::equals));
    EXPECT_EQ(displayName(Op::olderThanDays), "not played in the last (days)");
}

TEST(SmartPlaylistRules, ReadsTheStoredForm)
{
    const SmartPlaylistRules rules = SmartPlaylistRules::decode(QByteArray(kStoredExample));
    EXPECT_EQ(rules.version, 1);
    EXPECT_EQ(rules.match, SmartPlaylistMatch::all);
    ASSERT_EQ(rules.rules.size(), 1);
    // The stored id is in upper case and this one in lower case; they compare equal because both
    // are parsed into a UUID first.
    EXPECT_EQ(rules.rules[0].id, QUuid::fromString(QStringLiteral("6b1e3b0a-2f4c-4d7e-9a11-0c3d5e7f9b21")));
    EXPECT_EQ(rules.rules[0].field, Field::genre);
    EXPECT_EQ(rules.rules[0].op, Op::contains);
    EXPECT_EQ(rules.rules[0].value, Value::string("jazz"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(rules.sort, (SmartPlaylistSort{Field::year, false}));
    EXPECT_EQ(rules.limit, 100);
    // Written back it is the same text: members in field order, compact, the id in upper case.
    EXPECT_EQ(rules.encodeJson(), QString::fromUtf8(kStoredExample));
}

TEST(SmartPlaylistRules, RoundTripKeepsEveryValueKindAndIds)
{
    const SmartPlaylistRules rules = everyValueKind();
    const QString text = rules.encodeJson();
    // Compact: no white space between tokens.
    EXPECT_FALSE(text.contains(u'\n'));
    EXPECT_FALSE(text.contains(QStringLiteral("\": ")) || text.contains(QStringLiteral(", \"")));
    // One rule holds -9007199254740993, which is -(2^53 + 1). A double would round it to
    // -9007199254740992, so equality here shows that integers keep all their digits in both
    // directions.
    EXPECT_EQ(SmartPlaylistRules::decode(text), rules);
    // Equal rule sets must hash alike, or the QSet at the end of this test would keep both.
    EXPECT_EQ(qHash(SmartPlaylistRules::decode(text)), qHash(rules));

    const QJsonObject json = rules.toJson();
    const QJsonArray ruleArray = json.value("rules").toArray();
    EXPECT_EQ(ruleArray[2].toObject().value("value").toObject(),
              QJsonDocument::fromJson(R"({"intRange":{"_0":90,"_1":120}})").object());
    EXPECT_EQ(ruleArray[4].toObject().value("value").toObject(), QJsonDocument::fromJson(R"({"none":{}})").object());
    const QString id = ruleArray[0].toObject().value("id").toString();
    // Being equal to its own upper-case form rules out lower-case hex digits. The 36 characters
    // are 32 digits and 4 hyphens, which leaves no room for the braces QUuid adds by default.
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(id.size(), 36);

    SmartPlaylistRules unlimited = rules;
    // Without a limit the member is left out, not written as null. Reading accepts both forms, as
    // the null case below shows.
    unlimited.limit.reset();
    EXPECT_FALSE(unlimited.toJson().contains("limit"));
    EXPECT_FALSE(unlimited.encodeJson().contains("limit"));
    EXPECT_EQ(SmartPlaylistRules::decode(unlimited.encodeJson()), unlimited);

    QJsonObject withNullLimit = rules.toJson();
    withNullLimit.insert("limit", QJsonValue::Null);
    EXPECT_FALSE(SmartPlaylistRules::fromJson(withNullLimit).limit.has_value());

    QSet<SmartPlaylistRules> set{rules, SmartPlaylistRules::decode(text)};
    EXPECT_EQ(set.size(), 1);
}

TEST(SmartPlaylistRules, ValueObjects)
{
    struct Case { const char* json; std::optional<Value> expected; };
    // An expected nullopt means that decoding must throw. Only known kind names count towards the
    // single key: "note" beside "string" is ignored, "string" beside "int" is refused, and
    // "String" is no kind at all.
    const Case cases[] = {
        {R"({"string":{"_0":"a"},"note":1})", Value::string("a")},
        {R"({"int":{"_0":5}})", Value::integer(5)},
        {R"({"intRange":{"_0":1,"_1":2,"_2":3}})", Value::intRange(1, 2)},
        {R"({"bool":{"_0":true}})", Value::boolean(true)},
        {R"({"none":{}})", Value::none()},
        {R"({"none":{"_0":1}})", Value::none()},
        {R"({"string":{"_0":"a"},"int":{"_0":1}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"String":{"_0":"a"}})", std::nullopt},
        {R"({"intRange":{"_0":1}})", std::nullopt},
        {R"({"int":{"_0":"5"}})", std::nullopt},
        {R"({"int":{"_0":1.5}})", std::nullopt},
        {R"({"bool":{"_0":1}})", std::nullopt},
        {R"({"string":{}})", std::nullopt},
        {R"({"none":null})", std::nullopt},
    };
    // Payloads are not converted: "5" and 1.5 are no integers and 1 is no bool. Surplus members
    // such as "_2" are ignored, and so is the content of "none", though that must still be an
    // object, since null is refused.
    for (const Case& c : cases) {
        if (c.expected) {
            const SmartPlaylistRules rules = SmartPlaylistRules::decode(withValue(c.json));
            EXPECT_EQ(rules.rules.at(0).value, *c.expected) << c.json;
        } else {
            EXPECT_THROW(SmartPlaylistRules::decode(withValue(c.json)), JsonDecodingError) << c.json;
        }
    }
    // EXPECT_THROW checks only the exception's type, so the message needs its own try block.
    // ADD_FAILURE reports the case where nothing is thrown.
    try {
        SmartPlaylistRules::decode(withValue(R"({"string":{"_0":"a"},"int":{"_0":1}})"));
        ADD_FAILURE();
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
    }
}

TEST(SmartPlaylistRules, MalformedRuleSetsFailWhole)
{
    // The entries cover enumeration texts in the wrong case, missing members, numbers given as
    // strings, bad ids, an unknown operator, and input that is no JSON object. The id in braces is
    // refused although QUuid::fromString would accept it.
    const char* const failing[] = {
        R"({"version":1,"match":"all","rules":[],"sort":{"field":"Title","ascending":true}})",
        R"({"version":1,"match":"ALL","rules":[],"sort":{"field":"title","ascending":true}})",
        R"({"match":"all","rules":[],"sort":{"field":"title","ascending":true}})",
        R"({"version":1,"rules":[],"sort":{"field":"title","ascending":true}})",
        R"({"version":1,"match":"all","sort":{"field":"title","ascending":true}})",
        R"({"version":1,"match":"all","rules":[]})",
        R"({"version":1,"match":"all","rules":[],"sort":{"field":"title"}})",
        R"({"version":"1","match":"all","rules":[],"sort":{"field":"title","ascending":true}})",
        R"({"version":1,"match":"all","rules":[],"sort":{"field":"title","ascending":true},"limit":"5"})",
        R"({"version":1,"match":"all","rules":[{"id":"not-a-uuid","field":"title","op":"contains","value":{"none":{}}}],"sort":{"field":"title","ascending":true}})",
        R"({"version":1,"match":"all","rules":[{"id":"{6B1E3B0A-2F4C-4D7E-9A11-0C3D5E7F9B21}","field":"title","op":"contains","value":{"none":{}}}],"sort":{"field":"title","ascending":true}})",
        R"({"version":1,"match":"all","rules":[{"id":"6B1E3B0A-2F4C-4D7E-9A11-0C3D5E7F9B21","field":"Title","op":"contains","value":{"none":{}}}],"sort":{"field":"title","ascending":true}})",
        R"({"version":1,"match":"all","rules":[{"id":"6B1E3B0A-2F4C-4D7E-9A11-0C3D5E7F9B21","field":"title","op":"like","value":{"none":{}}}],"sort":{"field":"title","ascending":true}})",
        R"({"version":1,"match":"all","rules":[{"id":"6B1E3B0A-2F4C-4D7E-9A11-0C3D5E7F9B21","field":"title","op":"contains"}],"sort":{"field":"title","ascending":true}})",
        R"([])",
        R"(not json)",
        "",
    };
    // One bad rule fails the whole set. Dropping just that rule would leave a playlist with looser
    // conditions than the stored ones.
    for (const char* json : failing)
        EXPECT_THROW(SmartPlaylistRules::decode(QByteArray(json)), JsonDecodingError) << json;

    // Another version reads; only the compiler refuses it. Lower-case ids are valid UUID text.
    const SmartPlaylistRules v2 = SmartPlaylistRules::decode(QByteArray(
        R"({"version":2,"match":"any","rules":[{"id":"6b1e3b0a-2f4c-4d7e-9a11-0c3d5e7f9b21","field":"title","op":"contains","value":{"none":{}}}],"sort":{"field":"bpm_analyzed","ascending":true},"extra":[1]})"));
    // The unknown member "extra" and the absent limit do not stop this text from being read
    // either.
    EXPECT_EQ(v2.version, 2);
    EXPECT_EQ(SmartPlaylistRulesError::unsupportedVersion(2).userFacingDescription(),
              QStringLiteral("This smart playlist uses an unsupported rule version (2)."));
}

TEST(SmartPlaylistRules, DerivedQueries)
{
    // The text form of a value: a range joins its bounds with an en dash, so 90 and 120 give
    // "90–120", and the empty value gives an empty string.
    struct Case { Value value; QString text; };
    const Case cases[] = {
        {Value::string("Blue"), "Blue"},     {Value::integer(-3), "-3"},     {Value::intRange(90, 120), "90\u2013120"},
        {Value::boolean(true), "Yes"},       {Value::boolean(false), "No"}, {Value::none(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.stringValue(), c.text);

    // Text of nothing but white space gives no rule set, not one with an empty search term.
    EXPECT_FALSE(SmartPlaylistRules::fromLibrarySearch(" \n\t ", {Field::title, true}).has_value());
    const auto search = SmartPlaylistRules::fromLibrarySearch("  blue \n", {Field::playCount, false});
    ASSERT_TRUE(search.has_value());
    EXPECT_EQ(search->match, SmartPlaylistMatch::all);
    EXPECT_EQ(search->version, 1);
    EXPECT_FALSE(search->limit.has_value());
    EXPECT_EQ(search->sort, (SmartPlaylistSort{Field::playCount, false}));
    ASSERT_EQ(search->rules.size(), 1);
    EXPECT_EQ(search->rules[0].field, Field::search);
    EXPECT_EQ(search->rules[0].op, Op::contains);
    // The spaces and the newline around "blue" are trimmed before the rule is built.
    EXPECT_EQ(search->rules[0].value, Value::string("blue"));

    SmartPlaylistRules sortOnly;
    sortOnly.sort = {Field::bpmAnalyzed, true};
    sortOnly.rules = {{QUuid::createUuid(), Field::title, Op::contains, Value::string("x")}};
    // Sorting by analyzed BPM does not count as a reference to track analysis; the only rule here
    // is on the title.
    EXPECT_FALSE(sortOnly.referencesTrackAnalysis());
    EXPECT_FALSE(sortOnly.referencesFavourites());
    const SmartPlaylistRules all = everyValueKind();
    // This set has rules on analyzed BPM and on favourites but none on the rating, hence two true
    // answers and one false.
    EXPECT_TRUE(all.referencesTrackAnalysis());
    EXPECT_TRUE(all.referencesFavourites());
    EXPECT_FALSE(all.referencesRating());

    // The song list's sort keys go by other names than the rule fields, as with plays and
    // playCount, so the mapping is checked pair by pair.
    EXPECT_EQ(smartPlaylistRuleFieldFromSongsSortKey(SongsSortKey::plays), Field::playCount);
    EXPECT_EQ(smartPlaylistRuleFieldFromSongsSortKey(SongsSortKey::recentlyPlayed), Field::lastPlayedAt);
    EXPECT_EQ(smartPlaylistRuleFieldFromSongsSortKey(SongsSortKey::duration), Field::durationSeconds);
}
