/*
 * Answers the printer commands a host sends, from a SimState holding canned query records,
 * fingerprint names and settings. splitCommands cuts arriving text into commands. answerCommand
 * strips the "NET." prefix and maps each command to a reply built by formatRecords, or to
 * std::nullopt when the printer stays silent. Fingerprint and setting commands change the state,
 * so the same query can answer differently after them.
 */
#include "printer_sim/responder.h"

#include <algorithm>

namespace kvx::printer_sim {

namespace {

constexpr std::string_view kNetPrefix = "NET.";

// Every accepted setting or action answers with the state's acceptCode, the bare key as name, and
// "OK".
Record accept(const SimState& state, std::string_view word) { return {state.acceptCode, std::string(word), "OK"}; }

}  // namespace

// Each record becomes "code,name,value;" with nothing between records, e.g. {200, "SleepMode",
// "15"} gives "200,SleepMode,15;". An empty vector gives an empty string.
std::string formatRecords(const std::vector<Record>& records) {
    std::string text;
    for (const auto& record : records) {
        text += std::to_string(record.code) + "," + record.name + "," + record.value + ";";
    }
    return text;
}

SimState defaultState() {
    SimState state;
    // The keys keep their trailing "?" because answerCommand looks up the whole command word.
    state.queries["Features?"] = {{200, "SleepMode", "15"},     {201, "CassettePaper", "Letter"},
                                  {202, "TonerOutError", "Stop"}, {203, "FeedOffset", "0"},
                                  {204, "ScanOffset", "0"},      {205, "InstalledMemory", "64MB"},
                                  {206, "AvailableMemory", "48MB"}, {600, "RunPaperSource", "Tray1"},
                                  {601, "RunPaperSize", "A4"},    {602, "HostName", "DUOREXA"}};
    state.queries["SER.Features?"] = {{400, "TotalPages", "1234"},
                                      {401, "JamCounts", "3"},
                                      {402, "GenuineTonerCount", "2"},
                                      {403, "NonGenuineTonerCount", "0"},
                                      {404, "GenuineToner", "Yes"}};
    state.queries["CSICValues?"] = {{300, "TonerRemain", "Level=80"}, {301, "TonerPartNumber", "KR-520T"}};
    state.queries["OPCValues?"] = {{500, "OPCRemain", "Level=90"}, {501, "OPCPartNumber", "KR-520D"}};
    state.queries["USBInfo?"] = {{700, "UsbID", "KVX0001"},
                                 {701, "CommMode", "HighSpeed"},
                                 {702, "ModelID", "KVX520"},
                                 {703, "ConFWDate", "2026-01-01"},
                                 {704, "EngFWVer", "E1.00"}};
    return state;
}

std::string_view withoutNetPrefix(std::string_view command) {
    // Only one leading "NET." is removed.
    if (command.starts_with(kNetPrefix)) command.remove_prefix(kNetPrefix.size());
    return command;
}

std::optional<std::string> answerCommand(SimState& state, std::string_view command) {
    std::string_view word = withoutNetPrefix(command);
    // These two are matched before the query table, so a table entry under the same key would
    // never be reached.
    if (word == "Status?") return formatRecords(state.status);
    if (word == "Version?") return formatRecords({state.version});
    if (auto it = state.queries.find(word); it != state.queries.end()) return formatRecords(it->second);

    if (word == "FingerName?") {
        // An empty list answers "0,;", not an empty string.
        if (state.fingerprintNames.empty()) return std::string("0,;");
        std::string text;
        // Names are numbered from 1 and joined by "-": two names give "1,Finger1-2,Finger2;".
        for (std::size_t i = 0; i < state.fingerprintNames.size(); ++i) {
            if (i > 0) text += "-";
            text += std::to_string(i + 1) + "," + state.fingerprintNames[i];
        }
        return text + ";";
    }
    if (word == "RegisterFinger") {
        // The number comes from the current count, so after two registrations and one delete the
        // next name is "Finger2" again.
        state.fingerprintNames.push_back("Finger" + std::to_string(state.fingerprintNames.size() + 1));
        return formatRecords({{6177, "RegisterFinger", "OK"}});
    }
    if (word == "DeleteSingleFinger") {
        // Only the last registered name is removed. With none left the reply is a failure and the
        // state stays as it was.
        if (state.fingerprintNames.empty()) return formatRecords({{6112, "DeleteSingleFinger", "Fail"}});
        state.fingerprintNames.pop_back();
        return formatRecords({{6178, "DeleteSingleFinger", "OK"}});
    }
    if (word == "DeleteAllFinger?") {
        state.fingerprintNames.clear();
        return formatRecords({{6179, "DeleteAllFinger", "OK"}});
    }
    if (word == "IdentifyFinger?") {
        return formatRecords({state.fingerprintNames.empty() ? Record{6019, "IdentifyFinger", "Empty"}
                                                             : Record{6176, "IdentifyFinger", "OK"}});
    }

    // The host's announcement is taken silently: an answer would wait in the printer and
    // be read as the reply to the host's next query.
    if (word.starts_with("OSVersion=")) return std::nullopt;

    // "Word=value;": a setting or an action.
    if (auto equals = word.find('='); equals != std::string_view::npos && word.ends_with(";")) {
        // For "Copies=2;" (size 9, '=' at 6) the key is "Copies" and the value is substr(7, 1) =
        // "2", dropping the ';'. A repeated key overwrites the earlier value.
        std::string key(word.substr(0, equals));
        state.settings[key] = std::string(word.substr(equals + 1, word.size() - equals - 2));
        return formatRecords({accept(state, key)});
    }
    // The job-error actions the monitor sends.
    static constexpr std::string_view kActions[] = {"CancelJob?",       "MismatchPageAdd?", "MismatchPageDelete?",
                                                    "ContinuePrint?",   "RetryCurrentPage?", "GoNextPage?",
                                                    "LockPrinter?",     "UnlockPrinter?"};
    // Actions leave the state untouched. The reply name drops the trailing "?", e.g. "CancelJob?"
    // answers as "CancelJob".
    if (std::find(std::begin(kActions), std::end(kActions), word) != std::end(kActions)) {
        return formatRecords({accept(state, word.substr(0, word.size() - 1))});
    }
    return std::nullopt;
}

// "Status?Copies=2;Register" splits into "Status?", "Copies=2;" and "Register". Empty text gives
// no commands.
std::vector<std::string> splitCommands(std::string_view text) {
    std::vector<std::string> commands;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '?' || text[i] == ';') {
            commands.emplace_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < text.size()) commands.emplace_back(text.substr(start));
    return commands;
}

}  // namespace kvx::printer_sim
