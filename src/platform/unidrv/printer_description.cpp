/*
 * Reads a printer description text into a tree of entries, turns it into master units, job
 * commands and features, and writes the job's opening and closing bytes for a device mode. Parser
 * walks the text once and builds nested Entry records with their line numbers. parse then keeps
 * only MasterUnits, Command and Feature entries, with each feature's options and their selection
 * commands. At print time, emit gathers the job commands and the command of the option that
 * selected picks for each feature. It keeps the ones in the requested sections, orders them by
 * section then *Order, and writes their literal bytes and parameter numbers; printableArea uses
 * the same selection to turn the paper's master-unit area into pixels.
 */
#include "platform/unidrv/printer_description.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace kvx::platform::unidrv {

namespace {

// One "*Name: value" entry, the 1-based line it started on (for messages after parsing), and the
// entries of its brace block, if it has one.
struct Entry {
    std::string name;
    std::string value;
    int line = 0;
    std::vector<Entry> children;
};

// Single-pass reader over text_: pos_ only moves forward and line_ counts every newline it skips,
// so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // With nested set, the call follows a '{' and must end at a matching '}'; reaching the end of
    // the text then is an error. At top level a '}' is an error and the end of the text ends the
    // block. Each nested block recurses once.
    bool parseBlock(std::vector<Entry>& out, bool nested) {
        for (;;) {
            skipSpaceAndComments();
            if (pos_ >= text_.size()) {
                if (nested) return fail("a block is not closed");
                return true;
            }
            const char c = text_[pos_];
            if (c == '}') {
                if (!nested) return fail("'}' without a block");
                ++pos_;
                return true;
            }
            // Blanks and "*%" comments are already skipped, so whatever is left must be an entry.
            if (c != '*') return fail("an entry starts with '*'");
            Entry entry;
            entry.line = line_;
            ++pos_;
            // The search runs over the whole text, so a colon beyond the line end belongs to a
            // later line and counts as missing.
            const std::size_t colon = text_.find(':', pos_);
            const std::size_t eol = lineEnd();
            if (colon == std::string_view::npos || colon > eol) return fail("an entry has no ':'");
            entry.name = trim(text_.substr(pos_, colon - pos_));
            pos_ = colon + 1;
            std::string value(text_.substr(pos_, eol - pos_));
            // The newline stays unread so the next skip counts it.
            pos_ = eol;
            bool opensBlock = false;
            // A brace ending the line opens a block and is cut from the value, e.g. "*Feature:
            // PaperSize {" gives the value "PaperSize".
            if (const auto brace = unquotedBrace(value)) {
                opensBlock = true;
                value.resize(*brace);
            }
            entry.value = trim(value);
            // Otherwise the brace may stand alone on a following line, after blank lines and
            // comments.
            if (!opensBlock) {
                skipSpaceAndComments();
                opensBlock = pos_ < text_.size() && text_[pos_] == '{';
                if (opensBlock) ++pos_;
            }
            // A failing child block has already set error_, so the failure is only passed up.
            if (opensBlock && !parseBlock(entry.children, true)) return false;
            out.push_back(std::move(entry));
        }
    }

    std::string error() const { return error_; }

private:
    // The line is the one where reading stopped, not always the entry's first line.
    bool fail(std::string reason) {
        error_ = "line " + std::to_string(line_) + ": " + std::move(reason);
        return false;
    }
    // Index of the next newline, or the text's end; the newline itself is not consumed.
    std::size_t lineEnd() const {
        const std::size_t eol = text_.find('\n', pos_);
        return eol == std::string_view::npos ? text_.size() : eol;
    }
    // "*%" comments run to the line end, and their newline is left for the '\n' branch so that
    // line_ stays right.
    void skipSpaceAndComments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "*%") {
                pos_ = lineEnd();
            } else {
                return;
            }
        }
    }
    // Quotes toggle on each '"', so braces inside quoted command strings never count; a counted
    // brace must also have only blanks after it.
    static std::optional<std::size_t> unquotedBrace(std::string_view value) {
        bool quoted = false;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '"') quoted = !quoted;
            if (!quoted && value[i] == '{' && (i == 0 || value[i - 1] != 'd')) {
                // "%d{Name}" is a parameter, not a block; a block brace ends the line.
                if (trim(value.substr(i + 1)).empty()) return i;
            }
        }
        return std::nullopt;
    }
    // Returns a copy without leading and trailing whitespace.
    static std::string trim(std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        return std::string(s);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // 1-based, as the messages report it.
    int line_ = 1;
    std::string error_;
};

// A section's index here is the number stored in Command::section, and emit sorts by it, so this
// order is the output order.
constexpr std::array<std::string_view, 6> kSections = {"JOB_SETUP", "DOC_SETUP", "PAGE_SETUP",
                                                       "PAGE_FINISH", "DOC_FINISH", "JOB_FINISH"};

// Same "line N: reason" form as Parser::fail, but with the line the entry was read on.
std::string lineError(const Entry& entry, const std::string& reason) {
    return "line " + std::to_string(entry.line) + ": " + reason;
}

// "DOC_SETUP.5" gives section 1 and order 5; a missing dot, an unknown section name, nothing after
// the dot or anything after the number fails.
bool parseOrder(const std::string& value, int& section, int& order) {
    const auto dot = value.find('.');
    if (dot == std::string::npos) return false;
    const auto name = value.substr(0, dot);
    const auto it = std::find(kSections.begin(), kSections.end(), name);
    if (it == kSections.end()) return false;
    section = static_cast<int>(it - kSections.begin());
    const char* first = value.data() + dot + 1;
    const char* last = value.data() + value.size();
    auto [end, ec] = std::from_chars(first, last, order);
    return ec == std::errc{} && end == last && first != last;
}

// Value 0 to 15 of one hex digit, or -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "literal" <hex> %d[lo,hi]{Param} … in any sequence.
bool parseCmd(const std::string& value, std::vector<PrinterDescription::Command::Part>& parts) {
    // Each quoted string becomes one Part with bytes only, and each %d becomes one Part with a
    // parameter name; blanks between them are skipped and any other character fails the whole
    // value.
    std::size_t i = 0;
    while (i < value.size()) {
        const char c = value[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '"') {
            std::string bytes;
            ++i;
            // A '<' inside quotes always starts hex bytes; no escape for '"' exists.
            while (i < value.size() && value[i] != '"') {
                if (value[i] == '<') {
                    const auto close = value.find('>', i);
                    if (close == std::string::npos) return false;
                    std::string hex;
                    for (std::size_t k = i + 1; k < close; ++k) {
                        if (!std::isspace(static_cast<unsigned char>(value[k]))) hex.push_back(value[k]);
                    }
                    // Blanks inside the brackets are dropped first, so "<1B 45>" gives the bytes
                    // 0x1B 0x45, while "<1B4>" fails on its odd digit count.
                    if (hex.size() % 2 != 0) return false;
                    for (std::size_t k = 0; k < hex.size(); k += 2) {
                        const int hi = hexValue(hex[k]);
                        const int lo = hexValue(hex[k + 1]);
                        if (hi < 0 || lo < 0) return false;
                        bytes.push_back(static_cast<char>(hi * 16 + lo));
                    }
                    i = close + 1;
                } else {
                    bytes.push_back(value[i++]);
                }
            }
            // The value ended before the closing quote.
            if (i >= value.size()) return false;
            ++i;
            // An empty parameter is what marks a literal part for emit.
            parts.push_back({std::move(bytes), {}, 0, 0});
        } else if (value.compare(i, 2, "%d") == 0) {
            i += 2;
            PrinterDescription::Command::Part part;
            // "[1,99]" sets low 1 and high 99; the numbers must start right after '[' and the
            // comma.
            if (i < value.size() && value[i] == '[') {
                const auto close = value.find(']', i);
                const auto comma = value.find(',', i);
                if (close == std::string::npos || comma == std::string::npos || comma > close) return false;
                if (std::from_chars(value.data() + i + 1, value.data() + comma, part.low).ec != std::errc{} ||
                    std::from_chars(value.data() + comma + 1, value.data() + close, part.high).ec != std::errc{}) {
                    return false;
                }
                // Rejecting low above high keeps the std::clamp in emit valid.
                if (part.low > part.high) return false;
                i = close + 1;
            }
            // The parameter name in braces must follow "%d" or the range directly.
            if (i >= value.size() || value[i] != '{') return false;
            const auto close = value.find('}', i);
            if (close == std::string::npos) return false;
            part.parameter = value.substr(i + 1, close - i - 1);
            // An empty name would make emit treat the part as literal bytes.
            if (part.parameter.empty()) return false;
            i = close + 1;
            parts.push_back(std::move(part));
        } else {
            return false;
        }
    }
    return true;
}

// The entry's value is the command's name; its Order and Cmd children fill it and other children
// are ignored. A later Order overwrites an earlier one and a later Cmd appends its parts. error
// must not be null.
std::optional<PrinterDescription::Command> commandOf(const Entry& entry, std::string* error) {
    PrinterDescription::Command command;
    command.name = entry.value;
    bool hasOrder = false;
    bool hasCmd = false;
    for (const auto& child : entry.children) {
        if (child.name == "Order") {
            if (!parseOrder(child.value, command.section, command.order)) {
                *error = lineError(child, "unknown order \"" + child.value + "\"");
                return std::nullopt;
            }
            hasOrder = true;
        } else if (child.name == "Cmd") {
            if (!parseCmd(child.value, command.parts)) {
                *error = lineError(child, "cannot read the command \"" + child.value + "\"");
                return std::nullopt;
            }
            hasCmd = true;
        }
    }
    if (!hasOrder || !hasCmd) {
        *error = lineError(entry, "command " + entry.value + " needs *Order and *Cmd");
        return std::nullopt;
    }
    return command;
}

// Accepts exactly the prefix "PAIR(" and a closing ')', drops all blanks on both sides of the
// first comma, e.g. "PAIR(600, 600)" gives 600 and 600; signs are not checked here, callers check
// them where it matters.
bool parseDpi(const std::string& value, int& x, int& y) {
    // PAIR(600, 600)
    if (value.rfind("PAIR(", 0) != 0 || value.back() != ')') return false;
    const std::string inner = value.substr(5, value.size() - 6);
    const auto comma = inner.find(',');
    if (comma == std::string::npos) return false;
    std::string a = inner.substr(0, comma);
    std::string b = inner.substr(comma + 1);
    auto strip = [](std::string& s) { s.erase(std::remove_if(s.begin(), s.end(), ::isspace), s.end()); };
    strip(a);
    strip(b);
    return std::from_chars(a.data(), a.data() + a.size(), x).ec == std::errc{} &&
           std::from_chars(b.data(), b.data() + b.size(), y).ec == std::errc{};
}

// Standard paper option names and the device mode's form numbers they stand for.
struct StandardPaper {
    std::string_view name;
    SHORT form;
};
// The driver's own forms 374 (16K), 375 (32K) and 377 (B6) select the same options.
constexpr std::array<StandardPaper, 16> kStandardPapers = {{
    {"LETTER", 1}, {"LEGAL", 5}, {"EXECUTIVE", 7}, {"A3", 8}, {"A4", 9}, {"A5", 11}, {"B4", 12},
    {"B5", 13}, {"FOLIO", 14}, {"A6", 70}, {"B6_JIS", 88}, {"P16K", 93}, {"P32K", 95},
    {"P16K", 374}, {"P32K", 375}, {"B6_JIS", 377},
}};

}  // namespace

// Unknown top-level entry names are skipped; the first failing entry ends parsing with its
// message.
std::optional<PrinterDescription> PrinterDescription::parse(std::string_view text, std::string* error) {
    std::string ignored;
    // Helpers then write the message unconditionally.
    if (error == nullptr) error = &ignored;
    Parser parser(text);
    std::vector<Entry> entries;
    if (!parser.parseBlock(entries, false)) {
        *error = parser.error();
        return std::nullopt;
    }
    PrinterDescription description;
    for (const auto& entry : entries) {
        // Both values must be positive; a later MasterUnits entry overwrites an earlier one.
        if (entry.name == "MasterUnits") {
            if (!parseDpi(entry.value, description.masterX_, description.masterY_) || description.masterX_ <= 0 ||
                description.masterY_ <= 0) {
                *error = lineError(entry, "cannot read the master units \"" + entry.value + "\"");
                return std::nullopt;
            }
        } else if (entry.name == "Command") {
            auto command = commandOf(entry, error);
            if (!command) return std::nullopt;
            description.commands_.push_back(std::move(*command));
        } else if (entry.name == "Feature") {
            Feature feature;
            feature.name = entry.value;
            for (const auto& child : entry.children) {
                // Read wherever it appears among the feature's children.
                if (child.name == "DefaultOption") feature.defaultOption = child.value;
                if (child.name != "Option") continue;
                Option option;
                option.name = child.value;
                for (const auto& item : child.children) {
                    if (item.name == "DPI" && !parseDpi(item.value, option.dpiX, option.dpiY)) {
                        *error = lineError(item, "cannot read the resolution \"" + item.value + "\"");
                        return std::nullopt;
                    }
                    if ((item.name == "PrintableArea" &&
                         (!parseDpi(item.value, option.areaWidth, option.areaHeight) || option.areaWidth <= 0 ||
                          option.areaHeight <= 0)) ||
                        (item.name == "PrintableOrigin" &&
                         (!parseDpi(item.value, option.originX, option.originY) || option.originX < 0 ||
                          option.originY < 0))) {
                        *error = lineError(item, "cannot read the " + item.name + " \"" + item.value + "\"");
                        return std::nullopt;
                    }
                    if (item.name == "Command") {
                        auto command = commandOf(item, error);
                        if (!command) return std::nullopt;
                        option.select = std::move(*command);
                    }
                }
                feature.options.push_back(std::move(option));
            }
            // Each kept feature has at least one option, which selected relies on for its last
            // fallback.
            if (feature.options.empty()) {
                *error = lineError(entry, "feature " + feature.name + " has no option");
                return std::nullopt;
            }
            description.features_.push_back(std::move(feature));
        }
    }
    return description;
}

std::optional<PrinterDescription> PrinterDescription::load(const std::filesystem::path& file, std::string* error) {
    // Binary mode keeps the bytes as stored; a '\r' before a newline is then skipped as
    // whitespace.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error != nullptr) *error = "cannot read " + file.string();
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto description = parse(text.str(), error);
    // The parse message gets the file's path in front.
    if (!description && error != nullptr) *error = file.string() + ": " + *error;
    return description;
}

// Maps one device mode field to an option name by the feature's name, then falls back to the
// default option and then to the first option. The first option always exists for parsed features,
// so the result is not null.
const PrinterDescription::Option* PrinterDescription::selected(const Feature& feature,
                                                               const DEVMODEW& devmode) const {
    auto named = [&](std::string_view name) -> const Option* {
        for (const auto& option : feature.options) {
            if (option.name == name) return &option;
        }
        return nullptr;
    };
    const Option* choice = nullptr;
    if (feature.name == "Resolution") {
        const int x = devmode.dmPrintQuality;
        // A Y resolution of zero or less means the same as the X resolution.
        const int y = devmode.dmYResolution > 0 ? devmode.dmYResolution : x;
        for (const auto& option : feature.options) {
            // No break: with several matching options the last one wins.
            if (option.dpiX == x && option.dpiY == y) choice = &option;
        }
    } else if (feature.name == "PaperSize") {
        for (const auto& paper : kStandardPapers) {
            // The table's form numbers are distinct, so at most one entry matches; a name the
            // feature lacks leaves the choice null.
            if (paper.form == devmode.dmPaperSize) choice = named(paper.name);
        }
    } else if (feature.name == "Duplex") {
        // dmDuplex 2 picks VERTICAL and 3 HORIZONTAL; any other value picks NONE.
        choice = named(devmode.dmDuplex == 2 ? "VERTICAL" : devmode.dmDuplex == 3 ? "HORIZONTAL" : "NONE");
    } else if (feature.name == "Collate") {
        choice = named(devmode.dmCollate != 0 ? "ON" : "OFF");
    } else if (feature.name == "Orientation") {
        choice = named(devmode.dmOrientation == DMORIENT_LANDSCAPE ? "LANDSCAPE_CC270" : "PORTRAIT");
    }
    if (choice == nullptr) choice = named(feature.defaultOption);
    if (choice == nullptr) choice = &feature.options.front();
    return choice;
}

// Collects job commands, then the selected option's command of each feature in file order. It
// keeps those with firstSection <= section <= lastSection and stable-sorts by section then order,
// so equal keys keep that collection order. Literal parts are copied as they are; parameters are
// written as decimal text.
std::string PrinterDescription::emit(const DEVMODEW& devmode, int firstSection, int lastSection) const {
    std::vector<const Command*> due;
    for (const auto& command : commands_) due.push_back(&command);
    for (const auto& feature : features_) {
        const Option* option = selected(feature, devmode);
        // The pointer points into features_, which does not change during this const call.
        if (option->select) due.push_back(&*option->select);
    }
    std::erase_if(due, [&](const Command* c) { return c->section < firstSection || c->section > lastSection; });
    std::stable_sort(due.begin(), due.end(), [](const Command* a, const Command* b) {
        return a->section != b->section ? a->section < b->section : a->order < b->order;
    });
    std::string out;
    for (const Command* command : due) {
        for (const auto& part : command->parts) {
            if (part.parameter.empty()) {
                out += part.bytes;
                continue;
            }
            long value = 0;
            // Only NumOfCopies has a source; any other parameter writes 0, or its clamped value.
            if (part.parameter == "NumOfCopies") value = devmode.dmCopies;
            // A range of 0,0 means none; e.g. "%d[1,99]{NumOfCopies}" with 150 copies writes "99".
            if (part.low != 0 || part.high != 0) value = std::clamp(value, part.low, part.high);
            out += std::to_string(value);
        }
    }
    return out;
}

// The first feature with that name.
const PrinterDescription::Feature* PrinterDescription::findFeature(std::string_view name) const {
    for (const auto& f : features_) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

// The first table match wins, so "P16K" gives 93, not 374.
SHORT PrinterDescription::paperFormOf(std::string_view optionName) {
    for (const auto& paper : kStandardPapers) {
        if (paper.name == optionName) return paper.form;
    }
    return 0;
}

// One pixel spans masterX_ / xDpi master units, e.g. 1200 master units at 600 dpi give a step of
// 2, so an origin of 100 becomes pixel 50. Only the first PaperSize feature is looked at, and its
// selected option must declare a positive area.
std::optional<PrinterDescription::PrintableArea> PrinterDescription::printableArea(const DEVMODEW& devmode) const {
    const int xDpi = devmode.dmPrintQuality;
    const int yDpi = devmode.dmYResolution > 0 ? devmode.dmYResolution : xDpi;
    // Division below is exact only when the resolution divides the master units.
    if (masterX_ <= 0 || masterY_ <= 0 || xDpi <= 0 || yDpi <= 0 || masterX_ % xDpi != 0 || masterY_ % yDpi != 0) {
        return std::nullopt;
    }
    for (const auto& feature : features_) {
        if (feature.name != "PaperSize") continue;
        const Option* paper = selected(feature, devmode);
        if (paper->areaWidth <= 0 || paper->areaHeight <= 0) return std::nullopt;
        const int xStep = masterX_ / xDpi;
        const int yStep = masterY_ / yDpi;
        return PrintableArea{paper->originX / xStep, paper->originY / yStep, paper->areaWidth / xStep,
                             paper->areaHeight / yStep};
    }
    return std::nullopt;
}

// Sections 0 and 1 are JOB_SETUP and DOC_SETUP; the page sections are never written here.
std::string PrinterDescription::jobStart(const DEVMODEW& devmode) const { return emit(devmode, 0, 1); }

// DOC_FINISH and JOB_FINISH.
std::string PrinterDescription::jobEnd(const DEVMODEW& devmode) const { return emit(devmode, 4, 5); }

}  // namespace kvx::platform::unidrv
