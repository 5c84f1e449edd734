// Stopping an analysis between chunks and windows. The job that runs an analysis opens a scope with
// its stop test; the loading and the analyser call check() on the same thread, which throws
// TrackAnalysisCancelled once the test says so. Without a scope nothing is ever cancelled.
#pragma once

#include <exception>
#include <functional>

namespace kavro {

// Thrown by check(); never stored as a failure.
struct TrackAnalysisCancelled : std::exception {
    const char* what() const noexcept override { return "Track analysis was cancelled."; }
};

namespace TrackAnalysisCancellation {

class Scope {
public:
    explicit Scope(std::function<bool()> isStopped);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::function<bool()> m_isStopped;
    Scope* m_outer;
};

bool isCancelled();
void check(); // throws TrackAnalysisCancelled

} // namespace TrackAnalysisCancellation

} // namespace kavro
