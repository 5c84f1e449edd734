#pragma once

#include <QByteArrayView>

namespace kavro {

// Compares in time that does not depend on where the bytes differ: a proof or a signature checked
// byte by byte would tell a guesser how much of it was right.
inline bool constantTimeEquals(QByteArrayView a, QByteArrayView b) noexcept
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace kavro
