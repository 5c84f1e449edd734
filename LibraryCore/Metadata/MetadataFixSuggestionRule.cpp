/*
 * Defines the suggestion rules a user can switch off, with their stored names, display texts and
 * the finding kinds each one governs. The settings hold the names of the disabled rules, not of
 * the enabled ones, so a rule is on until its name is stored. For an analysis, the disabled rules
 * are loaded and their kinds are taken out of the full list of kinds. Kinds that belong to no
 * rule, such as missingYearOnTracks, therefore cannot be switched off here.
 */
#include "LibraryCore/Metadata/MetadataFixSuggestionRule.h"

#include <algorithm>

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

// These names are what the settings store, so changing one would make a saved choice unreadable
// and turn that rule back on. The display texts in title and help are not stored and carry no such
// tie.
QString toText(MetadataFixSuggestionRule rule)
{
    switch (rule) {
    case MetadataFixSuggestionRule::genreVocabulary: return QStringLiteral("genreVocabulary");
    case MetadataFixSuggestionRule::titleParentheticalPerformer: return QStringLiteral("titleParentheticalPerformer");
    case MetadataFixSuggestionRule::variousArtistsPath: return QStringLiteral("variousArtistsPath");
    case MetadataFixSuggestionRule::remixFolderInference: return QStringLiteral("remixFolderInference");
    case MetadataFixSuggestionRule::compilationAlbum: return QStringLiteral("compilationAlbum");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

template <> std::optional<MetadataFixSuggestionRule> fromText(QStringView text)
{
    // Searches the list from all(), so a rule missing there could be saved but never read back.
    // The match is exact, including case.
    for (MetadataFixSuggestionRule rule : MetadataFixSuggestionRules::all()) {
        if (toText(rule) == text)
            return rule;
    }
    return std::nullopt;
}

namespace MetadataFixSuggestionRules {

const QList<MetadataFixSuggestionRule>& all()
{
    // Created once and returned by reference, so callers can iterate over it without a copy.
    static const QList<MetadataFixSuggestionRule> rules{
        MetadataFixSuggestionRule::genreVocabulary,      MetadataFixSuggestionRule::titleParentheticalPerformer,
        MetadataFixSuggestionRule::variousArtistsPath,   MetadataFixSuggestionRule::remixFolderInference,
        MetadataFixSuggestionRule::compilationAlbum,
    };
    return rules;
}

QString title(MetadataFixSuggestionRule rule)
{
    switch (rule) {
    case MetadataFixSuggestionRule::genreVocabulary: return QStringLiteral("Genre vocabulary");
    case MetadataFixSuggestionRule::titleParentheticalPerformer: return QStringLiteral("Title credits in parentheses");
    case MetadataFixSuggestionRule::variousArtistsPath: return QStringLiteral("Various Artists folder layout");
    case MetadataFixSuggestionRule::remixFolderInference: return QStringLiteral("Remix folder inference");
    case MetadataFixSuggestionRule::compilationAlbum: return QStringLiteral("Compilation album hints");
    }
    return {};
}

QString help(MetadataFixSuggestionRule rule)
{
    switch (rule) {
    case MetadataFixSuggestionRule::genreVocabulary: return QStringLiteral("Normalize genre spellings.");
    case MetadataFixSuggestionRule::titleParentheticalPerformer:
        return QStringLiteral("Move Title (Performer) credits into artist when they disagree with the index.");
    case MetadataFixSuggestionRule::variousArtistsPath: return QStringLiteral("Compare tags with Various Artists folder names.");
    case MetadataFixSuggestionRule::remixFolderInference:
        return QStringLiteral("Infer tags from Artist - Album folders and remix filenames.");
    case MetadataFixSuggestionRule::compilationAlbum: return QStringLiteral("Flag compilation album-artist mismatches.");
    }
    return {};
}

// Returns references to static lists, which stay valid after the call. No kind appears under two
// rules, so switching off one rule never takes away a kind that another enabled rule governs.
const QList<MetadataFindingKind>& findingKinds(MetadataFixSuggestionRule rule)
{
    using K = MetadataFindingKind;
    static const QList<K> genre{K::genreVocabularyAliasSuggestion};
    // The rule covers more than its name says: switching it off also stops the album guest,
    // remixer, BPM, abbreviation, collaboration partner and ampersand suggestions.
    static const QList<K> title{
        K::titleParentheticalPerformerSuggestion,         K::titleAlbumGuestPerformerSuggestion,
        K::titleRemixerCreditSuggestion,                  K::titleBPMAnnotationSuggestion,
        K::titleCreditAbbreviationNormalizationSuggestion, K::titleCollaborationPartnerArtistsSuggestion,
        K::artistAmpersandCollaborationStemSuggestion,
    };
    static const QList<K> variousArtists{K::vaPathVersusIndexedHotSuggestion, K::vaIndexedStemEmbeddedVersusPathConvention};
    static const QList<K> remix{K::pathAttributedCanonicalSuggestion};
    static const QList<K> compilation{K::compilationAlbumCandidate, K::albumArtistAlbumConsensusConflict};
    switch (rule) {
    case MetadataFixSuggestionRule::genreVocabulary: return genre;
    case MetadataFixSuggestionRule::titleParentheticalPerformer: return title;
    case MetadataFixSuggestionRule::variousArtistsPath: return variousArtists;
    case MetadataFixSuggestionRule::remixFolderInference: return remix;
    case MetadataFixSuggestionRule::compilationAlbum: return compilation;
    }
    // A reference has to refer to some list, so a value outside the enumerators falls back to the
    // genre kinds.
    return genre;
}

} // namespace MetadataFixSuggestionRules

namespace MetadataFixSuggestionRulePreferences {

QSet<MetadataFixSuggestionRule> loadDisabledRules(const SettingsStore& settings)
{
    QSet<MetadataFixSuggestionRule> rules;
    for (const QString& raw : settings.stringListValue(disabledRulesKey).value_or(QStringList{})) {
        // Names that match no rule are skipped without an error. They are missing from the
        // returned set, so saving that set again removes them from the settings.
        if (const auto rule = fromText<MetadataFixSuggestionRule>(raw))
            rules.insert(*rule);
    }
    return rules;
}

void saveDisabledRules(SettingsStore& settings, const QSet<MetadataFixSuggestionRule>& rules)
{
    QStringList raw;
    for (MetadataFixSuggestionRule rule : rules)
        raw.append(toText(rule));
    // The set's iteration order is not fixed; sorting makes the same rules give the same stored
    // list.
    std::sort(raw.begin(), raw.end());
    settings.setStringList(disabledRulesKey, raw);
}

std::optional<QSet<MetadataFindingKind>> enabledFindingKindsForAnalyze(const SettingsStore& settings)
{
    const QSet<MetadataFixSuggestionRule> disabled = loadDisabledRules(settings);
    // No value means that no rule restricts the kinds, which the caller must tell apart from a
    // set. Stored names that are all unknown also end here.
    if (disabled.isEmpty())
        return std::nullopt;
    // Starts from every kind and subtracts, so kinds without a rule remain. Switching off
    // variousArtistsPath takes two of the 42 and leaves 40; with all five rules off, 29 are left.
    QSet<MetadataFindingKind> kinds(allMetadataFindingKinds().cbegin(), allMetadataFindingKinds().cend());
    for (MetadataFixSuggestionRule rule : disabled) {
        for (MetadataFindingKind kind : MetadataFixSuggestionRules::findingKinds(rule))
            kinds.remove(kind);
    }
    return kinds;
}

} // namespace MetadataFixSuggestionRulePreferences
} // namespace kavro
