/*
 * Drives the equation language end to end: text is split into tokens, compiled into a list of
 * stack operations, and run over a flat table of floats in which a variable is known by its slot.
 * One compiler object can take several blocks and share its name-to-slot map between them, so the
 * tests either build a new compiler for each text or keep one on purpose to watch the map grow.
 * Execution needs only the compiled program and the float table, not the compiler. The last tests
 * cover the number conversions by themselves, with limits that also show up in the equation
 * results, such as a float too large for an integer reading as 0.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropCompileError.h"
#include "Playback/Visualizer/MilkDrop/MilkdropEquationCompiler.h"
#include "Playback/Visualizer/MilkDrop/MilkdropEquationParser.h"
#include "Playback/Visualizer/MilkDrop/MilkdropLexer.h"
#include "Playback/Visualizer/MilkDrop/MilkdropNumber.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace kavro;

namespace {

using Token = MilkdropToken;
using Op = MilkdropOp;

// Compiles text with a fresh compiler and runs it once on 16 zeroed variables; returns the value of
// the variable `y` (or of `name`).
float runEquation(const QString& text, const QString& name = QStringLiteral("y"))
{
    MilkdropEquationCompiler compiler;
    const MilkdropProgram program = compiler.compile(text);
    // A new compiler hands out slots from 0, so 16 entries cover a text with up to 16 distinct
    // names. A longer text needs a larger table, because the result is read below with a plain
    // index.
    QList<float> vars(16, 0.0f);
    MilkdropEquationCompiler::execute(program, vars);
    // The fallback of -1 tells a missing name from slot 0. The NaN returned for it compares
    // unequal to everything, itself included, so a misspelt name fails the caller's equality check
    // and cannot pass as a variable that holds 0.
    const int slot = compiler.nameSlots.value(name, -1);
    return slot >= 0 ? vars[slot] : std::numeric_limits<float>::quiet_NaN();
}

// Hands back the thrown error by value so that the caller can compare kind and message. If the
// text compiles, the failure is recorded without stopping the test, and the error returned after
// it is only there to give the caller something to compare.
MilkdropCompileError compileFailure(const QString& text)
{
    MilkdropEquationCompiler compiler;
    try {
        compiler.compile(text);
    } catch (const MilkdropCompileError& error) {
        return error;
    }
    ADD_FAILURE() << "compiled: " << text.toStdString();
    return MilkdropCompileError::unexpectedToken({});
}

} // namespace

TEST(MilkdropLexer, TokenizesNumbersIdentifiersSymbolsAndComments)
{
    struct Case {
        QString text;
        QList<Token> tokens; // eof is appended
    };
    // A number takes in digits, dots and an exponent mark greedily and is judged as a whole
    // afterwards. So "2else" splits into "2e", which is no number and reads as 0, and the name
    // "lse", while "1.2.3" is one token of value 0, not 1.2 followed by more. A sign straight
    // after the exponent mark belongs to the number, which is why "1e-2+x" has one symbol and not
    // two. Names come out in lower case, including letters outside ASCII.
    const Case cases[] = {
        {"", {}},
        {"2else", {Token::makeNumber(0), Token::makeIdent("lse")}},
        {"1e3 .5 1.2.3 2e 7.", {Token::makeNumber(1000), Token::makeNumber(0.5f), Token::makeNumber(0),
                                Token::makeNumber(0), Token::makeNumber(7)}},
        {"1e-2+x", {Token::makeNumber(0.01f), Token::makeSymbol("+"), Token::makeIdent("x")}},
        {"a==b!=c<=d>=e<f", {Token::makeIdent("a"), Token::makeSymbol("=="), Token::makeIdent("b"),
                             Token::makeSymbol("!="), Token::makeIdent("c"), Token::makeSymbol("<="),
                             Token::makeIdent("d"), Token::makeSymbol(">="), Token::makeIdent("e"),
                             Token::makeSymbol("<"), Token::makeIdent("f")}},
        {"Q_1x \u00C4b2", {Token::makeIdent("q_1x"), Token::makeIdent("\u00E4b2")}},
        // A combining accent belongs to its letter: one identifier, not a stray symbol.
        {"cafe\u0301=1", {Token::makeIdent("cafe\u0301"), Token::makeSymbol("="), Token::makeNumber(1)}},
        {"a/b // note\nc", {Token::makeIdent("a"), Token::makeSymbol("/"), Token::makeIdent("b"), Token::makeIdent("c")}},
        // With CR LF line ends a comment runs to the end of the text.
        {"// note\r\na = 1", {}},
        {"a\r\n\t\u2028b", {Token::makeIdent("a"), Token::makeIdent("b")}},
    };
    for (const Case& c : cases) {
        QList<Token> expected = c.tokens;
        // The end token is added here, so the empty text in the table still expects a list of one
        // token.
        expected.append(Token::makeEof());
        EXPECT_EQ(MilkdropLexer::tokenize(c.text), expected) << c.text.toStdString();
    }
}

TEST(MilkdropEquation, UnaryMinusBindsTighterThanProductAndCompilesToAMultiplication)
{
    MilkdropEquationCompiler compiler;
    const MilkdropProgram program = compiler.compile(u"x = -2*3");
    const int x = compiler.nameSlots.value("x");
    // The minus sign has no operation of its own: 2 is pushed, then -1, and the two are multiplied
    // before 3 is seen. The stack goes 2, then 2 and -1, then -2, then -2 and 3, then -6, which
    // the store takes off.
    const QList<Op> ops = {Op::pushConst(2),  Op::pushConst(-1), Op::op(Op::Kind::mul),
                           Op::pushConst(3),  Op::op(Op::Kind::mul), Op::storeVar(x)};
    EXPECT_EQ(program.ops, ops);
    EXPECT_EQ(program.storeOrder, QList<int>{x});
    EXPECT_EQ(runEquation("x = -2*3", "x"), -6.0f);
    // Grouping from the right would give 2 - (3 - 4) = 3.
    EXPECT_EQ(runEquation("y = 2 - 3 - 4"), -5.0f); // left to right
    // The product gives 6, -4/2 gives -2 and the bracket times 2 gives 4, so the sum is 1 + 6 + 2
    // + 4 = 13.
    EXPECT_EQ(runEquation("y = 1 + 2*3 - -4/2 + (1+1)*2"), 13.0f);
}

TEST(MilkdropEquation, EvaluatesTheFunctionTableAndArithmeticEdges)
{
    const float pi2 = 1.5707964f;
    struct Case {
        const char* text;
        float y;
    };
    // pow(-1, 0.5) is the way these texts obtain a NaN. Division and remainder by zero give 0, not
    // infinity. The logarithm results at 0 equal those of 1e-12, so the argument behaves as if it
    // had that floor. asin and acos act as if their argument were limited to -1..1. The two
    // `equal` cases place its tolerance between 0.00005 and 0.001. The bit functions truncate
    // first: bor(-2.5, 1) is -2 | 1 = -1, whereas bnot is a logical test that yields 1 only for
    // zero.
    const Case cases[] = {
        {"y = 5 % 0", 0},          {"y = 5 / 0", 0},           {"y = 5 / -0", 0},
        {"y = -5 % 3", -2},        {"y = 5.5 % 2", 1.5f},      {"y = 7 / 2", 3.5f},
        {"y = above(2, 1)", 1},    {"y = below(2, 1)", 0},     {"y = above(1, 1)", 0},
        {"y = equal(1, 1.00005)", 1}, {"y = equal(1, 1.001)", 0},
        {"y = if(0, 1, 2)", 2},    {"y = if(-0, 1, 2)", 2},    {"y = if(0.5, 1, 2)", 1},
        {"y = if(pow(-1, 0.5), 1, 2)", 1}, // NaN counts as true
        {"y = min(3, 2)", 2},      {"y = max(3, 2)", 3},
        {"y = min(1, pow(-1, 0.5))", 1}, {"y = max(1, pow(-1, 0.5))", 1}, // NaN: the first argument
        {"y = sign(-3)", -1},      {"y = sign(0)", 0},         {"y = sign(pow(-1, 0.5))", 0},
        {"y = sqrt(9)", 3},        {"y = sqrt(-4)", 0},        {"y = sqrt(pow(-1, 0.5))", 0},
        {"y = asin(2)", pi2},      {"y = asin(pow(-1, 0.5))", pi2}, {"y = acos(-7)", 3.1415927f},
        {"y = atan2(1, 0)", pi2},  {"y = abs(-2.5)", 2.5f},    {"y = sqr(-3)", 9},
        {"y = log(0)", -27.631021f}, {"y = log10(0)", -12},    {"y = log10(1000)", 3},
        {"y = sigmoid(0)", 0.5f},  {"y = pow(2, 10)", 1024},
        {"y = int(-2.7)", -2},     {"y = int(2.7)", 2},        {"y = int(1e30)", 1e30f},
        {"y = bor(5, 2)", 7},      {"y = band(7, 13)", 5},     {"y = bor(-2.5, 1)", -1},
        // Values no 64-bit integer holds read as 0.
        {"y = bor(1e30, 5)", 5},   {"y = band(-1e30, 7)", 0},  {"y = bor(pow(-1, 0.5), 3)", 3},
        {"y = bor(9223372036854775808, 1)", 1}, {"y = bor(1e39, 2)", 2},
        {"y = bnot(0)", 1},        {"y = bnot(-0)", 1},        {"y = bnot(0.1)", 0},
        {"y = 1e3", 1000},         {"y = 1.2.3", 0},           {"y = .5", 0.5f},
        {"y = 2else = 3", 0},
        {"y = sin(0) + cos(0) + tan(0) + atan(0)", 1},
    };
    // EXPECT_FLOAT_EQ allows a few units in the last place, which the library functions need, and
    // it treats -0 and 0 as equal.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(runEquation(c.text), c.y) << c.text;
    // The same text holds two statements with no separator: `y = 2e`, which stores 0, and then
    // `lse = 3`.
    EXPECT_EQ(runEquation("y = 2else = 3", "lse"), 3.0f);
    // The literal is beyond the largest float, about 3.4e38, and becomes infinity without a
    // compile error.
    EXPECT_TRUE(std::isinf(runEquation("y = 1e39")));
}

TEST(MilkdropEquation, RandStaysBelowItsBound)
{
    MilkdropEquationCompiler compiler;
    // The checks below index the table directly, relying on slots being given out in the order a,
    // b, c. The bound 1e39 is infinite by the time rand sees it, and the result must still be
    // finite.
    const MilkdropProgram program = compiler.compile(u"a = rand(0.25); b = rand(10); c = rand(1e39)");
    QList<float> vars(3, 0.0f);
    // A generator that returned whole numbers would pass all the range checks, so at least one of
    // the 2000 draws from rand(10) has to have a fractional part.
    bool sawFraction = false;
    for (int i = 0; i < 2000; ++i) {
        MilkdropEquationCompiler::execute(program, vars);
        ASSERT_GE(vars[0], 0.0f);
        // The bound passed was 0.25, yet the limit checked is 1: this test does not promise that a
        // bound below 1 is kept.
        ASSERT_LT(vars[0], 1.0f);
        ASSERT_GE(vars[1], 0.0f);
        ASSERT_LT(vars[1], 10.0f);
        ASSERT_TRUE(std::isfinite(vars[2]));
        sawFraction = sawFraction || vars[1] != std::trunc(vars[1]);
    }
    EXPECT_TRUE(sawFraction);
}

TEST(MilkdropEquation, ReportsTheFirstErrorWithItsPayload)
{
    using Kind = MilkdropCompileError::Kind;
    struct Case {
        const char* text;
        Kind kind;
        QString message;
    };
    // The payload depends on what went wrong. For a call it is the function's name in lower case,
    // and a wrong number of arguments is reported the same way as a name that does not exist.
    // Where one particular symbol was required, as in "y 1" or an unclosed bracket, it is that
    // symbol. Elsewhere it describes the token that was found. In "y = a = 1" the statement is
    // complete after `a`, so the second "=" is the offender.
    const Case cases[] = {
        {"y = sigmoid(1, 2)", Kind::unknownFunction, "sigmoid"},
        {"y = Foo(1)", Kind::unknownFunction, "foo"},
        {"y = rand()", Kind::unknownFunction, "rand"},
        {"y = exp(1)", Kind::unknownFunction, "exp"},
        {"y = (1 + 2", Kind::unexpectedToken, ")"},
        {"y = min(1, 2", Kind::unexpectedToken, ")"},
        {"y 1", Kind::unexpectedToken, "="},
        {"y = 1 == 2", Kind::unexpectedToken, "symbol(\"==\")"},
        {"y = 1, 2", Kind::unexpectedToken, "symbol(\",\")"},
        {"5 = y", Kind::unexpectedToken, "number(5.0)"},
        {"y = ", Kind::unexpectedToken, "eof"},
        {"y = *2", Kind::unexpectedToken, "symbol(\"*\")"},
        {"y = 1; 2.5", Kind::unexpectedToken, "number(2.5)"},
        {"y = a = 1", Kind::unexpectedToken, "symbol(\"=\")"},
    };
    for (const Case& c : cases) {
        const MilkdropCompileError error = compileFailure(c.text);
        EXPECT_EQ(error, MilkdropCompileError(c.kind, c.message)) << c.text << " gave " << error.message().toStdString();
    }
}

TEST(MilkdropEquation, SharesSlotsAcrossBlocksAndKeepsNoNameOfAFailedBlock)
{
    MilkdropEquationCompiler compiler({{"bass", 0}, {"zoom", 5}});
    // Numbering goes on after the highest seeded slot, 5, and not after the number of seeds, which
    // is 2. Counting seeds would later hand out slot 5 a second time.
    EXPECT_EQ(compiler.nextSlot, 6);
    const MilkdropProgram first = compiler.compile(u"X = 1; x = x + zoom");
    EXPECT_EQ(compiler.nameSlots.value("x"), 6);
    // X and x are one variable, and the order holds one entry for each store, so a slot written
    // twice is listed twice.
    EXPECT_EQ(first.storeOrder, (QList<int>{6, 6}));

    const MilkdropProgram second = compiler.compile(u"q = x * Bass");
    // x keeps the slot it got in the first block and Bass finds the seeded slot 0, so only q is
    // new and takes slot 7.
    EXPECT_EQ(second.ops.first(), Op::pushVar(6));
    EXPECT_EQ(second.storeOrder, QList<int>{7});
    EXPECT_EQ(compiler.nextSlot, 8);

    // The copy is the state to return to. `fresh` is a valid statement ahead of the bad one, so a
    // compiler that kept names as it met them would be left with an extra slot after the throw.
    const MilkdropEquationCompiler before = compiler;
    EXPECT_THROW(compiler.compile(u"fresh = 1; other = nope(1)"), MilkdropCompileError);
    EXPECT_EQ(compiler, before);

    EXPECT_TRUE(compiler.compile(u"").isEmpty());
    // Statements need no semicolon between them, and stray semicolons add nothing.
    EXPECT_EQ(compiler.compile(u"a = 1 b = 2").storeOrder.size(), 2);
    EXPECT_EQ(compiler.compile(u";;a=1;;").storeOrder.size(), 1);
    EXPECT_EQ(compiler.compile(u"// only a comment").ops.size(), 0);
}

TEST(MilkdropEquation, ExecutionNeverReadsOrWritesOutsideTheVariables)
{
    // Hand-made programs: slots beyond the table, negative slots and an empty stack.
    const MilkdropProgram program{{Op::pushVar(40), Op::storeVar(0), Op::pushConst(9), Op::storeVar(40),
                                   Op::pushConst(8), Op::storeVar(-1), Op::op(Op::Kind::add), Op::storeVar(1),
                                   Op::call(MilkdropFn::cos), Op::storeVar(2), Op::op(Op::Kind::div),
                                   Op::storeVar(3), Op::call(MilkdropFn::log), Op::storeVar(4)},
                                  {}};
    // Starting at 7 makes a skipped store visible. A read of slot 40 gives 0, the stores to 40 and
    // -1 are dropped, and operations on an empty stack take 0 as operand: add and div give 0, cos
    // gives 1, and log gives its value for 0.
    QList<float> vars(5, 7.0f);
    MilkdropEquationCompiler::execute(program, vars);
    EXPECT_EQ(vars.first(4), (QList<float>{0, 0, 1, 0}));
    EXPECT_FLOAT_EQ(vars[4], -27.631021f);

    // A block nested deeper than the inline stack still evaluates.
    QString deep = "y = ";
    // Each level leaves its 1 on the stack until the inner sum is done, so 100 ones and the
    // innermost 0 are held at the same time.
    for (int i = 0; i < 100; ++i)
        deep += "(1 + ";
    deep += "0" + QString(100, ')');
    EXPECT_EQ(runEquation(deep), 100.0f);
}

TEST(MilkdropEquation, FunctionRawValuesRoundTrip)
{
    // Raw numbers 0 to 25 are the valid range. Adding or moving a function shifts these numbers,
    // and the pinned ones at the start, middle and end then fail.
    EXPECT_EQ(milkdropFnFromRaw(0), MilkdropFn::sin);
    EXPECT_EQ(milkdropFnFromRaw(15), MilkdropFn::intFn);
    EXPECT_EQ(milkdropFnFromRaw(25), MilkdropFn::bnot);
    EXPECT_EQ(milkdropFnFromRaw(26), std::nullopt);
    EXPECT_EQ(milkdropFnFromRaw(-1), std::nullopt);
}

TEST(MilkdropNumber, GuardsEveryConversionToAnInteger)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int64_t whole;
        int narrow;
    };
    // Two to the power 63 is one more than the largest int64, and its negative is refused as well
    // although it would fit. Values with no 64-bit form give 0 in both columns, while those that
    // fit 64 bits but not an int stop at the int limits. The odd digits in the last row are the
    // nearest float to -1e12.
    const Case cases[] = {
        {-2.7f, -2, -2},        {2.7f, 2, 2},     {nan, 0, 0},   {inf, 0, 0},  {-inf, 0, 0},
        {0x1p63f, 0, 0},        {-0x1p63f, 0, 0}, {0x1p62f, int64_t(1) << 62, std::numeric_limits<int>::max()},
        {-1e12f, -999999995904, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MilkdropNumber::truncated(c.value), c.whole) << c.value;
        EXPECT_EQ(MilkdropNumber::truncatedInt(c.value), c.narrow) << c.value;
    }
}

TEST(MilkdropNumber, ReadsOnlyWholeDecimalTextInTheCLocale)
{
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // The entire text has to be a number: a leading blank, a trailing comment, hex, "inf" and
    // "nan" give no value. A number out of range is still a number, so 1e39 becomes infinity and
    // 1e-50 becomes 0.
    const Case cases[] = {
        {"1.5", 1.5f}, {"-2", -2.0f}, {"+3", 3.0f}, {".5", 0.5f}, {"5.", 5.0f}, {"1e3", 1000.0f},
        {"2E-1", 0.2f}, {"1e39", std::numeric_limits<float>::infinity()}, {"1e-50", 0.0f},
        {"", std::nullopt}, {".", std::nullopt}, {"1,5", std::nullopt}, {"1.2.3", std::nullopt},
        {"2e", std::nullopt}, {" 1", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"0x10", std::nullopt}, {"1.2 // faster", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MilkdropNumber::decimal(QString::fromUtf8(c.text)), c.value) << c.text;
    EXPECT_EQ(MilkdropNumber::integer(u"-12"), -12);
    EXPECT_EQ(MilkdropNumber::integer(u"9223372036854775807"), std::numeric_limits<int64_t>::max());
    // The digits without their sign do not fit, as the next check shows, so the sign has to be
    // part of the conversion and cannot be applied afterwards.
    EXPECT_EQ(MilkdropNumber::integer(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(MilkdropNumber::integer(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(MilkdropNumber::integer(u"1_"), std::nullopt);
    EXPECT_EQ(MilkdropNumber::integer(u"-"), std::nullopt);
}
