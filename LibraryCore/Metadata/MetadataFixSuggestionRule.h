// The suggestion families the fix window lets the user switch off before an Analyze, the finding
// kinds each one covers, and the stored set of switched-off families. Pure apart from the settings
// store; main thread for the store.
#pragma once

#include <optional>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Metadata/MetadataFindingKind.h"
#include "LibraryCore/Model/EnumText.h"

namespace kavro {

class SettingsStore;

// Declaration order is the order the window lists them in.
enum class MetadataFixSuggestionRule {
    genreVocabulary,
    titleParentheticalPerformer,
    variousArtistsPath,
    remixFolderInference,
    compilationAlbum,
};

inline size_t qHash(MetadataFixSuggestionRule rule, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(rule), seed);
}

// The case name.
QString toText(MetadataFixSuggestionRule rule);
template <> std::optional<MetadataFixSuggestionRule> fromText(QStringView text);

namespace MetadataFixSuggestionRules {
const QList<MetadataFixSuggestionRule>& all();
// "Genre vocabulary", …
QString title(MetadataFixSuggestionRule rule);
// The switch's hover help.
QString help(MetadataFixSuggestionRule rule);
// The finding kinds an Analyze leaves out while the family is off.
const QList<MetadataFindingKind>& findingKinds(MetadataFixSuggestionRule rule);
} // namespace MetadataFixSuggestionRules

namespace MetadataFixSuggestionRulePreferences {
inline const QString disabledRulesKey = QStringLiteral("metadataFixDisabledSuggestionRules");

// Strings that name no family are skipped; a missing key gives the empty set.
QSet<MetadataFixSuggestionRule> loadDisabledRules(const SettingsStore& settings);
// Stored as the sorted case names.
void saveDisabledRules(SettingsStore& settings, const QSet<MetadataFixSuggestionRule>& rules);
// Nothing when no family is off (every kind runs); otherwise every kind but those of the families off.
std::optional<QSet<MetadataFindingKind>> enabledFindingKindsForAnalyze(const SettingsStore& settings);
} // namespace MetadataFixSuggestionRulePreferences

} // namespace kavro
