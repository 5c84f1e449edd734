// The replay line of a fuzzer's run in progress, written out by the abort that a sanitizer's stop
// (or an uncaught exception) ends in, or by AddressSanitizer's death callback when told not to abort.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>
#include <QtGlobal>

namespace fuzzReplay {

inline char g_line[256] = "";
inline volatile sig_atomic_t g_written = 0;

inline void write()
{
    if (g_written)
        return;
    g_written = 1;
    const ssize_t ignored = ::write(2, g_line, std::strlen(g_line));
    (void)ignored;
}

inline void onAbort(int)
{
    write();
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

inline void install()
{
    std::signal(SIGABRT, &onAbort);
    __sanitizer_set_death_callback(&write);
}

// TOOL's run RUN of SEED is under way; ARGS are what its replay takes before the seed.
inline void note(const char* tool, const char* args, quint64 seed, qint64 run)
{
    std::snprintf(g_line, sizeof g_line, "\n%s: failed at run %lld of seed %llu; replay: %s %s--seed %llu --run %lld\n",
                  tool, static_cast<long long>(run), static_cast<unsigned long long>(seed), tool, args,
                  static_cast<unsigned long long>(seed), static_cast<long long>(run));
}

inline const char* line() { return g_line; }

} // namespace fuzzReplay
