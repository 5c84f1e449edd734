// Errors of evaluating or compiling smart playlist rules, with the sentence shown to the user.
#pragma once

#include "LibraryCore/Support/Error.h"

namespace kavro {

class SmartPlaylistRulesError : public Error {
public:
    enum class Kind { unsupportedVersion, unsupportedField, unsupportedOperator, invalidValue, emptyRules,
                      encodingFailed };

    static SmartPlaylistRulesError unsupportedVersion(qint64 version);
    static SmartPlaylistRulesError unsupportedField(const QString& field);
    static SmartPlaylistRulesError unsupportedOperator(const QString& op);
    // A search rule with an operator other than "contains".
    static SmartPlaylistRulesError searchOperator(const QString& op);
    static SmartPlaylistRulesError invalidValue(const QString& what);
    static SmartPlaylistRulesError emptyRules();
    static SmartPlaylistRulesError encodingFailed();

    Kind kind() const noexcept { return m_kind; }
    // The version found (unsupportedVersion) or the offending text (field, operator, value).
    qint64 version() const noexcept { return m_version; }
    const QString& detail() const noexcept { return m_detail; }

    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    SmartPlaylistRulesError(Kind kind, QString message, qint64 version, QString detail)
        : Error(std::move(message)), m_kind(kind), m_version(version), m_detail(std::move(detail)) {}

    Kind m_kind;
    qint64 m_version = 0;
    QString m_detail;
};

} // namespace kavro
