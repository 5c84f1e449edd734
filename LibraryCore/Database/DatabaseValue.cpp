/*
 * Reads a stored SQLite value back as one C++ type, or renders it for error messages. The getters
 * probe the variant with std::get_if, so asking for another type gives an empty optional and does
 * not throw.
 */
#include "LibraryCore/Database/DatabaseValue.h"

namespace kavro {

std::optional<qint64> DatabaseValue::toInt64() const
{
    if (const auto* v = std::get_if<qint64>(&m_storage))
        return *v;
    return std::nullopt;
}

std::optional<double> DatabaseValue::toDouble() const
{
    if (const auto* v = std::get_if<double>(&m_storage))
        return *v;
    // Widening is exact up to 2^53 in magnitude; a larger integer may be rounded.
    if (const auto* v = std::get_if<qint64>(&m_storage))
        return static_cast<double>(*v);
    return std::nullopt;
}

std::optional<QString> DatabaseValue::toText() const
{
    if (const auto* v = std::get_if<QString>(&m_storage))
        return *v;
    return std::nullopt;
}

std::optional<QByteArray> DatabaseValue::toBlob() const
{
    if (const auto* v = std::get_if<QByteArray>(&m_storage))
        return *v;
    return std::nullopt;
}

QString DatabaseValue::diagnosticText() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("NULL");
    case Type::Integer:
        return QString::number(std::get<qint64>(m_storage));
    case Type::Real:
        // Seventeen significant digits identify a double exactly, so 0.1 shows as
        // 0.10000000000000001.
        return QString::number(std::get<double>(m_storage), 'g', 17);
    case Type::Text: {
        QString text = std::get<QString>(m_storage);
        // Doubled as in an SQL literal: it's becomes 'it''s'.
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    case Type::Blob:
        return QLatin1String("x'") + QString::fromLatin1(std::get<QByteArray>(m_storage).toHex()) + QLatin1Char('\'');
    }
    return {};
}

} // namespace kavro
