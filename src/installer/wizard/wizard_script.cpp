/*
 * Reads a wizard script line by line, drives an InstallSheet on a HeadlessUi and writes what
 * appears to a stream. runWizardScript cuts each line with trim and split, gathers "dialog ID" ...
 * "end" blocks into handlers that Runner registers through the host's onModal, and hands every
 * other line to Runner::line. Runner keeps counts of the message boxes and dialogs already written
 * and the last page written, so report writes only what is new. It is called after each action and
 * after each stretch of simulated time. The run-done callback reports and writes the four result
 * lines only while runWizardScript is running.
 */
#include "installer/wizard/wizard_script.h"

#include <charconv>
#include <memory>
#include <optional>
#include <vector>

#include "installer/wizard/wizard_ids.h"
#include "platform/net/ipv4_address.h"

namespace kvx::installer::wizard {

namespace ui = platform::ui;

namespace {

// After each wizard action the host clock moves 200 ms.
constexpr std::chrono::milliseconds kPause{200};

// A CR is stripped at the end, so scripts with CRLF line endings work: "next\r" becomes "next".
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::optional<int> integer(std::string_view text) {
    text = trim(text);
    int value = 0;
    // from_chars accepts no leading '+' and must consume the whole trimmed text: "12ms" and the
    // out-of-range "99999999999" give nullopt, while "-3" gives -3. Empty text fails the same
    // test.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "a.b.c.d" with fields possibly empty; nullopt when it is not four fields of 0 to 255.
std::optional<ui::IpFields> addressFields(std::string_view text) {
    ui::IpFields fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto dot = text.find('.');
        // The first three fields must end in a dot and the last must not: "1.2.3" fails at its
        // third field for lacking one, "1.2.3.4.5" at its fourth for having one. An empty field
        // keeps its value from fields{}, so "192.168..7" is accepted.
        if ((dot == std::string_view::npos) != (i == fields.size() - 1)) return std::nullopt;
        const std::string_view field = text.substr(0, dot);
        if (!field.empty()) {
            fields[i] = platform::net::parseIpv4Field(field);
            if (!fields[i]) return std::nullopt;
        }
        if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
    }
    return fields;
}

// The verb runs to the first space and the rest is trimmed; "wait 500" gives "wait" and "500", and
// with no space the whole line is the verb and rest is empty.
void split(std::string_view text, std::string_view& verb, std::string_view& rest) {
    text = trim(text);
    const auto space = text.find(' ');
    verb = text.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : trim(text.substr(space + 1));
}

// One action on a dialog the wizard opened; "" when done.
std::string dialogAction(ui::Dialog& dialog, std::string_view line) {
    std::string_view verb;
    std::string_view rest;
    split(line, verb, rest);
    // Every dialog action names a control first; "type 1040 C:\log dir" gives id 1040 and the
    // argument "C:\log dir", inner spaces kept.
    const auto space = rest.find(' ');
    auto id = integer(rest.substr(0, space));
    if (!id) return std::string(verb) + " takes a control number";
    const std::string_view argument = space == std::string_view::npos ? std::string_view() : trim(rest.substr(space + 1));
    bool done = false;
    if (verb == "click") {
        done = dialog.click(*id);
    } else if (verb == "type") {
        done = dialog.type(*id, argument);
    } else if (verb == "address") {
        auto fields = addressFields(argument);
        if (!fields) return "'" + std::string(argument) + "' is not an address";
        done = dialog.typeAddress(*id, *fields);
    } else {
        return "unknown action '" + std::string(verb) + "'";
    }
    // An empty string means success; a control that refused the action yields a message naming it.
    return done ? "" : "control " + std::to_string(*id) + " cannot take '" + std::string(verb) + "'";
}

// Holds the wizard, the host and the output, plus how many message boxes and modal dialogs have
// been written so far; both counts start at the host's totals when the script begins.
class Runner {
public:
    // What was shown before the script started is not told again.
    Runner(InstallSheet& wizard, ui::HeadlessUi& host, std::ostream& out)
        : wizard_(wizard),
          host_(host),
          out_(out),
          boxes_(host.messageBoxes().shown().size()),
          modals_(host.modalsShown().size()) {}

    // Writes what happened since the last look: new page, message boxes, dialogs.
    void report() {
        const auto& boxes = host_.messageBoxes().shown();
        // Each loop resumes at the saved count, so every box or dialog is written once, however
        // many reports follow.
        for (; boxes_ < boxes.size(); ++boxes_) {
            out_ << "message " << boxes[boxes_].caption << ": " << boxes[boxes_].text << "\n";
        }
        const auto& modals = host_.modalsShown();
        for (; modals_ < modals.size(); ++modals_) out_ << "dialog " << modals[modals_].templateId << "\n";
        const int page = wizard_.sheet().templateOf(wizard_.sheet().active());
        // shownPage_ starts at 0, so the first report writes the page in front; once the sheet is
        // closed, no page line is written.
        if (page != shownPage_ && !wizard_.sheet().closed()) {
            out_ << "page " << page << "\n";
            shownPage_ = page;
        }
        out_.flush();
    }

    std::string line(std::string_view text) {
        std::string_view verb;
        std::string_view rest;
        split(text, verb, rest);
        ui::PropertySheet& sheet = wizard_.sheet();
        // address and wait are handled before the closed check, so both still work after the
        // wizard has closed.
        if (verb == "address") return address(rest);
        if (verb == "wait") {
            auto ms = integer(rest);
            if (!ms || *ms < 0) return "wait takes milliseconds";
            pass(std::chrono::milliseconds(*ms));
            return "";
        }
        if (sheet.closed()) return "the wizard is closed";
        std::string failure;
        if (verb == "next") {
            if (!sheet.next()) failure = "Next did not move the wizard";
        } else if (verb == "back") {
            if (!sheet.back()) failure = "Back did not move the wizard";
        } else if (verb == "finish") {
            if (!sheet.finish()) failure = "Finish did not close the wizard";
        } else if (verb == "cancel") {
            if (!sheet.cancel()) failure = "Cancel is not offered";
        } else if (verb == "click") {
            auto id = integer(rest);
            // A null active page is reported the same way as a bad number.
            ui::Dialog* page = sheet.dialog(sheet.active());
            if (!id || page == nullptr) return "click takes a control number";
            if (!page->click(*id)) failure = "control " + std::to_string(*id) + " cannot be clicked";
        } else if (verb == "page") {
            auto id = integer(rest);
            if (!id) return "page takes a dialog number";
            const int front = sheet.templateOf(sheet.active());
            // A mismatch returns at once with no report or pause; a match falls through to the
            // shared report and pause.
            if (front != *id) return "page " + std::to_string(front) + " is in front, not " + std::to_string(*id);
        } else {
            return "unknown action '" + std::string(verb) + "'";
        }
        // A refused button still gets the report and the pause, so whatever it caused is written
        // before runWizardScript stops.
        report();
        pass(kPause);
        return failure;
    }

    void addDialogBlock(int templateId, std::vector<std::string> lines) {
        // The lines are moved into the handler, which runs them each time the host calls it for
        // this dialog. It stops once an action has ended the dialog, and a failing line is written
        // to out without stopping the script.
        host_.onModal(templateId, [this, lines = std::move(lines)](ui::Dialog& dialog) {
            for (const auto& line : lines) {
                if (dialog.ended()) return;
                const std::string failure = dialogAction(dialog, line);
                if (!failure.empty()) out_ << "dialog " << dialog.templateId() << ": " << failure << "\n";
            }
        });
    }

private:
    void pass(std::chrono::milliseconds time) {
        // Moving the host clock lets its timers fire, and whatever they showed is then reported.
        host_.advance(time);
        report();
    }

    std::string address(std::string_view rest) {
        if (rest == "cancel") {
            // Only registers an answer for later openings of the address dialog; nothing is
            // clicked now.
            host_.onModal(IDD_IPADDRESS, [](ui::Dialog& dialog) { dialog.click(ui::IDCANCEL); });
            return "";
        }
        auto fields = addressFields(rest);
        if (!fields) return "'" + std::string(rest) + "' is not an address";
        // The parsed fields are copied into the handler, typed into IDC_IPADDRESS, and then OK is
        // clicked.
        host_.onModal(IDD_IPADDRESS, [fields = *fields](ui::Dialog& dialog) {
            dialog.typeAddress(IDC_IPADDRESS, fields);
            dialog.click(ui::IDOK);
        });
        return "";
    }

    InstallSheet& wizard_;
    ui::HeadlessUi& host_;
    std::ostream& out_;
    std::size_t boxes_;
    std::size_t modals_;
    int shownPage_ = 0;
};

}  // namespace

bool runWizardScript(InstallSheet& wizard, ui::HeadlessUi& host, std::string_view script, std::ostream& out,
                     std::string* error) {
    Runner runner(wizard, host, out);
    // Writes the page already in front before any line runs.
    runner.report();
    auto listening = std::make_shared<bool>(true);
    wizard.onRunDone([&runner, &out, listening](const RunLines& lines) {
        if (!*listening) return;
        runner.report();
        out << "result top: " << lines.top << "\n"
            << "result status: " << lines.status << "\n"
            << "result from: " << lines.from << "\n"
            << "result to: " << lines.to << "\n";
        out.flush();
    });
    // The listener must not outlive this call's runner.
    struct Mute {
        std::shared_ptr<bool> flag;
        // Runs on every return path and turns the flag off, so a run-done call after
        // runWizardScript returns no longer touches the runner or out.
        ~Mute() { *flag = false; }
    } mute{listening};
    int number = 0;
    int blockDialog = 0;
    bool inBlock = false;
    std::vector<std::string> blockLines;
    while (!script.empty()) {
        // number counts every line, blank and comment lines included, so errors name the line as
        // it stands in the script.
        ++number;
        const auto newline = script.find('\n');
        const std::string_view line = trim(script.substr(0, newline));
        // Without a final newline, the rest of the script is the last line.
        script.remove_prefix(newline == std::string_view::npos ? script.size() : newline + 1);
        if (line.empty() || line.front() == '#') continue;
        std::string_view verb;
        std::string_view rest;
        split(line, verb, rest);
        // Inside a block every line but "end" is stored trimmed, even "dialog" or a wizard verb,
        // and is checked only when the dialog opens.
        if (inBlock) {
            if (verb == "end") {
                // A block takes effect only at its end; clear() leaves the moved-from vector empty
                // for the next block.
                runner.addDialogBlock(blockDialog, std::move(blockLines));
                blockLines.clear();
                inBlock = false;
            } else {
                blockLines.emplace_back(line);
            }
            continue;
        }
        if (verb == "dialog") {
            auto id = integer(rest);
            if (!id) {
                if (error) *error = "line " + std::to_string(number) + ": dialog takes a dialog number";
                return false;
            }
            blockDialog = *id;
            inBlock = true;
            continue;
        }
        // "end" outside a block reaches this point and fails as an unknown action.
        const std::string failure = runner.line(line);
        if (!failure.empty()) {
            if (error) *error = "line " + std::to_string(number) + ": " + failure;
            return false;
        }
    }
    if (inBlock) {
        // number is now the script's last line, since the block ran to the end.
        if (error) *error = "line " + std::to_string(number) + ": dialog block without end";
        return false;
    }
    return true;
}

}  // namespace kvx::installer::wizard
