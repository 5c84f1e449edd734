// Turns a smart playlist's rules into parameterised SQLite statements over the tracks table: the
// ordered, capped list of matching tracks, their count, and a random sample. Builds text and an
// argument list only; opens nothing and keeps no state. Rule values only ever reach SQLite as bound
// arguments. Pure functions; any thread. Every entry point throws SmartPlaylistRulesError.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"

namespace kavro {

class Connection;

struct SmartPlaylistCompileContext {
    // The user's favourites at compile time; read only by is-favourite rules.
    QSet<qint64> favouriteTrackIds;

    friend bool operator==(const SmartPlaylistCompileContext&, const SmartPlaylistCompileContext&) = default;
};

struct SmartPlaylistCompiledQuery {
    QString sql;                     // one statement with "?" placeholders
    QList<DatabaseValue> arguments;  // one per placeholder, in order: integers, reals or texts

    friend bool operator==(const SmartPlaylistCompiledQuery&, const SmartPlaylistCompiledQuery&) = default;
};

// The rule conditions of a rule set alone, for callers that combine several rule sets in one
// statement.
struct SmartPlaylistCondition {
    QString sql;                     // the joined rule conditions, parenthesised
    QList<DatabaseValue> arguments;
    bool joinTrackAnalysis = false;  // reads the analysis table "ta" (a tempo or mood rule or sort)

    friend bool operator==(const SmartPlaylistCondition&, const SmartPlaylistCondition&) = default;
};

// The ids of compileIds and compileIdsWalkingSort, read: the walk first, stopped once it has run
// walkBudget of SQLite's steps, then, if it was stopped, the filter-first statement. Both give the
// same ids in the same order; only the cost differs. When the filter-first read is narrowed by an
// index (filterFirstIsNarrow), the walk also stops once an eighth of its budget shows that, at the
// rate it finds matches, it would need twice the budget.
struct SmartPlaylistOrderedIds {
    static constexpr int defaultWalkBudget = 250'000;  // about 10 ms of a warm walk on one core

    QList<qint64> ids;
    bool walked = false;  // the walk gave them

    static SmartPlaylistOrderedIds read(Connection& db, const SmartPlaylistCompiledQuery& filterFirst,
                                        const std::optional<SmartPlaylistCompiledQuery>& walk,
                                        int walkBudget = defaultWalkBudget, bool filterFirstIsNarrow = false);
};

struct SmartPlaylistSQLCompiler {
    // Every column of the matching tracks in the rules' sort order, at most the capped limit
    // (absent: defaultResultLimit; above it: defaultResultLimit; below 1: refused).
    static SmartPlaylistCompiledQuery compile(const SmartPlaylistRules& rules, const SmartPlaylistCompileContext& context,
                                              const QString& tableAlias);
    // The ids of compile's tracks alone, in its order and within its limit: the sort then carries
    // only the ids and their sort keys, not every column of every match kept. Every track is tested
    // before the sort (a title or year sort is kept off its index).
    static SmartPlaylistCompiledQuery compileIds(const SmartPlaylistRules& rules, const SmartPlaylistCompileContext& context,
                                                 const QString& tableAlias);
    // compileIds' ids by another plan, for sorts an index gives in order: the tracks are read in
    // that order and the read stops at the limit, so dense matches come in a few hundred lookups
    // while rare ones cost a lookup per track (compileIds tests them all and sorts the matches).
    // Absent for other sorts.
    static std::optional<SmartPlaylistCompiledQuery> compileIdsWalkingSort(const SmartPlaylistRules& rules,
                                                                           const SmartPlaylistCompileContext& context,
                                                                           const QString& tableAlias);
    // Whether every match must pass a tempo range or a mood rule, which the analysis table's indexes
    // give: the filter-first read then tests only those analyses' tracks, not every track.
    static bool filterFirstIsNarrow(const SmartPlaylistRules& rules) noexcept;
    // One row, one integer: how many tracks match (the limit plays no part, a present limit below 1
    // is still refused).
    static SmartPlaylistCompiledQuery compileCount(const SmartPlaylistRules& rules,
                                                   const SmartPlaylistCompileContext& context,
                                                   const QString& tableAlias);
    // Up to limit matching tracks in random order, leaving out the excluded ids; limit is not capped.
    static SmartPlaylistCompiledQuery compileRandomSample(const SmartPlaylistRules& rules,
                                                          const SmartPlaylistCompileContext& context,
                                                          const QSet<qint64>& excludingIds, qint64 limit,
                                                          const QString& tableAlias);

    // What compileCount puts after the visibility condition, with the same checks; the caller adds
    // the FROM clause (with the analysis join when asked for) and the visibility condition.
    static SmartPlaylistCondition compileCondition(const SmartPlaylistRules& rules,
                                                   const SmartPlaylistCompileContext& context,
                                                   const QString& tableAlias);

    // The limit compile binds: the rules' limit capped at defaultResultLimit, defaultResultLimit when
    // absent. Does not check it.
    static qint64 effectiveLimit(const SmartPlaylistRules& rules) noexcept;

    // --- Steps, public for their tests ---

    // The condition of one rule; its values are appended to arguments in placeholder order. Tempo
    // and mood rules need joinTrackAnalysis (else unsupportedField).
    static QString compileRule(const SmartPlaylistRule& rule, const SmartPlaylistCompileContext& context,
                               const QString& tableAlias, bool joinTrackAnalysis, QList<DatabaseValue>& arguments);
    static QString columnSQL(SmartPlaylistRuleField field, const QString& tableAlias);
    static QString orderClause(const SmartPlaylistSort& sort, const QString& tableAlias, bool joinTrackAnalysis);
    static QString fromClause(const QString& tableAlias, bool joinTrackAnalysis);
};

} // namespace kavro
