// Preloaded into a process a check stops at one moment: SIGKILL right after the first rename or
// link whose new name contains KAVRO_KILL_AFTER_RENAME_INTO succeeds (the file is in place; nothing
// after it has run).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

// The name is matched as the caller passed it, without resolving it against a directory
// descriptor, and the text may sit anywhere in it: "lib" matches "/tmp/lib/a".
static void killIfInto(int result, const char* newName)
{
    const char* into = getenv("KAVRO_KILL_AFTER_RENAME_INTO");
    // An empty variable is ruled out first because strstr finds an empty string in every name.
    // SIGKILL can't be caught, so no exit handler or buffered write follows.
    if (result == 0 && into && *into && newName && strstr(newName, into))
        raise(SIGKILL);
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    // RTLD_NEXT finds the definition after this library in the search order; calling rename by
    // name here would recurse. The static pointer keeps it for later calls.
    if (!real)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int result = real(from, to);
    killIfInto(result, to);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static int (*real)(int, const char*, int, const char*);
    if (!real)
        real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    const int result = real(fromDir, from, toDir, to);
    killIfInto(result, to);
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static int (*real)(int, const char*, int, const char*, unsigned);
    if (!real)
        real = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
    const int result = real(fromDir, from, toDir, to, flags);
    // With RENAME_EXCHANGE both names change files, yet only the second is matched.
    killIfInto(result, to);
    return result;
}

int link(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
    const int result = real(from, to);
    // A link leaves the old name in place, so the kill finds both on disk.
    killIfInto(result, to);
    return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static int (*real)(int, const char*, int, const char*, int);
    if (!real)
        real = (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
    const int result = real(fromDir, from, toDir, to, flags);
    killIfInto(result, to);
    return result;
}
