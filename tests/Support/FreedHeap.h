// Memory the allocator holds freed but mapped, to see a trim give it back.
#pragma once

#include "LibraryCore/Support/ProcessMemory.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <QByteArray>
#include <QFile>

namespace kavro::test {

// Kilobytes of the process's anonymous memory in use (heap and thread arenas).
inline double anonymousResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble();
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// 96 MB freed below a block still in use: the allocator keeps it mapped until told to give it back.
class FreedHeap {
public:
    FreedHeap()
    {
        ProcessMemory::keepFreedMemoryForReuse(); // as the application does
        // The last block keeps the others from the heap's top, which the allocator would trim at once.
        std::vector<char*> blocks;
        for (int i = 0; i <= 96; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(1 << 20)));
            std::memset(blocks.back(), 1, 1 << 20);
        }
        m_pin = blocks.back();
        blocks.pop_back();
        for (char* block : blocks)
            std::free(block);
        m_heldKiB = anonymousResidentKiB();
    }
    FreedHeap(const FreedHeap&) = delete;
    FreedHeap& operator=(const FreedHeap&) = delete;
    ~FreedHeap() { std::free(m_pin); }
    // Under AddressSanitizer freed blocks wait in its quarantine, which no trim empties: there is
    // nothing to see, and the memory-return expectations hold trivially.
    bool givenBack() const { return kSanitized || anonymousResidentKiB() < m_heldKiB - 64 * 1024; }
    std::string text() const
    {
        return "still " + std::to_string(int(anonymousResidentKiB() / 1024)) + " MB, " + std::to_string(int(m_heldKiB / 1024))
               + " MB before";
    }

private:
    char* m_pin = nullptr;
    double m_heldKiB = 0;
};

} // namespace kavro::test
