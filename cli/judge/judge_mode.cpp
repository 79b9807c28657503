/*
 * Takes the folder handed down, locks it, scans and judges it, then writes one text to standard
 * output. A HostError on the way replaces the judgement in that text, so the reader gets one or
 * the other.
 */
#include "judge/judge_mode.h"

#include <cstdio>

#include "base/host_error.h"
#include "folder/video_ts_folder.h"
#include "judge/folder_judge.h"
#include "judge/judgement_text.h"
#include "platform/folder_lock.h"
#include "platform/held_folder.h"
#include "platform/started_program.h"

namespace ploverdane_cli {

int judgeForStarter(const std::string& shownPath)
{
    endWithStarter();
    std::string text;
    try {
        const auto folder = HeldFolder::handedDown(HANDED_FOLDER_DESCRIPTOR, std::filesystem::u8path(shownPath));
        // Its own shared lock: the judge never reads a folder a fix is committing.
        const FolderLock lock(*folder, FolderLock::Use::CHECK, true);
        text = textOfJudgement(judgeFolder(scanVideoTsFolder(folder)));
    } catch (const HostError& failure) {
        text = textOfFailure(failure);
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Tells whether the text got out, not what it says: a reported HostError still ends with 0, a
    // short write or failed flush with 1.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace ploverdane_cli
