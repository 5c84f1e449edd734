/*
 * Gives smart-playlist rule sets their stored and displayed forms, their JSON conversions and
 * their hashes. Two constant tables tie each field and operator to its texts, and the conversions
 * go through them. Reading runs from decode() to SmartPlaylistRules::fromJson() and on to the
 * rules, their values and the sort. Writing has two parallel paths, toJson() for a JSON object and
 * encodeJson() for text with a fixed member order, and a change to the format has to be made in
 * both.
 */
#include "LibraryCore/Playlists/SmartPlaylistRules.h"

#include <algorithm>
#include <iterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// The text is the stored form that fromText() compares exactly, so changing it makes rules saved
// earlier unreadable. The displayName is never parsed here and can be reworded freely.
struct FieldInfo {
    SmartPlaylistRuleField field;
    const char16_t* text;
    const char16_t* displayName;
};

// Row order must equal enumerator order because info() indexes by value. The compile-time checks
// below stop the build if a row is misplaced or absent.
constexpr FieldInfo kFields[] = {
    {SmartPlaylistRuleField::title, u"title", u"Title"},
    {SmartPlaylistRuleField::artist, u"artist", u"Artist"},
    {SmartPlaylistRuleField::album, u"album", u"Album"},
    {SmartPlaylistRuleField::genre, u"genre", u"Genre"},
    {SmartPlaylistRuleField::composer, u"composer", u"Composer"},
    {SmartPlaylistRuleField::year, u"year", u"Year"},
    {SmartPlaylistRuleField::rating, u"rating", u"Rating"},
    {SmartPlaylistRuleField::playCount, u"play_count", u"Play count"},
    {SmartPlaylistRuleField::lastPlayedAt, u"last_played_at", u"Last played"},
    {SmartPlaylistRuleField::durationSeconds, u"duration_seconds", u"Duration"},
    {SmartPlaylistRuleField::libraryFolderId, u"library_folder_id", u"Library folder"},
    {SmartPlaylistRuleField::trackNumber, u"track_number", u"Track #"},
    {SmartPlaylistRuleField::discNumber, u"disc_number", u"Disc #"},
    {SmartPlaylistRuleField::search, u"search", u"Library search"},
    {SmartPlaylistRuleField::isFavourite, u"is_favourite", u"Favourite"},
    {SmartPlaylistRuleField::bpmAnalyzed, u"bpm_analyzed", u"Analyzed BPM"},
    {SmartPlaylistRuleField::analysisMood, u"analysis_mood", u"Mood"},
};

struct OperatorInfo {
    SmartPlaylistRuleOperator op;
    const char16_t* text;
    const char16_t* displayName;
};

// equals and eq are separate operators that are both displayed as "is", so a display name cannot
// identify an operator, while the stored text can.
constexpr OperatorInfo kOperators[] = {
    {SmartPlaylistRuleOperator::equals, u"equals", u"is"},
    {SmartPlaylistRuleOperator::notEquals, u"not_equals", u"is not"},
    {SmartPlaylistRuleOperator::contains, u"contains", u"contains"},
    {SmartPlaylistRuleOperator::notContains, u"not_contains", u"does not contain"},
    {SmartPlaylistRuleOperator::gt, u"gt", u"is greater than"},
    {SmartPlaylistRuleOperator::gte, u"gte", u"is at least"},
    {SmartPlaylistRuleOperator::lt, u"lt", u"is less than"},
    {SmartPlaylistRuleOperator::lte, u"lte", u"is at most"},
    {SmartPlaylistRuleOperator::between, u"between", u"is between"},
    {SmartPlaylistRuleOperator::isNull, u"is_null", u"is empty"},
    {SmartPlaylistRuleOperator::isNotNull, u"is_not_null", u"is set"},
    {SmartPlaylistRuleOperator::olderThanDays, u"older_than_days", u"not played in the last (days)"},
    {SmartPlaylistRuleOperator::withinLastDays, u"within_last_days", u"played within the last (days)"},
    {SmartPlaylistRuleOperator::eq, u"eq", u"is"},
};

// The tables are indexed by the enumerations' values.
constexpr bool tablesFollowEnumOrder()
{
    // Evaluated by the compiler through the static_assert below. If the title and artist rows were
    // swapped, index 0 would hold a field of value 1 and the result would be false.
    for (int index = 0; index < int(std::size(kFields)); ++index)
        if (static_cast<int>(kFields[index].field) != index)
            return false;
    for (int index = 0; index < int(std::size(kOperators)); ++index)
        if (static_cast<int>(kOperators[index].op) != index)
            return false;
    return true;
}
static_assert(tablesFollowEnumOrder());
// The loops above only see rows that exist, so a row left off the end would pass them and info()
// would read past the table. Comparing the size with the last enumerator plus one closes that gap:
// 17 fields and 14 operators now. An enumerator added after analysisMood or eq must replace it in
// these two lines.
static_assert(std::size(kFields) == size_t(SmartPlaylistRuleField::analysisMood) + 1);
static_assert(std::size(kOperators) == size_t(SmartPlaylistRuleOperator::eq) + 1);

const FieldInfo& info(SmartPlaylistRuleField field)
{
    // The field must be a declared enumerator, as its value is used directly as the index.
    return kFields[static_cast<int>(field)];
}

const OperatorInfo& info(SmartPlaylistRuleOperator op)
{
    return kOperators[static_cast<int>(op)];
}

// The value kinds as named in the stored JSON, in Kind order.
constexpr const char16_t* kValueKindNames[] = {u"string", u"int", u"intRange", u"bool", u"none"};

} // namespace

QString toText(SmartPlaylistMatch match)
{
    return match == SmartPlaylistMatch::all ? QStringLiteral("all") : QStringLiteral("any");
}

template <> std::optional<SmartPlaylistMatch> fromText(QStringView text)
{
    // Only these exact lower-case words are accepted, and other text gives nullopt instead of a
    // default.
    if (text == u"all")
        return SmartPlaylistMatch::all;
    if (text == u"any")
        return SmartPlaylistMatch::any;
    return std::nullopt;
}

QString toText(SmartPlaylistRuleField field)
{
    return QString::fromUtf16(info(field).text);
}

template <> std::optional<SmartPlaylistRuleField> fromText(QStringView text)
{
    // A linear, case-sensitive search of the stored texts: "play_count" is found, while "Play
    // count" and "PLAY_COUNT" give nullopt.
    for (const FieldInfo& entry : kFields)
        if (text == QStringView(entry.text))
            return entry.field;
    return std::nullopt;
}

QString displayName(SmartPlaylistRuleField field)
{
    return QString::fromUtf16(info(field).displayName);
}

const QList<SmartPlaylistRuleField>& allSmartPlaylistRuleFields()
{
    // The list is filled once, on the first call, and inherits the table's order, which is the
    // enumeration's order.
    static const QList<SmartPlaylistRuleField> fields = [] {
        QList<SmartPlaylistRuleField> list;
        for (const FieldInfo& entry : kFields)
            list.append(entry.field);
        return list;
    }();
    return fields;
}

// referencesTrackAnalysis() relies on this test, so a new field that comes from track analysis has
// to be added here.
bool isTrackAnalysisBacked(SmartPlaylistRuleField field)
{
    return field == SmartPlaylistRuleField::bpmAnalyzed || field == SmartPlaylistRuleField::analysisMood;
}

SmartPlaylistRuleField smartPlaylistRuleFieldFromSongsSortKey(SongsSortKey key)
{
    // There is no default case, which lets the compiler warn when a sort key is added without a
    // mapping. A key that matches no case falls through to title.
    switch (key) {
    case SongsSortKey::title: return SmartPlaylistRuleField::title;
    case SongsSortKey::artist: return SmartPlaylistRuleField::artist;
    case SongsSortKey::album: return SmartPlaylistRuleField::album;
    case SongsSortKey::year: return SmartPlaylistRuleField::year;
    case SongsSortKey::rating: return SmartPlaylistRuleField::rating;
    case SongsSortKey::plays: return SmartPlaylistRuleField::playCount;
    case SongsSortKey::recentlyPlayed: return SmartPlaylistRuleField::lastPlayedAt;
    case SongsSortKey::duration: return SmartPlaylistRuleField::durationSeconds;
    case SongsSortKey::trackNumber: return SmartPlaylistRuleField::trackNumber;
    case SongsSortKey::discNumber: return SmartPlaylistRuleField::discNumber;
    }
    return SmartPlaylistRuleField::title;
}

QString toText(SmartPlaylistRuleOperator op)
{
    return QString::fromUtf16(info(op).text);
}

template <> std::optional<SmartPlaylistRuleOperator> fromText(QStringView text)
{
    for (const OperatorInfo& entry : kOperators)
        if (text == QStringView(entry.text))
            return entry.op;
    return std::nullopt;
}

QString displayName(SmartPlaylistRuleOperator op)
{
    return QString::fromUtf16(info(op).displayName);
}

const QList<SmartPlaylistRuleOperator>& allSmartPlaylistRuleOperators()
{
    // Since equals and eq are both in the table, a list shown from this has two entries reading
    // "is".
    static const QList<SmartPlaylistRuleOperator> operators = [] {
        QList<SmartPlaylistRuleOperator> list;
        for (const OperatorInfo& entry : kOperators)
            list.append(entry.op);
        return list;
    }();
    return operators;
}

// --- value ---

SmartPlaylistRuleValue SmartPlaylistRuleValue::string(QString text)
{
    // Picks the variant alternative by position, as the other factories do, so no implicit
    // conversion can select a different one, for example between a number and a bool. The
    // positions must stay in line with the variant's order.
    return {decltype(payload)(std::in_place_index<0>, std::move(text))};
}

SmartPlaylistRuleValue SmartPlaylistRuleValue::integer(qint64 number)
{
    return {decltype(payload)(std::in_place_index<1>, number)};
}

SmartPlaylistRuleValue SmartPlaylistRuleValue::intRange(qint64 lower, qint64 upper)
{
    return {decltype(payload)(std::in_place_index<2>, IntRange{lower, upper})};
}

SmartPlaylistRuleValue SmartPlaylistRuleValue::boolean(bool flag)
{
    return {decltype(payload)(std::in_place_index<3>, flag)};
}

SmartPlaylistRuleValue SmartPlaylistRuleValue::none()
{
    return {};
}

QString SmartPlaylistRuleValue::stringValue() const
{
    // Text for reading, not for storage: the range 65 to 105 becomes the two numbers joined by an
    // en dash, a flag becomes Yes or No, and none becomes an empty string.
    switch (kind()) {
    case Kind::string: return *text();
    case Kind::integer: return QString::number(*number());
    case Kind::intRange: return QString::number(range()->lower) + QChar(0x2013) + QString::number(range()->upper);
    case Kind::boolean: return *flag() ? QStringLiteral("Yes") : QStringLiteral("No");
    case Kind::none: return {};
    }
    return {};
}

QJsonObject SmartPlaylistRuleValue::toJson() const
{
    // The kind's name wraps an object of positional members. A range of 65 to 105 becomes
    // {"intRange":{"_0":65,"_1":105}}, and none becomes {"none":{}}.
    QJsonObject inner;
    switch (kind()) {
    case Kind::string: inner.insert(QStringLiteral("_0"), *text()); break;
    case Kind::integer: inner.insert(QStringLiteral("_0"), *number()); break;
    case Kind::intRange:
        inner.insert(QStringLiteral("_0"), range()->lower);
        inner.insert(QStringLiteral("_1"), range()->upper);
        break;
    case Kind::boolean: inner.insert(QStringLiteral("_0"), *flag()); break;
    case Kind::none: break;
    }
    return QJsonObject{{QString::fromUtf16(kValueKindNames[static_cast<int>(kind())]), inner}};
}

SmartPlaylistRuleValue SmartPlaylistRuleValue::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // Exactly one kind name; members with other names are ignored.
    std::optional<Kind> found;
    int count = 0;
    // Walks the five entries of kValueKindNames, whose index is also the Kind. It does not stop at
    // the first hit, because a second kind name has to be noticed. A new kind means raising the 5.
    for (int index = 0; index < 5; ++index) {
        if (object.contains(QStringView(kValueKindNames[index]))) {
            found = static_cast<Kind>(index);
            ++count;
        }
    }
    // An empty object counts 0 and one with both "int" and "string" counts 2, and both are
    // refused. Past this point found is certain to hold a value, which the dereferences below
    // depend on.
    if (count != 1)
        throw JsonDecodingError(QStringLiteral("Invalid number of keys found, expected one."));
    const QStringView name(kValueKindNames[static_cast<int>(*found)]);
    // Done before the switch, so the content of "none" goes through the object conversion too,
    // though nothing is read from it.
    const QJsonObject inner = asObject(object.value(name), name);
    switch (*found) {
    case Kind::string: return string(asString(required(inner, u"_0"), u"_0"));
    case Kind::integer: return integer(asInt64(required(inner, u"_0"), u"_0"));
    case Kind::intRange:
        return intRange(asInt64(required(inner, u"_0"), u"_0"), asInt64(required(inner, u"_1"), u"_1"));
    case Kind::boolean: return boolean(asBool(required(inner, u"_0"), u"_0"));
    case Kind::none: return none();
    }
    return none();
}

// --- rule and sort ---

namespace {

QUuid uuidFromText(const QJsonValue& value)
{
    using namespace RecordJson;
    // QUuid::fromString() answers malformed text with a null id and no error, so the form is
    // checked first and a mismatch is reported under "id". Upper and lower case hex digits are
    // both accepted.
    static const Text::Regex form(u"[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    const QString text = asString(value, u"id");
    if (!form.matches(text))
        fail(u"id", u"expected UUID text");
    return QUuid::fromString(text);
}

SmartPlaylistRuleField fieldFrom(const QJsonValue& value, QStringView key)
{
    return RecordJson::asEnum<SmartPlaylistRuleField>(value, key,
                                                      [](QStringView t) { return fromText<SmartPlaylistRuleField>(t); });
}

} // namespace

QJsonObject SmartPlaylistRule::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("field"), kavro::toText(field)},
        {QStringLiteral("op"), kavro::toText(op)},
        {QStringLiteral("value"), value.toJson()},
    };
}

SmartPlaylistRule SmartPlaylistRule::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // Each member is decoded by itself, so a rule can pair any known field with any known operator
    // and any value kind. Code that applies rules cannot take a matching combination for granted.
    SmartPlaylistRule rule;
    rule.id = uuidFromText(required(object, u"id"));
    rule.field = fieldFrom(required(object, u"field"), u"field");
    rule.op = asEnum<SmartPlaylistRuleOperator>(required(object, u"op"), u"op",
                                                [](QStringView t) { return fromText<SmartPlaylistRuleOperator>(t); });
    rule.value = SmartPlaylistRuleValue::fromJson(asObject(required(object, u"value"), u"value"));
    return rule;
}

QJsonObject SmartPlaylistSort::toJson() const
{
    return QJsonObject{{QStringLiteral("field"), kavro::toText(field)}, {QStringLiteral("ascending"), ascending}};
}

SmartPlaylistSort SmartPlaylistSort::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    SmartPlaylistSort sort;
    sort.field = fieldFrom(required(object, u"field"), u"field");
    sort.ascending = asBool(required(object, u"ascending"), u"ascending");
    return sort;
}

// --- rule set ---

namespace {

bool anyRuleOn(const QList<SmartPlaylistRule>& rules, auto predicate)
{
    // Hands only the rule's field to the predicate and stops at the first hit. An empty rule list
    // gives false.
    return std::any_of(rules.cbegin(), rules.cend(), [&](const SmartPlaylistRule& rule) { return predicate(rule.field); });
}

} // namespace

bool SmartPlaylistRules::referencesTrackAnalysis() const
{
    // Only rules count, not the sort: a set sorted by bpmAnalyzed with no tempo or mood rule gives
    // false.
    return anyRuleOn(rules, [](SmartPlaylistRuleField field) { return isTrackAnalysisBacked(field); });
}

bool SmartPlaylistRules::referencesFavourites() const
{
    return anyRuleOn(rules, [](SmartPlaylistRuleField field) { return field == SmartPlaylistRuleField::isFavourite; });
}

bool SmartPlaylistRules::referencesRating() const
{
    return anyRuleOn(rules, [](SmartPlaylistRuleField field) { return field == SmartPlaylistRuleField::rating; });
}

std::optional<SmartPlaylistRules> SmartPlaylistRules::fromLibrarySearch(const QString& query, SmartPlaylistSort sort)
{
    // Outer white space is dropped and inner spaces stay, so "  blue moon " searches for "blue
    // moon". A blank query gives no rule set at all, rather than one whose only rule contains an
    // empty text.
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    SmartPlaylistRules rules;
    rules.version = 1;
    rules.match = SmartPlaylistMatch::all;
    rules.rules = {SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::search,
                                     SmartPlaylistRuleOperator::contains, SmartPlaylistRuleValue::string(trimmed)}};
    rules.sort = sort;
    return rules;
}

QJsonObject SmartPlaylistRules::toJson() const
{
    QJsonArray ruleArray;
    for (const SmartPlaylistRule& rule : rules)
        ruleArray.append(rule.toJson());
    // QJsonObject keeps its keys sorted, so these members come out alphabetically whatever the
    // order here. encodeJson() exists for text in the record's own order.
    QJsonObject object{
        {QStringLiteral("version"), version},
        {QStringLiteral("match"), kavro::toText(match)},
        {QStringLiteral("rules"), ruleArray},
        {QStringLiteral("sort"), sort.toJson()},
    };
    // No limit is expressed by leaving the key out, and fromJson() likewise leaves the limit unset
    // when the key is absent.
    if (limit)
        object.insert(QStringLiteral("limit"), *limit);
    return object;
}

SmartPlaylistRules SmartPlaylistRules::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    SmartPlaylistRules result;
    // The version is kept as read and not compared with currentVersion, so it does not affect how
    // the other members are decoded.
    result.version = asInt64(required(object, u"version"), u"version");
    result.match = asEnum<SmartPlaylistMatch>(required(object, u"match"), u"match",
                                              [](QStringView t) { return fromText<SmartPlaylistMatch>(t); });
    const QJsonArray ruleArray = asArray(required(object, u"rules"), u"rules");
    result.rules.reserve(ruleArray.size());
    // Rules keep their array order. An exception from one rule is not caught here, so a single bad
    // rule means no rule set rather than a shortened one.
    for (const QJsonValue& rule : ruleArray)
        result.rules.append(SmartPlaylistRule::fromJson(asObject(rule, u"rules")));
    result.sort = SmartPlaylistSort::fromJson(asObject(required(object, u"sort"), u"sort"));
    if (const auto limit = optional(object, u"limit"))
        result.limit = asInt64(*limit, u"limit");
    return result;
}

namespace {

void writeValue(JsonWriter& out, const SmartPlaylistRuleValue& value)
{
    // The streaming counterpart of SmartPlaylistRuleValue::toJson(), with the same names and
    // nesting. It opens two objects, one for the value and one for the kind's content, and the two
    // endObject() calls at the end close them. The caller must have just written the key this
    // value belongs to.
    out.beginObject().key(QStringView(kValueKindNames[static_cast<int>(value.kind())])).beginObject();
    switch (value.kind()) {
    case SmartPlaylistRuleValue::Kind::string: out.key(u"_0").value(*value.text()); break;
    case SmartPlaylistRuleValue::Kind::integer: out.key(u"_0").value(*value.number()); break;
    case SmartPlaylistRuleValue::Kind::intRange:
        out.key(u"_0").value(value.range()->lower).key(u"_1").value(value.range()->upper);
        break;
    case SmartPlaylistRuleValue::Kind::boolean: out.key(u"_0").value(*value.flag()); break;
    case SmartPlaylistRuleValue::Kind::none: break;
    }
    out.endObject().endObject();
}

} // namespace

QString SmartPlaylistRules::encodeJson() const
{
    // Members in the record's field order, so the stored text reads like the rule set.
    JsonWriter out;
    // The outer object and the rules array stay open across the loop and are closed after it, so
    // each begin call here needs its matching end below.
    out.beginObject().key(u"version").value(version).key(u"match").value(kavro::toText(match)).key(u"rules").beginArray();
    for (const SmartPlaylistRule& rule : rules) {
        out.beginObject()
            .key(u"id").value(rule.id.toString(QUuid::WithoutBraces).toUpper())
            .key(u"field").value(kavro::toText(rule.field))
            .key(u"op").value(kavro::toText(rule.op))
            .key(u"value");
        // Fills in the "value" key written just above, so nothing may be written between the two.
        writeValue(out, rule.value);
        out.endObject();
    }
    out.endArray().key(u"sort").beginObject().key(u"field").value(kavro::toText(sort.field));
    out.key(u"ascending").value(sort.ascending).endObject();
    // The limit goes last, after the sort object is closed and while the outer object is still
    // open.
    if (limit)
        out.key(u"limit").value(*limit);
    out.endObject();
    return QString::fromUtf8(out.bytes());
}

SmartPlaylistRules SmartPlaylistRules::decode(const QByteArray& utf8Json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8Json, &error);
    // Checked before the document's type, because a failed parse also leaves a document that is
    // not an object and would otherwise be reported with the wrong message.
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodingError(QStringLiteral("Smart playlist rules are not valid JSON: %1.").arg(error.errorString()));
    // Valid JSON can still have another top level: "[]" parses without error and is refused here.
    if (!document.isObject())
        throw JsonDecodingError(QStringLiteral("Smart playlist rules must be a JSON object."));
    return fromJson(document.object());
}

SmartPlaylistRules SmartPlaylistRules::decode(const QString& json)
{
    // Qt's JSON parser takes UTF-8 bytes, so text from encodeJson() is converted back before
    // parsing.
    return decode(json.toUtf8());
}

size_t qHash(const SmartPlaylistRuleValue& value, size_t seed) noexcept
{
    RecordHasher hasher(seed);
    // The kind goes in first, so values of different kinds feed different input even when their
    // content looks alike, such as the number 1 and the flag true. For none it is the only input.
    hasher.add(static_cast<int>(value.kind()));
    switch (value.kind()) {
    case SmartPlaylistRuleValue::Kind::string: hasher.add(*value.text()); break;
    case SmartPlaylistRuleValue::Kind::integer: hasher.add(*value.number()); break;
    case SmartPlaylistRuleValue::Kind::intRange: hasher.add(value.range()->lower).add(value.range()->upper); break;
    case SmartPlaylistRuleValue::Kind::boolean: hasher.add(*value.flag()); break;
    case SmartPlaylistRuleValue::Kind::none: break;
    }
    return hasher.result();
}

size_t qHash(const SmartPlaylistRule& rule, size_t seed) noexcept
{
    // The id is part of the hash, so two rules with the same condition but separate ids normally
    // hash differently.
    return RecordHasher(seed).add(rule.id).add(toText(rule.field)).add(toText(rule.op)).add(rule.value).result();
}

size_t qHash(const SmartPlaylistSort& sort, size_t seed) noexcept
{
    return RecordHasher(seed).add(toText(sort.field)).add(sort.ascending).result();
}

size_t qHash(const SmartPlaylistRules& rules, size_t seed) noexcept
{
    RecordHasher hasher(seed);
    // The number of rules is added ahead of the rules themselves, so lists of different length
    // differ from the start and the sort that follows is not confused with another rule.
    hasher.add(rules.version).add(toText(rules.match)).add(qsizetype(rules.rules.size()));
    for (const SmartPlaylistRule& rule : rules.rules)
        hasher.add(rule);
    // Rules are added in list order, so the same rules in another order normally give another
    // hash.
    return hasher.add(rules.sort).add(rules.limit).result();
}

} // namespace kavro
