#pragma once

#include <QtGlobal>

namespace kavro::WalChecksum {

inline quint32 be32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]); }
inline quint32 le32(const uchar* p) { return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | quint32(p[0]); }

inline constexpr quint32 kMagic = 0x377f0682u;

// SQLite's running -wal checksum: over the header's first 24 bytes, then on through each frame's
// first 8 bytes and its page, in the byte order the header's magic names.
struct Sum {
    bool bigEndian = false;
    quint32 s1 = 0;
    quint32 s2 = 0;

    void add(const uchar* p, qsizetype n)
    {
        for (qsizetype i = 0; i + 8 <= n; i += 8) {
            s1 += (bigEndian ? be32(p + i) : le32(p + i)) + s2;
            s2 += (bigEndian ? be32(p + i + 4) : le32(p + i + 4)) + s1;
        }
    }
    // The two words at stored (the header's at 24, a frame's at 16) equal the sum so far.
    bool matches(const uchar* stored) const { return s1 == be32(stored) && s2 == be32(stored + 4); }
};

// The sum to go on with into the frames when the 32-byte header's magic and checksum hold.
inline bool headerHolds(const uchar* wal, Sum& sum)
{
    const quint32 magic = be32(wal);
    if ((magic & ~1u) != kMagic)
        return false;
    sum = Sum{bool(magic & 1)};
    sum.add(wal, 24);
    return sum.matches(wal + 24);
}

} // namespace kavro::WalChecksum
