/* dvdread_layout DIR: what libdvdread reads from the address fields of a
 * DVD-Video set, as key=value lines, for tests that compare the library's
 * result with an independent reader.
 *
 *   vmg_last_sector, vmgi_last_sector, vmgm_vobs, vts_count
 *   title.<i>.title_set_nr, title.<i>.title_set_sector    (i = 1..titles)
 *   vts.<n>.vts_last_sector, vts.<n>.vtsi_last_sector,
 *   vts.<n>.vtsm_vobs, vts.<n>.vtstt_vobs                  (n = 1..vts_count)
 *   log=<level>:<text>     (every message, one line each, \n and \\ escaped)
 *
 * Exit status: 0 when the set and every IFO opened, 1 when an IFO did not,
 * 2 when the set itself did not, 64 on bad usage. The messages are printed
 * in every case, since they are what a test needs to see a failure. */
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    EXIT_IFO_FAILED = 1,
    EXIT_OPEN_FAILED = 2,
    EXIT_USAGE = 64
};

/* Messages are kept until the end so that they follow the fields. */
typedef struct {
    char** lines;
    size_t count;
    size_t capacity;
} message_log;

static const char* level_name(dvd_logger_level_t level)
{
    switch (level) {
    case DVD_LOGGER_LEVEL_INFO: return "info";
    case DVD_LOGGER_LEVEL_ERROR: return "error";
    case DVD_LOGGER_LEVEL_WARN: return "warn";
    case DVD_LOGGER_LEVEL_DEBUG: return "debug";
    }
    return "unknown";
}

static void out_of_memory(void)
{
    fputs("dvdread_layout: out of memory\n", stderr);
    exit(EXIT_FAILURE);
}

static void append_line(message_log* log, char* line)
{
    if (log->count == log->capacity) {
        size_t capacity = log->capacity ? 2 * log->capacity : 16;
        char** lines = realloc(log->lines, capacity * sizeof *lines);
        if (!lines) out_of_memory();
        log->lines = lines;
        log->capacity = capacity;
    }
    log->lines[log->count++] = line;
}

static void collect_message(void* priv, dvd_logger_level_t level, const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    int text_length = vsnprintf(NULL, 0, format, measure);
    va_end(measure);
    if (text_length < 0) text_length = 0;

    const char* name = level_name(level);
    int prefix_length = snprintf(NULL, 0, "%s:", name);
    size_t size = (size_t)prefix_length + (size_t)text_length + 1;
    char* line = malloc(size);
    if (!line) out_of_memory();
    snprintf(line, size, "%s:", name);
    vsnprintf(line + prefix_length, size - (size_t)prefix_length, format, args);
    append_line(priv, line);
}

/* One message per line: libdvdread's messages can span several lines (the
 * CSS banner does), so line breaks and backslashes are escaped C-style and
 * trailing line breaks dropped. */
static void print_message(const char* text)
{
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    fputs("log=", stdout);
    for (size_t i = 0; i < length; ++i) {
        switch (text[i]) {
        case '\n': fputs("\\n", stdout); break;
        case '\r': fputs("\\r", stdout); break;
        case '\\': fputs("\\\\", stdout); break;
        default: putchar(text[i]); break;
        }
    }
    putchar('\n');
}

static void print_and_free_messages(message_log* log)
{
    for (size_t i = 0; i < log->count; ++i) {
        print_message(log->lines[i]);
        free(log->lines[i]);
    }
    free(log->lines);
    log->lines = NULL;
    log->count = log->capacity = 0;
}

static void print_vmg(const ifo_handle_t* vmg)
{
    const vmgi_mat_t* mat = vmg->vmgi_mat;
    printf("vmg_last_sector=%u\n", (unsigned)mat->vmg_last_sector);
    printf("vmgi_last_sector=%u\n", (unsigned)mat->vmgi_last_sector);
    printf("vmgm_vobs=%u\n", (unsigned)mat->vmgm_vobs);
    printf("vts_count=%u\n", (unsigned)mat->vmg_nr_of_title_sets);

    const tt_srpt_t* titles = vmg->tt_srpt;
    if (!titles) return;
    for (unsigned i = 0; i < titles->nr_of_srpts; ++i) {
        printf("title.%u.title_set_nr=%u\n", i + 1, (unsigned)titles->title[i].title_set_nr);
        printf("title.%u.title_set_sector=%u\n", i + 1, (unsigned)titles->title[i].title_set_sector);
    }
}

static void print_vts(unsigned number, const ifo_handle_t* vts)
{
    const vtsi_mat_t* mat = vts->vtsi_mat;
    printf("vts.%u.vts_last_sector=%u\n", number, (unsigned)mat->vts_last_sector);
    printf("vts.%u.vtsi_last_sector=%u\n", number, (unsigned)mat->vtsi_last_sector);
    printf("vts.%u.vtsm_vobs=%u\n", number, (unsigned)mat->vtsm_vobs);
    printf("vts.%u.vtstt_vobs=%u\n", number, (unsigned)mat->vtstt_vobs);
}

/* Returns the exit status for the set's IFO files. */
static int print_layout(dvd_reader_t* dvd)
{
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    if (!vmg || !vmg->vmgi_mat) {
        fputs("dvdread_layout: cannot open VIDEO_TS.IFO\n", stderr);
        if (vmg) ifoClose(vmg);
        return EXIT_IFO_FAILED;
    }
    print_vmg(vmg);
    unsigned vts_count = vmg->vmgi_mat->vmg_nr_of_title_sets;
    int status = vmg->tt_srpt ? EXIT_SUCCESS : EXIT_IFO_FAILED;
    if (!vmg->tt_srpt) fputs("dvdread_layout: VIDEO_TS.IFO has no title search pointer table\n", stderr);
    ifoClose(vmg);

    for (unsigned n = 1; n <= vts_count; ++n) {
        ifo_handle_t* vts = ifoOpen(dvd, (int)n);
        if (!vts || !vts->vtsi_mat) {
            fprintf(stderr, "dvdread_layout: cannot open VTS_%02u_0.IFO\n", n);
            status = EXIT_IFO_FAILED;
        } else {
            print_vts(n, vts);
        }
        if (vts) ifoClose(vts);
    }
    return status;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: dvdread_layout DIR\n", stderr);
        return EXIT_USAGE;
    }

    message_log log = {NULL, 0, 0};
    const dvd_logger_cb logger = {collect_message};
    dvd_reader_t* dvd = DVDOpen2(&log, &logger, argv[1]);
    int status = EXIT_OPEN_FAILED;
    if (dvd) {
        status = print_layout(dvd);
        DVDClose(dvd);
    } else {
        fprintf(stderr, "dvdread_layout: cannot open %s\n", argv[1]);
    }
    print_and_free_messages(&log);
    return status;
}
