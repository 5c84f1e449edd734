// The bytecode of MilkDrop equations: one flat instruction list per equation block, run by
// MilkdropEquationCompiler::execute on a stack of floats. Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <QList>

namespace kavro {

// The built-in functions; the raw values 0...25 are part of the bytecode.
enum class MilkdropFn : uint8_t {
    sin, cos, tan, asin, acos, atan, atan2, sqrt, abs, sign, min, max, pow, log, log10,
    intFn, sqr, sigmoid, rand, ifFn, above, below, equal, bor, band, bnot,
};

// The function with that raw value; any other value gives none.
std::optional<MilkdropFn> milkdropFnFromRaw(int raw);

// One instruction. Only the payload of its kind is set; the others keep their defaults, so equality
// compares kind and payload.
struct MilkdropOp {
    enum class Kind : uint8_t { pushConst, pushVar, storeVar, call, add, sub, mul, div, mod };

    Kind kind = Kind::pushConst;
    MilkdropFn fn = MilkdropFn::sin; // call
    int32_t slot = 0;                // pushVar, storeVar
    float constant = 0;              // pushConst

    static constexpr MilkdropOp pushConst(float value) { return {Kind::pushConst, MilkdropFn::sin, 0, value}; }
    static constexpr MilkdropOp pushVar(int32_t slot) { return {Kind::pushVar, MilkdropFn::sin, slot, 0}; }
    static constexpr MilkdropOp storeVar(int32_t slot) { return {Kind::storeVar, MilkdropFn::sin, slot, 0}; }
    static constexpr MilkdropOp call(MilkdropFn fn) { return {Kind::call, fn, 0, 0}; }
    static constexpr MilkdropOp op(Kind arithmetic) { return {arithmetic, MilkdropFn::sin, 0, 0}; }

    friend bool operator==(const MilkdropOp&, const MilkdropOp&) = default;
};

// One compiled block. Empty (both lists empty) does nothing.
struct MilkdropProgram {
    QList<MilkdropOp> ops;  // in execution order
    QList<int> storeOrder;  // the slot of each assignment, in source order, repeats included

    bool isEmpty() const noexcept { return ops.isEmpty() && storeOrder.isEmpty(); }

    friend bool operator==(const MilkdropProgram&, const MilkdropProgram&) = default;
};

} // namespace kavro
