/*
 * Builds the errors raised over smart playlist rules, each with its finished English sentence.
 * Every factory fills only the slot its kind has a use for: the number for a version, the text for
 * an offending field, operator or value; the other slots get 0 and an empty string.
 */
#include "LibraryCore/Playlists/SmartPlaylistRulesError.h"

namespace kavro {

SmartPlaylistRulesError SmartPlaylistRulesError::unsupportedVersion(qint64 version)
{
    return {Kind::unsupportedVersion,
            QStringLiteral("This smart playlist uses an unsupported rule version (%1).").arg(version), version, {}};
}

SmartPlaylistRulesError SmartPlaylistRulesError::unsupportedField(const QString& field)
{
    return {Kind::unsupportedField, QStringLiteral("Unsupported smart playlist field: %1.").arg(field), 0, field};
}

SmartPlaylistRulesError SmartPlaylistRulesError::unsupportedOperator(const QString& op)
{
    return {Kind::unsupportedOperator, QStringLiteral("Unsupported smart playlist operator: %1.").arg(op), 0, op};
}

SmartPlaylistRulesError SmartPlaylistRulesError::searchOperator(const QString& op)
{
    // Shares its kind with unsupportedOperator, so code that branches on kind() treats both alike
    // and only the sentence differs. The operator is kept in detail() although the sentence does
    // not name it.
    return {Kind::unsupportedOperator,
            QStringLiteral("A Search filter can only find songs that contain its words. Edit the filter to use \u201Ccontains\u201D."),
            0, op};
}

SmartPlaylistRulesError SmartPlaylistRulesError::invalidValue(const QString& what)
{
    return {Kind::invalidValue, QStringLiteral("Invalid smart playlist value: %1.").arg(what), 0, what};
}

SmartPlaylistRulesError SmartPlaylistRulesError::emptyRules()
{
    return {Kind::emptyRules, QStringLiteral("Add at least one rule to this smart playlist."), 0, {}};
}

SmartPlaylistRulesError SmartPlaylistRulesError::encodingFailed()
{
    return {Kind::encodingFailed, QStringLiteral("Could not save smart playlist rules."), 0, {}};
}

} // namespace kavro
