// The fuzz target's input: a whole file set and its host in a few bytes.
// Every byte string decodes to some set (missing bytes read as zero), so the
// fuzzer spends its time in the library, not in a parser that refuses.
//
//   byte    flags: bit 0 memory mode (FILESET_IN_MEMORY)
//   byte    the host's title set count (GetTitleSetCount), as it is
//   byte    n answers (mod 8), each: byte operation (mod 8), byte nth call,
//           int32 value; see FuzzAnswer
//   byte    T title set domains (mod 100)
//   then the VMG's domain and T title set domains, each:
//     byte  bit 0 IFO, 1 BUP, 2 BUP holds the IFO's content, 3 menu VOB,
//           4 VTS_NOT_PRESENT, 5 no group, 6 title VOB count given
//     IFO:  uint32 file bytes, uint16 content bytes, content (rest zeros)
//     BUP:  uint32 file bytes; unless bit 2: uint16 content bytes, content
//     menu: uint32 file bytes
//     byte  title VOB files (mod 16), each uint32 file bytes
//     byte  the title VOB count the group reports, when bit 6
// Numbers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ploverdane_fuzz {

using Bytes = std::vector<uint8_t>;

// A file of the set: its size, and its first bytes (zeros after them; a
// content longer than the size is cut).
struct FuzzFile {
    uint32_t bytes = 0;
    Bytes content;
};

struct FuzzDomain {
    std::optional<FuzzFile> ifo;
    std::optional<FuzzFile> bup; // content unused when bupCopiesIfo
    bool bupCopiesIfo = false;
    std::optional<uint32_t> menuVobBytes;
    std::vector<uint32_t> titleVobBytes;
    bool notPresent = false; // title sets: VTS_NOT_PRESENT
    bool noGroup = false;    // title sets: GetVtsGroup gives null
    std::optional<uint8_t> titleVobCount;
};

// A host answer in place of the honest one.
struct FuzzAnswer {
    enum Operation : uint8_t {
        GET_NAME_SIZE,
        GET_NAME_FETCH,
        MAKE_TEMP_FILE_NAME_SIZE,
        MAKE_TEMP_FILE_NAME_FETCH,
        ALLOC_BUFFER,
        FREE_BUFFER,
        GET_TITLE_SET_COUNT,
        ALLOC_WITHOUT_BUFFER, // value unused
        OPERATION_COUNT
    };
    uint8_t operation = GET_NAME_SIZE;
    uint8_t nth = 1;
    int32_t value = 0;
};

struct FuzzSet {
    bool inMemory = false;
    uint8_t hostTitleSetCount = 0;
    std::vector<FuzzAnswer> answers;
    FuzzDomain vmg;
    std::vector<FuzzDomain> titleSets; // title set t at index t - 1
};

FuzzSet decodeFuzzSet(const uint8_t* data, std::size_t size);
Bytes encodeFuzzSet(const FuzzSet& set);

} // namespace ploverdane_fuzz
