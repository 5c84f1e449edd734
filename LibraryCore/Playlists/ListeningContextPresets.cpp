/*
 * Builds each built-in preset as a function-local static, then lists, sorts and filters copies of
 * them. The five accessors feed catalog(), displayOrder() reorders a copy of that list, and
 * listenPresets() and explorePresets() divide whatever list they are given by the re-listen id.
 * Rule ids are random and made on first use, so a preset's text id is the key that holds from one
 * run to the next.
 */
#include "LibraryCore/Playlists/ListeningContextPresets.h"

#include <algorithm>

namespace kavro {

// The id alone decides, so a copy with another title or other rules still counts as discovery.
bool ListeningContextPreset::isDiscoveryPreset() const
{
    return id == ListeningContextPresets::rediscoverId;
}

namespace ListeningContextPresets {

namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;

// Makes a new random id per call: the meditation rules in deepFocus() and chillEvening() state the
// same condition under different ids.
SmartPlaylistRule rule(Field field, Op op, Value value)
{
    return SmartPlaylistRule{QUuid::createUuid(), field, op, std::move(value)};
}

ListeningContextPreset preset(QString id, QString title, QString subtitle, QString symbol, SmartPlaylistMatch match,
                              QList<SmartPlaylistRule> rules, SmartPlaylistSort sort)
{
    // Filled by position, so the order must follow the struct's members. The first four are all
    // strings, and swapping two would still compile. The closing true is playShuffle.
    return ListeningContextPreset{
        std::move(id),
        std::move(title),
        std::move(subtitle),
        std::move(symbol),
        SmartPlaylistRules{SmartPlaylistRules::currentVersion, match, std::move(rules), sort, playResultLimit},
        true,
    };
}

} // namespace

const ListeningContextPreset& deepFocus()
{
    // With "any", one rule is enough: a focus track at 140 BPM qualifies, and so does a 90 BPM
    // track of another mood.
    static const ListeningContextPreset value = preset(
        QStringLiteral("deep-focus"), QStringLiteral("Deep focus"), QStringLiteral("Steady, low-distraction tracks"),
        QStringLiteral("brain.head.profile"), SmartPlaylistMatch::any,
        {rule(Field::analysisMood, Op::equals, Value::string(QStringLiteral("focus"))),
         rule(Field::analysisMood, Op::equals, Value::string(QStringLiteral("meditation"))),
         rule(Field::bpmAnalyzed, Op::between, Value::intRange(65, 105))},
        {Field::title, true});
    return value;
}

const ListeningContextPreset& workout()
{
    // The false in the sort means descending, so the fastest tracks lead.
    static const ListeningContextPreset value = preset(
        QStringLiteral("workout"), QStringLiteral("Workout"), QStringLiteral("High-energy tracks with a driving tempo"),
        QStringLiteral("figure.run"), SmartPlaylistMatch::any,
        {rule(Field::analysisMood, Op::equals, Value::string(QStringLiteral("workout"))),
         rule(Field::bpmAnalyzed, Op::gte, Value::integer(128))},
        {Field::bpmAnalyzed, false});
    return value;
}

const ListeningContextPreset& chillEvening()
{
    // Both rules test the same field, so "all" would ask one mood to equal two different texts.
    static const ListeningContextPreset value = preset(
        QStringLiteral("chill-evening"), QStringLiteral("Chill evening"), QStringLiteral("Relaxed and meditative moods"),
        QStringLiteral("moon.stars"), SmartPlaylistMatch::any,
        {rule(Field::analysisMood, Op::equals, Value::string(QStringLiteral("chill"))),
         rule(Field::analysisMood, Op::equals, Value::string(QStringLiteral("meditation")))},
        {Field::title, true});
    return value;
}

const ListeningContextPreset& party()
{
    // The tempo range overlaps deepFocus(): a 100 BPM track fits both presets.
    static const ListeningContextPreset value = preset(
        QStringLiteral("party"), QStringLiteral("Party"), QStringLiteral("Upbeat, danceable tracks"),
        QStringLiteral("sparkles"), SmartPlaylistMatch::any,
        {rule(Field::analysisMood, Op::equals, Value::string(QStringLiteral("party"))),
         rule(Field::bpmAnalyzed, Op::between, Value::intRange(80, 118))},
        {Field::playCount, false});
    return value;
}

const ListeningContextPreset& rediscover()
{
    // Here both rules must hold: 12 plays with the last 100 days ago qualifies, 12 plays with the
    // last 10 days ago does not. The play count rule keeps out tracks that were never played.
    static const ListeningContextPreset value = preset(
        rediscoverId, QStringLiteral("Re-listen"), QStringLiteral("Tracks you loved but haven't played lately"),
        QStringLiteral("clock.arrow.circlepath"), SmartPlaylistMatch::all,
        {rule(Field::lastPlayedAt, Op::olderThanDays, Value::integer(90)),
         rule(Field::playCount, Op::gte, Value::integer(1))},
        {Field::playCount, false});
    return value;
}

const QList<ListeningContextPreset>& catalog()
{
    static const QList<ListeningContextPreset> presets{deepFocus(), workout(), chillEvening(), party(), rediscover()};
    return presets;
}

QList<ListeningContextPreset> displayOrder(const MatchCounts& matchCounts)
{
    QList<ListeningContextPreset> ordered = catalog();
    if (matchCounts.isEmpty())
        return ordered;
    // The sort must be stable to keep ties in catalog order. With workout 5, party 5 and
    // rediscover 9, the result is rediscover, workout, party, deep-focus, chill-evening.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        const qint64 ca = matchCounts.value(a.id, 0);
        const qint64 cb = matchCounts.value(b.id, 0);
        if ((ca > 0) != (cb > 0))
            return ca > 0;
        return ca > cb;
    });
    return ordered;
}

QList<ListeningContextPreset> listenPresets(const QList<ListeningContextPreset>& presets)
{
    QList<ListeningContextPreset> kept;
    for (const auto& preset : presets)
        if (!preset.isDiscoveryPreset())
            kept.append(preset);
    return kept;
}

QList<ListeningContextPreset> explorePresets(const QList<ListeningContextPreset>& presets)
{
    // The list is only searched for the id. The preset returned is the built-in one, so an altered
    // copy in the list is not passed on and duplicates yield a single entry.
    const bool listed = std::any_of(presets.cbegin(), presets.cend(), [](const auto& p) { return p.id == rediscoverId; });
    return listed ? QList<ListeningContextPreset>{rediscover()} : QList<ListeningContextPreset>{};
}

} // namespace ListeningContextPresets

} // namespace kavro
