/*
 * Keeps a per-thread chain of nested scopes and asks only the innermost one's stop test, so scopes
 * must end on their own thread, in reverse order of creation.
 */
#include "LibraryCore/Analysis/TrackAnalysisCancellation.h"

namespace kavro::TrackAnalysisCancellation {

namespace {
thread_local Scope* current = nullptr;
thread_local const std::function<bool()>* currentTest = nullptr;
} // namespace

Scope::Scope(std::function<bool()> isStopped) : m_isStopped(std::move(isStopped)), m_outer(current)
{
    current = this;
    currentTest = &m_isStopped;
}

Scope::~Scope()
{
    current = m_outer;
    currentTest = m_outer ? &m_outer->m_isStopped : nullptr;
}

// An empty function counts as not cancelled; calling it would throw.
bool isCancelled() { return currentTest && *currentTest && (*currentTest)(); }

void check()
{
    if (isCancelled())
        throw TrackAnalysisCancelled();
}

} // namespace kavro::TrackAnalysisCancellation
