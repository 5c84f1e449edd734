// An SQLite failure raised by the database layer: the extended result code, SQLite's message,
// and the statement that failed with its arguments. The SQL and arguments are for a debugger or a
// crash report only; they may hold user data, so never log them. Plain value; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringList>

#include "LibraryCore/Support/Error.h"

struct sqlite3;

namespace kavro {

class DatabaseError : public Error {
public:
    DatabaseError(int extendedResultCode, std::optional<QString> message, QString sql = {},
                  QStringList arguments = {});

    // The error of the connection's last failing call, with that call's result code.
    static DatabaseError fromConnection(sqlite3* db, int resultCode, QString sql = {}, QStringList arguments = {});
    // A programming fault in the use of the layer (reentrant access, wrong argument count...).
    static DatabaseError misuse(QString message, QString sql = {});

    int extendedResultCode() const noexcept { return m_extendedResultCode; }
    // The primary result code: the low eight bits of the extended one (SQLITE_BUSY is 5...).
    int resultCode() const noexcept { return m_extendedResultCode & 0xff; }
    const std::optional<QString>& message() const noexcept { return m_message; }
    const QString& sql() const noexcept { return m_sql; }
    const QStringList& arguments() const noexcept { return m_arguments; }

    // SQLite's message, or the locked-library sentence when another connection holds the lock.
    std::optional<QString> userFacingDescription() const override;

private:
    int m_extendedResultCode;
    std::optional<QString> m_message;
    QString m_sql;
    QStringList m_arguments;
};

} // namespace kavro
