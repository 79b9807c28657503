/*
 * ploverdane.h - the Ploverdane SDK.
 *
 * Ploverdane repairs the sector addresses stored in the IFO and BUP files of
 * a DVD-Video file set so that they describe the layout the files take when
 * written one after another in 2048-byte sectors: the Video Manager first,
 * then title set 1, 2, ..., each as IFO, menu VOB, title VOBs 1-9, BUP.
 *
 * A host implements the five abstract classes below and calls Mirvalen()
 * with a DiscFileSet and a WorkStorage. The library never writes a file of
 * the set: every change goes into a private copy (a temporary file or a
 * memory buffer obtained from the WorkStorage), and the copies reach the host
 * through FileSource::ReplaceWith...() only after a fully successful run.
 *
 * This header is a binary interface. The classes hold virtual functions only,
 * in a fixed slot order, and no virtual destructor; the library reaches the
 * k-th operation through the k-th slot of the object's virtual table. Do not
 * reorder, add or remove members. All widths are exact.
 *
 * Calls must not overlap: the library keeps one process-wide status record
 * and one log handle. Call it from one thread at a time.
 *
 * A host's operations report failure by their result, never by throwing: an
 * exception cannot cross into the library (on Windows, where host and DLL
 * each carry their own runtime, it ends the process).
 *
 * If the environment variable PLOVERDANE_LOG names a file, every run writes a
 * plain-text report of itself there (the file is truncated at each run).
 *
 * The header compiles as C89 and later (the exports and the status record)
 * and as C++98 and later (also the host classes). A compiler without
 * <stdint.h> (Visual C++ before 2010) gets typedefs of the exact-width types
 * instead; PLOVERDANE_NO_STDINT_H asks for them on any compiler. In C, a
 * source that includes <stdint.h> too must leave that macro unset.
 */
#ifndef PLOVERDANE_H
#define PLOVERDANE_H

#include <errno.h>
#include <stddef.h>

#if defined(_MSC_VER) && _MSC_VER < 1600 && !defined(PLOVERDANE_NO_STDINT_H)
#define PLOVERDANE_NO_STDINT_H
#endif
#if defined(PLOVERDANE_NO_STDINT_H)
/* int is 32 bits wide on every platform the library is built for; the size
 * checks below stop the build where that is not so. */
typedef unsigned char uint8_t;
typedef unsigned short uint16_t;
typedef int int32_t;
typedef unsigned int uint32_t;
#else
#include <stdint.h>
#endif

/* The helper functions at the end: static inline where the language has
 * inline, else the compiler's own spelling of it, so that a unit that uses
 * none of them gets no unused-function warning. */
#if !defined(PLOVERDANE_INLINE)
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define PLOVERDANE_INLINE static inline
#elif defined(__GNUC__)
#define PLOVERDANE_INLINE static __inline__
#elif defined(_MSC_VER)
#define PLOVERDANE_INLINE static __inline
#else
#define PLOVERDANE_INLINE static
#endif
#endif

/* A compile-time check that C89 and C++98 accept: an array type of negative
 * size where the condition fails. */
#define PLOVERDANE_CHECK(name, condition) typedef char PloverdaneCheck_##name[(condition) ? 1 : -1]

#if defined(_WIN32)
#define PLOVERDANE_CALL __cdecl
#if defined(PLOVERDANE_BUILDING_LIBRARY)
#define PLOVERDANE_API __declspec(dllexport)
#elif defined(PLOVERDANE_NO_IMPORT)
/* For a host that does not link PLOVERDANE.lib: it finds the exports with
 * GetProcAddress, or defines functions of these names that forward to them. */
#define PLOVERDANE_API
#else
#define PLOVERDANE_API __declspec(dllimport)
#endif
#else
#define PLOVERDANE_CALL
#if defined(PLOVERDANE_BUILDING_LIBRARY)
#define PLOVERDANE_API __attribute__((visibility("default")))
#else
#define PLOVERDANE_API
#endif
#endif

/* Version returned by MirvalenGetVersion(): low byte major, high byte minor. */
#define PLOVERDANE_VERSION 0x0E01u

/* ---- Error codes --------------------------------------------------------
 * Mirvalen() returns 0 on success or one of these negative codes. A negative
 * answer of a host operation (GetName, MakeTempFileName, AllocBuffer,
 * FreeBuffer) is passed through unchanged, so codes outside this list are the
 * host's own. The library's own codes lie in -1 to -99 and new ones are taken
 * from there: a host chooses its codes outside that range, below -99. Names
 * and one-line meanings: PloverdaneErrorName(), PloverdaneErrorMeaning() at
 * the end of this header, with the mapping of C runtime error numbers,
 * PloverdaneErrorCodeFromErrno().
 *
 * Running out of memory: a run that cannot get memory it needs ends with
 * ERR_OUT_OF_MEMORY, wherever that happens (a file name, a copy, a queued
 * change, any other allocation of the library). A run goes on without the
 * memory only where it can: the log leaves out a text it cannot format
 * whole, a failure whose file name cannot be copied carries none, a change
 * whose label cannot be copied is logged with "?", a file that cannot be
 * held in memory is read field by field. */
#define ERR_INTERNAL (-1)             /* library fault or broken host protocol */
#define ERR_OUT_OF_MEMORY (-4)        /* the run ran out of memory (below) */
#define ERR_TABLE_MISSING (-5)        /* a needed table pointer is 0 */
#define ERR_TOO_MANY_VOB_FILES (-6)   /* a tenth title VOB file */
#define ERR_TOO_MANY_TITLE_SETS (-7)  /* more than 99 title sets */
#define ERR_EMPTY_FILE_NAME (-8)      /* GetName reported an empty name */
#define ERR_ACCESS_DENIED (-10)       /* EPERM, EACCES */
#define ERR_BAD_HANDLE (-11)          /* EBADF */
#define ERR_DEADLOCK (-12)            /* EDEADLK */
#define ERR_TOO_MANY_OPEN_FILES (-13) /* EMFILE */
#define ERR_FILE_NOT_FOUND (-14)      /* ENOENT, ENFILE */
#define ERR_DISK_FULL (-15)           /* ENOSPC */
#define ERR_IO (-16)                  /* EIO, EINVAL */
#define ERR_FILE_SYSTEM (-17)         /* any other C runtime error */
#define ERR_BAD_FILE_SIZE (-19)       /* empty, not whole sectors, or too big */
#define ERR_BAD_IDENTIFIER (-20)      /* not DVDVIDEO-VMG / DVDVIDEO-VTS */
#define ERR_FILE_MISSING (-21)        /* a file the set needs is absent */
#define ERR_UNEXPECTED_FILE (-22)     /* a menu VOB where none is recorded */
#define ERR_UNLISTED_TITLE_SET (-23)  /* title set above VTS_Ns */
#define ERR_SIZE_MISMATCH (-24)       /* VOB sizes differ from the cells */
#define ERR_WRITE_OUT_OF_RANGE (-25)  /* a patch would reach past a copy's end */
#define ERR_BAD_HOST_ANSWER (-26)     /* host answered success without a result */
#define ERR_BUP_SIZE_MISMATCH (-27)   /* a BUP is not as long as its IFO */
#define ERR_TABLE_OUTSIDE_FILE (-28)  /* a table an IFO points at lies past its end */

/* ---- Status record ------------------------------------------------------ */

/* Bits of LastErrorInfo::flags. A field whose bit is clear is stale. */
#define DOMAIN_VALID 0x0001u
#define FILENAME_VALID 0x0002u
#define VTS_VALID 0x0004u
#define VOB_FILE_VALID 0x0008u

/* Values of LastErrorInfo::domain. */
#define DOMAIN_VMG 0
#define DOMAIN_VTS 1

/* LastErrorInfo::vobFileNumber for the title VOB files as a whole. */
#define VOB_FILE_ALL 255

/* Bit of DiscFileSet::GetFlags(): keep patched copies in memory buffers
 * (AllocBuffer / ReplaceWithBuffer) instead of temporary files
 * (MakeTempFileName / ReplaceWithFile). */
#define FILESET_IN_MEMORY 0x00000001u

/* Bit of VtsFileGroup::GetFlags(): the title set is not part of the set;
 * none of its files is asked for. */
#define VTS_NOT_PRESENT 0x00000001u

#define PLOVERDANE_FILE_NAME_BYTES 260

/* The outcome of the last run, 276 bytes, little-endian on every supported
 * platform. Copied out by MirvalenGetLastErrorInfo(). */
typedef struct LastErrorInfo {
    uint16_t flags;                            /* DOMAIN_VALID | FILENAME_VALID | ... */
    uint16_t reserved0;                        /* always 0 */
    int32_t errorCode;                         /* 0 or the run's negative result */
    int32_t domain;                            /* DOMAIN_VMG or DOMAIN_VTS */
    uint8_t vtsNumber;                         /* title set 1..99 */
    uint8_t vobFileNumber;                     /* title VOB file 1..9 (10 for a tenth), or VOB_FILE_ALL */
    char fileName[PLOVERDANE_FILE_NAME_BYTES]; /* not terminated at 260 characters */
    uint16_t reserved1;                        /* always 0 */
} LastErrorInfo;

PLOVERDANE_CHECK(uint8_t_is_1_byte, sizeof(uint8_t) == 1);
PLOVERDANE_CHECK(uint16_t_is_2_bytes, sizeof(uint16_t) == 2);
PLOVERDANE_CHECK(int32_t_is_4_bytes, sizeof(int32_t) == 4);
PLOVERDANE_CHECK(uint32_t_is_4_bytes, sizeof(uint32_t) == 4);
PLOVERDANE_CHECK(LastErrorInfo_is_276_bytes, sizeof(LastErrorInfo) == 276);
PLOVERDANE_CHECK(flags_at_0, offsetof(LastErrorInfo, flags) == 0);
PLOVERDANE_CHECK(reserved0_at_2, offsetof(LastErrorInfo, reserved0) == 2);
PLOVERDANE_CHECK(errorCode_at_4, offsetof(LastErrorInfo, errorCode) == 4);
PLOVERDANE_CHECK(domain_at_8, offsetof(LastErrorInfo, domain) == 8);
PLOVERDANE_CHECK(vtsNumber_at_12, offsetof(LastErrorInfo, vtsNumber) == 12);
PLOVERDANE_CHECK(vobFileNumber_at_13, offsetof(LastErrorInfo, vobFileNumber) == 13);
PLOVERDANE_CHECK(fileName_at_14, offsetof(LastErrorInfo, fileName) == 14);
PLOVERDANE_CHECK(reserved1_at_274, offsetof(LastErrorInfo, reserved1) == 274);

#ifdef __cplusplus

/* The host classes' protected destructors: defaulted where the language can
 * say so (the class then stays trivially destructible), else an empty body
 * for older compilers. */
#if __cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1800)
#define PLOVERDANE_DEFAULT_DESTRUCTOR = default
#else
#define PLOVERDANE_DEFAULT_DESTRUCTOR                                                                                  \
    {                                                                                                                  \
    }
#endif

/* ---- Host classes -------------------------------------------------------
 * The host derives from these. Every object the host hands out belongs to the
 * host and must stay valid until Mirvalen() returns; the library never
 * creates, copies or deletes one. Within one run the library may ask for the
 * same object several times and relies on the same answer each time. */

class VmgFileGroup;
class VtsFileGroup;
class FileSource;

/* One file of the set. */
class FileSource {
public:
    /* Without a buffer (nullptr, size 0): the size in bytes of the file's
     * name including its terminating zero; 0 when the file does not exist;
     * negative on error (the code ends the run unchanged). With a buffer of
     * that size: copy the zero-terminated name and return the same size. The
     * name is passed unchanged to the C runtime's fopen. */
    virtual int32_t GetName(char* buffer, int32_t bufferSize) = 0;
    /* Called once at the end of the run for an IFO or BUP file the run
     * wrote: 1 when the run succeeded, 0 when it failed. */
    virtual void NotifyResult(uint32_t success) = 0;
    /* After a successful run in temporary-file mode: the patched copy is in
     * the named file. The library still holds the file open during this call
     * and closes it right after; the string is valid only during the call.
     * The result is ignored. */
    virtual int32_t ReplaceWithFile(const char* tempFileName) = 0;
    /* After a successful run in memory mode: the patched copy, a buffer from
     * WorkStorage::AllocBuffer, now belongs to the host. Result ignored. */
    virtual int32_t ReplaceWithBuffer(void* buffer) = 0;

protected:
    ~FileSource() PLOVERDANE_DEFAULT_DESTRUCTOR;
};

/* The Video Manager: VIDEO_TS.IFO, VIDEO_TS.VOB (optional), VIDEO_TS.BUP. */
class VmgFileGroup {
public:
    virtual FileSource* GetIfo() = 0;     /* never null */
    virtual uint8_t HasMenuVob() = 0;     /* nonzero when VIDEO_TS.VOB exists */
    virtual FileSource* GetMenuVob() = 0; /* asked only after HasMenuVob() */
    virtual FileSource* GetBup() = 0;     /* never null */

protected:
    ~VmgFileGroup() PLOVERDANE_DEFAULT_DESTRUCTOR;
};

/* Title set t: VTS_tt_0.IFO, VTS_tt_0.VOB (menu, optional),
 * VTS_tt_1.VOB .. VTS_tt_9.VOB (title VOBs), VTS_tt_0.BUP. */
class VtsFileGroup {
public:
    virtual uint32_t GetFlags() = 0;  /* VTS_NOT_PRESENT */
    virtual FileSource* GetIfo() = 0; /* never null */
    virtual uint8_t HasMenuVob() = 0;
    virtual FileSource* GetMenuVob() = 0;    /* asked only after HasMenuVob() */
    virtual FileSource* GetBup() = 0;        /* never null */
    virtual uint32_t GetTitleVobCount() = 0; /* at most 9 */
    /* Zero-based: index k is title VOB file k + 1; asked in order. */
    virtual FileSource* GetTitleVob(uint32_t index) = 0;

protected:
    ~VtsFileGroup() PLOVERDANE_DEFAULT_DESTRUCTOR;
};

/* The whole file set. */
class DiscFileSet {
public:
    virtual VmgFileGroup* GetVmgGroup() = 0; /* never null */
    virtual uint32_t GetTitleSetCount() = 0; /* at most 99 */
    /* Zero-based: title set t is asked for with t - 1. Null means the title
     * set is not present. */
    virtual VtsFileGroup* GetVtsGroup(uint32_t index) = 0;
    virtual uint32_t GetFlags() = 0; /* FILESET_IN_MEMORY */

protected:
    ~DiscFileSet() PLOVERDANE_DEFAULT_DESTRUCTOR;
};

/* Room for patched copies. */
class WorkStorage {
public:
    /* Temporary-file mode. Without a buffer (nullptr, 0): the size of a
     * temporary file name including its zero, > 0. With a buffer of that
     * size: write the name. fileSize is the size of the file to be copied.
     * The library creates or truncates the named file. Negative: error. */
    virtual int32_t MakeTempFileName(char* buffer, int32_t bufferSize, int32_t fileSize) = 0;
    /* Memory mode: store a buffer of at least size bytes in *buffer and
     * return 0 or more; negative on error. */
    virtual int32_t AllocBuffer(void** buffer, int32_t size) = 0;
    /* Memory mode: take back a buffer that is not handed over. */
    virtual int32_t FreeBuffer(void* buffer) = 0;

protected:
    ~WorkStorage() PLOVERDANE_DEFAULT_DESTRUCTOR;
};

#else
typedef struct DiscFileSet DiscFileSet;
typedef struct WorkStorage WorkStorage;
#endif

/* ---- Exports ------------------------------------------------------------ */

#ifdef __cplusplus
extern "C" {
#endif

/* One run: check the set, compute the contiguous layout, patch every
 * differing field in private copies, hand them over on success. Returns 0 or
 * a negative error code; details via MirvalenGetLastErrorInfo(). */
PLOVERDANE_API int32_t PLOVERDANE_CALL Mirvalen(DiscFileSet* fileSet, WorkStorage* storage);

/* 0x0E01 (version 1.14). Clears flags and errorCode of the status record. */
PLOVERDANE_API uint16_t PLOVERDANE_CALL MirvalenGetVersion(void);

/* Copies the 276-byte status record into *out. Always returns 0. */
PLOVERDANE_API int32_t PLOVERDANE_CALL MirvalenGetLastErrorInfo(LastErrorInfo* out);

#ifdef __cplusplus
}
#endif

/* ---- Error names (header only, no export) ------------------------------ */

typedef struct PloverdaneErrorText {
    int32_t code;
    const char* name;
    const char* meaning;
} PloverdaneErrorText;

static const PloverdaneErrorText PLOVERDANE_ERROR_TEXTS[] = {
    {0, "OK", "succeeded"},
    {ERR_INTERNAL, "ERR_INTERNAL", "internal error or broken host protocol"},
    {ERR_OUT_OF_MEMORY, "ERR_OUT_OF_MEMORY", "out of memory"},
    {ERR_TABLE_MISSING, "ERR_TABLE_MISSING", "a table the run needs has start sector 0"},
    {ERR_TOO_MANY_VOB_FILES, "ERR_TOO_MANY_VOB_FILES", "more than nine title VOB files"},
    {ERR_TOO_MANY_TITLE_SETS, "ERR_TOO_MANY_TITLE_SETS", "more than 99 title sets"},
    {ERR_EMPTY_FILE_NAME, "ERR_EMPTY_FILE_NAME", "the host gave an empty file name"},
    {ERR_ACCESS_DENIED, "ERR_ACCESS_DENIED", "access denied"},
    {ERR_BAD_HANDLE, "ERR_BAD_HANDLE", "bad file handle"},
    {ERR_DEADLOCK, "ERR_DEADLOCK", "resource deadlock"},
    {ERR_TOO_MANY_OPEN_FILES, "ERR_TOO_MANY_OPEN_FILES", "too many open files"},
    {ERR_FILE_NOT_FOUND, "ERR_FILE_NOT_FOUND", "file not found"},
    {ERR_DISK_FULL, "ERR_DISK_FULL", "disk full"},
    {ERR_IO, "ERR_IO", "input/output error"},
    {ERR_FILE_SYSTEM, "ERR_FILE_SYSTEM", "file system error"},
    {ERR_BAD_FILE_SIZE, "ERR_BAD_FILE_SIZE", "file size is 0, not whole sectors, or above 1 GiB - 2048"},
    {ERR_BAD_IDENTIFIER, "ERR_BAD_IDENTIFIER", "file does not begin with DVDVIDEO-VMG/-VTS"},
    {ERR_FILE_MISSING, "ERR_FILE_MISSING", "a file the set needs is missing"},
    {ERR_UNEXPECTED_FILE, "ERR_UNEXPECTED_FILE", "a menu VOB file exists where the IFO records none"},
    {ERR_UNLISTED_TITLE_SET, "ERR_UNLISTED_TITLE_SET", "title set not counted in VIDEO_TS.IFO"},
    {ERR_SIZE_MISMATCH, "ERR_SIZE_MISMATCH", "VOB sizes differ from the cell address table"},
    {ERR_WRITE_OUT_OF_RANGE, "ERR_WRITE_OUT_OF_RANGE", "a patch would write past the end of a file"},
    {ERR_BAD_HOST_ANSWER, "ERR_BAD_HOST_ANSWER", "the host answered success without a result"},
    {ERR_BUP_SIZE_MISMATCH, "ERR_BUP_SIZE_MISMATCH", "the BUP file differs in size from its IFO"},
    {ERR_TABLE_OUTSIDE_FILE, "ERR_TABLE_OUTSIDE_FILE", "a table the IFO points at lies beyond its end"},
};

/* The entry for a code, or null for a code that is the host's own. */
PLOVERDANE_INLINE const PloverdaneErrorText* PloverdaneErrorLookup(int32_t code)
{
    unsigned i;
    for (i = 0; i < sizeof PLOVERDANE_ERROR_TEXTS / sizeof PLOVERDANE_ERROR_TEXTS[0]; ++i)
        if (PLOVERDANE_ERROR_TEXTS[i].code == code) return &PLOVERDANE_ERROR_TEXTS[i];
    return 0;
}

PLOVERDANE_INLINE const char* PloverdaneErrorName(int32_t code)
{
    const PloverdaneErrorText* t = PloverdaneErrorLookup(code);
    return t ? t->name : "host error";
}

PLOVERDANE_INLINE const char* PloverdaneErrorMeaning(int32_t code)
{
    const PloverdaneErrorText* t = PloverdaneErrorLookup(code);
    return t ? t->meaning : "a host operation answered with this code";
}

/* The error code for a C runtime error number (errno), as the library gives
 * it for its own file operations: EPERM and EACCES ERR_ACCESS_DENIED, EBADF
 * ERR_BAD_HANDLE, EDEADLK ERR_DEADLOCK, EMFILE ERR_TOO_MANY_OPEN_FILES,
 * ENOENT and ENFILE ERR_FILE_NOT_FOUND, ENOSPC ERR_DISK_FULL, EIO and EINVAL
 * ERR_IO, anything else (0 included) ERR_FILE_SYSTEM. The numbers are matched
 * by name, through the E... macros of the C runtime that compiles the
 * caller: they differ between runtimes (EDEADLK is 35 on Linux, 36 on
 * Windows). A host that reports its own file failures with this function
 * gives them the codes the library would. */
PLOVERDANE_INLINE int32_t PloverdaneErrorCodeFromErrno(int errorNumber)
{
    if (errorNumber == EPERM || errorNumber == EACCES) return ERR_ACCESS_DENIED;
    if (errorNumber == EBADF) return ERR_BAD_HANDLE;
    if (errorNumber == EDEADLK) return ERR_DEADLOCK;
    if (errorNumber == EMFILE) return ERR_TOO_MANY_OPEN_FILES;
    if (errorNumber == ENOENT || errorNumber == ENFILE) return ERR_FILE_NOT_FOUND;
    if (errorNumber == ENOSPC) return ERR_DISK_FULL;
    if (errorNumber == EIO || errorNumber == EINVAL) return ERR_IO;
    return ERR_FILE_SYSTEM;
}

#endif /* PLOVERDANE_H */
