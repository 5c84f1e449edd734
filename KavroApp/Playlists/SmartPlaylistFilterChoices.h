// The vocabulary of the smart playlist filter picker: the ten filter categories, the cards of the
// mood, favourites, recent-play, tempo and play-count steps with the rule each stands for, and the
// picker's slots, which build one rule and are seeded back from an edited one. Pure values; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QUuid>

#include "LibraryCore/Model/AnalysisMood.h"
#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"

namespace kavro {

// In the order of the picker's grid.
enum class SmartPlaylistFilterCategory { mood, genre, favourites, rating, recentlyPlayed, tempo, artist, album, search, playCount };

// The case name ("recentlyPlayed"), the category's identity.
QString toText(SmartPlaylistFilterCategory category);
template <> std::optional<SmartPlaylistFilterCategory> fromText(QStringView text);
const QList<SmartPlaylistFilterCategory>& allSmartPlaylistFilterCategories();
QString title(SmartPlaylistFilterCategory category);
QString subtitle(SmartPlaylistFilterCategory category);
QString symbol(SmartPlaylistFilterCategory category);
// Decided by the rule's field alone; none for fields the picker has no step for (title, year, …).
std::optional<SmartPlaylistFilterCategory> smartPlaylistFilterCategory(const SmartPlaylistRule& rule);

// What one option card of a configure step shows.
struct SmartPlaylistChoiceCard {
    QString title;
    QString subtitle;
    QString symbol;
    friend bool operator==(const SmartPlaylistChoiceCard&, const SmartPlaylistChoiceCard&) = default;
};

SmartPlaylistChoiceCard moodCard(AnalysisMood mood);
// The "Only favourites" card (true) or the "Exclude favourites" card (false).
SmartPlaylistChoiceCard favouritesCard(bool favouritesOnly);

enum class RecentPlayChoice { lastWeek, lastMonth, notRecently };
enum class TempoChoice { relaxed, groovy, energetic, intense, extreme };
enum class PlayCountChoice { neverPlayed, atLeastFive, atLeastTwenty };

QString toText(RecentPlayChoice choice);
QString toText(TempoChoice choice);
QString toText(PlayCountChoice choice);
const QList<RecentPlayChoice>& allRecentPlayChoices();
const QList<TempoChoice>& allTempoChoices();
const QList<PlayCountChoice>& allPlayCountChoices();
SmartPlaylistChoiceCard choiceCard(RecentPlayChoice choice);
SmartPlaylistChoiceCard choiceCard(TempoChoice choice);
SmartPlaylistChoiceCard choiceCard(PlayCountChoice choice);
// The choice's rule, with a new id.
SmartPlaylistRule makeRule(RecentPlayChoice choice);
SmartPlaylistRule makeRule(TempoChoice choice);
SmartPlaylistRule makeRule(PlayCountChoice choice);
// The choice a rule stands for: its own rules and a few near ones; none for anything else.
std::optional<RecentPlayChoice> recentPlayChoiceForRule(const SmartPlaylistRule& rule);
std::optional<TempoChoice> tempoChoiceForRule(const SmartPlaylistRule& rule);
std::optional<PlayCountChoice> playCountChoiceForRule(const SmartPlaylistRule& rule);

// The filter picker's state: one slot per category, none reset while the picker is open, and the id
// the built rule carries (the edited rule's, or a new one when adding).
struct SmartPlaylistFilterPickerSlots {
    QUuid editingRuleID = QUuid::createUuid();
    AnalysisMood selectedMood = AnalysisMood::chill;
    QString genreText;
    bool favouritesOnly = true;
    qint64 minimumRating = 4;
    RecentPlayChoice recentPlayChoice = RecentPlayChoice::lastWeek;
    TempoChoice tempoChoice = TempoChoice::groovy;
    QString artistText;
    QString albumText;
    QString searchText;
    PlayCountChoice playCountChoice = PlayCountChoice::atLeastFive;
    // The edited text rule's own operator ("does not contain", "is"…), kept for that field's slot:
    // the picker has no step for it, and saving the rule unchanged must not turn it around.
    std::optional<SmartPlaylistRuleField> textOperatorField;
    SmartPlaylistRuleOperator textOperator = SmartPlaylistRuleOperator::contains;

    // The edited rule as stored, given back as it is until the user changes a choice: the picker's
    // cards and stars cannot say every rule ("at most 2 stars", "fewer than 3 plays"), and saving
    // unchanged must never put the nearest card in its place. Whoever changes a slot resets it.
    std::optional<SmartPlaylistRule> keptRule;

    friend bool operator==(const SmartPlaylistFilterPickerSlots&, const SmartPlaylistFilterPickerSlots&) = default;

    // The kept rule when the category is its own, else the rule of the category's slot; editingRuleID
    // is its id either way.
    SmartPlaylistRule builtRule(SmartPlaylistFilterCategory category) const;
    // The rule of the category's slot, in the picker's own operators (texts trimmed) but for a text
    // slot seeded from a rule of another text operator, which keeps it.
    SmartPlaylistRule choicesRule(SmartPlaylistFilterCategory category) const;
    // The kept rule when it is the category's and its slot would build another: no card says it.
    const SmartPlaylistRule* unsaidRule(SmartPlaylistFilterCategory category) const;
    // Keeps the rule and seeds the slot of its field from it; a value of the wrong kind, or a field with
    // no slot, seeds nothing. The operator is looked at by the three choices and the text slots.
    void apply(const SmartPlaylistRule& rule);
};

} // namespace kavro
