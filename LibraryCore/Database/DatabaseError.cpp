/*
 * Turns an SQLite failure into an exception and picks the text a user sees. fromConnection() takes
 * the code, message, errno and file name from the handle straight away, because a later call on
 * that connection can replace them, and it reports corruption to DatabaseDamageSignal. After that,
 * userFacingDescription() works from the stored values and needs no connection.
 */
#include "LibraryCore/Database/DatabaseError.h"

#include "LibraryCore/Database/DatabaseDamageSignal.h"

#include <cerrno>
#include <sqlite3.h>

#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

namespace {

QString describe(int code, const std::optional<QString>& message)
{
    if (message && !message->isEmpty())
        return *message;
    return QString::fromUtf8(sqlite3_errstr(code));
}

} // namespace

// The base is initialised before the members, so describe() reads message before it is moved into
// m_message.
DatabaseError::DatabaseError(int extendedResultCode, std::optional<QString> message, QString sql, QStringList arguments)
    : Error(describe(extendedResultCode, message))
    , m_extendedResultCode(extendedResultCode)
    , m_message(std::move(message))
    , m_sql(std::move(sql))
    , m_arguments(std::move(arguments))
{
}

DatabaseError DatabaseError::fromConnection(sqlite3* db, int resultCode, QString sql, QStringList arguments)
{
    int code = resultCode;
    std::optional<QString> message;
    if (db) {
        // The handle's extended code is the precise one when it belongs to the same failure.
        const int extended = sqlite3_extended_errcode(db);
        // A result of 10 with an extended code of 266 matches (266 & 0xff is 10), so 266 is kept;
        // had the handle held 5, the caller's 10 would stand.
        if ((extended & 0xff) == (resultCode & 0xff))
            code = extended;
        // Copied at once, since SQLite owns this text and may overwrite it on the next call.
        if (const char* text = sqlite3_errmsg(db))
            message = QString::fromUtf8(text);
    }
    DatabaseError error(code, std::move(message), std::move(sql), std::move(arguments));
    if (db) {
        error.m_systemErrno = sqlite3_system_errno(db);
        if (const char* file = sqlite3_db_filename(db, "main"))
            error.m_databasePath = QString::fromUtf8(file);
    }
    // A file met damaged mid-run: whoever owns it checks it in full.
    if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB)
        DatabaseDamageSignal::notice(error.m_databasePath);
    return error;
}

// With no message given, the description falls back on SQLite's general text for the code.
DatabaseError DatabaseError::refusedWrite(int resultCode, QString databasePath)
{
    DatabaseError error(resultCode, std::nullopt);
    error.m_databasePath = std::move(databasePath);
    return error;
}

DatabaseError DatabaseError::misuse(QString message, QString sql)
{
    return DatabaseError(SQLITE_MISUSE, std::move(message), std::move(sql));
}

int DatabaseError::fileResultCode() const noexcept
{
    // m_systemErrno stays 0 unless fromConnection() set it, so errors made in other ways keep
    // their primary code.
    return resultCode() == SQLITE_IOERR && m_systemErrno == ENOSPC ? SQLITE_FULL : resultCode();
}

std::optional<QString> DatabaseError::userFacingDescription() const
{
    const QString text = m_message.value_or(description());
    if (resultCode() == SQLITE_BUSY || text.toLower().contains(QLatin1String("database is locked")))
        return LibraryErrorDescription::lockedDatabaseMessage.toString();
    // SQLITE_READONLY_DBMOVED goes through whole, because its primary code is plain
    // SQLITE_READONLY and would lose the fact that the file was moved. When no sentence comes
    // back, the checks below still apply.
    if (!m_databasePath.isEmpty())
        if (std::optional<QString> sentence = LibraryErrorDescription::libraryFileFailureSentence(
                extendedResultCode() == SQLITE_READONLY_DBMOVED ? extendedResultCode() : fileResultCode(), m_databasePath))
            return sentence;
    if (LibraryErrorDescription::isQueryLimitMessage(resultCode(), text))
        return LibraryErrorDescription::queryLimitMessage.toString();
    return text;
}

} // namespace kavro
