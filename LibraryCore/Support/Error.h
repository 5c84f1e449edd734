// Base of every error the system throws. Areas derive their own error type with a kind enum;
// the one user-facing sentence comes from LibraryErrorDescription::userMessage.
#pragma once

#include <exception>
#include <optional>
#include <QByteArray>
#include <QString>

namespace kavro {

class Error : public std::exception {
public:
    explicit Error(QString description = {}) : m_description(std::move(description)), m_utf8(m_description.toUtf8()) {}

    // The platform-style description of the error (what any error can say about itself).
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    // Errors that carry their own user-facing wording override this; absent means "no wording of my own".
    virtual std::optional<QString> userFacingDescription() const { return std::nullopt; }

private:
    QString m_description;
    QByteArray m_utf8;
};

} // namespace kavro
