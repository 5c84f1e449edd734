// The parts of bench_visualizer: each source file of the program registers its figures under a
// name, and main runs them in name order. A part that needs an application makes one only when
// none exists yet (a QApplication with Qt::AA_ShareOpenGLContexts set first serves every part).
#pragma once

#include <map>
#include <string>

namespace BenchVisualizer {

// Prints "name: value" lines; returns 0, or non-zero when a figure could not be taken.
using Figures = int (*)(int argc, char** argv);

inline std::map<std::string, Figures>& parts()
{
    static std::map<std::string, Figures> registered;
    return registered;
}

struct Part {
    Part(const char* name, Figures figures) { parts()[name] = figures; }
};

} // namespace BenchVisualizer
