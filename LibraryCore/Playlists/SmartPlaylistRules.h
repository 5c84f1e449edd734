// A smart playlist's definition: conditions on track fields, all/any, a sort and an optional cap, and
// the JSON text kept in playlists.rules_json. Plain values; any thread. Validation happens when the
// rules are compiled to SQL, not here.
#pragma once

#include <optional>
#include <variant>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Model/SongsSortKey.h"

namespace kavro {

enum class SmartPlaylistMatch { all, any };

// For the plain column fields the text is also the tracks column name.
enum class SmartPlaylistRuleField {
    title,
    artist,
    album,
    genre,
    composer,
    year,
    rating,
    playCount,
    lastPlayedAt,
    durationSeconds,
    libraryFolderId,
    trackNumber,
    discNumber,
    search,
    isFavourite,
    bpmAnalyzed,
    analysisMood,
};

// equals and eq are distinct operators with the same label; only eq applies to analysed BPM.
enum class SmartPlaylistRuleOperator {
    equals,
    notEquals,
    contains,
    notContains,
    gt,
    gte,
    lt,
    lte,
    between,
    isNull,
    isNotNull,
    olderThanDays,
    withinLastDays,
    eq,
};

QString toText(SmartPlaylistMatch match);
template <> std::optional<SmartPlaylistMatch> fromText(QStringView text);

QString toText(SmartPlaylistRuleField field);
template <> std::optional<SmartPlaylistRuleField> fromText(QStringView text);
QString displayName(SmartPlaylistRuleField field);
const QList<SmartPlaylistRuleField>& allSmartPlaylistRuleFields();
// True for the fields backed by track audio analysis (analysed BPM, mood).
bool isTrackAnalysisBacked(SmartPlaylistRuleField field);
// The rule field matching a Songs-list sort key, to carry that sort into a smart playlist.
SmartPlaylistRuleField smartPlaylistRuleFieldFromSongsSortKey(SongsSortKey key);

QString toText(SmartPlaylistRuleOperator op);
template <> std::optional<SmartPlaylistRuleOperator> fromText(QStringView text);
QString displayName(SmartPlaylistRuleOperator op);
const QList<SmartPlaylistRuleOperator>& allSmartPlaylistRuleOperators();

// The operand of a rule: text, integer, integer range, yes/no, or nothing.
struct SmartPlaylistRuleValue {
    enum class Kind { string, integer, intRange, boolean, none };
    struct IntRange {
        qint64 lower = 0;
        qint64 upper = 0;
        friend bool operator==(const IntRange&, const IntRange&) = default;
    };

    // Alternatives in Kind order.
    std::variant<QString, qint64, IntRange, bool, std::monostate> payload = std::monostate{};

    friend bool operator==(const SmartPlaylistRuleValue&, const SmartPlaylistRuleValue&) = default;

    static SmartPlaylistRuleValue string(QString text);
    static SmartPlaylistRuleValue integer(qint64 number);
    static SmartPlaylistRuleValue intRange(qint64 lower, qint64 upper);
    static SmartPlaylistRuleValue boolean(bool flag);
    static SmartPlaylistRuleValue none();

    Kind kind() const noexcept { return static_cast<Kind>(payload.index()); }
    const QString* text() const noexcept { return std::get_if<QString>(&payload); }
    const qint64* number() const noexcept { return std::get_if<qint64>(&payload); }
    const IntRange* range() const noexcept { return std::get_if<IntRange>(&payload); }
    const bool* flag() const noexcept { return std::get_if<bool>(&payload); }

    // Display and editing text: the text, the number, "a–b" (en dash, no spaces), "Yes"/"No", or empty.
    QString stringValue() const;

    // One member named after the kind holding the payload under "_0" (and "_1"): {"int":{"_0":5}}.
    QJsonObject toJson() const;
    static SmartPlaylistRuleValue fromJson(const QJsonObject& object);
};

struct SmartPlaylistRule {
    QUuid id = QUuid::createUuid();
    SmartPlaylistRuleField field = SmartPlaylistRuleField::title;
    SmartPlaylistRuleOperator op = SmartPlaylistRuleOperator::contains;
    SmartPlaylistRuleValue value;

    friend bool operator==(const SmartPlaylistRule&, const SmartPlaylistRule&) = default;

    // "id" (upper-case UUID text), "field", "op", "value"; all required when read.
    QJsonObject toJson() const;
    static SmartPlaylistRule fromJson(const QJsonObject& object);
};

struct SmartPlaylistSort {
    SmartPlaylistRuleField field = SmartPlaylistRuleField::title;
    bool ascending = true;

    friend bool operator==(const SmartPlaylistSort&, const SmartPlaylistSort&) = default;

    QJsonObject toJson() const;
    static SmartPlaylistSort fromJson(const QJsonObject& object);
};

struct SmartPlaylistRules {
    static constexpr qint64 currentVersion = 1;
    static constexpr qint64 defaultResultLimit = 5000;

    qint64 version = currentVersion; // not checked when read; the compiler refuses other versions
    SmartPlaylistMatch match = SmartPlaylistMatch::all;
    QList<SmartPlaylistRule> rules;
    SmartPlaylistSort sort;
    std::optional<qint64> limit; // absent means defaultResultLimit

    friend bool operator==(const SmartPlaylistRules&, const SmartPlaylistRules&) = default;

    bool referencesTrackAnalysis() const;
    bool referencesFavourites() const;
    bool referencesRating() const;

    // The rule set that saves a Songs-list search: one search/contains rule on the trimmed query;
    // no value for a blank query.
    static std::optional<SmartPlaylistRules> fromLibrarySearch(const QString& query, SmartPlaylistSort sort);

    // "version", "match", "rules", "sort" required; "limit" left out when absent, null reads as absent.
    QJsonObject toJson() const;
    static SmartPlaylistRules fromJson(const QJsonObject& object);
    // Compact UTF-8 JSON text as stored in rules_json.
    QString encodeJson() const;
    // Throws JsonDecodingError for text that is not a JSON object of the form above.
    static SmartPlaylistRules decode(const QByteArray& utf8Json);
    static SmartPlaylistRules decode(const QString& json);
};

size_t qHash(const SmartPlaylistRuleValue& value, size_t seed = 0) noexcept;
size_t qHash(const SmartPlaylistRule& rule, size_t seed = 0) noexcept;
size_t qHash(const SmartPlaylistSort& sort, size_t seed = 0) noexcept;
size_t qHash(const SmartPlaylistRules& rules, size_t seed = 0) noexcept;

} // namespace kavro
