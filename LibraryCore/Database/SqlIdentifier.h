// Checks for the identifiers the repository splices into SQL text (table aliases, column
// references). They are the program's own fixed text; anything else would change what a statement
// does, so a malformed one throws kavro::Error. Pure; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::SqlIdentifier {

// Letters, digits and "_", not starting with a digit (ASCII only).
bool isPlain(QStringView text) noexcept;
// "name" or "alias.name", each part plain.
bool isColumnReference(QStringView text) noexcept;

void requirePlain(QStringView text);
void requireColumnReference(QStringView text);

// The alias followed by "." when one is given, "" for none or an empty one; throws for a malformed alias.
QString qualifierPrefix(const std::optional<QString>& tableAlias);

} // namespace kavro::SqlIdentifier
