/*
 * Puts patch lines into words and folds matching IFO and BUP changes together. describeChange
 * reads title entries out of the label itself and looks other fields up in a table. changeLines
 * then takes those results and gives one line to each change that is not merged into an earlier
 * one.
 */
#include "run/change_words.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ploverdane_cli {
namespace {

std::string upperCase(std::string text)
{
    // Taken as unsigned char because toupper is undefined for negative values other than EOF,
    // which a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string titleSetName(unsigned titleSet) { return "title set " + std::to_string(titleSet); }

struct FieldWords {
    const char* label;
    // %t: "title set N", %i: its IFO's name, %m: its menu's name.
    const char* before;
    const char* after;
};

// Labels are compared whole with the label cut before its braces. A field without an entry here
// keeps its technical label as its words.
constexpr FieldWords FIELD_WORDS[] = {
    {"VMGI_MAT::VMG_EA", "the Video Manager ends at sector", ""},
    {"VMGI_MAT::VMGI_EA", "VIDEO_TS.IFO ends at sector", ""},
    {"VMGI_MAT::VMGM_VOBS_SA", "the menu VIDEO_TS.VOB starts at sector", ""},
    {"VTSI_MAT::VTS_EA", "%t ends at sector", "of the title set"},
    {"VTSI_MAT::VTSI_EA", "%i ends at sector", "of %t"},
    {"VTSI_MAT::VTSM_VOBS_SA", "the menu %m starts at sector", "of %t"},
    {"VTSI_MAT::VTSTT_VOBS_SA", "the title VOB files start at sector", "of %t"},
};

// Fills the marks in: with title set 3, %i becomes VTS_03_0.IFO and %m VTS_03_0.VOB. Without a
// title set, %t becomes "the title set" and the names are built with 00.
std::string filled(std::string text, const std::optional<unsigned>& titleSet)
{
    if (text.find('%') == std::string::npos) return text;
    char stem[16];
    std::snprintf(stem, sizeof stem, "VTS_%02u_0", titleSet.value_or(0));
    const std::pair<const char*, std::string> marks[] = {
        {"%t", titleSet ? titleSetName(*titleSet) : "the title set"},
        {"%i", std::string(stem) + ".IFO"},
        {"%m", std::string(stem) + ".VOB"},
    };
    // Replaces only the first occurrence of each mark, so a phrase may use a mark once.
    for (const auto& [mark, replacement] : marks)
        if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, 2, replacement);
    return text;
}

// Without a dot, rfind gives npos and the whole name is the stem.
std::string stemOf(const std::string& file) { return upperCase(file.substr(0, file.rfind('.'))); }

bool isExtension(const std::string& file, const char* extension)
{
    const size_t dot = file.rfind('.');
    return dot != std::string::npos && upperCase(file.substr(dot + 1)) == extension;
}

// The order of the arguments matters: the IFO's change comes first. File names are compared
// without regard to case, the rest exactly.
bool alike(const FieldChange& ifo, const FieldChange& bup)
{
    return isExtension(ifo.patch.file, "IFO") && isExtension(bup.patch.file, "BUP") &&
        stemOf(ifo.patch.file) == stemOf(bup.patch.file) && ifo.patch.offset == bup.patch.offset &&
        ifo.patch.label == bup.patch.label && ifo.patch.oldValue == bup.patch.oldValue &&
        ifo.patch.newValue == bup.patch.newValue;
}

} // namespace

FieldChange describeChange(const PatchLine& patch)
{
    // The words start out as the full label, so a change that nothing below recognises still has
    // something to show. A label without " {" is kept whole as the field.
    FieldChange change{patch, patch.label.substr(0, patch.label.find(" {")), {}, {}, {}, patch.label, ""};
    unsigned title = 0, vtsn = 0, vtsTtn = 0;
    // Most changes are of other fields: spare them the scan.
    if (patch.label.rfind("TT_SRPT::", 0) == 0 &&
        std::sscanf(patch.label.c_str(), "TT_SRPT::TT_SRP#%u::VTS_SA {VTSN=%u, VTS_TTN=%u}", &title, &vtsn, &vtsTtn) ==
            3) {
        // All three numbers were read: "TT_SRPT::TT_SRP#3::VTS_SA {VTSN=2, VTS_TTN=1}" gives title
        // 3, title 1 in its set, and "title 3 (title set 2) starts at sector". A label that scans
        // only partly goes on to the table.
        change.title = title;
        change.titleInSet = vtsTtn;
        if (vtsn != 0) change.titleSet = vtsn;
        change.wordsBefore = "title " + std::to_string(title) + " (" +
            (vtsn == 0 ? std::string("no title set") : titleSetName(vtsn)) + ") starts at sector";
        return change;
    }
    // Other labels carry no title set number here, so it comes from the file's name; 0 stands for
    // the Video Manager and leaves titleSet empty.
    const std::optional<unsigned> owner = domainOfFileName(upperCase(patch.file));
    if (owner && *owner != 0) change.titleSet = owner;
    for (const FieldWords& words : FIELD_WORDS) {
        if (change.field != words.label) continue;
        change.wordsBefore = filled(words.before, change.titleSet);
        change.wordsAfter = filled(words.after, change.titleSet);
    }
    return change;
}

std::vector<ChangeLine> changeLines(const std::vector<FieldChange>& changes)
{
    std::vector<ChangeLine> lines;
    // Marks changes already shown on an earlier line, so that none is printed again or paired
    // twice. Lines keep the order of the changes.
    std::vector<bool> merged(changes.size(), false);
    for (size_t i = 0; i < changes.size(); ++i) {
        if (merged[i]) continue;
        ChangeLine line{changes[i], std::nullopt};
        // Looks only forward, so a pair is merged when the IFO's change precedes the BUP's; the
        // first match is taken.
        for (size_t j = i + 1; j < changes.size(); ++j) {
            if (merged[j] || !alike(changes[i], changes[j])) continue;
            merged[j] = true;
            line.alikeFile = changes[j].patch.file;
            break;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace ploverdane_cli
