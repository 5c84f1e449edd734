/*
 * Builds two throwing wrappers on two yes-or-no checks that rest on one character test;
 * qualifierPrefix passes an alias through its wrapper before any text comes back.
 */
#include "LibraryCore/Database/SqlIdentifier.h"

#include "LibraryCore/Support/Error.h"

namespace kavro::SqlIdentifier {

namespace {

bool isStart(QChar c) noexcept
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

} // namespace

bool isPlain(QStringView text) noexcept
{
    // Testing the first character apart rejects "1a", which the loop alone would accept.
    if (text.isEmpty() || !isStart(text.front()))
        return false;
    for (QChar c : text) {
        if (!isStart(c) && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

bool isColumnReference(QStringView text) noexcept
{
    // Splits at the first dot, so "a.b.c" leaves "b.c" for isPlain, which refuses the dot; "a."
    // and ".b" fail on their empty part.
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return isPlain(text);
    return isPlain(text.first(dot)) && isPlain(text.sliced(dot + 1));
}

void requirePlain(QStringView text)
{
    if (!isPlain(text))
        throw Error(QStringLiteral("Repository SQL: \"%1\" is not a plain table alias").arg(text));
}

void requireColumnReference(QStringView text)
{
    if (!isColumnReference(text))
        throw Error(QStringLiteral("Repository SQL: \"%1\" is not a column reference").arg(text));
}

QString qualifierPrefix(const std::optional<QString>& tableAlias)
{
    if (!tableAlias || tableAlias->isEmpty())
        return {};
    requirePlain(*tableAlias);
    return *tableAlias + u'.';
}

} // namespace kavro::SqlIdentifier
