/*
 * Turns equation text into stack bytecode and interprets it. compile() hands the parser a copy of
 * the name table and takes the grown copy back, so blocks compiled one after another agree on
 * slots. execute() walks the operations in order: pushes, operators and calls leave their results
 * on one value stack, and stores move the top value into the caller's variables, which carry
 * values from one run to the next.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropEquationCompiler.h"

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Playback/Visualizer/MilkDrop/MilkdropEquationParser.h"
#include "Playback/Visualizer/MilkDrop/MilkdropLexer.h"
#include "Playback/Visualizer/MilkDrop/MilkdropNumber.h"

namespace kavro {

namespace {

// The value stack: a fixed buffer that covers every ordinary equation, spilling to the heap only
// for deeply nested ones. Popping an empty stack reads 0.
class ValueStack {
public:
    void push(float value)
    {
        if (m_size < m_inline.size()) {
            m_inline[m_size++] = value;
            return;
        }
        // The first 32 values sit inline. The 33rd finds m_spill empty, grows it to 64 and lands
        // at index 0; the next growth comes with the 97th value.
        if (m_spill.size() <= m_size - m_inline.size())
            m_spill.resize(m_spill.size() + 64);
        m_spill[m_size++ - m_inline.size()] = value;
    }

    float pop() noexcept
    {
        if (m_size == 0)
            return 0;
        --m_size;
        return m_size < m_inline.size() ? m_inline[m_size] : m_spill[m_size - m_inline.size()];
    }

private:
    std::array<float, 32> m_inline{};
    std::vector<float> m_spill;
    size_t m_size = 0;
};

// A uniform float in [0, 1): 24 random bits.
float unitRandom() noexcept
{
    thread_local uint64_t state = [] {
        std::random_device device;
        const uint64_t seed = (uint64_t(device()) << 32) ^ device();
        // The shifts below would keep a zero state at zero for good, so a zero seed is replaced.
        return seed ? seed : 0x9E3779B97F4A7C15ull;
    }();
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // The shift leaves the top 24 of 64 bits, which a float holds exactly, so the largest result
    // is 1 - 2^-24 and rounding never yields 1.
    return float((state * 0x2545F4914F6CDD1Dull) >> 40) * 0x1p-24f;
}

// Keeps asin and acos inside their domain: 1.5 becomes 1, and NaN also becomes 1, for which acos
// gives 0.
float clampedUnit(float value) noexcept
{
    if (std::isnan(value))
        return 1;
    return std::fmin(std::fmax(value, -1.0f), 1.0f);
}

// Arguments were pushed left to right, so the last one is popped first. A case must pop exactly as
// many values as the parser's function table lists, or later operations read the wrong operands.
float call(MilkdropFn fn, ValueStack& stack)
{
    switch (fn) {
    case MilkdropFn::sin:
        return std::sin(stack.pop());
    case MilkdropFn::cos:
        return std::cos(stack.pop());
    case MilkdropFn::tan:
        return std::tan(stack.pop());
    case MilkdropFn::asin:
        return std::asin(clampedUnit(stack.pop()));
    case MilkdropFn::acos:
        return std::acos(clampedUnit(stack.pop()));
    case MilkdropFn::atan:
        return std::atan(stack.pop());
    case MilkdropFn::atan2: {
        const float x = stack.pop();
        const float y = stack.pop();
        return std::atan2(y, x);
    }
    case MilkdropFn::sqrt: {
        const float a = stack.pop();
        return a > 0 ? std::sqrt(a) : 0.0f;
    }
    case MilkdropFn::abs:
        return std::fabs(stack.pop());
    case MilkdropFn::sign: {
        const float a = stack.pop();
        return a > 0 ? 1.0f : a < 0 ? -1.0f : 0.0f;
    }
    case MilkdropFn::min: {
        const float second = stack.pop();
        const float first = stack.pop();
        return second < first ? second : first;
    }
    case MilkdropFn::max: {
        const float second = stack.pop();
        const float first = stack.pop();
        return first <= second ? second : first;
    }
    case MilkdropFn::pow: {
        const float exponent = stack.pop();
        const float base = stack.pop();
        return std::pow(base, exponent);
    }
    case MilkdropFn::log: {
        const float a = stack.pop();
        // Zero, negatives and NaN all fail the test and use the floor, so they give about -27.6
        // instead of an infinity or NaN.
        return std::log(a > 1e-12f ? a : 1e-12f);
    }
    case MilkdropFn::log10: {
        const float a = stack.pop();
        return std::log10(a > 1e-12f ? a : 1e-12f);
    }
    case MilkdropFn::intFn:
        // Float to float: no integer type is involved, so any value is safe.
        return std::trunc(stack.pop());
    case MilkdropFn::sqr: {
        const float a = stack.pop();
        return a * a;
    }
    case MilkdropFn::sigmoid:
        return 1.0f / (1.0f + std::exp(-stack.pop()));
    // rand(10) gives 0 up to but not including 10; an argument of 1 or less, or NaN, uses the
    // bound 1.
    case MilkdropFn::rand: {
        const float a = stack.pop();
        // Infinity would make the bound meaningless (and 0 x inf a NaN): the largest float stands in.
        const float bound = a > 1 ? std::fmin(a, std::numeric_limits<float>::max()) : 1.0f;
        const float value = unitRandom() * bound;
        return value < bound ? value : std::nextafter(bound, 0.0f);
    }
    case MilkdropFn::ifFn: {
        // Both branches were evaluated before the call and this only picks a value, so a rand() in
        // the unused branch still advances the generator.
        const float otherwise = stack.pop();
        const float then = stack.pop();
        const float condition = stack.pop();
        return condition != 0 ? then : otherwise;
    }
    case MilkdropFn::above: {
        const float second = stack.pop();
        return stack.pop() > second ? 1.0f : 0.0f;
    }
    case MilkdropFn::below: {
        const float second = stack.pop();
        return stack.pop() < second ? 1.0f : 0.0f;
    }
    case MilkdropFn::equal: {
        const float second = stack.pop();
        return std::fabs(stack.pop() - second) < 0.0001f ? 1.0f : 0.0f;
    }
    case MilkdropFn::bor: {
        const int64_t second = MilkdropNumber::truncated(stack.pop());
        return float(MilkdropNumber::truncated(stack.pop()) | second);
    }
    case MilkdropFn::band: {
        const int64_t second = MilkdropNumber::truncated(stack.pop());
        return float(MilkdropNumber::truncated(stack.pop()) & second);
    }
    case MilkdropFn::bnot:
        // Logical, not bitwise: bnot(5) is 0 and bnot(0) is 1.
        return stack.pop() == 0 ? 1.0f : 0.0f;
    }
    return 0;
}

} // namespace

// Seeded keys must already be lower-case, because intern() looks up lowered names. Gaps stay
// unused: seeded slots 0 and 5 make the next one 6.
MilkdropEquationCompiler::MilkdropEquationCompiler(QHash<QString, int> seeded) : nameSlots(std::move(seeded))
{
    for (const int slot : std::as_const(nameSlots))
        nextSlot = std::max(nextSlot, slot + 1);
}

int MilkdropEquationCompiler::intern(const QString& name)
{
    const QString key = name.toLower();
    const auto found = nameSlots.constFind(key);
    if (found != nameSlots.constEnd())
        return found.value();
    const int slot = nextSlot++;
    nameSlots.insert(key, slot);
    return slot;
}

MilkdropProgram MilkdropEquationCompiler::compile(QStringView text)
{
    if (text.isEmpty())
        return {};
    // The parser works on a copy, so a throw from here or from parseProgram() leaves this table as
    // it was.
    MilkdropEquationParser parser(MilkdropLexer::tokenize(text), *this);
    MilkdropProgram program = parser.parseProgram();
    *this = parser.compiler();
    return program;
}

void MilkdropEquationCompiler::execute(const MilkdropProgram& program, std::span<float> vars) noexcept
{
    ValueStack stack;
    const size_t count = vars.size();
    for (const MilkdropOp& op : program.ops) {
        switch (op.kind) {
        case MilkdropOp::Kind::pushConst:
            stack.push(op.constant);
            break;
        case MilkdropOp::Kind::pushVar:
            // A negative slot turns into a huge unsigned number, so one comparison rejects it
            // along with slots past the end.
            stack.push(size_t(uint32_t(op.slot)) < count ? vars[size_t(op.slot)] : 0.0f);
            break;
        case MilkdropOp::Kind::storeVar: {
            // Popped before the range check, so a dropped write still leaves the stack balanced.
            const float value = stack.pop();
            if (size_t(uint32_t(op.slot)) < count)
                vars[size_t(op.slot)] = value;
            break;
        }
        case MilkdropOp::Kind::call:
            stack.push(call(op.fn, stack));
            break;
        case MilkdropOp::Kind::add:
        case MilkdropOp::Kind::sub:
        case MilkdropOp::Kind::mul:
        case MilkdropOp::Kind::div:
        case MilkdropOp::Kind::mod: {
            // The right operand was pushed last: for 7 - 2 the first pop gives 2 and the second 7.
            const float right = stack.pop();
            const float left = stack.pop();
            float result = 0;
            switch (op.kind) {
            case MilkdropOp::Kind::add:
                result = left + right;
                break;
            case MilkdropOp::Kind::sub:
                result = left - right;
                break;
            case MilkdropOp::Kind::mul:
                result = left * right;
                break;
            case MilkdropOp::Kind::div:
                result = right == 0 ? 0.0f : left / right;
                break;
            default:
                // fmod keeps fractions and takes the sign of the left operand: 5.5 % 2 is 1.5 and
                // -7 % 3 is -1.
                result = right == 0 ? 0.0f : std::fmod(left, right);
                break;
            }
            stack.push(result);
            break;
        }
        }
    }
}

} // namespace kavro
