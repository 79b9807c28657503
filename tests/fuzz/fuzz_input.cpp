/*
 * Turns bytes into a FuzzSet and back. One Reader moves through the whole input, so a field's
 * place depends on those read before it; readDomain and readFile must consume what writeDomain and
 * writeFile produce, in the same order. Counts are folded by modulo on reading and capped one
 * below the modulus on writing, so an encoded count reads back unchanged. Encoding does not repeat
 * odd input literally: trailing zeros of a file's content and flag bits without effect are
 * dropped.
 */
#include "fuzz/fuzz_input.h"

#include <algorithm>

namespace ploverdane_fuzz {
namespace {

// Used as moduli, so a decoded set has at most 7 answers, 99 title sets and 15 title VOBs per
// domain. Without the encoder's MAX - 1 caps, 8 answers would read back as 0.
constexpr unsigned MAX_ANSWERS = 8;
constexpr unsigned MAX_TITLE_SET_DOMAINS = 100;
constexpr unsigned MAX_TITLE_VOBS = 16;

// Kept inputs store these bits, so moving one changes what those inputs mean.
enum DomainBits : uint8_t {
    HAS_IFO = 1,
    HAS_BUP = 2,
    BUP_COPIES_IFO = 4,
    HAS_MENU_VOB = 8,
    NOT_PRESENT = 16,
    NO_GROUP = 32,
    TITLE_VOB_COUNT = 64,
};

// Reads past the end give zeros.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16()
    {
        const unsigned high = u8(); // the operands of | are not ordered
        return static_cast<uint16_t>(high << 8 | u8());
    }
    uint32_t u32()
    {
        // Read in its own statement for the same reason as in u16: bytes 00 01 00 02 must give
        // 0x00010002.
        const uint32_t high = u16();
        return high << 16 | u16();
    }
    Bytes bytes(std::size_t count)
    {
        // A count beyond the end yields what is left: with 10 bytes remaining, 65535 gives 10. The
        // inner min keeps the subtraction from wrapping.
        const std::size_t available = std::min(count, size_ - std::min(at_, size_));
        Bytes out(data_ + at_, data_ + at_ + available);
        at_ += available;
        return out;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class Writer {
public:
    void u8(uint8_t value) { out_.push_back(value); }
    void u16(uint16_t value)
    {
        u8(static_cast<uint8_t>(value >> 8));
        u8(static_cast<uint8_t>(value));
    }
    void u32(uint32_t value)
    {
        u16(static_cast<uint16_t>(value >> 16));
        u16(static_cast<uint16_t>(value));
    }
    void bytes(const Bytes& data) { out_.insert(out_.end(), data.begin(), data.end()); }
    // Moves the buffer out, so this is the last call on a Writer.
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
};

// Trailing zeros need not travel: the file is zero-filled to its size.
Bytes significant(const FuzzFile& file)
{
    // Cut first, then strip: content 01 00 02 00 00 in a file of 4 bytes becomes 01 00 02 00, then
    // 01 00 02.
    Bytes content(file.content.begin(), file.content.begin() + std::min<std::size_t>(file.content.size(), file.bytes));
    while (!content.empty() && content.back() == 0) content.pop_back();
    // The length travels in 16 bits, so content past 65535 bytes is dropped.
    content.resize(std::min<std::size_t>(content.size(), 0xFFFF));
    return content;
}

FuzzFile readFile(Reader& in)
{
    FuzzFile file;
    file.bytes = in.u32();
    file.content = in.bytes(in.u16());
    return file;
}

void writeFile(Writer& out, const FuzzFile& file)
{
    const Bytes content = significant(file);
    out.u32(file.bytes);
    out.u16(static_cast<uint16_t>(content.size()));
    out.bytes(content);
}

FuzzDomain readDomain(Reader& in)
{
    FuzzDomain domain;
    const uint8_t bits = in.u8();
    if (bits & HAS_IFO) domain.ifo = readFile(in);
    if (bits & HAS_BUP) {
        // The copy bit counts only with HAS_BUP. Just the size follows then, and the content stays
        // empty until SetWriter takes it from the IFO.
        domain.bupCopiesIfo = bits & BUP_COPIES_IFO;
        domain.bup = domain.bupCopiesIfo ? FuzzFile{in.u32(), {}} : readFile(in);
    }
    if (bits & HAS_MENU_VOB) domain.menuVobBytes = in.u32();
    const unsigned titleVobs = in.u8() % MAX_TITLE_VOBS;
    for (unsigned k = 0; k < titleVobs; ++k) domain.titleVobBytes.push_back(in.u32());
    domain.notPresent = bits & NOT_PRESENT;
    domain.noGroup = bits & NO_GROUP;
    if (bits & TITLE_VOB_COUNT) domain.titleVobCount = in.u8();
    return domain;
}

void writeDomain(Writer& out, const FuzzDomain& domain)
{
    // The copy flag is written only when both files exist; otherwise a BUP travels with its own
    // length and content.
    const bool copies = domain.bupCopiesIfo && domain.ifo && domain.bup;
    out.u8(static_cast<uint8_t>((domain.ifo ? HAS_IFO : 0) | (domain.bup ? HAS_BUP : 0) |
                                (copies ? BUP_COPIES_IFO : 0) | (domain.menuVobBytes ? HAS_MENU_VOB : 0) |
                                (domain.notPresent ? NOT_PRESENT : 0) | (domain.noGroup ? NO_GROUP : 0) |
                                (domain.titleVobCount ? TITLE_VOB_COUNT : 0)));
    if (domain.ifo) writeFile(out, *domain.ifo);
    if (domain.bup) {
        if (copies) out.u32(domain.bup->bytes);
        else writeFile(out, *domain.bup);
    }
    if (domain.menuVobBytes) out.u32(*domain.menuVobBytes);
    const std::size_t titleVobs = std::min<std::size_t>(domain.titleVobBytes.size(), MAX_TITLE_VOBS - 1);
    out.u8(static_cast<uint8_t>(titleVobs));
    for (std::size_t k = 0; k < titleVobs; ++k) out.u32(domain.titleVobBytes[k]);
    if (domain.titleVobCount) out.u8(*domain.titleVobCount);
}

} // namespace

FuzzSet decodeFuzzSet(const uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    FuzzSet set;
    set.inMemory = in.u8() & 1;
    set.hostTitleSetCount = in.u8();
    // A count byte of 10 gives 10 % 8 = 2 answers. Empty input reads as zeros throughout: no
    // answers, no title sets and a VMG without files.
    const unsigned answers = in.u8() % MAX_ANSWERS;
    for (unsigned i = 0; i < answers; ++i) {
        FuzzAnswer answer;
        // Folded into the enum's range, which keeps applyAnswer's table lookup in bounds.
        answer.operation = static_cast<uint8_t>(in.u8() % FuzzAnswer::OPERATION_COUNT);
        answer.nth = in.u8();
        answer.value = static_cast<int32_t>(in.u32());
        set.answers.push_back(answer);
    }
    const unsigned titleSets = in.u8() % MAX_TITLE_SET_DOMAINS;
    set.vmg = readDomain(in);
    for (unsigned t = 0; t < titleSets; ++t) set.titleSets.push_back(readDomain(in));
    return set;
}

Bytes encodeFuzzSet(const FuzzSet& set)
{
    Writer out;
    out.u8(set.inMemory ? 1 : 0);
    out.u8(set.hostTitleSetCount);
    const std::size_t answers = std::min<std::size_t>(set.answers.size(), MAX_ANSWERS - 1);
    out.u8(static_cast<uint8_t>(answers));
    for (std::size_t i = 0; i < answers; ++i) {
        out.u8(set.answers[i].operation);
        out.u8(set.answers[i].nth);
        // The cast keeps a negative answer's bits: -77 travels as FF FF FF B3 and decodes to -77
        // again.
        out.u32(static_cast<uint32_t>(set.answers[i].value));
    }
    const std::size_t titleSets = std::min<std::size_t>(set.titleSets.size(), MAX_TITLE_SET_DOMAINS - 1);
    out.u8(static_cast<uint8_t>(titleSets));
    writeDomain(out, set.vmg);
    for (std::size_t t = 0; t < titleSets; ++t) writeDomain(out, set.titleSets[t]);
    return out.take();
}

} // namespace ploverdane_fuzz
