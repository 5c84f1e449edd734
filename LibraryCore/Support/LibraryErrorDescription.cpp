/*
 * Turns exceptions and SQLite result codes into sentences for the user. userMessage() starts from
 * an exception and its own words, while libraryFileFailureSentence() starts from a result code and
 * a path, and also asks the file system what stands in the way. Messages are recognised by
 * substrings of their lower-cased text, so a marker must itself be lower case and follow the
 * wording it looks for.
 */
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/DatabaseFileName.h"

#include "LibraryCore/Support/Error.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>

namespace kavro::LibraryErrorDescription {

namespace {

QString withGuidanceIfSchemaMismatch(const QString& text)
{
    if (!isLibrarySchemaMismatchMessage(text))
        return text;
    return text + QLatin1String("\n\n") + librarySchemaRecoveryGuidance.toString();
}

QString genericDescription(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

} // namespace

std::optional<QString> sideFileInTheWay(const QString& databasePath)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray side = DatabaseFileName::sideFileName(databasePath, suffix);
        struct stat status {};
        // lstat looks at the name itself, so a link counts as in the way even when it points to a
        // plain file. A failed lstat, as for a missing file, means nothing to report.
        if (::lstat(side.constData(), &status) != 0 || S_ISREG(status.st_mode))
            continue;
        const QString kind = S_ISDIR(status.st_mode)   ? QStringLiteral("a folder")
            : S_ISLNK(status.st_mode)                  ? QStringLiteral("a link")
                                                       : QStringLiteral("a special file (such as a pipe)");
        // Both values go into one arg() call, so a "%2" inside a file name is not taken for the
        // second placeholder.
        return QStringLiteral("Kavro can’t open its library: %1 beside it is %2, where Kavro keeps a file of its own. "
                              "Move it out of the folder, then quit and open Kavro again.")
            .arg(DatabaseFileName::shown(side), kind);
    }
    return std::nullopt;
}

QString userMessage(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        const std::optional<QString> userFacing = own->userFacingDescription();
        // An empty user-facing text counts as none, and the error's general description is used
        // instead.
        if (userFacing && !userFacing->isEmpty())
            return withGuidanceIfSchemaMismatch(*userFacing);
    }
    return withGuidanceIfSchemaMismatch(genericDescription(error));
}

std::optional<QString> libraryFileFailureSentence(int resultCode, const QString& databasePath)
{
    // Extended codes keep the primary code in their low byte: SQLITE_READONLY_DBMOVED is 1032, and
    // 1032 & 0xff gives 8, SQLITE_READONLY. It is therefore compared in full and first; otherwise
    // a replaced file would be reported as read-only.
    const int code = resultCode & 0xff;
    if (resultCode == SQLITE_READONLY_DBMOVED)
        return QStringLiteral("Kavro’s library file %1 was replaced or moved while Kavro had it open, so changes are no "
                              "longer saved to it. Quit and open Kavro again to use the file that is there now.")
            .arg(databasePath);
    if (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_IOERR)
        if (std::optional<QString> sentence = sideFileInTheWay(databasePath))
            return sentence;
    // A file SQLite may not create, or write beside (its journal), reads as the file's own fault.
    if (code == SQLITE_READONLY || code == SQLITE_CANTOPEN) {
        const QFileInfo file(databasePath);
        const QString folder = file.absolutePath();
        // Making a file in a folder takes both write and search permission. When the library path
        // is itself a folder, or its parent is missing, the switch below words the failure. The
        // clause about the last saved state is added only if the library file exists.
        if (!file.isDir() && QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
            return QStringLiteral("Kavro can’t save changes to its library: its folder %1 is read-only%2. Allow writing to "
                                  "the folder, then quit and open Kavro again.")
                .arg(folder, file.isFile() ? QStringLiteral(", so the library is shown as it was last saved") : QString());
    }
    switch (code) {
    case SQLITE_FULL:
        return QStringLiteral("Kavro can’t save changes to its library: the disk holding %1 is full. Free some space, then "
                              "quit and open Kavro again.")
            .arg(databasePath);
    case SQLITE_IOERR:
        return QStringLiteral("Kavro can’t read or write its library at %1: the disk reported an error. Check that the disk "
                              "is connected and has free space, then quit and open Kavro again.")
            .arg(databasePath);
    case SQLITE_CANTOPEN:
        return QStringLiteral("Kavro can’t open its library at %1. Make sure it is a file Kavro can read and write (not a "
                              "folder), then quit and open Kavro again.")
            .arg(databasePath);
    case SQLITE_READONLY:
        return QStringLiteral("Kavro can’t save changes to its library: %1 is read-only. Allow writing to the file and its "
                              "folder, then quit and open Kavro again.")
            .arg(databasePath);
    default:
        return std::nullopt;
    }
}

bool isQueryLimitMessage(int resultCode, QStringView text)
{
    if ((resultCode & 0xff) == SQLITE_TOOBIG)
        return true;
    // SQLITE_ERROR covers many unrelated failures, so only the message text can tell a limit
    // apart; other codes are refused whatever their text says.
    if ((resultCode & 0xff) != SQLITE_ERROR)
        return false;
    // Fragments stop short of numbers and names: "too large (maximum depth" matches whatever depth
    // follows.
    static const QStringView markers[] = {
        u"pattern too complex", u"too large (maximum depth", u"too many sql variables", u"too many terms in compound",
        u"parser stack overflow", u"too many arguments on function", u"too many columns", u"tables in a join",
    };
    const QString lowered = text.toString().toLower();
    for (QStringView marker : markers)
        if (lowered.contains(marker))
            return true;
    return false;
}

bool isLibrarySchemaMismatchMessage(QStringView text)
{
    const QString lowered = text.toString().toLower();
    // Both parts are required, so a different missing column does not bring up the library-folder
    // guidance.
    return lowered.contains(QLatin1String("no such column")) && lowered.contains(QLatin1String("library_folder_id"));
}

bool isLibrarySchemaMismatch(const std::exception& error)
{
    // Testing the finished message works because the guidance is added after the original text,
    // which still holds both markers.
    return isLibrarySchemaMismatchMessage(userMessage(error));
}

QString securityBookmarkUserMessage(const std::exception& error)
{
    const QString message = userMessage(error);
    const QString lowered = message.toLower();
    static const QStringView damagedMarkers[] = {
        u"correct format",
        u"couldn’t be opened",
        u"could not be opened",
        u"isn’t in the correct format",
        u"is not in the correct format",
    };
    for (QStringView marker : damagedMarkers) {
        // The fixed sentence replaces the whole message, so the error's own details are not shown.
        if (lowered.contains(marker))
            return damagedSecurityBookmarkMessage.toString();
    }
    return message;
}

} // namespace kavro::LibraryErrorDescription
