/* The floor that `ploverdane check` is measured against: the least a program
 * must do to look at a VIDEO_TS folder the way check does, and nothing more.
 *
 *     check-floor DIR
 *
 * Lists DIR once; opens each IFO and BUP file, reads its first three sectors
 * with one pread and closes it; takes the size of each VOB file with one stat
 * of its name. Plain C, so that no C++ runtime is loaded. Exits 0 when it
 * read something, 1 otherwise. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

enum { HEAD_BYTES = 3 * 2048 };

static int hasExtension(const char* name, const char* extension)
{
    const size_t length = strlen(name);
    return length > 4 && strcasecmp(name + length - 4, extension) == 0;
}

int main(int argc, char** argv)
{
    static char head[HEAD_BYTES];
    char path[4096];
    unsigned long long seen = 0;
    DIR* folder;
    const struct dirent* entry;

    if (argc != 2) {
        fprintf(stderr, "usage: check-floor DIR\n");
        return 2;
    }
    folder = opendir(argv[1]);
    if (folder == NULL) return 1;
    while ((entry = readdir(folder)) != NULL) {
        snprintf(path, sizeof path, "%s/%s", argv[1], entry->d_name);
        if (hasExtension(entry->d_name, ".IFO") || hasExtension(entry->d_name, ".BUP")) {
            const int file = open(path, O_RDONLY);
            if (file < 0) continue;
            if (pread(file, head, sizeof head, 0) > 0) seen += (unsigned char)head[0] + 1u;
            close(file);
        } else if (hasExtension(entry->d_name, ".VOB")) {
            struct stat status;
            if (stat(path, &status) == 0) seen += (unsigned long long)status.st_size & 1u;
        }
    }
    closedir(folder);
    return seen > 0 ? 0 : 1;
}
