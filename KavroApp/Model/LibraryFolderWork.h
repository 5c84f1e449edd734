// The helpers the library-folder work of the model shares: registration, access and rescans name
// folders, explain why one could not be reached and walk folders one after another. Main thread.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Model/LibraryFolderRoot.h"

namespace kavro {

class LibraryModel;
class LibraryRepository;

namespace LibraryFolderWork {

// A folder's label: its last path component, or the path itself for a root.
QString folderLabel(const QString& path);
// Why a folder could not be reached: the token error's own sentence when it has one.
QString accessFailureReason(const std::exception& error);
// The access issue of one folder, naming it by its prefix and its label in curly quotes.
QString accessIssueMessage(const LibraryFolderRoot& folder, const std::exception& error);
// Runs step(i, next) for i from 0 to count - 1, each once the previous one called its next, then
// finished. A step may call next at once or after asynchronous work.
void runInTurn(qsizetype count, std::function<void(qsizetype, std::function<void()>)> step, std::function<void()> finished);
// Every registered folder, or none once the read's failure is the model's error.
std::optional<QList<LibraryFolderRoot>> allFoldersOrReport(LibraryModel& model, const LibraryRepository& repo);
// Whether the user cancelled the folder pick that the access needed.
bool isUserCancellation(const std::exception& error);

} // namespace LibraryFolderWork
} // namespace kavro
