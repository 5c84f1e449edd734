// RAII transaction on one Connection: BEGIN on construction, commit() to keep the changes, and a
// rollback on destruction when not committed. IMMEDIATE takes the write lock up front (writes),
// DEFERRED starts a read snapshot at the first read. Same thread as its connection.
#pragma once

#include "LibraryCore/Database/Connection.h"

namespace kavro {

enum class TransactionKind { Deferred, Immediate, Exclusive };

class Transaction {
public:
    explicit Transaction(Connection& connection, TransactionKind kind = TransactionKind::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws DatabaseError when the commit fails; the transaction then stays open and is rolled back
    // on destruction.
    void commit();
    void rollback();
    bool isActive() const noexcept { return m_active; }

private:
    Connection& m_connection;
    bool m_active = false;
};

} // namespace kavro
