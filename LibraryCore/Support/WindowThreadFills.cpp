#include "LibraryCore/Support/WindowThreadFills.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QVersionNumber>

namespace {

// Qt Gui's code: a call to the pool from there is a painting's hand-off.
std::uintptr_t g_guiCodeBegin = 0;
std::uintptr_t g_guiCodeEnd = 0;
pthread_t g_windowThread{};
std::atomic<bool> g_inPlace{false}; // published after the three above

int findGuiCode(dl_phdr_info* info, size_t, void*)
{
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/libQt6Gui.so"))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            g_guiCodeBegin = info->dlpi_addr + segment.p_vaddr;
            g_guiCodeEnd = g_guiCodeBegin + segment.p_memsz;
        }
    }
    return 1;
}

using GlobalInstance = QThreadPool* (*)();

GlobalInstance qtGlobalInstance()
{
    static const auto real = [] {
        constexpr const char* name = "_ZN11QThreadPool14globalInstanceEv";
        void* found = dlvsym(RTLD_NEXT, name, "Qt_6");
        return reinterpret_cast<GlobalInstance>(found ? found : dlsym(RTLD_NEXT, name));
    }();
    return real;
}

bool isCheckedQtRelease()
{
    const QVersionNumber version = QLibraryInfo::version();
    return version.majorVersion() == 6 && version.minorVersion() == 4;
}

} // namespace

// Takes the place of Qt Core's for the whole program (the program's own symbols come first); it
// answers as Qt's does except to Qt Gui's painting on the window's thread.
QThreadPool* QThreadPool::globalInstance()
{
    if (kavro::windowThreadFillsInPlace()) {
        const auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
        if (caller >= g_guiCodeBegin && caller < g_guiCodeEnd)
            return nullptr;
    }
    return qtGlobalInstance()();
}

namespace kavro {

void keepWindowThreadFillsInPlace()
{
    if (g_inPlace.load() || !isCheckedQtRelease() || !qtGlobalInstance())
        return;
    // Only where the program's own one is the one Qt Gui calls (the program exports it).
    if (dlsym(RTLD_DEFAULT, "_ZN11QThreadPool14globalInstanceEv") != reinterpret_cast<void*>(&QThreadPool::globalInstance))
        return;
    dl_iterate_phdr(findGuiCode, nullptr);
    if (g_guiCodeBegin == 0)
        return;
    g_windowThread = pthread_self();
    g_inPlace.store(true, std::memory_order_release);
}

bool windowThreadFillsInPlace()
{
    return g_inPlace.load(std::memory_order_acquire) && pthread_equal(pthread_self(), g_windowThread);
}

} // namespace kavro
