#include "LibraryCore/Database/Transaction.h"

namespace kavro {

namespace {

QString beginStatement(TransactionKind kind)
{
    switch (kind) {
    case TransactionKind::Immediate:
        return QStringLiteral("BEGIN IMMEDIATE TRANSACTION");
    case TransactionKind::Exclusive:
        return QStringLiteral("BEGIN EXCLUSIVE TRANSACTION");
    case TransactionKind::Deferred:
        break;
    }
    return QStringLiteral("BEGIN DEFERRED TRANSACTION");
}

} // namespace

Transaction::Transaction(Connection& connection, TransactionKind kind)
    : m_connection(connection)
{
    m_connection.cached(beginStatement(kind))->run();
    m_active = true;
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        rollback();
    } catch (...) {
        // Nothing more to do: SQLite has already rolled back, or the connection is closing.
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    m_connection.cached(QStringLiteral("COMMIT TRANSACTION"))->run();
    m_active = false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    // Some errors (a full disk, an interrupt) make SQLite roll back on its own.
    if (m_connection.isInTransaction())
        m_connection.cached(QStringLiteral("ROLLBACK TRANSACTION"))->run();
}

} // namespace kavro
