/*
 * Binds values to one prepared SQLite statement, steps it and reads the current row, turning
 * SQLite's error results into DatabaseError. A bound value goes two ways: into its slot in
 * m_bound, then to SQLite. The slots feed the error diagnostics and hold the bytes of bound blobs
 * for as long as SQLite may read them. A cycle runs bind, step until false, read the columns
 * between steps, then reset before binding again, since SQLite refuses to bind on a statement that
 * has been stepped and not reset. Lookup by name goes through a lazily built index that is renewed
 * when SQLite re-prepares the statement.
 */
#include "LibraryCore/Database/Statement.h"

#include <sqlite3.h>

#include "LibraryCore/Database/DatabaseError.h"

namespace kavro {

namespace {

// UTF-8 of the text, an unpaired surrogate written as U+FFFD (Qt's own conversion writes '?').
QByteArray utf8WithReplacedSurrogates(const QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // Everything before i is well formed, so the repair starts there, and only text that needs
        // it pays for the copy. For example 'a', D800, 'b' becomes 'a', FFFD, 'b', or the bytes 61
        // EF BF BD 62, while a proper pair such as D83D DE00 is stepped over whole.
        QString replaced = text;
        for (qsizetype j = i; j < size; ++j) {
            if (replaced[j].isHighSurrogate() && j + 1 < size && replaced[j + 1].isLowSurrogate())
                ++j;
            else if (replaced[j].isSurrogate())
                replaced[j] = QChar::ReplacementCharacter;
        }
        return replaced.toUtf8();
    }
    return text.toUtf8();
}
const char kEmptyBlob[] = "";

} // namespace

// SQLite reports the highest parameter number, not how many placeholders appear: "VALUES (?1, ?1,
// ?3)" gives 3 slots, so bindAll wants three arguments. A null handle gives no slots, so
// checkIndex rejects an index before a bind can reach SQLite.
Statement::Statement(sqlite3_stmt* handle, QString sql)
    : m_handle(handle)
    , m_sql(std::move(sql))
    , m_bound(static_cast<size_t>(handle ? sqlite3_bind_parameter_count(handle) : 0))
{
}

Statement::~Statement()
{
    finalize();
}

// Moving a vector hands over its buffer and leaves the elements where they are. Blob bytes that
// SQLite points to and names that m_columnIndexes views therefore keep their addresses. The source
// is left with a null handle, so its destructor finalizes nothing.
Statement::Statement(Statement&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_sql(std::move(other.m_sql))
    , m_bound(std::move(other.m_bound))
    , m_columnNames(std::move(other.m_columnNames))
    , m_columnIndexes(std::move(other.m_columnIndexes))
    , m_columnNamesReprepareCount(std::exchange(other.m_columnNamesReprepareCount, -1))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // Must come before m_bound is replaced, because the old handle may still point into the
        // blobs held there. The self-assignment test keeps this from finalizing the very handle
        // that is to be kept.
        finalize();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_sql = std::move(other.m_sql);
        m_bound = std::move(other.m_bound);
        m_columnNames = std::move(other.m_columnNames);
        m_columnIndexes = std::move(other.m_columnIndexes);
        m_columnNamesReprepareCount = std::exchange(other.m_columnNamesReprepareCount, -1);
    }
    return *this;
}

void Statement::finalize() noexcept
{
    if (m_handle) {
        sqlite3_finalize(m_handle);
        m_handle = nullptr;
    }
}

// Runs before m_bound[index - 1] is touched, as the vector does no range check of its own. A bad
// index thus throws with both the slots and SQLite's bindings unchanged.
void Statement::checkIndex(int index) const
{
    if (index < 1 || index > parameterCount())
        throw DatabaseError(SQLITE_RANGE,
                            QStringLiteral("parameter index %1 out of range (statement has %2)").arg(index).arg(parameterCount()),
                            m_sql);
}

// bindAll calls this before its first bind. Otherwise two arguments for three parameters would
// leave the third with the value of an earlier run, since reset keeps bindings.
void Statement::checkArgumentCount(int count) const
{
    if (count != parameterCount())
        throw DatabaseError(SQLITE_MISUSE,
                            QStringLiteral("wrong number of statement arguments: %1 given, %2 expected").arg(count).arg(parameterCount()),
                            m_sql);
}

// The slot is written before SQLite is called, so the arguments listed in the error include the
// value that was refused.
void Statement::checkBind(int result, int index) const
{
    if (result != SQLITE_OK)
        throw DatabaseError::fromConnection(sqlite3_db_handle(m_handle), result, m_sql, boundArgumentsText());
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    checkIndex(index);
    m_bound[index - 1] = DatabaseValue();
    checkBind(sqlite3_bind_null(m_handle, index), index);
    return *this;
}

Statement& Statement::bind(int index, bool value)
{
    return bindInt64(index, value ? 1 : 0);
}

Statement& Statement::bindInt64(int index, qint64 value)
{
    checkIndex(index);
    m_bound[index - 1] = DatabaseValue(value);
    checkBind(sqlite3_bind_int64(m_handle, index, value), index);
    return *this;
}

// SQLite treats a NaN as NULL.
Statement& Statement::bind(int index, double value)
{
    checkIndex(index);
    m_bound[index - 1] = DatabaseValue(value);
    checkBind(sqlite3_bind_double(m_handle, index, value), index);
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    checkIndex(index);
    m_bound[index - 1] = DatabaseValue(value);
    // As UTF-8, like every other text of the library: SQLite's own UTF-16 reading takes the unit
    // after an unpaired surrogate with it, where the conversion here replaces the surrogate alone.
    const QByteArray utf8 = utf8WithReplacedSurrogates(value);
    // The converted bytes are a local that ends with this call, so SQLITE_TRANSIENT makes SQLite
    // take its own copy. The "" pointer keeps an empty or null QString an empty text, where a null
    // pointer would bind NULL. The length is in UTF-8 bytes, so a lone é counts as 2.
    checkBind(sqlite3_bind_text64(m_handle, index, utf8.isEmpty() ? "" : utf8.constData(), sqlite3_uint64(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8),
              index);
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& value)
{
    checkIndex(index);
    DatabaseValue& slot = m_bound[index - 1];
    slot = DatabaseValue(value);
    const QByteArray& kept = std::get<QByteArray>(slot.storage());
    // A non-null pointer makes an empty array a zero-length blob rather than NULL.
    const char* data = kept.isEmpty() ? kEmptyBlob : kept.constData();
    // SQLITE_STATIC means SQLite keeps the pointer and copies nothing. It must therefore come from
    // the slot, not from the caller's argument, and the slot must stay untouched until the
    // parameter is bound anew or cleared, or the statement is finalized.
    checkBind(sqlite3_bind_blob64(m_handle, index, data, static_cast<sqlite3_uint64>(kept.size()), SQLITE_STATIC), index);
    return *this;
}

Statement& Statement::bind(int index, const DatabaseValue& value)
{
    switch (value.type()) {
    case DatabaseValue::Type::Null:
        return bind(index, nullptr);
    case DatabaseValue::Type::Integer:
        return bindInt64(index, std::get<qint64>(value.storage()));
    case DatabaseValue::Type::Real:
        return bind(index, std::get<double>(value.storage()));
    case DatabaseValue::Type::Text:
        return bind(index, std::get<QString>(value.storage()));
    case DatabaseValue::Type::Blob:
        return bind(index, std::get<QByteArray>(value.storage()));
    }
    return *this;
}

// With firstIndex 2, three values fill parameters 2, 3 and 4. The count is not checked up front:
// too few values leave the remaining parameters as they were, and too many throw at the first
// index past the end, with the earlier ones already bound.
Statement& Statement::bindValues(const QList<DatabaseValue>& values, int firstIndex)
{
    int index = firstIndex;
    for (const DatabaseValue& value : values)
        bind(index++, value);
    return *this;
}

Statement& Statement::bindInt64s(const QList<qint64>& values, int firstIndex)
{
    int index = firstIndex;
    for (qint64 value : values)
        bindInt64(index++, value);
    return *this;
}

void Statement::clearBindings()
{
    if (!m_handle)
        return;
    // SQLite lets go of its blob pointers first; only then may the slots release the bytes.
    sqlite3_clear_bindings(m_handle);
    for (DatabaseValue& slot : m_bound)
        slot = DatabaseValue();
}

bool Statement::step()
{
    const int result = sqlite3_step(m_handle);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // The error is built before the reset, while the connection still stands as the failed step
    // left it. The reset then makes the statement ready to be bound and run again after the
    // exception. Any result other than a row or done ends here, SQLITE_BUSY included.
    DatabaseError error = DatabaseError::fromConnection(sqlite3_db_handle(m_handle), result, m_sql, boundArgumentsText());
    sqlite3_reset(m_handle);
    throw error;
}

void Statement::run()
{
    while (step()) {
    }
}

// The result of sqlite3_reset repeats the failure of the last step, which step() has already
// thrown, so it is dropped.
void Statement::reset() noexcept
{
    if (m_handle)
        sqlite3_reset(m_handle);
}

int Statement::columnCount() const noexcept
{
    return m_handle ? sqlite3_column_count(m_handle) : 0;
}

QString Statement::columnName(int index) const
{
    const char* name = sqlite3_column_name(m_handle, index);
    return name ? QString::fromUtf8(name) : QString();
}

void Statement::buildColumnNames() const
{
    // The index goes first because its keys view the characters of the names. It is filled again
    // only after all names are in place, since a growing vector could move short strings and leave
    // the views dangling. For "SELECT 1 AS a, 2 AS a", emplace keeps a at 0.
    m_columnIndexes.clear();
    m_columnNames.clear();
    const int count = sqlite3_column_count(m_handle);
    m_columnNames.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(m_handle, i);
        m_columnNames.emplace_back(name ? name : "");
    }
    // Views into m_columnNames, which no longer changes until the next rebuild. The first column of a
    // name wins, as SQLite's own lookups do.
    for (int i = 0; i < count; ++i)
        m_columnIndexes.emplace(std::string_view(m_columnNames[static_cast<size_t>(i)]), i);
    m_columnNamesReprepareCount = sqlite3_stmt_status(m_handle, SQLITE_STMTSTATUS_REPREPARE, 0);
}

std::optional<int> Statement::findColumn(std::string_view name) const
{
    // The stored count starts at -1, which the counter never gives, so the first lookup builds the
    // index. The last argument 0 reads the counter without clearing it: an index built at 0 is
    // rebuilt once a re-prepare makes it 1. Names match byte for byte, so "Id" does not find "id".
    if (m_columnNamesReprepareCount != sqlite3_stmt_status(m_handle, SQLITE_STMTSTATUS_REPREPARE, 0))
        buildColumnNames();
    const auto it = m_columnIndexes.find(name);
    if (it == m_columnIndexes.end())
        return std::nullopt;
    return it->second;
}

int Statement::columnIndex(std::string_view name) const
{
    if (const std::optional<int> index = findColumn(name))
        return *index;
    throw DatabaseError(SQLITE_RANGE,
                        QStringLiteral("no column named %1 in the result").arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))),
                        m_sql);
}

void Statement::throwNull(int index) const
{
    throw DatabaseError(SQLITE_MISMATCH, QStringLiteral("column %1 is NULL").arg(columnName(index)), m_sql);
}

// Readers ask for the type before fetching the value, because SQLite leaves the type undefined
// once a fetch has converted the column.
bool Statement::isNull(int index) const
{
    return sqlite3_column_type(m_handle, index) == SQLITE_NULL;
}

// Only NULL is refused. Other types go through SQLite's conversion, so the text "12abc" reads as
// 12 and the real 3.9 as 3.
qint64 Statement::columnInt64(int index) const
{
    if (isNull(index))
        throwNull(index);
    return sqlite3_column_int64(m_handle, index);
}

std::optional<qint64> Statement::optionalInt64(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return sqlite3_column_int64(m_handle, index);
}

std::optional<bool> Statement::optionalBool(int index) const
{
    if (isNull(index))
        return std::nullopt;
    // The value is converted to an integer before the comparison, so a real 0.5 becomes 0 and
    // reads as false.
    return sqlite3_column_int64(m_handle, index) != 0;
}

double Statement::columnDouble(int index) const
{
    if (isNull(index))
        throwNull(index);
    return sqlite3_column_double(m_handle, index);
}

std::optional<double> Statement::optionalDouble(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return sqlite3_column_double(m_handle, index);
}

QString Statement::text(int index) const
{
    if (isNull(index))
        throwNull(index);
    // The text is fetched before its length: the fetch may convert a number or UTF-16 to UTF-8,
    // and only then does sqlite3_column_bytes give the matching size. Passing that size keeps text
    // with embedded zero characters whole.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, index));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_handle, index));
}

std::optional<QString> Statement::optionalText(int index) const
{
    if (isNull(index))
        return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, index));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_handle, index));
}

std::optional<std::string_view> Statement::optionalUtf8(int index) const
{
    // One call answers both questions for the common case; only a NULL pointer needs the type.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, index));
    if (!data) {
        if (isNull(index))
            return std::nullopt;
        return std::string_view();
    }
    return std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(m_handle, index)));
}

QByteArray Statement::blob(int index) const
{
    if (isNull(index))
        throwNull(index);
    // SQLite returns a null pointer for a zero-length blob, which with length 0 gives an empty
    // array. That is why NULL is told apart by type above and not by the pointer.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_handle, index));
    return QByteArray(data, sqlite3_column_bytes(m_handle, index));
}

std::optional<QByteArray> Statement::optionalBlob(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return blob(index);
}

// Follows the type of the value in this row, not the declared type of the column, so rows of one
// column may give different types.
DatabaseValue Statement::value(int index) const
{
    switch (sqlite3_column_type(m_handle, index)) {
    case SQLITE_INTEGER:
        return DatabaseValue(static_cast<qint64>(sqlite3_column_int64(m_handle, index)));
    case SQLITE_FLOAT:
        return DatabaseValue(sqlite3_column_double(m_handle, index));
    case SQLITE_TEXT:
        return DatabaseValue(text(index));
    case SQLITE_BLOB:
        return DatabaseValue(blob(index));
    default:
        return DatabaseValue();
    }
}

// Entry 0 belongs to parameter 1. A parameter not bound yet shows as the null value, which is also
// what SQLite uses for it.
QStringList Statement::boundArgumentsText() const
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(m_bound.size()));
    for (const DatabaseValue& value : m_bound)
        texts.append(value.diagnosticText());
    return texts;
}

} // namespace kavro
