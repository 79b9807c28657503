// The files a run makes in the set's folder, named after the process that
// made them, so that a later run can tell whose they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ploverdane_cli {

// This process's id, as it appears in the names of its files.
unsigned long currentProcessId();

// Whether no process with this id runs any more.
bool processIsGone(unsigned long id);

// This machine's name as names of run files carry it.
std::string machineName();

// When the process with this id started, as the system counts it (never
// 0); nothing when no such process runs or the system cannot tell.
std::optional<uint64_t> processStartTime(unsigned long id);

// Removes the name; a failure is left unsaid (the callers clean up).
void removeFileQuietly(const std::filesystem::path& path);

} // namespace ploverdane_cli
