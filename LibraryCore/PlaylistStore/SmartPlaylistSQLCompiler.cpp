/*
 * Compiles a set of smart playlist rules into SQL text and a matching argument list. Each public
 * compile function first checks the set as a whole, then turns every rule into one condition
 * through compileRule, which hands the field to a helper for favourites, tempo, mood, grouped
 * names or plain columns. The conditions are joined, put behind the visibility predicate and
 * completed with an order, a limit or an exclusion list. Placeholders are positional, so each step
 * must append its values in the order in which its text appears in the final statement. A tempo or
 * mood field, in a rule or in the sort, brings in the analysis join, and that one decision must
 * reach the FROM clause, the rules and the ORDER BY alike.
 */
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/PlaylistStore/SmartPlaylistSQLCompiler.h"

#include <algorithm>
#include <limits>

#include "LibraryCore/Database/SqlIdentifier.h"
#include "LibraryCore/Playlists/SmartPlaylistRulesError.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

// Named: the library's sources share unity translation units.
namespace SmartPlaylistSql {
namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Kind = SmartPlaylistRuleValue::Kind;

// The moods track analysis writes.
const QStringList kAnalysisMoods{QStringLiteral("party"), QStringLiteral("workout"), QStringLiteral("focus"),
                                 QStringLiteral("chill"), QStringLiteral("meditation"), QStringLiteral("melancholic")};

// Only builds the error, with the field's display name in it; the caller throws it.
SmartPlaylistRulesError wrongKind(const SmartPlaylistRule& rule)
{
    return SmartPlaylistRulesError::invalidValue(displayName(rule.field));
}

// Gives the rule's value as trimmed, non-empty text. A whole number is accepted as its digits, so
// an album rule holding the integer 1989 searches for "1989"; flags and ranges are refused.
QString requireString(const SmartPlaylistRule& rule)
{
    switch (rule.value.kind()) {
    case Kind::string: {
        const QString trimmed = rule.value.text()->trimmed();
        if (trimmed.isEmpty())
            throw SmartPlaylistRulesError::invalidValue(QStringLiteral("empty string"));
        return trimmed;
    }
    case Kind::integer: return QString::number(*rule.value.number());
    default: throw wrongKind(rule);
    }
}

// Optional sign, then digits only; no overflow.
std::optional<qint64> parseDecimal(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype index = 0;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        index = 1;
    }
    if (index == text.size())
        return std::nullopt;
    // Accumulated negatively so that the smallest value parses too.
    qint64 value = 0;
    // Works digit by digit below zero: "42" goes 0, -4, -42 and is negated at the end. Only ASCII
    // digits pass, so an inner space or a decimal point refuses the whole text.
    for (; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, because signed overflow is undefined. With -922337203685477580
        // so far, a next digit 8 is allowed and lands exactly on the minimum, while 9 raises the
        // bound to -922337203685477579 and is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart: "-9223372036854775808" parses, but the same
        // digits without the minus sign must be refused here, as negating them would overflow.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// Accepts a number stored as text as well as an integer: " 120 " gives 120. Text that does not
// parse is reported as it was stored, untrimmed.
qint64 requireInt(const SmartPlaylistRule& rule)
{
    switch (rule.value.kind()) {
    case Kind::string: {
        const QString& stored = *rule.value.text();
        if (const std::optional<qint64> parsed = parseDecimal(stored.trimmed()))
            return *parsed;
        throw SmartPlaylistRulesError::invalidValue(stored);
    }
    case Kind::integer: return *rule.value.number();
    default: throw wrongKind(rule);
    }
}

// Keeps the value's own type instead of converting it: the text "200" stays text and the integer
// 200 stays an integer. columnCondition picks its SQL form from that type. Unlike requireString,
// this lets an empty text through.
DatabaseValue requireIntOrString(const SmartPlaylistRule& rule)
{
    switch (rule.value.kind()) {
    case Kind::string: return DatabaseValue(rule.value.text()->trimmed());
    case Kind::integer: return DatabaseValue(*rule.value.number());
    default: throw wrongKind(rule);
    }
}

QString requireAnalysisMood(const SmartPlaylistRule& rule)
{
    const QString text = requireString(rule);
    // Matching ignores case, and the lower-case form is what gets bound: "Chill" becomes "chill".
    // The error keeps the user's own casing.
    const QString mood = text.toLower();
    if (!kAnalysisMoods.contains(mood))
        throw SmartPlaylistRulesError::invalidValue(QStringLiteral("unknown mood: ") + text);
    return mood;
}

// A day count becomes printf('-%d days', n): a negative n would read "--5 days", which SQLite
// takes for no date at all, so the rule would silently match nothing.
qint64 requireDays(const SmartPlaylistRule& rule)
{
    const qint64 days = requireInt(rule);
    if (days < 0)
        throw SmartPlaylistRulesError::invalidValue(QStringLiteral("day count must not be negative"));
    return days;
}

// The returned reference points into the rule's value, so it must not outlive the rule. The bounds
// are used as given; a lower bound above the upper one makes BETWEEN match nothing.
const SmartPlaylistRuleValue::IntRange& requireRange(const SmartPlaylistRule& rule)
{
    if (const auto* range = rule.value.range())
        return *range;
    throw SmartPlaylistRulesError::invalidValue(QStringLiteral("expected numeric range"));
}

QString favouriteCondition(const SmartPlaylistRule& rule, const SmartPlaylistCompileContext& context,
                           const QString& alias, QList<DatabaseValue>& arguments)
{
    bool wanted = false;
    switch (rule.value.kind()) {
    case Kind::string: {
        // Any other text, such as "no" or "0", means not a favourite. The word is lower-cased but
        // not trimmed.
        const QString word = rule.value.text()->toLower();
        wanted = word == u"1" || word == u"true" || word == u"yes";
        break;
    }
    case Kind::integer: wanted = *rule.value.number() != 0; break;
    case Kind::boolean: wanted = *rule.value.flag(); break;
    default: throw SmartPlaylistRulesError::invalidValue(QStringLiteral("expected yes/no for favourite"));
    }
    // With no favourites the answer is the same for every track, so a constant stands in for the
    // list: "0" matches nothing, "1" matches everything. No argument is appended, in keeping with
    // the missing placeholders.
    if (context.favouriteTrackIds.isEmpty())
        return wanted ? QStringLiteral("0") : QStringLiteral("1");
    // Ascending, so one set compiles to one statement text.
    QList<qint64> ids(context.favouriteTrackIds.cbegin(), context.favouriteTrackIds.cend());
    std::sort(ids.begin(), ids.end());
    QStringList marks;
    marks.reserve(ids.size());
    // One placeholder and one argument per id, added together so that they cannot drift apart.
    // Favourites {7, 3} with alias t give "t.id IN (?, ?)" bound to 3 and 7.
    for (const qint64 id : ids) {
        marks.append(QStringLiteral("?"));
        arguments.append(DatabaseValue(id));
    }
    return alias + (wanted ? QStringLiteral(".id IN (") : QStringLiteral(".id NOT IN (")) + marks.join(u", ") + u')';
}

QString bpmCondition(const SmartPlaylistRule& rule, const QString& column, QList<DatabaseValue>& arguments)
{
    // Deferred until an operator asks for it: a between rule holds a range, which requireInt would
    // refuse, and an unsupported operator should be reported as such rather than as a bad value.
    const auto number = [&] { return DatabaseValue(double(requireInt(rule))); };
    QString op;
    switch (rule.op) {
    case Op::gt: op = QStringLiteral(" > ?"); break;
    case Op::gte: op = QStringLiteral(" >= ?"); break;
    case Op::lt: op = QStringLiteral(" < ?"); break;
    case Op::lte: op = QStringLiteral(" <= ?"); break;
    case Op::between: {
        const auto& range = requireRange(rule);
        arguments << DatabaseValue(double(range.lower)) << DatabaseValue(double(range.upper));
        return column + QStringLiteral(" BETWEEN ? AND ?");
    }
    // Tempos are stored with fractions, so equality compares the rounded value: 120 matches 119.5
    // and 120.4 but not 120.5. Wrapping the column in ROUND also stops an index on it from
    // helping, which is why filterFirstIsNarrow leaves this operator out.
    case Op::eq:
        arguments.append(number());
        return QStringLiteral("ROUND(") + column + QStringLiteral(") = ?");
    default: throw SmartPlaylistRulesError::unsupportedOperator(toText(rule.op));
    }
    arguments.append(number());
    return column + op;
}

QString moodCondition(const SmartPlaylistRule& rule, const QString& column, QList<DatabaseValue>& arguments)
{
    switch (rule.op) {
    case Op::equals:
    case Op::eq:
        arguments.append(DatabaseValue(requireAnalysisMood(rule)));
        return column + QStringLiteral(" = ?");
    // In SQL, NULL != 'chill' is NULL rather than true, so without the IS NULL test an analysed
    // track that has no mood would drop out of an "is not" rule.
    case Op::notEquals:
        arguments.append(DatabaseValue(requireAnalysisMood(rule)));
        return u'(' + column + QStringLiteral(" IS NULL OR ") + column + QStringLiteral(" != ?)");
    default: throw SmartPlaylistRulesError::unsupportedOperator(toText(rule.op));
    }
}

// Text columns compare by search's fold (Text::searchFolded), so a rule finds what a search finds:
// NOCASE folds ASCII alone ("морская" missed "Морская", "istanbul" "İstanbul"). Other columns keep SQLite's comparison, the number in "200" meeting a stored 200.0.
QString columnCondition(const SmartPlaylistRule& rule, const QString& c, QList<DatabaseValue>& arguments, bool textColumn)
{
    // Chooses among three spellings of the same comparison by the type of the value: the integer
    // form, the folded form for text on a text column, or the NOCASE form for text on any other
    // column. It appends exactly one argument, so each form passed in must hold exactly one "?".
    const auto intOrText = [&](const QString& integerForm, const QString& textForm, const QString& foldedForm) {
        const DatabaseValue value = requireIntOrString(rule);
        if (value.type() != DatabaseValue::Type::Text) {
            arguments.append(value);
            return integerForm;
        }
        arguments.append(textColumn ? DatabaseValue(Text::searchFolded(*value.toText())) : value);
        return textColumn ? foldedForm : textForm;
    };
    // The fold is compared where it is made: no folded copy of each row's text.
    const QString equalsFolded = QStringLiteral("kavro_folded_equals(") + c + QStringLiteral(", ?)");
    const QString containsFolded = QStringLiteral("kavro_folded_contains(") + c + QStringLiteral(", ?)");
    // The value is text to find: "%" and "_" in it are literal, as in the search. Folded once.
    const auto pattern = [&] {
        // The folded function takes the words as they are, so they need folding but no LIKE
        // escaping or surrounding "%".
        if (textColumn) {
            arguments.append(DatabaseValue(Text::searchFolded(requireString(rule))));
            return;
        }
        QString text = requireString(rule);
        // The backslash must be escaped first. "50%" becomes "50\%" and is bound as "%50\%%";
        // doubling backslashes afterwards would give "50\\%", an escaped backslash followed by a
        // live wildcard.
        text.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
        arguments.append(DatabaseValue(u'%' + text + u'%'));
    };
    // The operator text carries its own placeholder, and requireInt runs before the text is
    // returned, so a value that is not a number throws with nothing appended.
    const auto number = [&](const char16_t* op) {
        arguments.append(DatabaseValue(requireInt(rule)));
        return c + QString::fromUtf16(op);
    };
    switch (rule.op) {
    case Op::equals:
    case Op::eq:
        return intOrText(c + QStringLiteral(" = ?"), c + QStringLiteral(" = ? COLLATE NOCASE"), equalsFolded);
    // A track with no value counts as different from any value, hence the IS NULL branch in all
    // three forms; a bare != would leave such tracks out.
    case Op::notEquals:
        return intOrText(u'(' + c + QStringLiteral(" IS NULL OR ") + c + QStringLiteral(" != ?)"),
                         u'(' + c + QStringLiteral(" IS NULL OR ") + c + QStringLiteral(" != ? COLLATE NOCASE)"),
                         u'(' + c + QStringLiteral(" IS NULL OR NOT ") + equalsFolded + u')');
    case Op::contains:
        pattern();
        return textColumn ? containsFolded
                          : c + QStringLiteral(" LIKE ? ESCAPE '\\' COLLATE NOCASE");
    // Binds the same pattern as contains and, like notEquals, keeps the tracks whose column is
    // NULL.
    case Op::notContains:
        pattern();
        return textColumn ? u'(' + c + QStringLiteral(" IS NULL OR NOT ") + containsFolded + u')'
                          : u'(' + c + QStringLiteral(" IS NULL OR ") + c + QStringLiteral(" NOT LIKE ? ESCAPE '\\' COLLATE NOCASE)");
    case Op::gt: return number(u" > ?");
    case Op::gte: return number(u" >= ?");
    case Op::lt: return number(u" < ?");
    case Op::lte: return number(u" <= ?");
    case Op::between: {
        const auto& range = requireRange(rule);
        arguments << DatabaseValue(range.lower) << DatabaseValue(range.upper);
        return c + QStringLiteral(" BETWEEN ? AND ?");
    }
    case Op::isNull: return c + QStringLiteral(" IS NULL");
    case Op::isNotNull: return c + QStringLiteral(" IS NOT NULL");
    // A missing date counts as older than any span, so never-played tracks match. For 30 days the
    // limit is datetime('now', '-30 days'), computed by SQLite in UTC when the statement runs, not
    // when it is compiled.
    case Op::olderThanDays:
        arguments.append(DatabaseValue(requireDays(rule)));
        return u'(' + c + QStringLiteral(" IS NULL OR ") + c + QStringLiteral(" < datetime('now', printf('-%d days', ?)))");
    // The exact complement of olderThanDays for the same count: the boundary moment belongs here,
    // and a NULL date fails the comparison and stays out.
    case Op::withinLastDays:
        arguments.append(DatabaseValue(requireDays(rule)));
        return c + QStringLiteral(" >= datetime('now', printf('-%d days', ?))");
    }
    throw SmartPlaylistRulesError::unsupportedOperator(toText(rule.op));
}

// "is" and "is not" over artists and albums match as the lists group the names, through the
// grouping keys ("élan" is "ÉLAN" and a decomposed "Élan"; an album "café" is "CAFÉ"); "contains"
// finds what a search for the words finds ("beyonce" finds "Beyoncé"), as the other text rules do.
QString groupingKeyCondition(const SmartPlaylistRule& rule, const QString& c, QStringView keyFunction,
                             QList<DatabaseValue>& arguments)
{
    // The same key function wraps the column and the bound value, so the raw name is bound and
    // SQLite folds both sides alike: kavro_artist_key(t.artist) = kavro_artist_key(?). The
    // connection that runs the statement must have these functions registered.
    const QString key = keyFunction.toString() + u'(' + c + u')';
    const QString value = keyFunction.toString() + QStringLiteral("(?)");
    const auto bound = [&] { arguments.append(DatabaseValue(requireString(rule))); };
    switch (rule.op) {
    case Op::equals:
    case Op::eq: bound(); return key + QStringLiteral(" = ") + value;
    case Op::notEquals: bound(); return u'(' + c + QStringLiteral(" IS NULL OR ") + key + QStringLiteral(" != ") + value + u')';
    default: return columnCondition(rule, c, arguments, true);
    }
}

// The sort counts as well as the rules. Since the join is an inner one, sorting by tempo alone
// already limits the playlist to tracks with a complete analysis.
bool needsTrackAnalysis(const SmartPlaylistRules& rules)
{
    return rules.referencesTrackAnalysis() || isTrackAnalysisBacked(rules.sort.field);
}

// The checks every entry point makes before any rule, in order.
void checkPreparation(const SmartPlaylistRules& rules)
{
    if (rules.version != SmartPlaylistRules::currentVersion)
        throw SmartPlaylistRulesError::unsupportedVersion(rules.version);
    // With no rules the joined condition would be "()", which is not valid SQL.
    if (rules.rules.isEmpty())
        throw SmartPlaylistRulesError::emptyRules();
}

// SQLite reads a negative LIMIT as none, which would lift the cap; zero shows an empty playlist
// that can never fill. Both are mistakes in the rules, refused where every stored set is compiled.
void checkLimit(const SmartPlaylistRules& rules)
{
    if (rules.limit && *rules.limit < 1)
        throw SmartPlaylistRulesError::invalidValue(QStringLiteral("limit must be positive"));
}

// The parts that selects, counts and samples have in common. The arguments cover the condition
// only, so whoever adds placeholders after it, such as excluded ids or a limit, must append their
// values afterwards in the same order.
struct Body {
    bool join = false;
    QString from;       // the FROM clause
    QString condition;  // "WHERE " V " AND (" rules ")"
    QList<DatabaseValue> arguments;
};

SmartPlaylistCondition ruleConditions(const SmartPlaylistRules& rules, const SmartPlaylistCompileContext& context,
                                      const QString& alias)
{
    // The alias is spliced into the SQL text, since a name cannot be bound as a parameter, so it
    // is checked before any text is built from it.
    SqlIdentifier::requirePlain(alias);
    SmartPlaylistCondition condition;
    // Decided once for the whole set before any rule is compiled, because compileRule refuses a
    // tempo or mood rule when told that there is no join.
    condition.joinTrackAnalysis = needsTrackAnalysis(rules);
    QStringList conditions;
    conditions.reserve(rules.rules.size());
    for (const SmartPlaylistRule& rule : rules.rules)
        conditions.append(
            SmartPlaylistSQLCompiler::compileRule(rule, context, alias, condition.joinTrackAnalysis, condition.arguments));
    const QString joiner = rules.match == SmartPlaylistMatch::all ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
    // The parentheses keep an OR group together: in "visible AND a OR b", a hidden track that
    // satisfies b would get through.
    condition.sql = u'(' + conditions.join(joiner) + u')';
    return condition;
}

Body compileBody(const SmartPlaylistRules& rules, const SmartPlaylistCompileContext& context, const QString& alias)
{
    SmartPlaylistCondition condition = ruleConditions(rules, context, alias);
    Body body;
    body.join = condition.joinTrackAnalysis;
    body.arguments = std::move(condition.arguments);
    body.from = SmartPlaylistSQLCompiler::fromClause(alias, body.join);
    // Nothing is bound for the visibility predicate although it stands before the rules, so its
    // text must contain no placeholder.
    body.condition = QStringLiteral("WHERE ") + LibraryRepository::browseVisibleTracksPredicate(alias)
        + QStringLiteral(" AND ") + condition.sql;
    return body;
}

} // namespace
} // namespace SmartPlaylistSql

using namespace SmartPlaylistSql;

qint64 SmartPlaylistSQLCompiler::effectiveLimit(const SmartPlaylistRules& rules) noexcept
{
    // Caps from above only: a limit of 0 comes back as 0, so orderedSelect runs checkLimit before
    // binding the result.
    return rules.limit ? std::min(*rules.limit, SmartPlaylistRules::defaultResultLimit)
                       : SmartPlaylistRules::defaultResultLimit;
}

namespace SmartPlaylistSql {
namespace {

// The plans change how SQLite is steered, not which tracks come back or in what order.
enum class Plan {
    sqliteChooses,
    filterFirst,  // test every track, then sort the matches
    walkSort,     // the tracks in sort order from an index, stopping at the limit
};

// Sorts whose first key an index of the tracks gives in order.
bool sortHasIndex(SmartPlaylistRuleField field)
{
    // The text sorts are in the lists' own collation, which no index holds: walking them would sort
    // every track first.
    return field == Field::year;
}

// compile's statement with these columns.
SmartPlaylistCompiledQuery orderedSelect(const QString& columns, const SmartPlaylistRules& rules,
                                         const SmartPlaylistCompileContext& context, const QString& tableAlias,
                                         Plan plan = Plan::sqliteChooses)
{
    // The whole set is checked before any rule is compiled, so a wrong version or limit is
    // reported ahead of a bad rule value.
    checkPreparation(rules);
    checkLimit(rules);
    Body body = compileBody(rules, context, tableAlias);
    // The limit is the statement's last placeholder and the order clause binds nothing, so
    // appending it straight after the rule values keeps the positions right.
    body.arguments.append(DatabaseValue(SmartPlaylistSQLCompiler::effectiveLimit(rules)));
    QString order = SmartPlaylistSQLCompiler::orderClause(rules.sort, tableAlias, body.join);
    // Must match, character for character, what orderClause writes at the front of a year sort:
    // below, it is cut off by length and also recognised as a prefix.
    const QString unknownYearLast = u'(' + tableAlias + QStringLiteral(".year IS NULL) ASC, ");
    // Without the analysis join the replacement finds nothing and changes nothing. An ascending
    // year sort keeps its IS NULL term, because SQLite would otherwise put missing years first.
    if (plan == Plan::walkSort) {
        // The tracks drive the join, so the sort's index can: SQLite puts the analysis first otherwise.
        body.from.replace(QStringLiteral("\nINNER JOIN "), QStringLiteral("\nCROSS JOIN "));
        // Newest first already puts a missing year (the smallest value) last, and the year index can
        // give that order.
        if (rules.sort.field == Field::year && !rules.sort.ascending)
            order.remove(0, unknownYearLast.size());
    } else if (plan == Plan::filterFirst
               && (order.startsWith(tableAlias + QStringLiteral(".title ")) || order.startsWith(unknownYearLast))) {
        // "+" keeps SQLite off the title and year indexes: walked, a rare match costs a lookup per track.
        order.prepend(u'+');
    }
    // A "year > 1999" rule with alias t, walked newest first, ends as "ORDER BY t.year DESC,
    // t.title … ASC, t.id ASC" and "LIMIT ?", bound to 1999 and then the limit.
    return {QStringLiteral("SELECT ") + tableAlias + columns + u'\n' + body.from + u'\n' + body.condition
                + QStringLiteral("\nORDER BY ") + order + QStringLiteral("\nLIMIT ?"),
            body.arguments};
}

} // namespace
} // namespace SmartPlaylistSql

SmartPlaylistCompiledQuery SmartPlaylistSQLCompiler::compile(const SmartPlaylistRules& rules,
                                                             const SmartPlaylistCompileContext& context,
                                                             const QString& tableAlias)
{
    return orderedSelect(QStringLiteral(".*"), rules, context, tableAlias);
}

SmartPlaylistCompiledQuery SmartPlaylistSQLCompiler::compileIds(const SmartPlaylistRules& rules,
                                                                const SmartPlaylistCompileContext& context,
                                                                const QString& tableAlias)
{
    return orderedSelect(QStringLiteral(".id"), rules, context, tableAlias, Plan::filterFirst);
}

std::optional<SmartPlaylistCompiledQuery> SmartPlaylistSQLCompiler::compileIdsWalkingSort(
    const SmartPlaylistRules& rules, const SmartPlaylistCompileContext& context, const QString& tableAlias)
{
    if (!sortHasIndex(rules.sort.field)) {
        // Checked here too, so that a malformed set throws just as it does when the sort can be
        // walked, instead of passing for a mere absence of a plan.
        checkPreparation(rules);
        checkLimit(rules);
        return std::nullopt;
    }
    return orderedSelect(QStringLiteral(".id"), rules, context, tableAlias, Plan::walkSort);
}

bool SmartPlaylistSQLCompiler::filterFirstIsNarrow(const SmartPlaylistRules& rules) noexcept
{
    // Under OR, a track may match through another rule, so no single rule bounds the result. A
    // lone rule does so whichever way the set is matched.
    if (rules.match != SmartPlaylistMatch::all && rules.rules.size() > 1)
        return false;
    // Under AND one narrowing rule is enough, since every match must pass it. Tempo counts for
    // anything but the ROUND equality; mood counts only for equality, as "is not" keeps most moods
    // and the missing ones.
    return std::any_of(rules.rules.cbegin(), rules.rules.cend(), [](const SmartPlaylistRule& rule) {
        switch (rule.field) {
        case Field::bpmAnalyzed: return rule.op != Op::eq;
        case Field::analysisMood: return rule.op == Op::equals || rule.op == Op::eq;
        default: return false;
        }
    });
}

SmartPlaylistCompiledQuery SmartPlaylistSQLCompiler::compileCount(const SmartPlaylistRules& rules,
                                                                  const SmartPlaylistCompileContext& context,
                                                                  const QString& tableAlias)
{
    checkPreparation(rules);
    checkLimit(rules);
    // The sort does not appear in the count but still decides the join, so a tempo-sorted playlist
    // counts only its analysed tracks, the same ones compile can list.
    Body body = compileBody(rules, context, tableAlias);
    return {QStringLiteral("SELECT COUNT(*)\n") + body.from + u'\n' + body.condition, body.arguments};
}

SmartPlaylistCondition SmartPlaylistSQLCompiler::compileCondition(const SmartPlaylistRules& rules,
                                                                  const SmartPlaylistCompileContext& context,
                                                                  const QString& tableAlias)
{
    checkPreparation(rules);
    checkLimit(rules);
    return ruleConditions(rules, context, tableAlias);
}

SmartPlaylistCompiledQuery SmartPlaylistSQLCompiler::compileRandomSample(const SmartPlaylistRules& rules,
                                                                         const SmartPlaylistCompileContext& context,
                                                                         const QSet<qint64>& excludingIds, qint64 limit,
                                                                         const QString& tableAlias)
{
    checkPreparation(rules);
    // The rules' own limit plays no part in a sample, so the limit passed in is checked instead of
    // calling checkLimit.
    if (limit < 1)
        throw SmartPlaylistRulesError::invalidValue(QStringLiteral("limit must be positive"));
    Body body = compileBody(rules, context, tableAlias);
    QString sql = QStringLiteral("SELECT ") + tableAlias + QStringLiteral(".*\n") + body.from + u'\n' + body.condition;
    if (!excludingIds.isEmpty()) {
        QList<qint64> ids(excludingIds.cbegin(), excludingIds.cend());
        // A QSet has no fixed iteration order; sorting gives equal sets equal argument lists.
        std::sort(ids.begin(), ids.end());
        QStringList marks;
        for (const qint64 id : ids) {
            marks.append(QStringLiteral("?"));
            body.arguments.append(DatabaseValue(id));
        }
        // Can simply be added with AND because the condition already starts with WHERE and its
        // rules are parenthesised. The ids were appended after the rule values and before the
        // limit, matching this place in the text.
        sql += QStringLiteral(" AND ") + tableAlias + QStringLiteral(".id NOT IN (") + marks.join(u", ") + u')';
    }
    body.arguments.append(DatabaseValue(limit));
    return {sql + QStringLiteral("\nORDER BY RANDOM()\nLIMIT ?"), body.arguments};
}

QString SmartPlaylistSQLCompiler::compileRule(const SmartPlaylistRule& rule, const SmartPlaylistCompileContext& context,
                                              const QString& tableAlias, bool joinTrackAnalysis,
                                              QList<DatabaseValue>& arguments)
{
    // Tempo and mood columns live in "ta", which exists only when fromClause added the join.
    // Throwing here happens before anything is appended.
    if (isTrackAnalysisBacked(rule.field) && !joinTrackAnalysis)
        throw SmartPlaylistRulesError::unsupportedField(toText(rule.field));
    switch (rule.field) {
    case Field::search: {
        // A library search only finds what holds its words: any other operator would run as "contains".
        if (rule.op != Op::contains)
            throw SmartPlaylistRulesError::searchOperator(toText(rule.op));
        // Built aside, so a refused search appends nothing.
        QList<DatabaseValue> own;
        const QString condition = LibraryRepository::appendSmartPlaylistSearchMatch(requireString(rule), tableAlias, own);
        arguments.append(own);
        return condition;
    }
    case Field::isFavourite: return favouriteCondition(rule, context, tableAlias, arguments);
    case Field::bpmAnalyzed: return bpmCondition(rule, columnSQL(rule.field, tableAlias), arguments);
    case Field::analysisMood: return moodCondition(rule, columnSQL(rule.field, tableAlias), arguments);
    case Field::artist: return groupingKeyCondition(rule, columnSQL(rule.field, tableAlias), u"kavro_artist_key", arguments);
    case Field::album: return groupingKeyCondition(rule, columnSQL(rule.field, tableAlias), u"kavro_album_key", arguments);
    // These compare folded for every text operator, whereas artist and album use grouping keys for
    // equality and fold only for the rest.
    case Field::title:
    case Field::genre:
    case Field::composer: return columnCondition(rule, columnSQL(rule.field, tableAlias), arguments, true);
    default: return columnCondition(rule, columnSQL(rule.field, tableAlias), arguments, false);
    }
}

QString SmartPlaylistSQLCompiler::columnSQL(SmartPlaylistRuleField field, const QString& tableAlias)
{
    switch (field) {
    case Field::search:
    case Field::isFavourite: return tableAlias + QStringLiteral(".id");
    case Field::bpmAnalyzed: return QStringLiteral("ta.bpm_analyzed");
    case Field::analysisMood: return QStringLiteral("ta.analysis_mood");
    // The field's text form doubles as the column name in tracks, so changing one without the
    // other breaks every rule and sort on that field.
    default: return tableAlias + u'.' + toText(field);
    }
}

QString SmartPlaylistSQLCompiler::orderClause(const SmartPlaylistSort& sort, const QString& tableAlias,
                                              bool joinTrackAnalysis)
{
    const QString d = sort.ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    const QString& a = tableAlias;
    // Text sorts in the lists' collation (the Songs list's too), not SQLite's ASCII-only NOCASE.
    const QString collate = QStringLiteral(" COLLATE ") + QLatin1String(Collation::kSqlCollation) + u' ';
    // Every order ends in the id, so tracks with equal keys still have one fixed order. Without it
    // a limit could cut ties differently from one plan to the next.
    const QString titleThenId = a + QStringLiteral(".title") + collate + QStringLiteral("ASC, ") + a + QStringLiteral(".id ASC");
    // Without the join a tempo or mood column does not exist: such a sort falls back to title.
    const QString c = isTrackAnalysisBacked(sort.field) && !joinTrackAnalysis ? QString() : columnSQL(sort.field, a);
    switch (sort.field) {
    // These fields have no column to sort by, so the title stands in, in the chosen direction.
    case Field::search:
    case Field::isFavourite:
        return a + QStringLiteral(".title") + collate + d + QStringLiteral(", ") + a + QStringLiteral(".id ") + d;
    case Field::title:
    case Field::artist:
    case Field::album:
    case Field::genre:
    case Field::composer:
        return c + collate + d + QStringLiteral(", ") + a + QStringLiteral(".id ") + d;
    case Field::year:
    case Field::rating:
    case Field::lastPlayedAt:
    case Field::bpmAnalyzed:
        if (c.isEmpty())
            return titleThenId;
        // The IS NULL term is 0 for known values and 1 for missing ones, and it stays ascending,
        // so missing ones come last both ways: 1990, 2001, NULL ascending and 2001, 1990, NULL
        // descending.
        return u'(' + c + QStringLiteral(" IS NULL) ASC, ") + c + u' ' + d + QStringLiteral(", ") + titleThenId;
    default:
        if (c.isEmpty())
            return titleThenId;
        // No IS NULL term here, so SQLite's own rule applies: NULL sorts first ascending and last
        // descending.
        return c + u' ' + d + QStringLiteral(", ") + titleThenId;
    }
}

QString SmartPlaylistSQLCompiler::fromClause(const QString& tableAlias, bool joinTrackAnalysis)
{
    QString from = QStringLiteral("FROM tracks AS ") + tableAlias;
    // Being an inner join, this drops tracks without a complete analysis even when an OR rule on
    // another field would match them. The walking plan searches for the text "\nINNER JOIN ", so
    // the line break and spacing matter.
    if (joinTrackAnalysis)
        from += QStringLiteral("\nINNER JOIN track_analysis AS ta ON ta.track_id = ") + tableAlias
            + QStringLiteral(".id AND ta.status = 'complete'");
    return from;
}

} // namespace kavro
