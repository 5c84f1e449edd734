/*
 * Turns the picker's choices into smart playlist rules and reads rules back into choices. Three
 * parts have to agree: the card texts, the makeRule functions that put the same numbers into a
 * rule, and the ...ForRule functions that recognise a rule by those numbers. When a rule is
 * edited, apply keeps it whole and seeds the slot of its field. builtRule then returns the kept
 * rule while it belongs to the requested category, and otherwise a rule that choicesRule makes
 * from the slot. unsaidRule compares the two to find a stored rule the cards cannot express. The
 * free functions share no changing state; it all sits in the slots.
 */
#include "KavroApp/Playlists/SmartPlaylistFilterChoices.h"

#include <algorithm>

namespace kavro {

namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;

// Each call draws a new random id, so two rules built from the same arguments still differ in id.
// Code that compares built rules has to leave the id out, as unsaidRule does.
SmartPlaylistRule newRule(Field field, Op op, Value value)
{
    return SmartPlaylistRule{QUuid::createUuid(), field, op, std::move(value)};
}

} // namespace

// These strings are also what fromText matches against, so changing one changes which text is
// accepted when reading back.
QString toText(SmartPlaylistFilterCategory category)
{
    // There is no default branch, here or in the other switches over enums, so a compiler that
    // warns about unhandled enumerators points at each place a new one needs a case.
    switch (category) {
    case SmartPlaylistFilterCategory::mood: return QStringLiteral("mood");
    case SmartPlaylistFilterCategory::genre: return QStringLiteral("genre");
    case SmartPlaylistFilterCategory::favourites: return QStringLiteral("favourites");
    case SmartPlaylistFilterCategory::rating: return QStringLiteral("rating");
    case SmartPlaylistFilterCategory::recentlyPlayed: return QStringLiteral("recentlyPlayed");
    case SmartPlaylistFilterCategory::tempo: return QStringLiteral("tempo");
    case SmartPlaylistFilterCategory::artist: return QStringLiteral("artist");
    case SmartPlaylistFilterCategory::album: return QStringLiteral("album");
    case SmartPlaylistFilterCategory::search: return QStringLiteral("search");
    case SmartPlaylistFilterCategory::playCount: return QStringLiteral("playCount");
    }
    // Every enumerator has returned by now; only a value cast from outside the enum gets here and
    // yields a null string.
    return {};
}

// Searches the category list and compares with toText, so there is no second table to keep in
// step. The match is exact and case-sensitive: "playCount" is found, "playcount" and an empty text
// give nullopt.
template <> std::optional<SmartPlaylistFilterCategory> fromText(QStringView text)
{
    for (SmartPlaylistFilterCategory category : allSmartPlaylistFilterCategories())
        if (text == toText(category))
            return category;
    return std::nullopt;
}

const QList<SmartPlaylistFilterCategory>& allSmartPlaylistFilterCategories()
{
    using C = SmartPlaylistFilterCategory;
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid. A category missing from this list could not be read back by fromText, and no
    // compiler warning would tell of it.
    static const QList<C> categories{C::mood,   C::genre,  C::favourites, C::rating, C::recentlyPlayed,
                                     C::tempo,  C::artist, C::album,      C::search, C::playCount};
    return categories;
}

QString title(SmartPlaylistFilterCategory category)
{
    switch (category) {
    case SmartPlaylistFilterCategory::mood: return QStringLiteral("Mood");
    case SmartPlaylistFilterCategory::genre: return QStringLiteral("Genre");
    case SmartPlaylistFilterCategory::favourites: return QStringLiteral("Favourites");
    case SmartPlaylistFilterCategory::rating: return QStringLiteral("Star rating");
    case SmartPlaylistFilterCategory::recentlyPlayed: return QStringLiteral("Recently played");
    case SmartPlaylistFilterCategory::tempo: return QStringLiteral("Tempo");
    case SmartPlaylistFilterCategory::artist: return QStringLiteral("Artist");
    case SmartPlaylistFilterCategory::album: return QStringLiteral("Album");
    case SmartPlaylistFilterCategory::search: return QStringLiteral("Search");
    case SmartPlaylistFilterCategory::playCount: return QStringLiteral("Play count");
    }
    return {};
}

QString subtitle(SmartPlaylistFilterCategory category)
{
    switch (category) {
    case SmartPlaylistFilterCategory::mood: return QStringLiteral("Chill, workout, party, and more");
    case SmartPlaylistFilterCategory::genre: return QStringLiteral("Rock, jazz, electronic\u2026");
    case SmartPlaylistFilterCategory::favourites: return QStringLiteral("Songs you\u2019ve marked with a heart");
    case SmartPlaylistFilterCategory::rating: return QStringLiteral("Only music you\u2019ve rated highly");
    case SmartPlaylistFilterCategory::recentlyPlayed: return QStringLiteral("Fresh listens or long-unplayed gems");
    case SmartPlaylistFilterCategory::tempo: return QStringLiteral("Slow, medium, or fast beats");
    case SmartPlaylistFilterCategory::artist: return QStringLiteral("Match an artist name");
    case SmartPlaylistFilterCategory::album: return QStringLiteral("Match an album name");
    case SmartPlaylistFilterCategory::search: return QStringLiteral("Words anywhere in your library");
    case SmartPlaylistFilterCategory::playCount: return QStringLiteral("Often played or never touched");
    }
    return {};
}

QString symbol(SmartPlaylistFilterCategory category)
{
    switch (category) {
    case SmartPlaylistFilterCategory::mood: return QStringLiteral("waveform.path");
    case SmartPlaylistFilterCategory::genre: return QStringLiteral("guitars");
    case SmartPlaylistFilterCategory::favourites: return QStringLiteral("heart.fill");
    case SmartPlaylistFilterCategory::rating: return QStringLiteral("star.fill");
    case SmartPlaylistFilterCategory::recentlyPlayed: return QStringLiteral("clock.arrow.circlepath");
    case SmartPlaylistFilterCategory::tempo: return QStringLiteral("metronome");
    case SmartPlaylistFilterCategory::artist: return QStringLiteral("person.fill");
    case SmartPlaylistFilterCategory::album: return QStringLiteral("square.stack.fill");
    case SmartPlaylistFilterCategory::search: return QStringLiteral("magnifyingglass");
    case SmartPlaylistFilterCategory::playCount: return QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90");
    }
    return {};
}

// The operator and value are ignored, so a rule can belong to a category although none of its
// cards matches. A play count rule of at least 3 is still playCount, for example; unsaidRule
// exists for such rules.
std::optional<SmartPlaylistFilterCategory> smartPlaylistFilterCategory(const SmartPlaylistRule& rule)
{
    switch (rule.field) {
    case Field::artist: return SmartPlaylistFilterCategory::artist;
    case Field::album: return SmartPlaylistFilterCategory::album;
    case Field::genre: return SmartPlaylistFilterCategory::genre;
    case Field::rating: return SmartPlaylistFilterCategory::rating;
    case Field::playCount: return SmartPlaylistFilterCategory::playCount;
    case Field::lastPlayedAt: return SmartPlaylistFilterCategory::recentlyPlayed;
    case Field::search: return SmartPlaylistFilterCategory::search;
    case Field::isFavourite: return SmartPlaylistFilterCategory::favourites;
    case Field::bpmAnalyzed: return SmartPlaylistFilterCategory::tempo;
    case Field::analysisMood: return SmartPlaylistFilterCategory::mood;
    // Listed one by one rather than left to a default, so that a new field calls for a decision
    // about its category. With nullopt, apply neither keeps the rule nor seeds a slot from it.
    case Field::title:
    case Field::composer:
    case Field::year:
    case Field::durationSeconds:
    case Field::libraryFolderId:
    case Field::trackNumber:
    case Field::discNumber: return std::nullopt;
    }
    return std::nullopt;
}

SmartPlaylistChoiceCard moodCard(AnalysisMood mood)
{
    switch (mood) {
    case AnalysisMood::party: return {QStringLiteral("Party"), QStringLiteral("Upbeat and social"), QStringLiteral("sparkles")};
    case AnalysisMood::workout: return {QStringLiteral("Workout"), QStringLiteral("High drive"), QStringLiteral("figure.run")};
    case AnalysisMood::focus:
        return {QStringLiteral("Focus"), QStringLiteral("Steady concentration"), QStringLiteral("brain.head.profile")};
    case AnalysisMood::chill: return {QStringLiteral("Chill"), QStringLiteral("Easy listening"), QStringLiteral("leaf")};
    case AnalysisMood::meditation: return {QStringLiteral("Meditation"), QStringLiteral("Calm and soft"), QStringLiteral("wind")};
    case AnalysisMood::melancholic:
        return {QStringLiteral("Melancholic"), QStringLiteral("Reflective"), QStringLiteral("cloud.rain")};
    }
    return {};
}

SmartPlaylistChoiceCard favouritesCard(bool favouritesOnly)
{
    if (favouritesOnly)
        return {QStringLiteral("Only favourites"), QStringLiteral("Songs you\u2019ve marked with a heart"), QStringLiteral("heart.fill")};
    return {QStringLiteral("Exclude favourites"), QStringLiteral("Hide songs you\u2019ve already loved"), QStringLiteral("heart.slash")};
}

QString toText(RecentPlayChoice choice)
{
    switch (choice) {
    case RecentPlayChoice::lastWeek: return QStringLiteral("lastWeek");
    case RecentPlayChoice::lastMonth: return QStringLiteral("lastMonth");
    case RecentPlayChoice::notRecently: return QStringLiteral("notRecently");
    }
    return {};
}

QString toText(TempoChoice choice)
{
    switch (choice) {
    case TempoChoice::relaxed: return QStringLiteral("relaxed");
    case TempoChoice::groovy: return QStringLiteral("groovy");
    case TempoChoice::energetic: return QStringLiteral("energetic");
    case TempoChoice::intense: return QStringLiteral("intense");
    case TempoChoice::extreme: return QStringLiteral("extreme");
    }
    return {};
}

QString toText(PlayCountChoice choice)
{
    switch (choice) {
    case PlayCountChoice::neverPlayed: return QStringLiteral("neverPlayed");
    case PlayCountChoice::atLeastFive: return QStringLiteral("atLeastFive");
    case PlayCountChoice::atLeastTwenty: return QStringLiteral("atLeastTwenty");
    }
    return {};
}

const QList<RecentPlayChoice>& allRecentPlayChoices()
{
    static const QList<RecentPlayChoice> choices{RecentPlayChoice::lastWeek, RecentPlayChoice::lastMonth,
                                                 RecentPlayChoice::notRecently};
    return choices;
}

const QList<TempoChoice>& allTempoChoices()
{
    static const QList<TempoChoice> choices{TempoChoice::relaxed, TempoChoice::groovy, TempoChoice::energetic,
                                            TempoChoice::intense, TempoChoice::extreme};
    return choices;
}

const QList<PlayCountChoice>& allPlayCountChoices()
{
    static const QList<PlayCountChoice> choices{PlayCountChoice::neverPlayed, PlayCountChoice::atLeastFive,
                                                PlayCountChoice::atLeastTwenty};
    return choices;
}

// The day counts in these texts repeat the numbers in makeRule: 7, 30 and 90. Changing one means
// changing the other, and the bounds in recentPlayChoiceForRule as well.
SmartPlaylistChoiceCard choiceCard(RecentPlayChoice choice)
{
    switch (choice) {
    case RecentPlayChoice::lastWeek:
        return {QStringLiteral("Played this week"), QStringLiteral("Listened to in the last 7 days"), QStringLiteral("calendar")};
    case RecentPlayChoice::lastMonth:
        return {QStringLiteral("Played this month"), QStringLiteral("Listened to in the last 30 days"),
                QStringLiteral("calendar.badge.clock")};
    case RecentPlayChoice::notRecently:
        return {QStringLiteral("Not played in 3 months"), QStringLiteral("Quiet for 90 days or more"), QStringLiteral("moon.zzz")};
    }
    return {};
}

// Neighbouring cards share their end value: 90 closes Relaxed and opens Groovy, 115 closes Groovy
// and opens Energetic. makeRule uses the same bounds, and tempoChoiceForRule depends on them too.
SmartPlaylistChoiceCard choiceCard(TempoChoice choice)
{
    switch (choice) {
    case TempoChoice::relaxed: return {QStringLiteral("Relaxed"), QStringLiteral("60\u201390 BPM"), QStringLiteral("tortoise")};
    case TempoChoice::groovy: return {QStringLiteral("Groovy"), QStringLiteral("90\u2013115 BPM"), QStringLiteral("figure.walk")};
    case TempoChoice::energetic:
        return {QStringLiteral("Energetic"), QStringLiteral("115\u2013130 BPM"), QStringLiteral("figure.run")};
    case TempoChoice::intense: return {QStringLiteral("Intense"), QStringLiteral("130\u2013170 BPM"), QStringLiteral("bolt.fill")};
    case TempoChoice::extreme: return {QStringLiteral("Extreme"), QStringLiteral("170+ BPM"), QStringLiteral("flame.fill")};
    }
    return {};
}

SmartPlaylistChoiceCard choiceCard(PlayCountChoice choice)
{
    switch (choice) {
    case PlayCountChoice::neverPlayed:
        return {QStringLiteral("Never played"), QStringLiteral("Zero plays in Kavro"), QStringLiteral("circle.dashed")};
    case PlayCountChoice::atLeastFive:
        return {QStringLiteral("Played a few times"), QStringLiteral("At least 5 plays"), QStringLiteral("5.circle")};
    case PlayCountChoice::atLeastTwenty:
        return {QStringLiteral("Played often"), QStringLiteral("At least 20 plays"), QStringLiteral("20.circle")};
    }
    return {};
}

// Each rule made here must be recognised by recentPlayChoiceForRule as the choice it came from.
// Otherwise editing a saved rule would open the step on another card.
SmartPlaylistRule makeRule(RecentPlayChoice choice)
{
    switch (choice) {
    case RecentPlayChoice::lastWeek: return newRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(7));
    case RecentPlayChoice::lastMonth: return newRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(30));
    case RecentPlayChoice::notRecently: return newRule(Field::lastPlayedAt, Op::olderThanDays, Value::integer(90));
    }
    return {};
}

// The first four choices are closed ranges held as an intRange, while extreme has no upper end and
// is a single number with gte. tempoChoiceForRule therefore has to read both kinds of value.
SmartPlaylistRule makeRule(TempoChoice choice)
{
    switch (choice) {
    case TempoChoice::relaxed: return newRule(Field::bpmAnalyzed, Op::between, Value::intRange(60, 90));
    case TempoChoice::groovy: return newRule(Field::bpmAnalyzed, Op::between, Value::intRange(90, 115));
    case TempoChoice::energetic: return newRule(Field::bpmAnalyzed, Op::between, Value::intRange(115, 130));
    case TempoChoice::intense: return newRule(Field::bpmAnalyzed, Op::between, Value::intRange(130, 170));
    case TempoChoice::extreme: return newRule(Field::bpmAnalyzed, Op::gte, Value::integer(170));
    }
    return {};
}

SmartPlaylistRule makeRule(PlayCountChoice choice)
{
    switch (choice) {
    // eq, not equals: the compiler reads the two alike, but only eq 0 is recognised as this card.
    case PlayCountChoice::neverPlayed: return newRule(Field::playCount, Op::eq, Value::integer(0));
    case PlayCountChoice::atLeastFive: return newRule(Field::playCount, Op::gte, Value::integer(5));
    case PlayCountChoice::atLeastTwenty: return newRule(Field::playCount, Op::gte, Value::integer(20));
    }
    return {};
}

std::optional<RecentPlayChoice> recentPlayChoiceForRule(const SmartPlaylistRule& rule)
{
    // Null when the value does not hold a single number. The check below must come before any use
    // of days.
    const qint64* days = rule.value.number();
    if (rule.field != Field::lastPlayedAt || !days)
        return std::nullopt;
    if (rule.op == Op::withinLastDays) {
        // The narrower window is tested first, since 7 days would also pass the test for a month.
        // Within 5 days gives lastWeek, within 14 gives lastMonth, and within 60 gives none.
        if (*days <= 7)
            return RecentPlayChoice::lastWeek;
        // The limit is 31 although the card's own rule says 30, so a rule written for a 31-day
        // month also selects this card.
        if (*days <= 31)
            return RecentPlayChoice::lastMonth;
        return std::nullopt;
    }
    // Longer gaps count as the same choice: older than 120 days gives notRecently, older than 60
    // gives none.
    if (rule.op == Op::olderThanDays && *days >= 90)
        return RecentPlayChoice::notRecently;
    return std::nullopt;
}

std::optional<TempoChoice> tempoChoiceForRule(const SmartPlaylistRule& rule)
{
    if (rule.field != Field::bpmAnalyzed)
        return std::nullopt;
    // Single-number rules are settled completely in this block; only a value without a single
    // number goes on to the range tests.
    if (const qint64* bpm = rule.value.number()) {
        // The higher limit is tested first, because 170 or more also passes the test for 130. At
        // least 180 gives extreme, at least 140 gives intense, and at least 120 gives none. The
        // intense card itself builds the range 130 to 170, so a rule of at least 130 selects that
        // card but is still reported by unsaidRule.
        if (rule.op == Op::gte) {
            if (*bpm >= 170)
                return TempoChoice::extreme;
            if (*bpm >= 130)
                return TempoChoice::intense;
        } else if (rule.op == Op::lt && *bpm <= 90) {
            return TempoChoice::relaxed;
        }
        return std::nullopt;
    }
    // Null when the value is not a range, which the next check turns into no choice.
    const SmartPlaylistRuleValue::IntRange* range = rule.value.range();
    if (rule.op != Op::between || !range)
        return std::nullopt;
    const qint64 lo = range->lower;
    const qint64 hi = range->upper;
    // Relaxed takes ranges that start at 60 or lower and end by 90, so 50 to 85 matches but 70 to
    // 80 does not. The next three need the whole range inside their band: 95 to 110 is groovy,
    // while 100 to 120 crosses 115 and gives none.
    if (lo <= 60 && hi <= 90)
        return TempoChoice::relaxed;
    if (lo >= 90 && hi <= 115)
        return TempoChoice::groovy;
    if (lo >= 115 && hi <= 130)
        return TempoChoice::energetic;
    if (lo >= 130 && hi <= 170)
        return TempoChoice::intense;
    // The upper end does not matter here, so 175 to 200 is extreme. The order counts at a shared
    // end: 170 to 170 has already been taken as intense by the test above.
    if (lo >= 170)
        return TempoChoice::extreme;
    return std::nullopt;
}

std::optional<PlayCountChoice> playCountChoiceForRule(const SmartPlaylistRule& rule)
{
    const qint64* count = rule.value.number();
    if (rule.field != Field::playCount || !count)
        return std::nullopt;
    // The larger count goes first, since 20 also passes the test for 5. At least 25 gives
    // atLeastTwenty, at least 7 gives atLeastFive, and at least 3 gives none.
    if (rule.op == Op::gte) {
        if (*count >= 20)
            return PlayCountChoice::atLeastTwenty;
        if (*count >= 5)
            return PlayCountChoice::atLeastFive;
        return std::nullopt;
    }
    if (rule.op == Op::eq && *count == 0)
        return PlayCountChoice::neverPlayed;
    return std::nullopt;
}

SmartPlaylistRule SmartPlaylistFilterPickerSlots::builtRule(SmartPlaylistFilterCategory category) const
{
    // An absent category never equals the requested one, so a kept rule from another category is
    // passed over and the slot is used. This is how the user can switch category without losing
    // the kept rule.
    SmartPlaylistRule rule = keptRule && smartPlaylistFilterCategory(*keptRule) == category ? *keptRule : choicesRule(category);
    // Replaces the stored rule's id or the random one from newRule, so repeated calls return the
    // same id for as long as editingRuleID is unchanged.
    rule.id = editingRuleID;
    return rule;
}

// The returned pointer leads into keptRule. It is valid only until keptRule is reset or assigned,
// or the slots object goes away.
const SmartPlaylistRule* SmartPlaylistFilterPickerSlots::unsaidRule(SmartPlaylistFilterCategory category) const
{
    if (!keptRule || smartPlaylistFilterCategory(*keptRule) != category)
        return nullptr;
    const SmartPlaylistRule said = choicesRule(category);
    // The ids are left out because choicesRule makes a new one each time. Take a stored play count
    // of at least 7: apply selects atLeastFive, whose rule says 5, so the values differ and the
    // kept rule is returned. With a stored 5 all three parts agree and the result is null.
    return said.field == keptRule->field && said.op == keptRule->op && said.value == keptRule->value ? nullptr : &*keptRule;
}

// Ignores keptRule, which is what lets unsaidRule compare the slot with it. The id is a new one on
// each call; builtRule replaces it.
SmartPlaylistRule SmartPlaylistFilterPickerSlots::choicesRule(SmartPlaylistFilterCategory category) const
{
    // Only one text field at a time can have an operator of its own. After a genre rule with
    // notContains is applied, the genre slot builds notContains while artist and album still build
    // contains.
    const auto textOperatorFor = [this](Field field) { return textOperatorField == field ? textOperator : Op::contains; };
    SmartPlaylistRule rule;
    switch (category) {
    case SmartPlaylistFilterCategory::mood:
        // The mood is stored as its text, and apply reads it back through fromText<AnalysisMood>,
        // so the two conversions must match.
        rule = newRule(Field::analysisMood, Op::equals, Value::string(toText(selectedMood)));
        break;
    case SmartPlaylistFilterCategory::genre:
        // Trimming happens here, not in apply or in the slot, so the slot keeps the text as it was
        // entered. A blank text still produces a rule, with an empty string as its value.
        rule = newRule(Field::genre, textOperatorFor(Field::genre), Value::string(genreText.trimmed()));
        break;
    case SmartPlaylistFilterCategory::favourites:
        rule = newRule(Field::isFavourite, Op::equals, Value::boolean(favouritesOnly));
        break;
    case SmartPlaylistFilterCategory::rating:
        rule = newRule(Field::rating, Op::gte, Value::integer(minimumRating));
        break;
    case SmartPlaylistFilterCategory::recentlyPlayed: rule = makeRule(recentPlayChoice); break;
    case SmartPlaylistFilterCategory::tempo: rule = makeRule(tempoChoice); break;
    case SmartPlaylistFilterCategory::artist:
        rule = newRule(Field::artist, textOperatorFor(Field::artist), Value::string(artistText.trimmed()));
        break;
    case SmartPlaylistFilterCategory::album:
        rule = newRule(Field::album, textOperatorFor(Field::album), Value::string(albumText.trimmed()));
        break;
    case SmartPlaylistFilterCategory::search:
        // Search always uses contains; textOperator is not consulted for it.
        rule = newRule(Field::search, Op::contains, Value::string(searchText.trimmed()));
        break;
    case SmartPlaylistFilterCategory::playCount: rule = makeRule(playCountChoice); break;
    }
    return rule;
}

// editingRuleID is not touched here. A caller that edits a rule has to set it as well, or
// builtRule gives the result the id the slots already had.
void SmartPlaylistFilterPickerSlots::apply(const SmartPlaylistRule& rule)
{
    // Only a rule with a category is kept, since builtRule and unsaidRule could never match any
    // other. A rule without one leaves an earlier keptRule in place.
    if (smartPlaylistFilterCategory(rule))
        keptRule = rule;
    // Null when the value is not text; each text case below then leaves its slot as it was.
    const QString* text = rule.value.text();
    // The operator is taken over only for the three free-text fields and these four operators.
    // Anything else leaves textOperatorField and textOperator unchanged.
    if (text && (rule.field == Field::artist || rule.field == Field::album || rule.field == Field::genre)
        && (rule.op == Op::contains || rule.op == Op::notContains || rule.op == Op::equals || rule.op == Op::notEquals)) {
        textOperatorField = rule.field;
        textOperator = rule.op;
    }
    switch (rule.field) {
    case Field::artist:
        if (text)
            artistText = *text;
        break;
    case Field::album:
        if (text)
            albumText = *text;
        break;
    case Field::genre:
        if (text)
            genreText = *text;
        break;
    case Field::search:
        if (text)
            searchText = *text;
        break;
    case Field::rating:
        // The slot holds 1 to 5 stars, so a stored 0 becomes 1 and a stored 7 becomes 5. Only the
        // slot is clamped; keptRule still has the original number. The explicit qint64 makes the
        // literal bounds the same type as the value, which std::clamp requires.
        if (const qint64* n = rule.value.number())
            minimumRating = std::clamp<qint64>(*n, 1, 5);
        break;
    case Field::isFavourite:
        if (const bool* flag = rule.value.flag())
            favouritesOnly = *flag;
        break;
    case Field::analysisMood:
        // Text that names no known mood leaves selectedMood unchanged instead of falling back to a
        // default.
        if (text)
            if (const std::optional<AnalysisMood> mood = fromText<AnalysisMood>(*text))
                selectedMood = *mood;
        break;
    case Field::lastPlayedAt:
        // This slot and the next two are always assigned, even when no card matches. Within 60
        // days, for instance, selects lastWeek, and unsaidRule still returns the stored rule
        // because 60 is not 7. The fallbacks equal the slots' initial values.
        recentPlayChoice = recentPlayChoiceForRule(rule).value_or(RecentPlayChoice::lastWeek);
        break;
    case Field::bpmAnalyzed: tempoChoice = tempoChoiceForRule(rule).value_or(TempoChoice::groovy); break;
    case Field::playCount:
        playCountChoice = playCountChoiceForRule(rule).value_or(PlayCountChoice::atLeastFive);
        break;
    case Field::title:
    case Field::composer:
    case Field::year:
    case Field::durationSeconds:
    case Field::libraryFolderId:
    case Field::trackNumber:
    case Field::discNumber: break;
    }
}

} // namespace kavro
