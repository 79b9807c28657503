/*
 * Names each command error code through a switch without a default, so a compiler's switch warning
 * can point out a new code left unnamed.
 */
#include "base/command_refusal.h"

namespace ploverdane_cli {

const char* commandErrorName(CommandErrorCode code)
{
    switch (code) {
    case CommandErrorCode::HOST_FAILURE: return "CLI_HOST_FAILURE";
    case CommandErrorCode::REPORT_INCOMPLETE: return "CLI_REPORT_INCOMPLETE";
    case CommandErrorCode::OPTIONS: return "CLI_OPTIONS";
    case CommandErrorCode::DISC_IMAGE: return "CLI_DISC_IMAGE";
    case CommandErrorCode::DAMAGED_SET: return "CLI_DAMAGED_SET";
    case CommandErrorCode::COPIES_DO_NOT_PLAY: return "CLI_COPIES_DO_NOT_PLAY";
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return "CLI_HOST_FAILURE";
}

} // namespace ploverdane_cli
