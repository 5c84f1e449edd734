// Stored text of enumerations: each enum E with a stored form declares toText(E) and specialises
// fromText<E>, which gives no value for unknown text (matching is exact and case-sensitive).
#pragma once

#include <optional>
#include <QStringView>

namespace kavro {

template <typename E> std::optional<E> fromText(QStringView text);

} // namespace kavro
