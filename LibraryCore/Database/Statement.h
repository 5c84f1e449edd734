// One prepared SQLite statement (RAII over sqlite3_stmt): bind by 1-based position, step, read
// columns by index or by name. Every value is bound; SQL text is only ever fixed fragments.
// Owned by whoever prepared it (usually a Connection's statement cache); used by one thread at a
// time, like its connection.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Database/DatabaseValue.h"

struct sqlite3_stmt;

namespace kavro {

class Statement {
public:
    // Takes ownership of a prepared handle.
    Statement(sqlite3_stmt* handle, QString sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const noexcept { return m_handle; }
    const QString& sql() const noexcept { return m_sql; }
    int parameterCount() const noexcept { return static_cast<int>(m_bound.size()); }

    // Binding, 1-based. A QString (null or not) binds as text; only nullptr, an empty optional or a
    // null DatabaseValue bind NULL. Booleans bind 0/1.
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, bool value);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Statement& bind(int index, T value)
    {
        return bindInt64(index, static_cast<qint64>(value));
    }
    Statement& bind(int index, double value);
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, QStringView value) { return bind(index, value.toString()); }
    Statement& bind(int index, const char* utf8) { return bind(index, QString::fromUtf8(utf8)); }
    Statement& bind(int index, const QByteArray& value);
    Statement& bind(int index, const DatabaseValue& value);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value)
    {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    Statement& bindInt64(int index, qint64 value);

    // Binds every parameter in order (1..n); the count must equal the statement's parameter count.
    template <typename... Args>
    Statement& bindAll(const Args&... args)
    {
        checkArgumentCount(static_cast<int>(sizeof...(Args)));
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }
    // Binds a list of values in order, for SQL built with a run of placeholders.
    Statement& bindValues(const QList<DatabaseValue>& values, int firstIndex = 1);
    Statement& bindInt64s(const QList<qint64>& values, int firstIndex = 1);
    void clearBindings();

    // Runs to the next row: true while a row is available, false when the statement is done.
    bool step();
    // Runs the statement to completion, ignoring any rows.
    void run();
    // Rewinds for another run; bindings stay.
    void reset() noexcept;

    // Columns of the current row. Name lookups use the result column's name (its AS alias).
    // The non-optional readers throw DatabaseError when the value is NULL.
    int columnCount() const noexcept;
    QString columnName(int index) const;
    std::optional<int> findColumn(std::string_view name) const;
    int columnIndex(std::string_view name) const; // throws when the result has no such column

    bool isNull(int index) const;
    bool isNull(std::string_view name) const { return isNull(columnIndex(name)); }
    qint64 columnInt64(int index) const;
    qint64 columnInt64(std::string_view name) const { return columnInt64(columnIndex(name)); }
    std::optional<qint64> optionalInt64(int index) const;
    std::optional<qint64> optionalInt64(std::string_view name) const { return optionalInt64(columnIndex(name)); }
    bool columnBool(int index) const { return columnInt64(index) != 0; }
    bool columnBool(std::string_view name) const { return columnBool(columnIndex(name)); }
    std::optional<bool> optionalBool(int index) const;
    std::optional<bool> optionalBool(std::string_view name) const { return optionalBool(columnIndex(name)); }
    double columnDouble(int index) const;
    double columnDouble(std::string_view name) const { return columnDouble(columnIndex(name)); }
    std::optional<double> optionalDouble(int index) const;
    std::optional<double> optionalDouble(std::string_view name) const { return optionalDouble(columnIndex(name)); }
    QString text(int index) const;
    QString text(std::string_view name) const { return text(columnIndex(name)); }
    std::optional<QString> optionalText(int index) const;
    std::optional<QString> optionalText(std::string_view name) const { return optionalText(columnIndex(name)); }
    // The column's UTF-8 bytes without a copy; valid until the next step, reset or read of this column.
    std::optional<std::string_view> optionalUtf8(int index) const;
    QByteArray blob(int index) const;
    QByteArray blob(std::string_view name) const { return blob(columnIndex(name)); }
    std::optional<QByteArray> optionalBlob(int index) const;
    std::optional<QByteArray> optionalBlob(std::string_view name) const { return optionalBlob(columnIndex(name)); }
    DatabaseValue value(int index) const;
    DatabaseValue value(std::string_view name) const { return value(columnIndex(name)); }

    // The bound arguments as text, for DatabaseError diagnostics.
    QStringList boundArgumentsText() const;

private:
    void checkIndex(int index) const;
    void checkArgumentCount(int count) const;
    void checkBind(int result, int index) const;
    void throwNull(int index) const;
    void buildColumnNames() const;
    void finalize() noexcept;

    sqlite3_stmt* m_handle = nullptr;
    QString m_sql;
    // What each parameter holds; also keeps text and blobs alive, as they are bound without a copy.
    std::vector<DatabaseValue> m_bound;
    // Name -> index, built on first lookup and again only when SQLite re-prepared the statement
    // after a schema change (the columns of "SELECT *" may have moved).
    mutable std::vector<std::string> m_columnNames;
    mutable std::unordered_map<std::string_view, int> m_columnIndexes;
    mutable int m_columnNamesReprepareCount = -1;
};

} // namespace kavro
