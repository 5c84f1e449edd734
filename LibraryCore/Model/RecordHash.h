// Field-by-field hashing of records: each field in declaration order, an optional contributing
// whether it is present and then its value, so equal records hash alike. Pure; any thread.
#pragma once

#include <optional>
#include <QHash>

namespace kavro {

class RecordHasher {
public:
    explicit RecordHasher(size_t seed = 0) noexcept : m_seed(seed) {}

    template <typename T>
    RecordHasher& add(const T& value)
    {
        m_seed = qHashMulti(m_seed, value);
        return *this;
    }

    template <typename T>
    RecordHasher& add(const std::optional<T>& value)
    {
        m_seed = qHashMulti(m_seed, value.has_value());
        if (value)
            add(*value);
        return *this;
    }

    size_t result() const noexcept { return m_seed; }

private:
    size_t m_seed;
};

} // namespace kavro
