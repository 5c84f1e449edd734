#include "LibraryCore/Support/SettingsStore.h"

#include "LibraryCore/Support/QSettingsStore.h"

#include <atomic>

namespace kavro {

namespace {
std::atomic<SettingsStore*> installedStore{nullptr};
} // namespace

SettingsStore& SettingsStore::standard()
{
    if (SettingsStore* store = installedStore.load(std::memory_order_acquire))
        return *store;
    // Made on first use, so the app has named its organisation and application by then.
    static QSettingsStore defaultStore;
    return defaultStore;
}

void SettingsStore::setStandard(SettingsStore* store)
{
    installedStore.store(store, std::memory_order_release);
}

} // namespace kavro
