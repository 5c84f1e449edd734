// A folder served by a computer whose clock is not this one's, for tools/check-sync-link.sh: a
// libfuse3 mount passing SKEWED_FOLDER_SOURCE through (read only), whose files' times are the
// source's moved SKEWED_FOLDER_BEHIND_MS back (a server's clock that runs behind) and cut to whole
// multiples of SKEWED_FOLDER_GRAIN_MS (2000 for FAT's times, 1000 for a server of whole seconds,
// 0 to keep the nanoseconds). Inode numbers are the source's (-o use_ino). Optional:
// SKEWED_FOLDER_BEHIND_FILE names a file holding the milliseconds behind, read at each look (a
// server's clock set back while it runs); SKEWED_FOLDER_ON_TIME_PREFIX serves the files whose names
// begin with it on this computer's clock (a pool whose other share's server keeps this one's time);
// SKEWED_FOLDER_NO_CHANGE_TIMES=1 shows each file's change time as its modification time, as sshfs does.
// Built by the check: cc skewed-clock-folder.c $(pkg-config --cflags --libs fuse3).
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

static const char* source;
static int64_t behindNs;
static int64_t grainNs;
static const char* behindFile;
static const char* onTimePrefix;
static int noChangeTimes;

static int64_t currentBehindNs(void)
{
    if (!behindFile)
        return behindNs;
    FILE* in = fopen(behindFile, "r");
    long long ms = 0;
    if (in) {
        if (fscanf(in, "%lld", &ms) != 1)
            ms = behindNs / 1000000;
        fclose(in);
    }
    return in ? (int64_t)ms * 1000000 : behindNs;
}

static void sourcePath(char* out, const char* path)
{
    snprintf(out, PATH_MAX, "%s%s", source, path);
}

static void skew(struct timespec* time, int64_t behind)
{
    int64_t ns = (int64_t)time->tv_sec * 1000000000 + time->tv_nsec - behind;
    if (grainNs > 0)
        ns -= ((ns % grainNs) + grainNs) % grainNs;
    time->tv_sec = ns / 1000000000;
    time->tv_nsec = ns % 1000000000;
    if (time->tv_nsec < 0) {
        time->tv_sec -= 1;
        time->tv_nsec += 1000000000;
    }
}

static void skewTimes(const char* path, struct stat* info)
{
    const char* name = path ? strrchr(path, '/') : NULL;
    name = name ? name + 1 : path;
    const int64_t behind = onTimePrefix && name && strncmp(name, onTimePrefix, strlen(onTimePrefix)) == 0 ? 0 : currentBehindNs();
    skew(&info->st_atim, behind);
    skew(&info->st_mtim, behind);
    skew(&info->st_ctim, behind);
    if (noChangeTimes)
        info->st_ctim = info->st_mtim;
}

static int folderGetattr(const char* path, struct stat* info, struct fuse_file_info* file)
{
    char full[PATH_MAX];
    sourcePath(full, path);
    if ((file ? fstat((int)file->fh, info) : lstat(full, info)) != 0)
        return -errno;
    skewTimes(path, info);
    return 0;
}

static int folderReadlink(const char* path, char* buffer, size_t size)
{
    char full[PATH_MAX];
    sourcePath(full, path);
    const ssize_t n = readlink(full, buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

static int folderReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* file,
                         enum fuse_readdir_flags flags)
{
    (void)offset, (void)file, (void)flags;
    char full[PATH_MAX];
    sourcePath(full, path);
    DIR* dir = opendir(full);
    if (!dir)
        return -errno;
    for (struct dirent* entry; (entry = readdir(dir));) {
        struct stat info;
        memset(&info, 0, sizeof info);
        info.st_ino = entry->d_ino;
        info.st_mode = (mode_t)entry->d_type << 12;
        if (fill(buffer, entry->d_name, &info, 0, 0))
            break;
    }
    closedir(dir);
    return 0;
}

static int folderOpen(const char* path, struct fuse_file_info* file)
{
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    char full[PATH_MAX];
    sourcePath(full, path);
    const int fd = open(full, O_RDONLY);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int folderRead(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* file)
{
    (void)path;
    const ssize_t got = pread((int)file->fh, buffer, size, offset);
    return got < 0 ? -errno : (int)got;
}

static int folderRelease(const char* path, struct fuse_file_info* file)
{
    (void)path;
    close((int)file->fh);
    return 0;
}

static int folderStatfs(const char* path, struct statvfs* info)
{
    (void)path;
    return statvfs(source, info) == 0 ? 0 : -errno;
}

static void* folderInit(struct fuse_conn_info* connection, struct fuse_config* config)
{
    (void)connection;
    // Every look asks the server again, as a share with attribute caching off does.
    config->use_ino = 1;
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    return NULL;
}

static const struct fuse_operations operations = {
    .getattr = folderGetattr,
    .readlink = folderReadlink,
    .open = folderOpen,
    .read = folderRead,
    .statfs = folderStatfs,
    .release = folderRelease,
    .readdir = folderReaddir,
    .init = folderInit,
};

int main(int argc, char* argv[])
{
    source = getenv("SKEWED_FOLDER_SOURCE");
    const char* behind = getenv("SKEWED_FOLDER_BEHIND_MS");
    const char* grain = getenv("SKEWED_FOLDER_GRAIN_MS");
    if (!source || !behind || !grain) {
        fprintf(stderr, "skewed-clock-folder: set SKEWED_FOLDER_SOURCE, SKEWED_FOLDER_BEHIND_MS and SKEWED_FOLDER_GRAIN_MS\n");
        return 2;
    }
    behindNs = strtoll(behind, NULL, 10) * 1000000;
    grainNs = strtoll(grain, NULL, 10) * 1000000;
    behindFile = getenv("SKEWED_FOLDER_BEHIND_FILE");
    onTimePrefix = getenv("SKEWED_FOLDER_ON_TIME_PREFIX");
    if (onTimePrefix && !*onTimePrefix)
        onTimePrefix = NULL;
    noChangeTimes = getenv("SKEWED_FOLDER_NO_CHANGE_TIMES") && strcmp(getenv("SKEWED_FOLDER_NO_CHANGE_TIMES"), "1") == 0;
    return fuse_main(argc, argv, &operations, NULL);
}
