/*
 * Builds the folder-access errors, each with its full sentence made beforehand, since the base
 * class takes it in its constructor. That constructor is private, so errors are made through the
 * named factory functions, which leave empty the paths or underlying exception their kind does not
 * use.
 */
#include "LibraryCore/Indexing/LibraryFolderAccessError.h"

#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

namespace {

QString underlyingMessage(const std::exception_ptr& underlying)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so a missing cause gets the fixed
    // message here.
    if (!underlying)
        return LibraryErrorDescription::damagedSecurityBookmarkMessage.toString();
    try {
        // The exception is thrown again to get at its type; one not derived from std::exception
        // falls to the last handler.
        std::rethrow_exception(underlying);
    } catch (const std::exception& error) {
        return LibraryErrorDescription::securityBookmarkUserMessage(error);
    } catch (...) {
        return LibraryErrorDescription::damagedSecurityBookmarkMessage.toString();
    }
}

} // namespace

LibraryFolderAccessError::LibraryFolderAccessError(Kind kind, QString text, QString selected, QString expected,
                                                   std::exception_ptr underlying)
    : Error(std::move(text))
    , m_kind(kind)
    , m_selected(std::move(selected))
    , m_expected(std::move(expected))
    , m_underlying(std::move(underlying))
{
}

LibraryFolderAccessError LibraryFolderAccessError::bookmarkInvalid(std::exception_ptr underlying)
{
    // The message is made first, while underlying still holds the exception that the next line
    // moves away.
    QString text = underlyingMessage(underlying);
    return LibraryFolderAccessError(Kind::bookmarkInvalid, std::move(text), {}, {}, std::move(underlying));
}

LibraryFolderAccessError LibraryFolderAccessError::pathMismatch(QString selected, QString expected)
{
    // Both paths are copied into the sentence before they are moved into the error.
    QString text = QStringLiteral("Selected \u201C") + selected + QStringLiteral("\u201D does not match the library folder \u201C")
        + expected + QStringLiteral("\u201D. Choose the same root folder.");
    return LibraryFolderAccessError(Kind::pathMismatch, std::move(text), std::move(selected), std::move(expected), nullptr);
}

LibraryFolderAccessError LibraryFolderAccessError::bookmarkMissing()
{
    return LibraryFolderAccessError(
        Kind::bookmarkMissing,
        QStringLiteral("Missing security bookmark for this library folder. Use Refresh folder access or add the folder again with +."),
        {}, {}, nullptr);
}

LibraryFolderAccessError LibraryFolderAccessError::userCancelled()
{
    return LibraryFolderAccessError(Kind::userCancelled, QStringLiteral("Folder access was not renewed."), {}, {}, nullptr);
}

} // namespace kavro
