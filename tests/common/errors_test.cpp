// The library's own error machinery: errno mapping, the location bits, the
// exception's name copy.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "common/errno_mapping.h"
#include "common/mirvalen_exception.h"
#include "common/status_record.h"

using namespace ploverdane;

// Every ERR_ code the public header defines, read from the header itself, so
// that a code added without a name and meaning is caught.
TEST(ErrorTexts, EveryDefinedCodeHasItsNameAndAMeaning)
{
    std::ifstream header(std::string(PLOVERDANE_TEST_DATA_DIR) + "/../../include/ploverdane.h");
    ASSERT_TRUE(header) << "cannot read the public header";
    std::stringstream text;
    text << header.rdbuf();
    const std::string source = text.str();
    // Takes only negative numbers in parentheses, under names of capitals and underscores; group 1
    // is the name, group 2 the number with its sign.
    const std::regex define(R"(#define (ERR_[A-Z_]+) \((-[0-9]+)\))");
    int codes = 0;
    for (std::sregex_iterator it(source.begin(), source.end(), define), end; it != end; ++it, ++codes) {
        const std::string name = (*it)[1];
        const int32_t code = std::stoi((*it)[2]);
        EXPECT_STREQ(PloverdaneErrorName(code), name.c_str()) << code;
        const PloverdaneErrorText* entry = PloverdaneErrorLookup(code);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_GT(std::strlen(entry->meaning), 0u) << name;
    }
    // Counts the same lines by plain text search. A define the pattern cannot read, such as one
    // with a digit in its name, is counted here but not in codes, so the two numbers differ.
    int defines = 0;
    for (size_t at = source.find("#define ERR_"); at != std::string::npos; at = source.find("#define ERR_", at + 1))
        ++defines;
    EXPECT_EQ(codes, defines) << "some ERR_ line of the header is not of the form the test reads";
    // Two zero counts would agree, so a floor is needed to show that the header was really read.
    EXPECT_GT(codes, 20);
    EXPECT_STREQ(PloverdaneErrorName(0), "OK");
}

TEST(ErrnoMapping, EveryMappedNumberAndTheRest)
{
    // The last three rows, 0 among them, share ERR_FILE_SYSTEM, which stands for numbers without a
    // code of their own.
    const struct {
        int errorNumber;
        int32_t code;
    } cases[] = {
        {EPERM, ERR_ACCESS_DENIED},
        {EACCES, ERR_ACCESS_DENIED},
        {EBADF, ERR_BAD_HANDLE},
        {EDEADLK, ERR_DEADLOCK},
        {EMFILE, ERR_TOO_MANY_OPEN_FILES},
        {ENOENT, ERR_FILE_NOT_FOUND},
        {ENFILE, ERR_FILE_NOT_FOUND},
        {ENOSPC, ERR_DISK_FULL},
        {EIO, ERR_IO},
        {EINVAL, ERR_IO},
        {ENOMEM, ERR_FILE_SYSTEM},
        {0, ERR_FILE_SYSTEM},
        {EISDIR, ERR_FILE_SYSTEM},
    };
    for (const auto& c : cases) EXPECT_EQ(errorCodeFromErrno(c.errorNumber), c.code) << c.errorNumber;
}

TEST(Location, SetLocationStoresOnlyWhatItsDomainMeans)
{
    // A reference to the shared record, so every later call shows through it without another
    // fetch.
    LastErrorInfo& record = statusRecord();
    resetStatus();
    // Set by hand to show that the location calls replace their own bits and leave the name's bit
    // alone.
    record.flags = FILENAME_VALID;
    setLocation(DOMAIN_VTS, 2, 3);
    EXPECT_EQ(record.flags, FILENAME_VALID | DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID);
    EXPECT_EQ(record.vtsNumber, 2);
    EXPECT_EQ(record.vobFileNumber, 3);

    setLocation(DOMAIN_VMG, 7, 8); // numbers not stored for the VMG
    EXPECT_EQ(record.flags, FILENAME_VALID | DOMAIN_VALID);
    EXPECT_EQ(record.domain, DOMAIN_VMG);
    // The 2 is left from the first call: the number stays in the record, and only the missing
    // VTS_VALID says that it no longer counts.
    EXPECT_EQ(record.vtsNumber, 2);

    setLocation(DOMAIN_VTS, 0, 5); // no title set: no VOB file either
    EXPECT_EQ(record.flags, FILENAME_VALID | DOMAIN_VALID);
    EXPECT_EQ(record.vobFileNumber, 3);

    // Sets location bits again, so that clearLocation has something to remove.
    setLocation(DOMAIN_VTS, 4);
    clearLocation();
    EXPECT_EQ(record.flags, FILENAME_VALID);
    resetStatus();
}

TEST(Exception, CopiesOwnTheirName)
{
    char name[] = "VTS_01_0.IFO";
    Mirvalen::_mirvalen_exception original(ERR_BAD_IDENTIFIER, name);
    // Changes the caller's array after the throwable was built; an exception that kept only the
    // pointer would now read XTS_01_0.IFO.
    name[0] = 'X';
    Mirvalen::_mirvalen_exception copy(original);
    Mirvalen::_mirvalen_exception assigned(ERR_INTERNAL);
    assigned = copy;
    EXPECT_STREQ(original.fileName(), "VTS_01_0.IFO");
    // Compares addresses, not text: the copy must hold a buffer of its own.
    EXPECT_NE(copy.fileName(), original.fileName());
    EXPECT_STREQ(assigned.fileName(), "VTS_01_0.IFO");
    EXPECT_EQ(assigned.code, ERR_BAD_IDENTIFIER);
    EXPECT_EQ(Mirvalen::_mirvalen_exception(ERR_INTERNAL).fileName(), nullptr);
}

TEST(Exception, FormattedNamesAreTheLibrarysOwn)
{
    try {
        raiseErrorFormatted(ERR_FILE_MISSING, "VTS_%02d_%d.VOB", 3, 2);
        // Without this, a call that returns normally would skip the handler and pass.
        FAIL() << "did not raise";
    } catch (const Mirvalen::_mirvalen_exception& e) {
        EXPECT_EQ(e.code, ERR_FILE_MISSING);
        EXPECT_STREQ(e.fileName(), "VTS_03_2.VOB");
    }
}
