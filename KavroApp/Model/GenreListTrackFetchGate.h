// Admits the genre list's album track reads at most eight at a time, in the order they asked: a
// caller that finds every slot taken waits in line until a finished read frees one. The gate hands
// out turns only; the reads themselves run on the model's worker pool. Main thread.
#pragma once

#include <functional>
#include <QList>

namespace kavro {

class GenreListTrackFetchGate {
public:
    static constexpr int kMaxConcurrent = 8;

    explicit GenreListTrackFetchGate(int maxConcurrent = kMaxConcurrent) : m_maxConcurrent(maxConcurrent) {}

    // Runs `turn` now when a slot is free, else once every earlier caller had its turn and a slot
    // freed. The caller must release() exactly once after its turn has begun.
    void acquire(std::function<void()> turn);
    // Frees a slot; the longest waiting caller takes it.
    void release();

    int inFlight() const noexcept { return m_inFlight; }
    int waiting() const noexcept { return int(m_waiters.size()); }

private:
    int m_maxConcurrent;
    int m_inFlight = 0;
    QList<std::function<void()>> m_waiters; // first in, first out
};

} // namespace kavro
