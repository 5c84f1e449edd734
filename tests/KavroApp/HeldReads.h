// Reads a model hands to its runner, held until the test runs them: a list the test can inspect,
// run out of order or drain.
#pragma once

#include <functional>
#include <QList>

#include "LibraryCore/Support/Scheduler.h"

namespace kavro::testing {

struct HeldReads : QList<std::function<void()>> {
    // The runner to give the model: it only holds the read.
    std::function<void(std::function<void()>)> runner()
    {
        return [this](std::function<void()> read) { append(std::move(read)); };
    }
    // Runs the held reads in order, each followed by what it posted back (reads it starts too);
    // returns how many ran.
    int runAll(ManualScheduler& scheduler)
    {
        int ran = 0;
        while (!isEmpty()) {
            takeFirst()();
            ++ran;
            scheduler.runDue();
        }
        return ran;
    }
};

} // namespace kavro::testing
