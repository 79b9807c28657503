/*
 * Refuses to start any program: the constructor throws HostError, so no object exists on which
 * answer() could be called, and thisProgram() gives an empty path.
 */
#include "base/host_error.h"
#include "platform/started_program.h"

namespace ploverdane_cli {

struct StartedProgram::Running {};

std::filesystem::path thisProgram() { return {}; }

void endWithStarter() {}

StartedProgram::StartedProgram(const std::filesystem::path&, const std::vector<std::string>&, const HeldFolder*)
{
    throw HostError("no program is started beside the command on Windows");
}

StartedProgram::~StartedProgram() = default;

std::string StartedProgram::answer() { throw HostError("no program was started"); }

} // namespace ploverdane_cli
