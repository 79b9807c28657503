/* The floor that `ploverdane check` is measured against: the least a program
 * must do to look at a VIDEO_TS folder the way check does, and nothing more.
 *
 *     check-floor DIR
 *
 * Lists DIR once; takes the size of each VOB file with one stat of its
 * name; opens each IFO and BUP file, reads it whole with one read (its
 * tables) and closes it; and reads the first sector of every cell that the
 * IFO files' cell address tables give (the menu cells and the title cells),
 * one pread each, from the VOB file that holds it. Plain C, so that no C++
 * runtime is loaded. Exits 0 when it read something, 1 otherwise. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
    SECTOR = 2048,
    MAX_TITLE_SETS = 99,
    TITLE_VOB_FILES = 9,
    MENU_C_ADT_SECTOR_OFFSET = 0xD8, /* VMGM_C_ADT_SA, VTSM_C_ADT_SA */
    VTS_C_ADT_SECTOR_OFFSET = 0xE0,
    C_ADT_LAST_BYTE_OFFSET = 4,
    C_ADT_FIRST_CELL_OFFSET = 8,
    C_ADT_CELL_BYTES = 12,
    CELL_FIRST_SECTOR_OFFSET = 4
};

/* Each title set's VOB files by number (0: the menu VOB), and their sizes. */
static long long vobBytes[MAX_TITLE_SETS + 1][TITLE_VOB_FILES + 1];
static int vobFiles[MAX_TITLE_SETS + 1][TITLE_VOB_FILES + 1];
static const char* folderName;
static unsigned long long seen;

static int hasExtension(const char* name, const char* extension)
{
    const size_t length = strlen(name);
    return length > 4 && strcasecmp(name + length - 4, extension) == 0;
}

/* "VIDEO_TS.x" is title set 0, "VTS_nn_k.x" title set nn file k; -1 for others. */
static int titleSetOf(const char* name, int* file)
{
    if (strncasecmp(name, "VIDEO_TS.", 9) == 0) {
        *file = 0;
        return 0;
    }
    if (strlen(name) != 12 || strncasecmp(name, "VTS_", 4) != 0) return -1;
    *file = name[7] - '0';
    return (name[4] - '0') * 10 + (name[5] - '0');
}

static unsigned long bigEndian32(const unsigned char* bytes)
{
    return (unsigned long)bytes[0] << 24 | (unsigned long)bytes[1] << 16 | (unsigned long)bytes[2] << 8 | bytes[3];
}

static void vobName(char* path, size_t size, int titleSet, int file)
{
    if (titleSet == 0) snprintf(path, size, "%s/VIDEO_TS.VOB", folderName);
    else snprintf(path, size, "%s/VTS_%02d_%d.VOB", folderName, titleSet, file);
}

/* One pread of a sector of the VOBS made of files first..last. */
static void readCellStart(int titleSet, int first, int last, unsigned long sector)
{
    static unsigned char bytes[SECTOR];
    char path[4096];
    long long offset = (long long)sector * SECTOR;
    int file;
    for (file = first; file <= last && offset >= vobBytes[titleSet][file]; ++file) offset -= vobBytes[titleSet][file];
    if (file > last) return;
    if (vobFiles[titleSet][file] < 0) {
        vobName(path, sizeof path, titleSet, file);
        vobFiles[titleSet][file] = open(path, O_RDONLY);
        if (vobFiles[titleSet][file] < 0) return;
    }
    if (pread(vobFiles[titleSet][file], bytes, SECTOR, offset) > 0) seen += bytes[0] + 1u;
}

static void readCellStarts(const unsigned char* ifo, size_t size, size_t field, int titleSet, int first, int last)
{
    size_t table, cell, cells;
    if (field + 4 > size) return;
    table = (size_t)bigEndian32(ifo + field) * SECTOR;
    if (table == 0 || table + C_ADT_FIRST_CELL_OFFSET > size) return;
    cells = (bigEndian32(ifo + table + C_ADT_LAST_BYTE_OFFSET) + 1 - C_ADT_FIRST_CELL_OFFSET) / C_ADT_CELL_BYTES;
    for (cell = 0; cell < cells; ++cell) {
        const size_t entry = table + C_ADT_FIRST_CELL_OFFSET + C_ADT_CELL_BYTES * cell;
        if (entry + C_ADT_CELL_BYTES > size) return;
        readCellStart(titleSet, first, last, bigEndian32(ifo + entry + CELL_FIRST_SECTOR_OFFSET));
    }
}

/* The whole file with one read; the cells of an IFO file. */
static void readNavigationFile(const char* path, int titleSet, int isIfo)
{
    struct stat status;
    unsigned char* bytes;
    const int file = open(path, O_RDONLY);
    if (file < 0) return;
    if (fstat(file, &status) != 0 || status.st_size <= 0 || (bytes = malloc((size_t)status.st_size)) == NULL) {
        close(file);
        return;
    }
    const ssize_t got = read(file, bytes, (size_t)status.st_size);
    close(file);
    if (got > 0) {
        seen += bytes[0] + 1u;
        if (isIfo) {
            readCellStarts(bytes, (size_t)got, MENU_C_ADT_SECTOR_OFFSET, titleSet, 0, 0);
            if (titleSet != 0)
                readCellStarts(bytes, (size_t)got, VTS_C_ADT_SECTOR_OFFSET, titleSet, 1, TITLE_VOB_FILES);
        }
    }
    free(bytes);
}

int main(int argc, char** argv)
{
    char path[4096];
    char names[2 * (MAX_TITLE_SETS + 1)][16];
    int namedSets[2 * (MAX_TITLE_SETS + 1)];
    int named = 0, i, file;
    DIR* folder;
    const struct dirent* entry;

    if (argc != 2) {
        fprintf(stderr, "usage: check-floor DIR\n");
        return 2;
    }
    folderName = argv[1];
    memset(vobFiles, -1, sizeof vobFiles);
    folder = opendir(folderName);
    if (folder == NULL) return 1;
    /* The VOB files' sizes come first: a cell is found by them. */
    while ((entry = readdir(folder)) != NULL) {
        const int titleSet = titleSetOf(entry->d_name, &file);
        if (titleSet < 0 || titleSet > MAX_TITLE_SETS || file < 0 || file > TITLE_VOB_FILES) continue;
        snprintf(path, sizeof path, "%s/%s", folderName, entry->d_name);
        if (hasExtension(entry->d_name, ".VOB")) {
            struct stat status;
            if (stat(path, &status) == 0) vobBytes[titleSet][file] = status.st_size;
        } else if ((hasExtension(entry->d_name, ".IFO") || hasExtension(entry->d_name, ".BUP")) &&
                   named < 2 * (MAX_TITLE_SETS + 1)) {
            snprintf(names[named], sizeof names[named], "%s", entry->d_name);
            namedSets[named++] = titleSet;
        }
    }
    closedir(folder);
    for (i = 0; i < named; ++i) {
        snprintf(path, sizeof path, "%s/%s", folderName, names[i]);
        readNavigationFile(path, namedSets[i], hasExtension(names[i], ".IFO"));
    }
    for (i = 0; i <= MAX_TITLE_SETS; ++i)
        for (file = 0; file <= TITLE_VOB_FILES; ++file)
            if (vobFiles[i][file] >= 0) close(vobFiles[i][file]);
    return seen > 0 ? 0 : 1;
}
