/*
 * Reads a headless sheet script under size limits and plays it line by line against a property
 * sheet. readSheetScript takes the text from a file or standard input; runSheetScript splits it
 * into lines, skips blanks and '#' comments, and hands each action to a Runner, which works on the
 * page in front. Lines between "dialog ID" and "end" are not run at once but stored in a handler
 * registered with the headless UI, which runs them each time dialog ID opens; a problem they meet
 * is kept in a shared string and reported after the top-level line that opened the dialog. The
 * first failing line ends the run with "line N: ..." in error.
 */
#include "apps/kvx520/sheet_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kvx::apps {

namespace {

using platform::ui::PropertySheet;
using platform::ui::TreeRow;

// Removes blanks and tabs at both ends and a carriage return at the end, so CRLF scripts read like
// LF ones.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Accepts only text that is a whole decimal int after trimming: " 12 " gives 12, while "12x", ""
// or a value beyond int give nullopt.
std::optional<int> integer(std::string_view text) {
    text = trim(text);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "NAME = VALUE" split at the first " = " (names may hold blanks).
bool splitAssignment(std::string_view rest, std::string_view& name, std::string_view& value) {
    // Only the first '=' splits, so the value may contain '=' while the name may not; an empty
    // name fails.
    const auto at = rest.find('=');
    if (at == std::string_view::npos) return false;
    name = trim(rest.substr(0, at));
    value = trim(rest.substr(at + 1));
    return !name.empty();
}

// Matches item names exactly and returns the first row with that name, or null.
const TreeRow* findRow(const std::vector<TreeRow>& rows, std::string_view name) {
    for (const auto& row : rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Carries out one top-level action on the sheet and returns an empty string on success or the text
// of the problem. It keeps references to the sheet and the screenshot functions, so both must
// outlive it.
class Runner {
public:
    Runner(PropertySheet& sheet, const ScriptScreenshots& screenshots) : sheet_(sheet), screenshots_(screenshots) {}

    // The verb runs up to the first space and the rest is trimmed. Once the sheet is closed every
    // action fails, a second ok or cancel included.
    std::string line(std::string_view text) {
        const auto space = text.find(' ');
        const std::string_view verb = text.substr(0, space);
        const std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(text.substr(space + 1));
        if (sheet_.closed()) return "the sheet is closed";
        if (verb == "page") return page(rest);
        if (verb == "choose" || verb == "number" || verb == "check") return treeAction(verb, rest);
        if (verb == "click" || verb == "type" || verb == "select" || verb == "show") return control(verb, rest);
        if (verb == "apply") return sheet_.apply() ? "" : "Apply is not enabled";
        if (verb == "screenshot") {
            if (rest.empty()) return "screenshot takes a file name";
            if (!screenshots_.sheet) return "this program draws no screenshots";
            return screenshots_.sheet(sheet_, std::string(rest)) ? "" : "cannot write " + std::string(rest);
        }
        if (verb == "ok") {
            sheet_.ok();
            return "";
        }
        if (verb == "cancel") {
            sheet_.cancel();
            return "";
        }
        return "unknown action '" + std::string(verb) + "'";
    }

private:
    // A page title is tried first, and the text is read as a page index only when no title
    // matches, so "page 2" opens a page titled "2" if there is one.
    std::string page(std::string_view which) {
        int index = sheet_.find(which);
        if (index < 0) {
            if (auto number = integer(which)) index = *number;
        }
        if (!sheet_.activate(index)) return "no page '" + std::string(which) + "'";
        return "";
    }

    // choose, number and check work on the tree of the page in front, finding the item by its
    // exact name.
    std::string treeAction(std::string_view verb, std::string_view rest) {
        platform::ui::TreePage* tree = sheet_.tree(sheet_.active());
        if (tree == nullptr) return "the page in front has no tree of items";
        std::string_view name;
        std::string_view value;
        if (verb == "check") {
            // check splits at the last space, so item names may hold blanks: "check Print both
            // sides on" gives item "Print both sides" and value "on".
            const auto last = rest.rfind(' ');
            if (last == std::string_view::npos) return "check takes ITEM on|off";
            name = trim(rest.substr(0, last));
            value = trim(rest.substr(last + 1));
        } else if (!splitAssignment(rest, name, value)) {
            return std::string(verb) + " takes ITEM = VALUE";
        }
        const auto rows = tree->rows();
        const TreeRow* row = findRow(rows, name);
        if (row == nullptr) return "no item '" + std::string(name) + "'";
        if (verb == "choose") {
            // The value must equal one of the row's choices exactly; its position in the list is
            // what choose receives.
            for (std::size_t i = 0; i < row->choices.size(); ++i) {
                if (row->choices[i] == value) {
                    return tree->choose(row->item, static_cast<int>(i)) ? "" : "item '" + std::string(name) + "' refused";
                }
            }
            return "item '" + std::string(name) + "' has no value '" + std::string(value) + "'";
        }
        if (verb == "number") {
            auto number = integer(value);
            if (!number) return "'" + std::string(value) + "' is not a number";
            return tree->setNumber(row->item, *number) ? "" : "item '" + std::string(name) + "' takes no number";
        }
        if (value != "on" && value != "off") return "check takes on or off";
        return tree->checkExtended(row->item, value == "on") ? "" : "item '" + std::string(name) + "' has no box";
    }

    std::string control(std::string_view verb, std::string_view rest) {
        platform::ui::Dialog* page = sheet_.dialog(sheet_.active());
        if (page == nullptr) return "the page in front has no controls";
        return controlAction(*page, verb, rest);
    }

public:
    // Public and static so that dialog blocks can run the same control actions against a modal
    // dialog, outside any Runner.
    static std::string controlAction(platform::ui::Dialog& dialog, std::string_view verb, std::string_view rest) {
        platform::ui::Dialog* page = &dialog;
        const auto space = rest.find(' ');
        // The control number is the first word; "type 1001 hello world" gives control 1001 and
        // text "hello world", the argument keeping its inner blanks.
        auto id = integer(rest.substr(0, space));
        if (!id) return std::string(verb) + " takes a control number";
        const std::string_view argument = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        bool done = false;
        if (verb == "show") {
            // show only reads the control, so it succeeds for any existing control and changes
            // nothing.
            const platform::ui::ControlState* shown = page->control(*id);
            if (shown == nullptr) return "no control " + std::to_string(*id);
            showControl(*id, *shown);
            return "";
        }
        if (verb == "click") {
            done = page->click(*id);
        } else if (verb == "type") {
            done = page->type(*id, argument);
        } else {
            // Any verb reaching here other than click and type is select, whose argument is the
            // entry index.
            auto index = integer(argument);
            if (!index) return "select takes a control number and an entry number";
            done = page->choose(*id, *index);
        }
        return done ? "" : "control " + std::to_string(*id) + " cannot take '" + std::string(verb) + "'";
    }

private:
    // "ID: TEXT", and for a list "ID: ENTRY | ENTRY ..." with the chosen one in brackets,
    // on standard output.
    static void showControl(int id, const platform::ui::ControlState& control) {
        // With items {"A","B","C"} and selection 1, control 5 prints "5: A | [B] | C"; a control
        // with neither items nor text prints "5:".
        std::string line = std::to_string(id) + ":";
        if (control.items.empty()) {
            if (!control.text.empty()) line += " " + control.text;
        } else {
            for (std::size_t i = 0; i < control.items.size(); ++i) {
                const bool chosen = static_cast<int>(i) == control.selection;
                line += (i == 0 ? " " : " | ") + (chosen ? "[" + control.items[i] + "]" : control.items[i]);
            }
        }
        std::printf("%s\n", line.c_str());
        // Flushed at once so each shown line reaches a reader while the script is still running.
        std::fflush(stdout);
    }

    PropertySheet& sheet_;
    const ScriptScreenshots& screenshots_;
};

// The text of an errno value from std::strerror.
std::string systemError(int code) { return std::strerror(code); }

// Reads `fd` to its end; stops at the first line or the first byte past the limits, so that
// a device that never ends (/dev/zero) is given up after one read.
std::optional<std::string> readLimited(int fd, std::string* error) {
    std::string text;
    char buffer[65536];
    // lineBegin is the offset in text of the line not yet ended and lineNumber its 1-based number;
    // both carry over from one read to the next.
    std::size_t lineBegin = 0;
    std::size_t lineNumber = 1;
    for (;;) {
        // An interrupted read is retried; any other error ends reading with its system message.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = systemError(errno);
            return std::nullopt;
        }
        if (n == 0) return text;
        const std::size_t scanned = text.size();
        text.append(buffer, static_cast<std::size_t>(n));
        bool tooLong = false;
        // Only the newly appended bytes are searched for newlines. Each ended line is checked
        // against the line limit, and the first one too long stops the scan with lineNumber naming
        // it.
        for (std::size_t at = text.find('\n', scanned); !tooLong && at != std::string::npos; at = text.find('\n', at + 1)) {
            tooLong = at - lineBegin > kMaxSheetScriptLineBytes;
            if (!tooLong) {
                lineBegin = at + 1;
                ++lineNumber;
            }
        }
        // The unfinished last line counts too, so a stream with no newline is refused as soon as
        // its length passes the line limit rather than read on.
        if (tooLong || text.size() - lineBegin > kMaxSheetScriptLineBytes) {
            *error = "line " + std::to_string(lineNumber) + " is longer than " +
                     std::to_string(kMaxSheetScriptLineBytes) + " bytes";
            return std::nullopt;
        }
        // Checked after each read, so the text can pass the limit by at most one buffer before it
        // is refused.
        if (text.size() > kMaxSheetScriptBytes) {
            *error = "is larger than " + std::to_string(kMaxSheetScriptBytes) + " bytes";
            return std::nullopt;
        }
    }
}

}  // namespace

// Returns the script text, or nullopt with "NAME: reason" in error, NAME being "standard input"
// for "-". error may be null when the reason is not wanted.
std::optional<std::string> readSheetScript(const std::string& file, std::string* error) {
    std::string reason;
    std::optional<std::string> text;
    if (file == "-") {
        text = readLimited(STDIN_FILENO, &reason);
    } else {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        // errno is read straight after the failing open or fstat, before close can change it.
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            reason = systemError(errno);
        } else if (S_ISDIR(info.st_mode)) {
            reason = "is a folder, not a script file";
        } else {
            text = readLimited(fd, &reason);
        }
        // The descriptor is closed on every path once it was opened.
        if (fd >= 0) ::close(fd);
    }
    if (!text && error != nullptr) *error = (file == "-" ? std::string("standard input") : file) + ": " + reason;
    return text;
}

// Returns true when every line ran and no dialog block reported a problem; on false, the first
// problem with its line number is put in error when error is not null. Dialog blocks need
// headless.
bool runSheetScript(PropertySheet& sheet, std::string_view script, std::string* error,
                    platform::ui::HeadlessUi* headless, ScriptScreenshots screenshots) {
    Runner runner(sheet, screenshots);
    int number = 0;
    // Lines of an open dialog block, with their line numbers.
    // A flag beside a plain number rather than std::optional<int>: GCC 12 at -O2 reports the
    // optional's value as maybe uninitialised inside the loop.
    bool inBlock = false;
    // The number of the dialog whose block is being collected; it counts only while inBlock is
    // set.
    int blockDialog = 0;
    // Holds the lines of the open block; at "end" they are moved into the handler and a fresh
    // vector takes their place.
    auto block = std::make_shared<std::vector<std::pair<int, std::string>>>();
    // The handler keeps its own share of this string, so it stays valid for as long as the
    // headless UI holds the handler, and the loop reads what the handler wrote.
    auto blockProblem = std::make_shared<std::string>();
    while (!script.empty()) {
        const auto end = script.find('\n');
        const std::string_view text = trim(script.substr(0, end));
        // Cuts the consumed line off; a last line without a newline leaves an empty rest and ends
        // the loop.
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        // Counted before the skip below, so blank and comment lines keep later line numbers right.
        ++number;
        if (text.empty() || text.front() == '#') continue;
        std::string problem;
        if (inBlock) {
            if (text == "end") {
                // The lines go into the handler by value and block is replaced, so a later block
                // starts empty and shares nothing with this one.
                auto lines = std::move(*block);
                block = std::make_shared<std::vector<std::pair<int, std::string>>>();
                // The handler runs its lines against dialog blockDialog each time a page opens it,
                // and returns early once any block has failed or the dialog has ended.
                headless->onModal(blockDialog, [lines, blockProblem, drawDialog = screenshots.dialog](platform::ui::Dialog& dialog) {
                    for (const auto& [at, line] : lines) {
                        if (!blockProblem->empty() || dialog.ended()) return;
                        const auto space = line.find(' ');
                        const std::string_view verb = std::string_view(line).substr(0, space);
                        const std::string_view rest = space == std::string::npos ? std::string_view()
                                                                                 : trim(std::string_view(line).substr(space + 1));
                        std::string trouble;
                        if (verb == "click" || verb == "type" || verb == "select" || verb == "show") {
                            trouble = Runner::controlAction(dialog, verb, rest);
                        } else if (verb == "screenshot") {
                            if (rest.empty()) trouble = "screenshot takes a file name";
                            else if (!drawDialog) trouble = "this program draws no screenshots";
                            else if (!drawDialog(dialog, std::string(rest))) trouble = "cannot write " + std::string(rest);
                        } else trouble = "unknown action '" + std::string(verb) + "' in a dialog";
                        // Records the problem with the block line's own number; later lines and
                        // later openings then do nothing.
                        if (!trouble.empty()) *blockProblem = "line " + std::to_string(at) + ": " + trouble;
                    }
                });
                inBlock = false;
            } else {
                // Inside a block nothing runs now; lines are only collected with their numbers, so
                // a "dialog" line here is stored and fails later as unknown in a dialog.
                block->emplace_back(number, std::string(text));
            }
            continue;
        }
        if (text.starts_with("dialog ")) {
            // The offset 7 skips "dialog "; "dialog 12" starts a block for dialog 12.
            auto id = integer(text.substr(7));
            if (!id) problem = "dialog takes a dialog number";
            else if (headless == nullptr) problem = "dialogs can only be scripted headless";
            else {
                blockDialog = *id;
                inBlock = true;
            }
        } else {
            problem = runner.line(text);
        }
        // A dialog block's problem is reported only after the top-level line that opened the
        // dialog; if that line failed too, its own problem is reported instead.
        if (problem.empty() && !blockProblem->empty()) {
            if (error != nullptr) *error = *blockProblem;
            return false;
        }
        if (!problem.empty()) {
            if (error != nullptr) *error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    // A block still open at the end was never registered, so its lines could never run.
    if (inBlock) {
        if (error != nullptr) *error = "dialog " + std::to_string(blockDialog) + " has no end";
        return false;
    }
    // The last line may have opened a dialog whose block failed.
    if (!blockProblem->empty()) {
        if (error != nullptr) *error = *blockProblem;
        return false;
    }
    return true;
}

}  // namespace kvx::apps
