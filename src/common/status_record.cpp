/*
 * Keeps one process-wide record of where a run is working and how it failed. Flag bits tell which
 * fields are valid, so most updates clear bits and leave old values behind; readers must test the
 * bit before using a field.
 */
#include "common/status_record.h"

#include <cstring>

namespace ploverdane {
namespace {

LastErrorInfo lastErrorInfo; // zero at load

constexpr uint16_t LOCATION_BITS = DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID;

} // namespace

LastErrorInfo& statusRecord() { return lastErrorInfo; }

void resetStatus()
{
    lastErrorInfo.flags = 0;
    lastErrorInfo.errorCode = 0;
}

void setLocation(int32_t domain, uint8_t vtsNumber, uint8_t vobFileNumber)
{
    // Both number bits drop first, so the early returns leave no old number marked valid: after
    // title set 3, file 2, a call with title set 4 alone keeps vobFileNumber at 2 with its bit
    // clear.
    lastErrorInfo.flags = static_cast<uint16_t>((lastErrorInfo.flags & ~(VTS_VALID | VOB_FILE_VALID)) | DOMAIN_VALID);
    lastErrorInfo.domain = domain;
    if (domain != DOMAIN_VTS || vtsNumber == 0) return;
    lastErrorInfo.vtsNumber = vtsNumber;
    lastErrorInfo.flags |= VTS_VALID;
    if (vobFileNumber == 0) return;
    lastErrorInfo.vobFileNumber = vobFileNumber;
    lastErrorInfo.flags |= VOB_FILE_VALID;
}

void clearLocation() { lastErrorInfo.flags &= static_cast<uint16_t>(~LOCATION_BITS); }

void recordFailure(int32_t code, const char* fileName)
{
    lastErrorInfo.errorCode = code;
    if (fileName == nullptr || fileName[0] == '\0') {
        lastErrorInfo.flags &= static_cast<uint16_t>(~FILENAME_VALID);
        return;
    }
    // A bounded copy: zero-filled behind a short name, unterminated at 260.
    const std::size_t length = std::strlen(fileName);
    // A name that fills the field has no NUL, so readers must bound their reads by the field size.
    const std::size_t kept = length < sizeof lastErrorInfo.fileName ? length : sizeof lastErrorInfo.fileName;
    std::memset(lastErrorInfo.fileName, 0, sizeof lastErrorInfo.fileName);
    std::memcpy(lastErrorInfo.fileName, fileName, kept);
    lastErrorInfo.flags |= FILENAME_VALID;
}

} // namespace ploverdane
