/*
 * Opens a named savepoint on construction and undoes it on destruction unless release() or
 * rollback() has already ended it.
 */
#include "LibraryCore/Database/Savepoint.h"

namespace kavro {

Savepoint::Savepoint(Connection& connection)
    : m_connection(connection)
    , m_name(connection.nextSavepointName())
{
    m_connection.execute(QStringLiteral("SAVEPOINT ") + m_name);
    m_active = true;
}

Savepoint::~Savepoint()
{
    if (!m_active)
        return;
    try {
        rollback();
    } catch (...) {
    }
}

void Savepoint::release()
{
    if (!m_active)
        return;
    m_connection.execute(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
    // Cleared only after success, so a failed release is still rolled back by the destructor.
    m_active = false;
}

void Savepoint::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    // An error that rolled the whole transaction back took the savepoint with it.
    if (!m_connection.isInTransaction())
        return;
    m_connection.execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack.
    m_connection.execute(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

} // namespace kavro
