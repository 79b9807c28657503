// The one JSON document that --json writes on standard output: what a run
// found and changed, or why it failed. Its layout is described in the
// docs/json.md; a change of meaning gets a new "format" number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "judge/folder_judge.h"
#include "judge/set_verdict.h"
#include "run/change_words.h"
#include "run/run_report.h"

namespace ploverdane_cli {

// 2: an image's "verdict" is what a player finds ("plays", "does-not-play",
// "damaged"); a folder's may be "damaged"; "damage" and "warnings" came.
constexpr int JSON_FORMAT = 2;

// The member that holds the path checked: "folder", or "image" for a disc
// image or a disc.
constexpr const char* FOLDER_MEMBER = "folder";
constexpr const char* IMAGE_MEMBER = "image";

struct JsonRun {
    std::string command; // "check" or "fix"
    std::filesystem::path folder;
    const RunReport* report;
    const std::vector<FieldChange>* changes; // what the run found stale
    const SetVerdict* set;
    Verdict verdict; // as the options judge it (--pack)
    // fix only: the names of the files it put in place; none: "changes" is
    // what it changed, which is nothing when it put no file in place.
    std::optional<std::vector<std::string>> replaced;
    // fix --backup: the folder that keeps the old contents, when one was made.
    std::optional<std::string> backup;
    const char* pathMember = FOLDER_MEMBER;
    // What the walk of a folder found; none for an image's set.
    const FolderJudgement* judged = nullptr;
};

// What a failure says; unknown parts stay empty.
struct JsonFailure {
    std::string command;
    std::filesystem::path folder;
    bool fromLibrary = false; // "source": "library" or "ploverdane"
    int32_t code = 0;
    std::string name;
    std::string message;
    std::optional<std::string> file;
    std::optional<std::string> domain; // "vmg" or "titleSet"
    std::optional<unsigned> titleSet;
    std::optional<unsigned> vobFile;
    const char* pathMember = FOLDER_MEMBER;
};

void writeJsonRun(std::ostream& out, const JsonRun& run);
// One finding of the judge's walk, as "damage" and an image's "player" list them.
nlohmann::ordered_json findingJson(const PlayerFinding& finding);
// The BUP files that are no copies of their IFO, as "warnings" lists them.
nlohmann::ordered_json warningsJson(const std::vector<BupDifference>& differences);
// The document writeJsonRun writes, for a caller that adds members.
nlohmann::ordered_json jsonRunDocument(const JsonRun& run);
void writeJsonDocument(std::ostream& out, const nlohmann::ordered_json& document);
void writeJsonFailure(std::ostream& out, const JsonFailure& failure);

// Text that is valid UTF-8 as it is; any other byte as a backslash, "x" and
// two hex digits (in the JSON text "\\xNN"), so that a name that is not
// UTF-8 is still written, and never fails the document.
std::string jsonText(const std::string& bytes);

} // namespace ploverdane_cli
