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
    // A write refused before it reached SQLite, with the code SQLite would give it, for the file.
    static DatabaseError refusedWrite(int resultCode, QString databasePath);
    // A programming fault in the use of the layer (reentrant access, wrong argument count...).
    static DatabaseError misuse(QString message, QString sql = {});

    int extendedResultCode() const noexcept { return m_extendedResultCode; }
    // The primary result code: the low eight bits of the extended one (SQLITE_BUSY is 5...).
    int resultCode() const noexcept { return m_extendedResultCode & 0xff; }
    const std::optional<QString>& message() const noexcept { return m_message; }
    const QString& sql() const noexcept { return m_sql; }
    const QStringList& arguments() const noexcept { return m_arguments; }
    // The file of the connection that failed (fromConnection); empty when unknown or in memory.
    const QString& databasePath() const noexcept { return m_databasePath; }
    // The primary code that says what happened to the file: an I/O error of a full disk (ENOSPC, as
    // when the journal's index file cannot grow) reads as SQLITE_FULL.
    int fileResultCode() const noexcept;

    // The locked-library sentence when another connection holds the lock; for a file that cannot be
    // written, read or opened, the sentence naming it (LibraryErrorDescription); else SQLite's message.
    std::optional<QString> userFacingDescription() const override;

private:
    int m_extendedResultCode;
    int m_systemErrno = 0;
    QString m_databasePath;
    std::optional<QString> m_message;
    QString m_sql;
    QStringList m_arguments;
};

} // namespace kavro
