/*
 * Words the messages about a library folder and walks an indexed series of asynchronous steps.
 * Each access message takes its reason from the exception, which may carry a more precise one
 * inside it. Nothing is kept between calls; a running series lives only in the closures it hands
 * out.
 */
#include "KavroApp/Model/LibraryFolderWork.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Indexing/LibraryFolderAccessError.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro::LibraryFolderWork {

namespace {
using LibraryErrorDescription::userMessage;
} // namespace

QString folderLabel(const QString& path)
{
    // cleanPath drops a trailing slash, so "/music/rock/" gives "rock"; "/" has no file name and
    // is returned as it came.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? path : name;
}

QString accessFailureReason(const std::exception& error)
{
    QString why = QString::fromUtf8(error.what());
    if (const auto* access = dynamic_cast<const LibraryFolderAccessError*>(&error)) {
        if (access->underlying()) {
            try {
                // An exception_ptr can only be read by rethrowing it. If the inner one is not a
                // std::exception, the outer text stays.
                std::rethrow_exception(access->underlying());
            } catch (const std::exception& underlying) {
                why = QString::fromUtf8(underlying.what());
            } catch (...) {
            }
        }
    } else if (!dynamic_cast<const FolderAccessTokenError*>(&error)) {
        why = userMessage(error);
    }
    return why;
}

QString accessIssueMessage(const LibraryFolderRoot& folder, const std::exception& error)
{
    // This form of arg fills the three places in one pass, so a "%3" inside a folder's name is not
    // expanded.
    return QStringLiteral("\u201C%1\u201D (%2) could not be rescanned: %3").arg(folder.label, folder.pathPrefix,
                                                                              accessFailureReason(error));
}

void runInTurn(qsizetype count, std::function<void(qsizetype, std::function<void()>)> step, std::function<void()> finished)
{
    auto next = std::make_shared<std::function<void(qsizetype)>>();
    *next = [count, step = std::move(step), finished = std::move(finished), weak = std::weak_ptr(next)](qsizetype index) {
        // The closure refers to itself weakly, since a strong reference would be a cycle that
        // never frees. If a step drops its next uncalled, the series is freed and finished does
        // not run.
        const auto self = weak.lock();
        if (!self)
            return;
        if (index >= count) {
            const std::function<void()> end = finished; // this closure goes with the reset below
            *self = {};
            if (end)
                end();
            return;
        }
        // The strong self keeps the series alive while asynchronous work is pending. A next called
        // after the end finds an empty function and does nothing.
        step(index, [self, index] {
            if (*self)
                (*self)(index + 1);
        });
    };
    const std::function<void(qsizetype)> start = *next; // the continuations hold next alive
    start(0);
}

std::optional<QList<LibraryFolderRoot>> allFoldersOrReport(LibraryModel& model, const LibraryRepository& repo)
{
    try {
        return repo.allLibraryFolders();
    } catch (const std::exception& error) {
        model.setLastError(userMessage(error));
        return std::nullopt;
    }
}

bool isUserCancellation(const std::exception& error)
{
    const auto* access = dynamic_cast<const LibraryFolderAccessError*>(&error);
    return access && access->kind() == LibraryFolderAccessError::Kind::userCancelled;
}

} // namespace kavro::LibraryFolderWork
