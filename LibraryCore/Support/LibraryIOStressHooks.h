// Process-wide knobs that let support and test builds imitate a slow drive: four artificial delays
// and an optional cap on concurrent tag reads, consulted by the indexer, the folder scan, the artwork
// cache and the playback engine. All zero (the start state) changes nothing. Each value is one atomic
// read or written from any thread; no lock, no ordering between values. Changed rarely, from the main
// thread; a running job picks a change up at its next hook call.
#pragma once

#include <cstdint>
#include <optional>

namespace kavro::LibraryIOStressHooks {

// Current values (start value 0 / absent).
std::uint64_t metadataReadExtraNanoseconds() noexcept;
std::uint64_t artworkExtractExtraNanoseconds() noexcept;
std::uint64_t scanPerFileExtraNanoseconds() noexcept;
std::uint64_t playbackOpenExtraNanoseconds() noexcept;
std::optional<int> metadataConcurrencyOverride() noexcept;

void setMetadataReadExtraNanoseconds(std::uint64_t value) noexcept;
void setArtworkExtractExtraNanoseconds(std::uint64_t value) noexcept;
void setScanPerFileExtraNanoseconds(std::uint64_t value) noexcept;
void setPlaybackOpenExtraNanoseconds(std::uint64_t value) noexcept;
void setMetadataConcurrencyOverride(std::optional<int> value) noexcept;

// True when any delay is not 0 or a concurrency override is set.
bool isActive() noexcept;

// The number of concurrent tag reads to use: the default (at least 1), lowered by an override; an
// override of 0 or less means 1.
int effectiveMetadataConcurrency(int defaultConcurrency) noexcept;

// Each blocks the calling thread for its delay and returns at once when the delay is 0. The indexer
// and the artwork warmer call theirs from their worker-pool threads.
void applyMetadataReadDelay();
void applyArtworkExtractDelay();
void applyScanPerFileDelay();
void applyPlaybackOpenDelay();

// Sets all five values: negative milliseconds count as 0; an absent concurrency removes the
// override, a present one below 1 is stored as 1.
void applyPreset(int metadataDelayMilliseconds, int artworkDelayMilliseconds, int scanPerFileMilliseconds,
                 int playbackOpenMilliseconds, std::optional<int> concurrency) noexcept;

// Back to the start state.
void clear() noexcept;

} // namespace kavro::LibraryIOStressHooks
