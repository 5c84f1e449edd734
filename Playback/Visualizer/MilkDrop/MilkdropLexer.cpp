/*
 * Turns equation text into a token list in one left-to-right pass over grapheme clusters. The
 * clusters are views into the caller's buffer, and small classifying helpers look at a cluster's
 * size or first code point to decide which kind of token begins there. Names are stored
 * lower-cased, numbers are converted through MilkdropNumber, and a character with no other role
 * becomes a symbol, so scanning itself reports no error.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropLexer.h"

#include <charconv>
#include <QTextBoundaryFinder>

#include "Playback/Visualizer/MilkDrop/MilkdropNumber.h"

namespace kavro {

namespace {

// The text as user-perceived characters (grapheme clusters).
QList<QStringView> characters(QStringView text)
{
    QList<QStringView> result;
    if (text.isEmpty())
        return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    // Keeps any text left after the last boundary found, so no input is dropped.
    if (start < text.size())
        result.append(text.mid(start));
    return result;
}

// A character's class comes from its first code point, the base the marks sit on.
char32_t base(QStringView character)
{
    // An empty view gives code point 0, which is no letter, digit or space, so the helpers can be
    // handed a lookahead past the end.
    return QStringView(character).toUcs4().value(0);
}

// The size test rejects a digit carrying a combining mark. Digits of other scripts cannot start a
// number, but isIdentifierPart accepts them inside a name.
bool isAsciiDigit(QStringView c) { return c.size() == 1 && c[0] >= QLatin1Char('0') && c[0] <= QLatin1Char('9'); }
bool isLetter(QStringView c) { return QChar::isLetter(base(c)); }
bool isIdentifierStart(QStringView c) { return c == u"_" || isLetter(c); }
bool isIdentifierPart(QStringView c) { return c == u"_" || QChar::isLetterOrNumber(base(c)); }
bool isWhitespace(QStringView c) { return QChar::isSpace(base(c)); }

} // namespace

QString MilkdropToken::rendered() const
{
    switch (kind) {
    case Kind::number: {
        char buffer[32];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
        QString digits = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0");
        // The shortest form of 2.0f is "2", which becomes "2.0" here. The test for 'n' leaves
        // "inf" and "nan" as they are, and 'e' does the same for exponents.
        if (!digits.contains(QLatin1Char('.')) && !digits.contains(QLatin1Char('e'))
            && !digits.contains(QLatin1Char('n')))
            digits += QStringLiteral(".0");
        return QStringLiteral("number(%1)").arg(digits);
    }
    case Kind::ident:
        return QStringLiteral("ident(\"%1\")").arg(text);
    case Kind::symbol:
        return QStringLiteral("symbol(\"%1\")").arg(text);
    case Kind::eof:
        break;
    }
    return QStringLiteral("eof");
}

QList<MilkdropToken> MilkdropLexer::tokenize(QStringView text)
{
    const QList<QStringView> chars = characters(text);
    const qsizetype n = chars.size();
    QList<MilkdropToken> tokens;
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? chars[k] : QStringView(); };
    // The source text from character k up to (not including) character end.
    auto span = [&](qsizetype k, qsizetype end) {
        if (k >= end)
            return QStringView();
        // The clusters point into text's own buffer, so pointer differences are offsets into it.
        const qsizetype from = chars[k].data() - text.data();
        const qsizetype to = chars[end - 1].data() + chars[end - 1].size() - text.data();
        return text.mid(from, to - from);
    };
    while (i < n) {
        const QStringView c = chars[i];
        if (isWhitespace(c)) {
            ++i;
        } else if (c == u"/" && at(i + 1) == u"/") {
            // A CR LF pair is one character and not a line feed: only a lone line feed ends it.
            while (i < n && chars[i] != u"\n")
                ++i;
        } else if (isIdentifierStart(c)) {
            const qsizetype start = i;
            while (i < n && isIdentifierPart(chars[i]))
                ++i;
            tokens.append(MilkdropToken::makeIdent(span(start, i).toString().toLower()));
        } else if (isAsciiDigit(c) || (c == u"." && isAsciiDigit(at(i + 1)))) {
            const qsizetype start = i;
            // Takes full stops greedily: "1.2.3" is one token, which decimal() rejects, so its
            // value is 0 rather than two numbers side by side.
            while (i < n && (isAsciiDigit(chars[i]) || chars[i] == u"."))
                ++i;
            // The exponent letter is consumed even with no digits after it, so "2e" is a single
            // token of value 0.
            if (at(i) == u"e" || at(i) == u"E") {
                ++i;
                if (at(i) == u"+" || at(i) == u"-")
                    ++i;
                while (i < n && isAsciiDigit(chars[i]))
                    ++i;
            }
            tokens.append(MilkdropToken::makeNumber(MilkdropNumber::decimal(span(start, i)).value_or(0.0f)));
        } else {
            const QStringView next = at(i + 1);
            // These four pairs are the only two-character symbols; "&&" gives two "&" tokens.
            if ((c == u"=" || c == u"!" || c == u"<" || c == u">") && next == u"=") {
                tokens.append(MilkdropToken::makeSymbol(c.toString() + QLatin1Char('=')));
                i += 2;
            } else {
                tokens.append(MilkdropToken::makeSymbol(c.toString()));
                ++i;
            }
        }
    }
    tokens.append(MilkdropToken::makeEof());
    return tokens;
}

} // namespace kavro
