// The screen of check and fix: each domain where its IFO files place it and
// where a fix puts it, why they differ, and each change in plain words
// before its technical label. Numbers in the screen's one style.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "judge/bup_agreement.h"
#include "run/change_words.h"
#include "run/run_report.h"

namespace ploverdane_cli {

// The domains where the IFO files place them, and the size of the set. A
// set that changes gets where fix puts each domain (fixName: "a fix",
// "`fix --pack`"), its files and why it moves; a consistent one (fixName
// empty) one line per domain.
void printDomains(std::ostream& out, const RunReport& report, const std::vector<FieldChange>& changes,
                  const std::string& fixName);

// "<what> N field(s) in M file(s) (NAMES):" and a line per field, an IFO's
// and its BUP's alike change as one field; nothing when there is no change.
void printChanges(std::ostream& out, const std::string& what, const std::vector<FieldChange>& changes);

// One warning a line for each BUP that is no copy of its IFO.
void printBupWarnings(std::ostream& out, const std::vector<BupDifference>& differences);

} // namespace ploverdane_cli
