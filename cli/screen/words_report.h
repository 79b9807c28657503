// The screen of check and fix: each domain where its IFO files place it and
// where a fix puts it, why they differ, and each change in plain words
// before its technical label. Numbers in the screen's one style.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "screen/change_words.h"
#include "run/run_report.h"

namespace ploverdane_cli {

// The domains, their diagnoses and the size of the set; intro is the
// heading above them.
void printDomains(std::ostream& out, const std::string& intro, const RunReport& report,
                  const std::vector<FieldChange>& changes);

// "<what> N field(s) in M file(s):" and a line per change, an IFO's and its
// BUP's alike change as one; nothing when there is no change.
void printChanges(std::ostream& out, const std::string& what, const std::vector<FieldChange>& changes);

} // namespace ploverdane_cli
