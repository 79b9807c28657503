#include <exception>

#include "base/host_error.h"
#include "platform/side_process.h"

namespace ploverdane_cli {

// No fork: the work is done here and now, and its failure kept for answer().
struct SideProcess::Running {
    std::string answer;
    std::exception_ptr failure;
};

SideProcess::SideProcess(const std::function<std::string()>& work) : running_(std::make_unique<Running>())
{
    try {
        running_->answer = work();
    } catch (const std::exception& failure) {
        running_->failure = std::make_exception_ptr(HostError(failure.what()));
    }
}

SideProcess::~SideProcess() = default;

std::string SideProcess::answer()
{
    if (running_->failure) std::rethrow_exception(running_->failure);
    return std::move(running_->answer);
}

} // namespace ploverdane_cli
