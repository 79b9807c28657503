/*
 * Builds each document as a JSON value in memory and then writes it whole, indented and ended by a
 * line break. Run and failure documents share the start that documentStart makes; a run adds its
 * verdict, domains and changes, a failure a single "error" object. The ordered type keeps members
 * in the order they are assigned, so moving a statement moves its member in the output. jsonText
 * makes any bytes fit for a JSON string, which matters because dump throws on text that is not
 * UTF-8.
 */
#include "screen/json_report.h"

#include <nlohmann/json.hpp>

#include "platform/separators.h"
#include "screen/set_explanation.h"
#include "screen/utf8.h"

namespace ploverdane_cli {
namespace {

using Json = nlohmann::ordered_json;

bool isSet(uint32_t address) { return address != UNSET_ADDRESS; }

// The unset marker is an ordinary number of the same type, so it is turned into null lest a reader
// take it for a sector.
Json address(uint32_t value) { return isSet(value) ? Json(value) : Json(nullptr); }

// Title set 0 stands for the Video Manager, which therefore gets no "titleSet" member.
Json domainId(unsigned titleSet)
{
    if (titleSet == 0) return Json{{"domain", "vmg"}};
    return Json{{"domain", "titleSet"}, {"titleSet", titleSet}};
}

// The end address counts from the domain's start and names its last sector. With start 100 and end
// address 49, "end" is 149 and "sectors" is 50. Both sums are made in 64 bits, so large addresses
// do not wrap.
Json placement(const DomainAddresses& addresses, unsigned titleSet)
{
    // "end" needs both addresses, while "sectors" needs only the end address and can be known
    // without a start.
    const bool placed = isSet(addresses.start) && isSet(addresses.endAddress);
    Json json{
        {"start", address(addresses.start)},
        {"end", placed ? Json(uint64_t{addresses.start} + addresses.endAddress) : Json(nullptr)},
        {"sectors", isSet(addresses.endAddress) ? Json(uint64_t{addresses.endAddress} + 1) : Json(nullptr)},
    };
    // Starts as null and becomes an object with the first assignment. The same struct members go
    // out under different field names for the Video Manager and for a title set.
    Json fields;
    if (titleSet == 0) {
        fields["VMG_EA"] = address(addresses.endAddress);
        fields["VMGI_EA"] = address(addresses.ifoEndAddress);
        fields["VMGM_VOBS_SA"] = address(addresses.menuVobStart);
    } else {
        fields["VTS_SA"] = address(addresses.start);
        fields["VTS_EA"] = address(addresses.endAddress);
        fields["VTSI_EA"] = address(addresses.ifoEndAddress);
        fields["VTSM_VOBS_SA"] = address(addresses.menuVobStart);
        fields["VTSTT_VOBS_SA"] = address(addresses.titleVobStart);
    }
    json["fields"] = fields;
    return json;
}

Json filesOf(const DomainReport& domain)
{
    // Made an array explicitly, so that a domain without files prints [] and not null.
    Json files = Json::array();
    for (const MeasuredFile& file : domain.files) {
        // The bytes are derived from the sector count, so they are a whole number of sectors;
        // widening first keeps the product from overflowing 32 bits.
        Json entry{
            {"name", jsonText(file.name)}, {"sectors", file.sectors}, {"bytes", uint64_t{file.sectors} * SECTOR_BYTES}};
        // Left out when unknown, unlike an unset address, which is printed as null.
        if (file.recordedSectors) entry["recordedSectors"] = *file.recordedSectors;
        files.push_back(entry);
    }
    return files;
}

// These names are part of the output that programs read, so renaming one changes the format.
// "unknown" is reached only by a value outside the listed ones.
const char* findingName(Finding kind)
{
    switch (kind) {
    case Finding::FILE_SIZE: return "fileSize";
    case Finding::FILES_MISPLACED: return "filesMisplaced";
    case Finding::OVERLAP: return "overlap";
    case Finding::GAP: return "gap";
    case Finding::DVDAUTHOR_GAP: return "dvdauthorGap";
    case Finding::MOVES_WITH: return "movesWith";
    case Finding::TITLES_AT_OLD_PLACE: return "titlesAtOldPlace";
    case Finding::TITLES_ELSEWHERE: return "titlesElsewhere";
    case Finding::NO_TITLE: return "noTitle";
    case Finding::NOT_PRESENT: return "notPresent";
    }
    return "unknown";
}

// What a Diagnosis member means depends on its kind: sectors is a size for FILE_SIZE but a start
// position for FILES_MISPLACED, so each kind writes its own member names.
Json diagnosisJson(const Diagnosis& diagnosis)
{
    Json json{{"kind", findingName(diagnosis.kind)}};
    switch (diagnosis.kind) {
    case Finding::FILE_SIZE:
        json["files"] = diagnosis.files;
        json["sectors"] = diagnosis.sectors;
        json["recordedSectors"] = diagnosis.recordedSectors;
        break;
    case Finding::FILES_MISPLACED:
        // Relies on at least one entry in files for this kind; the first one tells the menu from
        // the title VOBs.
        json["part"] = diagnosis.files[0] == "menu" ? "menu" : "titleVobs";
        json["recordedStart"] = diagnosis.recordedSectors;
        json["start"] = diagnosis.sectors;
        break;
    case Finding::OVERLAP:
    case Finding::GAP:
    case Finding::DVDAUTHOR_GAP:
        json["sectors"] = diagnosis.sectors;
        json["previous"] = domainId(diagnosis.previous);
        json["previousEnd"] = diagnosis.previousEnd;
        break;
    case Finding::MOVES_WITH: json["previous"] = domainId(diagnosis.previous); break;
    // Falls through on purpose, so that this kind gets "titles" as well as "sector".
    case Finding::TITLES_ELSEWHERE: json["sector"] = diagnosis.pointsAt; [[fallthrough]];
    case Finding::TITLES_AT_OLD_PLACE:
    case Finding::NOT_PRESENT: json["titles"] = diagnosis.titles; break;
    case Finding::NO_TITLE: break;
    }
    return json;
}

Json domainsOf(const RunReport& report, const std::vector<FieldChange>& changes)
{
    Json domains = Json::array();
    for (const DomainExplanation& explanation : explainSet(report, changes)) {
        const DomainReport& domain = *explanation.domain;
        Json json = domainId(domain.titleSet);
        json["present"] = domain.present;
        json["recorded"] = placement(domain.recorded, domain.titleSet);
        json["computed"] = placement(domain.computed, domain.titleSet);
        json["files"] = filesOf(domain);
        Json diagnoses = Json::array();
        for (const Diagnosis& diagnosis : explanation.diagnoses) diagnoses.push_back(diagnosisJson(diagnosis));
        json["diagnoses"] = diagnoses;
        domains.push_back(json);
    }
    return domains;
}

Json changesOf(const std::vector<FieldChange>& changes)
{
    Json list = Json::array();
    for (const FieldChange& change : changes) {
        Json json{
            {"file", jsonText(change.patch.file)}, {"offset", change.patch.offset}, {"field", jsonText(change.field)}};
        // The three title members are present only where the change concerns them; a reader must
        // expect them to be missing.
        if (change.title) json["title"] = *change.title;
        if (change.titleSet) json["titleSet"] = *change.titleSet;
        if (change.titleInSet) json["titleInSet"] = *change.titleInSet;
        json["old"] = change.patch.oldValue;
        json["new"] = change.patch.newValue;
        list.push_back(json);
    }
    return list;
}

// Unset gives null, while a text that is set but empty stays "".
Json optionalText(const std::optional<std::string>& text) { return text ? Json(jsonText(*text)) : Json(nullptr); }

template <typename T>
Json optionalNumber(const std::optional<T>& number)
{
    // Tests whether a number is there, not its value, so 0 prints as 0.
    return number ? Json(*number) : Json(nullptr);
}

// The total is summed along with the list: spans of 10 and 5 sectors give "sectors" 15. Without
// spans it is 0 beside an empty array.
Json unusedOf(const std::vector<UnusedSpan>& unused)
{
    uint64_t total = 0;
    Json spans = Json::array();
    for (const UnusedSpan& span : unused) {
        total += span.sectors;
        spans.push_back(Json{{"start", span.start},
                             {"sectors", span.sectors},
                             {"after", jsonText(span.afterFile)},
                             {"betweenDomains", span.afterDomain.has_value()}});
    }
    return Json{{"sectors", total}, {"spans", spans}};
}

void write(std::ostream& out, const Json& document) { out << document.dump(2) << '\n'; }

bool isUtf8(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = utf8SequenceAt(bytes, i);
        // Length 0 means that no valid sequence starts at this byte; one such byte settles the
        // answer. Empty text counts as UTF-8.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string hexOf(const std::string& bytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string hex;
    // Bytes are taken as unsigned because a negative char would index outside DIGITS. The high
    // half comes first: byte E9 gives "e9".
    for (const unsigned char byte : bytes) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0xF];
    }
    return hex;
}

// The start of a document: format, command and the folder, whole, wherever
// programs were started from. A folder whose name is not UTF-8 also gets
// its bytes in hex: the text alone cannot tell the byte E9 from the four
// characters "\xE9".
Json documentStart(const std::string& command, const std::filesystem::path& folder, const std::string& member)
{
    const std::string bytes = shownAbsolutePath(folder);
    Json document{{"format", JSON_FORMAT}, {"command", command}, {member, jsonText(bytes)}};
    if (!isUtf8(bytes)) document[member + "Bytes"] = hexOf(bytes);
    return document;
}

} // namespace

// Valid sequences are copied as they are, and any other byte is escaped alone before reading
// resumes at the next one. Both paths move i forward, so the loop ends on any input.
std::string jsonText(const std::string& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size();) {
        if (const size_t length = utf8SequenceAt(bytes, i); length != 0) {
            text.append(bytes, i, length);
            i += length;
            continue;
        }
        appendEscapedByte(text, static_cast<unsigned char>(bytes[i]));
        ++i;
    }
    return text;
}

void writeJsonRun(std::ostream& out, const JsonRun& run) { write(out, jsonRunDocument(run)); }

void writeJsonDocument(std::ostream& out, const nlohmann::ordered_json& document) { write(out, document); }

// report, changes and set must not be null. judged may be: "damage" and "warnings" are then left
// out, which differs from the empty arrays of a run that found none.
Json jsonRunDocument(const JsonRun& run)
{
    Json document = documentStart(run.command, run.folder, run.pathMember);
    document["consistent"] = run.changes->empty();
    document["verdict"] = verdictName(run.verdict);
    document["unused"] = unusedOf(run.set->unused);
    document["domains"] = domainsOf(*run.report, *run.changes);
    // A fix that replaced nothing reports no changes, even where some were computed and
    // "consistent" is false. For check replaced is unset, so its list stays and tells what a fix
    // would change.
    const bool changedNothing = run.replaced && run.replaced->empty();
    document["changes"] = changesOf(changedNothing ? std::vector<FieldChange>{} : *run.changes);
    if (run.judged) {
        Json damage = Json::array();
        for (const PlayerFinding& finding : run.judged->damage) damage.push_back(findingJson(finding));
        document["damage"] = damage;
        document["warnings"] = warningsJson(run.judged->bupDifferences);
    }
    if (run.replaced) {
        Json replaced = Json::array();
        for (const std::string& file : *run.replaced) replaced.push_back(jsonText(file));
        document["replaced"] = replaced;
        document["backup"] = run.backup ? Json(jsonText(*run.backup)) : Json(nullptr);
    }
    return document;
}

Json findingJson(const PlayerFinding& finding)
{
    Json json{{"kind", playerFindingName(finding.kind)}, {"message", jsonText(finding.text)}};
    if (finding.file) json["file"] = *finding.file;
    if (finding.field) json["field"] = *finding.field;
    if (finding.titleSet) json["titleSet"] = *finding.titleSet;
    if (finding.title) json["title"] = *finding.title;
    // "menu" qualifies the cell, so it is written only together with one.
    if (finding.cell) {
        json["cell"] = *finding.cell;
        json["menu"] = finding.menu;
    }
    if (finding.sector) json["sector"] = *finding.sector;
    if (finding.found) json["found"] = *finding.found;
    return json;
}

Json warningsJson(const std::vector<BupDifference>& differences)
{
    Json warnings = Json::array();
    for (const BupDifference& difference : differences)
        warnings.push_back(Json{{"kind", "bupDiffers"},
                                {"file", difference.bup},
                                {"ifo", difference.ifo},
                                {"bytes", difference.bytes},
                                {"message", jsonText(difference.text())}});
    return warnings;
}

void writeJsonFailure(std::ostream& out, const JsonFailure& failure)
{
    // Every member is present in each error, with null for what is unknown, so a reader need not
    // test for missing ones as it must with findings.
    Json error{{"source", failure.fromLibrary ? "library" : "ploverdane"},
               {"code", failure.code},
               {"name", failure.name},
               {"message", jsonText(failure.message)},
               {"file", optionalText(failure.file)},
               {"domain", optionalText(failure.domain)},
               {"titleSet", optionalNumber(failure.titleSet)},
               {"vobFile", optionalNumber(failure.vobFile)}};
    Json document = documentStart(failure.command, failure.folder, failure.pathMember);
    document["error"] = error;
    write(out, document);
}

} // namespace ploverdane_cli
