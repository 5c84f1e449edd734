// Why an equation block did not compile. Thrown by MilkdropEquationParser and by whoever compiles
// through it; the message is the whole payload (the offending token, the expected symbol or the
// unknown function's name).
#pragma once

#include "LibraryCore/Support/Error.h"

namespace kavro {

class MilkdropCompileError : public Error {
public:
    enum class Kind { unexpectedToken, unknownFunction };

    MilkdropCompileError(Kind kind, QString message) : Error(message), m_kind(kind), m_message(std::move(message)) {}

    static MilkdropCompileError unexpectedToken(QString message) { return {Kind::unexpectedToken, std::move(message)}; }
    static MilkdropCompileError unknownFunction(QString name) { return {Kind::unknownFunction, std::move(name)}; }

    Kind kind() const noexcept { return m_kind; }
    const QString& message() const noexcept { return m_message; }

    // A sentence for whoever shows an import failure.
    std::optional<QString> userFacingDescription() const override
    {
        if (m_kind == Kind::unknownFunction)
            return QStringLiteral("The preset's equations call \u201C%1\u201D, which is not a known function.").arg(m_message);
        return QStringLiteral("The preset's equations could not be read: unexpected %1.").arg(m_message);
    }

    friend bool operator==(const MilkdropCompileError& a, const MilkdropCompileError& b) noexcept
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    Kind m_kind;
    QString m_message;
};

} // namespace kavro
