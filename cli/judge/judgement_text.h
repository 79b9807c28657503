// The judge's word on a folder as text and back, for a judge that works in
// a process of its own (platform/side_process.h): what it found, or the
// failure that stopped it, with the file that failed.
#pragma once

#include <string>

#include "base/host_error.h"
#include "judge/folder_judge.h"

namespace ploverdane_cli {

// What the judge found, or the failure that stopped it, as text.
std::string textOfJudgement(const FolderJudgement& judged);
std::string textOfFailure(const HostError& failure);

// The judgement the text holds; throws the HostError it holds instead, and
// HostError when it is not such a text.
FolderJudgement judgementFromText(const std::string& text);

} // namespace ploverdane_cli
