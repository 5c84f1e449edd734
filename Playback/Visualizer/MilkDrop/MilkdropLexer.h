// Splits MilkDrop equation text into tokens for MilkdropEquationParser. Stateless; any thread.
#pragma once

#include <QList>
#include <QString>

namespace kavro {

struct MilkdropToken {
    enum class Kind { number, ident, symbol, eof };

    Kind kind = Kind::eof;
    float number = 0; // number
    QString text;     // ident (lower-cased) or symbol (one character, or == != <= >=)

    static MilkdropToken makeNumber(float value) { return {Kind::number, value, {}}; }
    static MilkdropToken makeIdent(QString name) { return {Kind::ident, 0, std::move(name)}; }
    static MilkdropToken makeSymbol(QString symbol) { return {Kind::symbol, 0, std::move(symbol)}; }
    static MilkdropToken makeEof() { return {}; }

    // The case name with its payload: number(2.0), ident("zoom"), symbol("=="), eof.
    QString rendered() const;

    friend bool operator==(const MilkdropToken&, const MilkdropToken&) = default;
};

namespace MilkdropLexer {

// Works on user-perceived characters: a carriage return and line feed pair is one character, so
// only a lone line feed ends a // comment. The list always ends with exactly one eof token.
QList<MilkdropToken> tokenize(QStringView text);

} // namespace MilkdropLexer

} // namespace kavro
