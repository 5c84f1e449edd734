// Sets or unsets one process environment variable for the lifetime of a test and restores it after.
#pragma once

#include <optional>
#include <QByteArray>
#include <QtGlobal>

namespace kavro::test {

class ScopedEnvironmentVariable {
public:
    // No value unsets the variable.
    ScopedEnvironmentVariable(const char* name, std::optional<QByteArray> value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironmentVariable()
    {
        if (m_previous)
            qputenv(m_name, *m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_previous;
};

} // namespace kavro::test
