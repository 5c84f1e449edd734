/*
 * Keeps four delays and one optional concurrency cap in file-local atomics that setters write and
 * getters read. The apply functions hand the matching atomic to one shared sleep helper, while
 * effectiveMetadataConcurrency only computes a number and leaves it to the caller to honour it.
 * Presets and clear go through the same setters, so both end in plain stores. Relaxed ordering is
 * enough because no value guards other data.
 */
#include "LibraryCore/Support/LibraryIOStressHooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace kavro::LibraryIOStressHooks {

namespace {

std::atomic<std::uint64_t> g_metadataReadNs{0};
std::atomic<std::uint64_t> g_artworkExtractNs{0};
std::atomic<std::uint64_t> g_scanPerFileNs{0};
std::atomic<std::uint64_t> g_playbackOpenNs{0};

// The override packed into one atomic so readers never see a half-written optional.
constexpr std::int64_t kNoOverride = INT64_MIN;
// Overrides are widened from int, so even INT_MIN can't collide with the INT64_MIN marker.
std::atomic<std::int64_t> g_concurrencyOverride{kNoOverride};

// Loads the value once, so the zero test and the sleep agree even if a setter runs in between. A
// change made during a sleep doesn't shorten it.
void sleepFor(const std::atomic<std::uint64_t>& value)
{
    const std::uint64_t ns = value.load(std::memory_order_relaxed);
    if (ns != 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

std::uint64_t nanosecondsFromMilliseconds(int milliseconds) noexcept
{
    // The sign test comes before the cast, since a negative int would wrap to a huge unsigned
    // delay. The cast comes before the product: 5000 ms gives 5,000,000,000, too big for a 32-bit
    // int.
    return milliseconds <= 0 ? 0 : static_cast<std::uint64_t>(milliseconds) * 1'000'000ULL;
}

} // namespace

std::uint64_t metadataReadExtraNanoseconds() noexcept { return g_metadataReadNs.load(std::memory_order_relaxed); }
std::uint64_t artworkExtractExtraNanoseconds() noexcept { return g_artworkExtractNs.load(std::memory_order_relaxed); }
std::uint64_t scanPerFileExtraNanoseconds() noexcept { return g_scanPerFileNs.load(std::memory_order_relaxed); }
std::uint64_t playbackOpenExtraNanoseconds() noexcept { return g_playbackOpenNs.load(std::memory_order_relaxed); }

std::optional<int> metadataConcurrencyOverride() noexcept
{
    const std::int64_t value = g_concurrencyOverride.load(std::memory_order_relaxed);
    if (value == kNoOverride)
        return std::nullopt;
    return static_cast<int>(value);
}

void setMetadataReadExtraNanoseconds(std::uint64_t value) noexcept { g_metadataReadNs.store(value, std::memory_order_relaxed); }
void setArtworkExtractExtraNanoseconds(std::uint64_t value) noexcept { g_artworkExtractNs.store(value, std::memory_order_relaxed); }
void setScanPerFileExtraNanoseconds(std::uint64_t value) noexcept { g_scanPerFileNs.store(value, std::memory_order_relaxed); }
void setPlaybackOpenExtraNanoseconds(std::uint64_t value) noexcept { g_playbackOpenNs.store(value, std::memory_order_relaxed); }

void setMetadataConcurrencyOverride(std::optional<int> value) noexcept
{
    // Stored unclamped: 0 or a negative number stays as given and still counts as an override in
    // isActive.
    g_concurrencyOverride.store(value ? static_cast<std::int64_t>(*value) : kNoOverride, std::memory_order_relaxed);
}

bool isActive() noexcept
{
    // Five separate loads, not a snapshot.
    return metadataReadExtraNanoseconds() != 0 || artworkExtractExtraNanoseconds() != 0 || scanPerFileExtraNanoseconds() != 0
        || playbackOpenExtraNanoseconds() != 0 || metadataConcurrencyOverride().has_value();
}

int effectiveMetadataConcurrency(int defaultConcurrency) noexcept
{
    const int base = std::max(defaultConcurrency, 1);
    const std::optional<int> cap = metadataConcurrencyOverride();
    if (!cap)
        return base;
    if (*cap <= 0)
        return 1;
    // An override can only lower the default: with a default of 8, a cap of 3 gives 3 and a cap of
    // 20 gives 8.
    return std::min(*cap, base);
}

void applyMetadataReadDelay() { sleepFor(g_metadataReadNs); }
void applyArtworkExtractDelay() { sleepFor(g_artworkExtractNs); }
void applyScanPerFileDelay() { sleepFor(g_scanPerFileNs); }
void applyPlaybackOpenDelay() { sleepFor(g_playbackOpenNs); }

void applyPreset(int metadataDelayMilliseconds, int artworkDelayMilliseconds, int scanPerFileMilliseconds,
                 int playbackOpenMilliseconds, std::optional<int> concurrency) noexcept
{
    setMetadataReadExtraNanoseconds(nanosecondsFromMilliseconds(metadataDelayMilliseconds));
    setArtworkExtractExtraNanoseconds(nanosecondsFromMilliseconds(artworkDelayMilliseconds));
    setScanPerFileExtraNanoseconds(nanosecondsFromMilliseconds(scanPerFileMilliseconds));
    setPlaybackOpenExtraNanoseconds(nanosecondsFromMilliseconds(playbackOpenMilliseconds));
    // Clamped before storing, so a preset of 0 reads back as 1.
    setMetadataConcurrencyOverride(concurrency ? std::optional<int>(std::max(*concurrency, 1)) : std::nullopt);
}

void clear() noexcept
{
    applyPreset(0, 0, 0, 0, std::nullopt);
}

} // namespace kavro::LibraryIOStressHooks
