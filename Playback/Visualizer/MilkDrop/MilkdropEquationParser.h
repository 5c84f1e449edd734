// Recursive-descent parser of one MilkDrop equation block, emitting bytecode as it recognises each
// construct. Lives for one block; the compiler state it was given, grown by new names, is read back
// through compiler() afterwards.
#pragma once

#include <QList>

#include "Playback/Visualizer/MilkDrop/MilkdropEquationCompiler.h"
#include "Playback/Visualizer/MilkDrop/MilkdropLexer.h"
#include "Playback/Visualizer/MilkDrop/MilkdropProgram.h"

namespace kavro {

class MilkdropEquationParser {
public:
    // tokens must end with an eof token (MilkdropLexer::tokenize always does); one is added if not.
    MilkdropEquationParser(QList<MilkdropToken> tokens, MilkdropEquationCompiler compiler);

    // Throws MilkdropCompileError at the first error.
    MilkdropProgram parseProgram();

    const MilkdropEquationCompiler& compiler() const noexcept { return m_compiler; }

private:
    const MilkdropToken& current() const { return m_tokens[m_position]; }
    const MilkdropToken& peek() const;
    void advance() noexcept;
    bool atSymbol(QStringView symbol) const;
    void consume(QStringView symbol);
    void parseStatement();
    void parseExpression();
    void parseTerm();
    void parseUnary();
    void parsePrimary();
    void emit(MilkdropOp op) { m_program.ops.append(op); }

    QList<MilkdropToken> m_tokens;
    qsizetype m_position = 0;
    MilkdropEquationCompiler m_compiler;
    MilkdropProgram m_program;
};

} // namespace kavro
