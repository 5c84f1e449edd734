// One SQLite value (NULL, integer, real, text or blob) for binding arguments and for generic
// column reads. Plain value; any thread.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <variant>
#include <QByteArray>
#include <QString>

namespace kavro {

class DatabaseValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };
    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    DatabaseValue() = default;
    DatabaseValue(std::nullptr_t) {}
    DatabaseValue(bool value) : m_storage(qint64(value ? 1 : 0)) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    DatabaseValue(T value) : m_storage(static_cast<qint64>(value)) {}
    DatabaseValue(double value) : m_storage(value) {}
    DatabaseValue(QString value) : m_storage(std::move(value)) {}
    DatabaseValue(QStringView value) : m_storage(value.toString()) {}
    DatabaseValue(const char* utf8) : m_storage(QString::fromUtf8(utf8)) {}
    DatabaseValue(QByteArray value) : m_storage(std::move(value)) {}
    template <typename T>
    DatabaseValue(const std::optional<T>& value)
    {
        if (value)
            *this = DatabaseValue(*value);
    }

    Type type() const noexcept { return static_cast<Type>(m_storage.index()); }
    bool isNull() const noexcept { return type() == Type::Null; }
    const Storage& storage() const noexcept { return m_storage; }

    // Each gives a value only when the stored type is that type (an integer also reads as a double).
    std::optional<qint64> toInt64() const;
    std::optional<double> toDouble() const;
    std::optional<QString> toText() const;
    std::optional<QByteArray> toBlob() const;

    // A short SQL-literal-like rendering for error diagnostics ("NULL", "42", "'text'", "x'00ff'").
    QString diagnosticText() const;

    friend bool operator==(const DatabaseValue&, const DatabaseValue&) = default;

private:
    Storage m_storage;
};

} // namespace kavro
