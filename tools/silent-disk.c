// A disk that stops answering, for tools/check-lan-hub-silent-disk.sh: a libfuse3 mount passing
// SILENT_DISK_SOURCE through, whose every look (stat, listing, open, read) waits while the file
// SILENT_DISK_HOLD exists, as a disk that never answers does (nothing fails, nothing returns).
// Built by the check: cc silent-disk.c $(pkg-config --cflags --libs fuse3).
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Callbacks that look at the disk first block in waitWhileHeld, then repeat the request on the
// real file under the source root, answering failures with a negated errno as libfuse expects.
// diskOpen leaves its descriptor in file->fh, which diskRead and diskRelease use instead of the
// path. main sets both globals before fuse_main starts, and the callbacks only read them.
static const char* source;
static const char* hold;

static void waitWhileHeld(void)
{
    // Polled every 20 ms, so a waiting look resumes soon after the file is removed.
    while (access(hold, F_OK) == 0)
        usleep(20000);
}

static void sourcePath(char* out, const char* path)
{
    // FUSE paths start with a slash, so "/srv/a" and "/x" give "/srv/a/x"; out must hold PATH_MAX
    // bytes.
    snprintf(out, PATH_MAX, "%s%s", source, path);
}

static int diskGetattr(const char* path, struct stat* info, struct fuse_file_info* file)
{
    (void)file;
    waitWhileHeld();
    char full[PATH_MAX];
    sourcePath(full, path);
    return lstat(full, info) == 0 ? 0 : -errno;
}

static int diskReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* file,
                       enum fuse_readdir_flags flags)
{
    (void)offset, (void)file, (void)flags;
    waitWhileHeld();
    char full[PATH_MAX];
    sourcePath(full, path);
    DIR* dir = opendir(full);
    if (!dir)
        return -errno;
    for (struct dirent* entry; (entry = readdir(dir));) {
        struct stat info;
        memset(&info, 0, sizeof info);
        info.st_ino = entry->d_ino;
        // d_type is the file type part of st_mode shifted down 12 bits: DT_DIR, 4, becomes
        // 0040000, S_IFDIR.
        info.st_mode = (mode_t)entry->d_type << 12;
        // Offset 0 hands over the whole listing in one call; nonzero means the buffer is full.
        if (fill(buffer, entry->d_name, &info, 0, 0))
            break;
    }
    closedir(dir);
    return 0;
}

static int diskOpen(const char* path, struct fuse_file_info* file)
{
    waitWhileHeld();
    char full[PATH_MAX];
    sourcePath(full, path);
    const int fd = open(full, file->flags);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int diskRead(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* file)
{
    (void)path;
    waitWhileHeld();
    // pread leaves the descriptor's position alone, so overlapping reads of one open file don't
    // disturb each other.
    const ssize_t got = pread((int)file->fh, buffer, size, offset);
    return got < 0 ? -errno : (int)got;
}

static int diskRelease(const char* path, struct fuse_file_info* file)
{
    (void)path;
    // No wait here: a close goes through even while the disk is held.
    close((int)file->fh);
    return 0;
}

static const struct fuse_operations operations = {
    .getattr = diskGetattr, .readdir = diskReaddir, .open = diskOpen, .read = diskRead, .release = diskRelease,
};

int main(int argc, char* argv[])
{
    source = getenv("SILENT_DISK_SOURCE");
    hold = getenv("SILENT_DISK_HOLD");
    if (!source || !hold) {
        fprintf(stderr, "silent-disk: set SILENT_DISK_SOURCE and SILENT_DISK_HOLD\n");
        return 2;
    }
    return fuse_main(argc, argv, &operations, NULL);
}
