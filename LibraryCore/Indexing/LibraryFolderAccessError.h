// The errors of the application's folder-access flows (renewing or using a library folder's saved
// access), each with the sentence shown to the user. A plain exception value; any thread.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

class LibraryFolderAccessError : public Error {
public:
    enum class Kind { bookmarkInvalid, pathMismatch, bookmarkMissing, userCancelled };

    // The saved access could not be resolved; keeps the underlying error for its message.
    static LibraryFolderAccessError bookmarkInvalid(std::exception_ptr underlying);
    // The user picked another folder than the one whose access is renewed (normalised prefixes).
    static LibraryFolderAccessError pathMismatch(QString selected, QString expected);
    static LibraryFolderAccessError bookmarkMissing();
    static LibraryFolderAccessError userCancelled();

    Kind kind() const noexcept { return m_kind; }
    const QString& selected() const noexcept { return m_selected; }
    const QString& expected() const noexcept { return m_expected; }
    std::exception_ptr underlying() const noexcept { return m_underlying; }

    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    LibraryFolderAccessError(Kind kind, QString text, QString selected, QString expected, std::exception_ptr underlying);

    Kind m_kind;
    QString m_selected;
    QString m_expected;
    std::exception_ptr m_underlying;
};

} // namespace kavro
