#include "KavroApp/Model/FirstLibraryFolderImportGate.h"

namespace kavro {

QFuture<bool> FirstLibraryFolderImportGate::ask()
{
    answer(false);
    m_waiter.emplace();
    m_waiter->start();
    return m_waiter->future();
}

bool FirstLibraryFolderImportGate::answer(bool proceed)
{
    if (!m_waiter)
        return false;
    // Taken out first: a continuation that asks again must find the slot free.
    QPromise<bool> waiter = std::move(*m_waiter);
    m_waiter.reset();
    waiter.addResult(proceed);
    waiter.finish();
    return true;
}

} // namespace kavro
