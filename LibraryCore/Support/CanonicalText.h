// Text equality by Unicode canonical equivalence, the one string equality of the library's plain
// values (navigation routes, browse summaries). Pure; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::Text {

// The composed and decomposed spellings of a text are equal, while case, blanks and punctuation count.
bool canonicallyEqual(QStringView a, QStringView b);
inline bool canonicallyEqual(const QString& a, const QString& b) { return canonicallyEqual(QStringView(a), QStringView(b)); }
bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b);

// What canonically equal texts share (their NFC form), for hashing alike.
QString canonicalForm(const QString& text);
std::optional<QString> canonicalForm(const std::optional<QString>& text);

} // namespace kavro::Text
