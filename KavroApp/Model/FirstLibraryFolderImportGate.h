// The one pending first-folder question: the add that asked it waits on the future until the sheet
// answers. Only one question waits at a time; a new one answers the one before it false, so an
// earlier add (from another window, say) ends instead of waiting forever. Main thread.
#pragma once

#include <optional>
#include <QFuture>
#include <QPromise>

namespace kavro {

class FirstLibraryFolderImportGate {
public:
    FirstLibraryFolderImportGate() = default;
    FirstLibraryFolderImportGate(const FirstLibraryFolderImportGate&) = delete;
    FirstLibraryFolderImportGate& operator=(const FirstLibraryFolderImportGate&) = delete;
    // A waiting question is answered false, so its add stops.
    ~FirstLibraryFolderImportGate() { answer(false); }

    // A new waiting question; the one waiting before it is answered false first.
    QFuture<bool> ask();
    // Answers the waiting question; false when none waited.
    bool answer(bool proceed);
    bool isWaiting() const noexcept { return m_waiter.has_value(); }

private:
    std::optional<QPromise<bool>> m_waiter;
};

} // namespace kavro
