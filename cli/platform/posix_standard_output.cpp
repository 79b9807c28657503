#include <cerrno>
#include <iostream>
#include <streambuf>

#include <unistd.h>

#include "base/host_error.h"
#include "platform/standard_output.h"

namespace ploverdane_cli {
namespace {

// std::cout straight onto descriptor 1, keeping the first error: stdio
// forgets why a buffered write failed by the time anyone asks.
class DescriptorOutput : public std::streambuf {
public:
    DescriptorOutput() { setp(buffer_, buffer_ + sizeof buffer_); }

    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override
    {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain()
    {
        const char* at = pbase();
        while (at < pptr()) {
            const ssize_t written = ::write(STDOUT_FILENO, at, static_cast<size_t>(pptr() - at));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                if (error_ == 0) error_ = written < 0 ? errno : EIO;
                break;
            }
            at += written;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0;
    }

    char buffer_[65536];
    int error_ = 0;
};

DescriptorOutput& output()
{
    static auto* buffer = new DescriptorOutput; // never destroyed: written until the end
    return *buffer;
}

} // namespace

void watchStandardOutput()
{
    std::cout.rdbuf(&output());
    // A terminal shows each line as it comes, as stdio would.
    if (::isatty(STDOUT_FILENO)) std::cout.setf(std::ios::unitbuf);
}

// An ignored SIGPIPE leaves EPIPE, a failure like any other.
Outcome closeStandardOutput(BrokenPipe)
{
    std::cout.flush();
    if (output().error() != 0) return Outcome::failed(systemErrorText(output().error()));
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF) return Outcome::failed(systemErrorText(errno));
    return Outcome::done();
}

} // namespace ploverdane_cli
