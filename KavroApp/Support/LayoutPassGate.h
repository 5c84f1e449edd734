// Keeps a view's layout passes from running inside one another. A pass (a relayout, a sync of the
// widgets in view, new content) runs through the gate; anything asked of the gate while a pass runs
// (a signal the pass raised, a model change it caused) is noted and runs once the pass is over, so no
// pass ever sees its own lists change under it. The same kind of work noted twice runs once, with
// the latest arguments. Main thread; owned by the view it guards.
#pragma once

#include <functional>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <utility>

namespace kavro {

class LayoutPassGate {
public:
    // Work that asks again every round would never end: after this many rounds the rest waits for
    // the next turn of the event loop.
    static constexpr int kMaxRounds = 8;

    explicit LayoutPassGate(QObject* owner) : m_owner(owner) {}

    bool inPass() const noexcept { return m_depth > 0; }

    // Runs work now when no pass runs, else once the running one ends (replacing work of the same
    // kind noted earlier). Work runs as a pass of its own.
    void run(int kind, std::function<void()> work)
    {
        if (m_depth > 0) {
            note(kind, std::move(work));
            return;
        }
        runPass(work);
        for (int round = 0; !m_noted.isEmpty(); ++round) {
            if (round >= kMaxRounds) {
                scheduleRest();
                return;
            }
            const QList<std::pair<int, std::function<void()>>> noted = std::exchange(m_noted, {});
            for (const auto& [k, next] : noted)
                runPass(next);
        }
    }

private:
    void runPass(const std::function<void()>& work)
    {
        ++m_depth;
        work();
        --m_depth;
    }

    void note(int kind, std::function<void()> work)
    {
        for (auto& entry : m_noted)
            if (entry.first == kind) {
                entry.second = std::move(work);
                return;
            }
        m_noted.append({kind, std::move(work)});
    }

    void scheduleRest()
    {
        if (m_scheduled || !m_owner)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(
            m_owner,
            [this, owner = QPointer<QObject>(m_owner)] {
                if (!owner)
                    return;
                m_scheduled = false;
                const QList<std::pair<int, std::function<void()>>> noted = std::exchange(m_noted, {});
                for (const auto& [kind, work] : noted)
                    run(kind, work);
            },
            Qt::QueuedConnection);
    }

    QObject* m_owner;
    int m_depth = 0;
    bool m_scheduled = false;
    QList<std::pair<int, std::function<void()>>> m_noted;
};

} // namespace kavro
