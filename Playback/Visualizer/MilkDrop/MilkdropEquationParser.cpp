/*
 * Parses tokens by recursive descent and emits bytecode in the same pass, without building a tree.
 * Precedence comes from the nesting of the calls, from statement through expression, term and
 * unary to primary, and operands are emitted before their operator, as the value stack needs. With
 * an empty name table, "a = b + 2 * c" gives a, b and c the slots 0, 1 and 2 and emits push b,
 * push 2, push c, mul, add, store a. The first token that does not fit throws and abandons the
 * program built so far.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropEquationParser.h"

#include <optional>

#include "Playback/Visualizer/MilkDrop/MilkdropCompileError.h"

namespace kavro {

namespace {

struct FunctionEntry {
    const char16_t* name;
    int arguments;
    MilkdropFn fn;
};

constexpr FunctionEntry kFunctions[] = {
    {u"sin", 1, MilkdropFn::sin},       {u"cos", 1, MilkdropFn::cos},       {u"tan", 1, MilkdropFn::tan},
    {u"asin", 1, MilkdropFn::asin},     {u"acos", 1, MilkdropFn::acos},     {u"atan", 1, MilkdropFn::atan},
    {u"atan2", 2, MilkdropFn::atan2},   {u"sqrt", 1, MilkdropFn::sqrt},     {u"abs", 1, MilkdropFn::abs},
    {u"sign", 1, MilkdropFn::sign},     {u"min", 2, MilkdropFn::min},       {u"max", 2, MilkdropFn::max},
    {u"pow", 2, MilkdropFn::pow},       {u"log", 1, MilkdropFn::log},       {u"log10", 1, MilkdropFn::log10},
    {u"int", 1, MilkdropFn::intFn},     {u"sqr", 1, MilkdropFn::sqr},       {u"sigmoid", 1, MilkdropFn::sigmoid},
    {u"rand", 1, MilkdropFn::rand},     {u"if", 3, MilkdropFn::ifFn},       {u"above", 2, MilkdropFn::above},
    {u"below", 2, MilkdropFn::below},   {u"equal", 2, MilkdropFn::equal},   {u"bor", 2, MilkdropFn::bor},
    {u"band", 2, MilkdropFn::band},     {u"bnot", 1, MilkdropFn::bnot},
};

// The argument count is part of the match, so min(1) is reported as an unknown function. Names
// compare case-sensitively here, whereas intern() lowers variable names.
std::optional<MilkdropFn> function(const QString& name, int arguments)
{
    for (const FunctionEntry& entry : kFunctions) {
        if (entry.arguments == arguments && name == QStringView(entry.name))
            return entry.fn;
    }
    return std::nullopt;
}

} // namespace

std::optional<MilkdropFn> milkdropFnFromRaw(int raw)
{
    // Depends on bnot staying the last enumerator: one added after it would be refused.
    if (raw < 0 || raw > int(MilkdropFn::bnot))
        return std::nullopt;
    return MilkdropFn(raw);
}

MilkdropEquationParser::MilkdropEquationParser(QList<MilkdropToken> tokens, MilkdropEquationCompiler compiler)
    : m_tokens(std::move(tokens)), m_compiler(std::move(compiler))
{
    // Guarantees a closing eof; peek() and advance() stop at the last token, so the parsing loops
    // need no bounds checks of their own.
    if (m_tokens.isEmpty() || m_tokens.constLast().kind != MilkdropToken::Kind::eof)
        m_tokens.append(MilkdropToken::makeEof());
}

const MilkdropToken& MilkdropEquationParser::peek() const
{
    return m_tokens[std::min(m_position + 1, m_tokens.size() - 1)];
}

void MilkdropEquationParser::advance() noexcept
{
    if (m_position + 1 < m_tokens.size())
        ++m_position;
}

bool MilkdropEquationParser::atSymbol(QStringView symbol) const
{
    return current().kind == MilkdropToken::Kind::symbol && current().text == symbol;
}

void MilkdropEquationParser::consume(QStringView symbol)
{
    if (!atSymbol(symbol))
        throw MilkdropCompileError::unexpectedToken(symbol.toString());
    advance();
}

MilkdropProgram MilkdropEquationParser::parseProgram()
{
    m_program = {};
    while (current().kind != MilkdropToken::Kind::eof) {
        // Semicolons are skipped wherever a statement may start, so empty statements pass, and
        // "a=1 b=2" without one is still two assignments.
        if (atSymbol(u";"))
            advance();
        else
            parseStatement();
    }
    return std::move(m_program);
}

void MilkdropEquationParser::parseStatement()
{
    if (current().kind != MilkdropToken::Kind::ident)
        throw MilkdropCompileError::unexpectedToken(current().rendered());
    // Slots follow the order names first appear in the text.
    const int slot = m_compiler.intern(current().text);
    advance();
    consume(u"=");
    parseExpression();
    emit(MilkdropOp::storeVar(slot));
    // One entry per assignment: a slot assigned twice appears twice.
    m_program.storeOrder.append(slot);
}

void MilkdropEquationParser::parseExpression()
{
    parseTerm();
    while (atSymbol(u"+") || atSymbol(u"-")) {
        // Read before advance(), since parseTerm() moves current() on. Emitting inside the loop
        // groups to the left: 8 - 3 - 2 runs as (8 - 3) - 2, which is 3.
        const bool add = current().text == u"+";
        advance();
        parseTerm();
        emit(MilkdropOp::op(add ? MilkdropOp::Kind::add : MilkdropOp::Kind::sub));
    }
}

void MilkdropEquationParser::parseTerm()
{
    parseUnary();
    while (atSymbol(u"*") || atSymbol(u"/") || atSymbol(u"%")) {
        const QChar symbol = current().text[0];
        advance();
        parseUnary();
        emit(MilkdropOp::op(symbol == QLatin1Char('*')   ? MilkdropOp::Kind::mul
                            : symbol == QLatin1Char('/') ? MilkdropOp::Kind::div
                                                         : MilkdropOp::Kind::mod));
    }
}

void MilkdropEquationParser::parseUnary()
{
    // Negation is emitted as a multiplication, so -x becomes x * -1. The recursion accepts chains
    // such as --x.
    if (atSymbol(u"-")) {
        advance();
        parseUnary();
        emit(MilkdropOp::pushConst(-1));
        emit(MilkdropOp::op(MilkdropOp::Kind::mul));
    } else if (atSymbol(u"+")) {
        advance();
        parseUnary();
    } else {
        parsePrimary();
    }
}

void MilkdropEquationParser::parsePrimary()
{
    const MilkdropToken& token = current();
    switch (token.kind) {
    case MilkdropToken::Kind::number:
        emit(MilkdropOp::pushConst(token.number));
        advance();
        return;
    case MilkdropToken::Kind::ident: {
        const QString name = token.text;
        // Only a following "(" makes a name a call; a bare sin is a variable with its own slot,
        // while a called name takes none.
        if (peek().kind == MilkdropToken::Kind::symbol && peek().text == u"(") {
            advance();
            advance();
            int arguments = 0;
            // An empty list counts as 0 arguments, which no table entry has, so it ends as an
            // unknown function.
            if (atSymbol(u")")) {
                advance();
            } else {
                parseExpression();
                ++arguments;
                while (atSymbol(u",")) {
                    advance();
                    parseExpression();
                    ++arguments;
                }
                consume(u")");
            }
            // The lookup has to wait for the closing parenthesis, when the argument count is
            // known.
            const std::optional<MilkdropFn> fn = function(name, arguments);
            if (!fn)
                throw MilkdropCompileError::unknownFunction(name);
            emit(MilkdropOp::call(*fn));
        } else {
            // A name that is read before any assignment gets its slot here.
            emit(MilkdropOp::pushVar(m_compiler.intern(name)));
            advance();
        }
        return;
    }
    case MilkdropToken::Kind::symbol:
        if (token.text == u"(") {
            advance();
            parseExpression();
            consume(u")");
            return;
        }
        break;
    case MilkdropToken::Kind::eof:
        break;
    }
    throw MilkdropCompileError::unexpectedToken(token.rendered());
}

} // namespace kavro
