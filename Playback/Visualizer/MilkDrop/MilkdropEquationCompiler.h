// Compiles MilkDrop equation blocks to MilkdropProgram bytecode and runs them. One compiler state
// serves every block of one preset, so a name has one slot in all of them; programs are immutable
// values. Compiling happens once per preset; execute() runs per frame, per mesh vertex and per wave
// point, so it resolves nothing by name and allocates nothing for ordinary programs. Any thread,
// one state per thread.
#pragma once

#include <span>
#include <QHash>
#include <QList>
#include <QString>

#include "Playback/Visualizer/MilkDrop/MilkdropProgram.h"

namespace kavro {

struct MilkdropEquationCompiler {
    QHash<QString, int> nameSlots; // lower-case name -> slot
    int nextSlot = 0;

    MilkdropEquationCompiler() = default;
    // Seeds the table; nextSlot becomes one more than the largest seeded slot (0 when none).
    explicit MilkdropEquationCompiler(QHash<QString, int> seeded);

    // The slot of a name, lower-cased; an unknown name gets nextSlot.
    int intern(const QString& name);

    // One block as a preset's runtime compiles it: empty text gives the empty program; otherwise
    // tokenize and parse with this state, which keeps the names the block introduced. Throws
    // MilkdropCompileError (and then keeps no name of the failed block).
    MilkdropProgram compile(QStringView text);

    // Runs the program on the variables in place. Never fails: an empty stack reads 0, division and
    // remainder by 0 give 0, and slots outside vars read 0 and drop writes.
    static void execute(const MilkdropProgram& program, std::span<float> vars) noexcept;
    static void execute(const MilkdropProgram& program, QList<float>& vars) noexcept
    {
        execute(program, std::span<float>(vars.data(), size_t(vars.size())));
    }

    friend bool operator==(const MilkdropEquationCompiler&, const MilkdropEquationCompiler&) = default;
};

} // namespace kavro
