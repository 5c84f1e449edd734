// The loop every seeded mutational fuzzer here runs: its options (--seed N, --runs N, --run K, or
// KAVRO_FUZZ_SEED), a check that its corpus undamaged gives what it should (else the runs would test
// only the way out), then one damaged case a run from a generator seeded by the seed and the run, so
// that a stop, a sanitizer's or the check's own, prints the line that replays it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <QByteArray>
#include <QString>

#include "FuzzReplay.h"

namespace seededFuzz {

inline qsizetype below(std::mt19937_64& random, quint64 bound)
{
    return qsizetype(random() % bound);
}

// 1 to 8 bits flipped anywhere, or (nearTheHeader) half of them in the first 64 bytes.
inline void flipBits(QByteArray& bytes, std::mt19937_64& random, bool nearTheHeader)
{
    for (qsizetype flips = 1 + below(random, 8); flips > 0; --flips) {
        const qsizetype at = nearTheHeader && random() % 2 ? below(random, std::min<quint64>(64, bytes.size())) : below(random, bytes.size());
        bytes[at] = char(bytes[at] ^ (1 << below(random, 8)));
    }
}

// Up to 64 bytes taken out anywhere, as a tag editor's bad splice does.
inline void removeSpan(QByteArray& bytes, std::mt19937_64& random)
{
    const qsizetype at = below(random, bytes.size());
    bytes.remove(at, 1 + below(random, 64));
}

// A run's verdict: empty when it held, else what went wrong.
using Run = std::function<std::string(qint64 run, std::mt19937_64& random)>;

// Runs the fuzzer TOOL: corpusHolds says what is wrong with the undamaged corpus (empty when
// nothing is); each run then gets its own generator. Returns the process's exit code.
// The seed the options name (--seed N, else KAVRO_FUZZ_SEED, else 134): a corpus drawn from it is
// the same in every run of that seed.
inline quint64 seedOf(int argc, char* argv[])
{
    quint64 seed = 134;
    if (const char* fromEnvironment = std::getenv("KAVRO_FUZZ_SEED"))
        seed = std::strtoull(fromEnvironment, nullptr, 10);
    for (int i = 1; i + 1 < argc; i += 2)
        if (QString::fromLocal8Bit(argv[i]) == u"--seed")
            seed = quint64(std::strtoll(argv[i + 1], nullptr, 10));
    return seed;
}

inline int drive(const char* tool, int argc, char* argv[], qint64 defaultRuns, const std::function<std::string()>& corpusHolds,
                 const Run& run)
{
    const quint64 seed = seedOf(argc, argv);
    qint64 runs = defaultRuns;
    qint64 only = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        const qint64 value = std::strtoll(argv[i + 1], nullptr, 10);
        if (option == u"--runs")
            runs = value;
        else if (option == u"--run")
            only = value;
    }
    fuzzReplay::install();
    std::printf("%s: seed %llu, %lld runs\n", tool, static_cast<unsigned long long>(seed), static_cast<long long>(runs));
    std::fflush(stdout);
    if (const std::string wrong = corpusHolds(); !wrong.empty()) {
        std::fprintf(stderr, "%s: %s\n", tool, wrong.c_str());
        return 1;
    }
    for (qint64 k = only >= 0 ? only : 0; k < (only >= 0 ? only + 1 : runs); ++k) {
        fuzzReplay::note(tool, "", seed, k);
        std::mt19937_64 random(seed * 1000003 + quint64(k));
        if (const std::string wrong = run(k, random); !wrong.empty()) {
            std::fprintf(stderr, "%s: %s%s", tool, wrong.c_str(), fuzzReplay::line());
            return 1;
        }
    }
    std::printf("%s: %lld runs held\n", tool, static_cast<long long>(only >= 0 ? 1 : runs));
    return 0;
}

} // namespace seededFuzz
