// kvx520 printer-sim: the printer simulator as a program, until it is asked to stop.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "apps/kvx520/commands.h"
#include "common/settings.h"
#include "platform/process/console.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"

namespace kvx::apps {

namespace {

// Printed on stdout for --help, and on stderr after an unexpected argument or after a flag that
// lacks its value.
constexpr const char* kSimUsage =
    "usage: kvx520 printer-sim [--root DIR] [--tcp PORT] [--usb] [--out DIR] [--script FILE]\n"
    "\n"
    "Runs the printer simulator until interrupted: it answers the printer's query protocol and\n"
    "prints every job it receives into DIR (per page the black and red planes as PBM and the sheet\n"
    "as PNG; a line per job and page in DIR/jobs.log).\n"
    "\n"
    "  --tcp PORT     listen on 127.0.0.1:PORT; 0 takes a free port [9100]\n"
    "  --usb          also appear as a USB printer in the machine root, with the vendor and\n"
    "                 product ids of the machine's settings [off]\n"
    "  --out DIR      where printed sheets go [out]\n"
    "  --script FILE  the printer's state, one line each [none]:\n"
    "                   status CODE,NAME,VALUE    a record of the answer to Status? (replaces the\n"
    "                                             default answer; several lines add records)\n"
    "                   reply-delay MS            delay of every reply\n"
    "                   accept CODE               code of the record accepting a setting\n"
    "                   stop PAGE CODE            a job error: the next job to reach page PAGE stops\n"
    "                                             there with status CODE (3019 feed jam, 3078 no\n"
    "                                             paper, ...) until a retry, continue or cancel\n"
    "                                             command (lines in order, each used once)\n"
    "                   answer WORD CODE,NAME,VALUE  a record of the answer to command WORD\n"
    "                                             (\"IdentifyFinger?\", \"RegisterFinger\", ...;\n"
    "                                             several lines add records)\n"
    "                   silence | drop | delay MS the next command gets no reply, a dropped\n"
    "                                             connection, or a late reply (in line order)\n"
    "  --help         this text\n"
    "\n"
    "On start it prints \"listening on 127.0.0.1:PORT\" (and \"usb device PATH\") on standard output.\n"
    "Each connection's job is its own and prints a page at a time while queries are answered; a\n"
    "client holds at most 64 KB of unread input, 256 KB of unprinted job and 64 KB of replies it\n"
    "has not read (beyond that it is dropped).\n";

// Applies a --script file to the simulator line by line and returns false with "FILE:LINE: ..." in
// error at the first line it cannot use. Lines already applied stay in the simulator, which the
// caller then abandons by exiting. Status records are gathered and set once at the end, so the
// default Status? answer is replaced only as a whole.
bool readScript(const std::filesystem::path& file, printer_sim::PrinterSim& sim, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        *error = file.string() + ": cannot be read";
        return false;
    }
    std::vector<printer_sim::Record> status;
    std::set<std::string> answered;
    std::string line;
    // Counts every line read, blank and comment lines included, so the number in an error matches
    // the line a person sees in the file.
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Strips a trailing carriage return so that files with CRLF endings parse like LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // The first space splits the keyword from the rest. A line with no space gets an empty
        // rest, which std::stoi rejects, so a bare "accept" is reported as a bad line.
        const auto space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        auto bad = [&] {
            *error = file.string() + ":" + std::to_string(number) + ": cannot read '" + line + "'";
            return false;
        };
        // std::stoi throws on non-numeric or out-of-range text; the catch turns that into the same
        // line error as a malformed line.
        try {
            if (word == "status") {
                const auto c1 = rest.find(',');
                // Searching from npos yields npos again, so a missing first comma leaves both
                // positions npos and the check below rejects the line.
                const auto c2 = rest.find(',', c1 == std::string::npos ? c1 : c1 + 1);
                if (c1 == std::string::npos || c2 == std::string::npos) return bad();
                // Only the first two commas split the line, so the value may itself hold commas:
                // "status 0,Ready,a,b" gives code 0, name "Ready" and value "a,b".
                status.push_back({std::stoi(rest.substr(0, c1)), rest.substr(c1 + 1, c2 - c1 - 1), rest.substr(c2 + 1)});
            } else if (word == "reply-delay") {
                const int ms = std::stoi(rest);
                sim.update([ms](printer_sim::SimState& s) { s.replyDelay = printer_sim::Millis{ms}; });
            } else if (word == "stop") {
                const auto space = rest.find(' ');
                if (space == std::string::npos) return bad();
                printer_sim::JobStop stop{std::stoi(rest.substr(0, space)), std::stoi(rest.substr(space + 1))};
                // Pages are counted from 1; the status code is taken as given.
                if (stop.page < 1) return bad();
                // Stops are appended in file order, matching the usage rule that each is used
                // once, in order.
                sim.update([stop](printer_sim::SimState& s) { s.jobStops.push_back(stop); });
            } else if (word == "answer") {
                const auto space = rest.find(' ');
                // For "answer IdentifyFinger? 0,OK,1" the command word is "IdentifyFinger?" and
                // the record is {0, "OK", "1"}.
                const auto c1 = rest.find(',', space == std::string::npos ? space : space + 1);
                const auto c2 = rest.find(',', c1 == std::string::npos ? c1 : c1 + 1);
                if (space == std::string::npos || c1 == std::string::npos || c2 == std::string::npos) return bad();
                printer_sim::Record record{std::stoi(rest.substr(space + 1, c1 - space - 1)),
                                           rest.substr(c1 + 1, c2 - c1 - 1), rest.substr(c2 + 1)};
                const std::string command = rest.substr(0, space);
                // The first answer line for a command clears any records the simulator already
                // holds for it; later lines for the same command, tracked in answered, append to
                // them.
                sim.update([&](printer_sim::SimState& s) {
                    if (!answered.count(command)) s.queries[command].clear();
                    s.queries[command].push_back(record);
                });
                answered.insert(command);
            } else if (word == "accept") {
                const int code = std::stoi(rest);
                sim.update([code](printer_sim::SimState& s) { s.acceptCode = code; });
            } else if (word == "silence") {
                // silence, drop and delay are queued through script() in file order rather than
                // set as state.
                sim.script(printer_sim::Action::silence());
            } else if (word == "drop") {
                sim.script(printer_sim::Action::drop());
            } else if (word == "delay") {
                sim.script(printer_sim::Action::delayed(printer_sim::Millis{std::stoi(rest)}));
            } else {
                return bad();
            }
        } catch (const std::exception&) {
            return bad();
        }
    }
    // An empty list leaves the simulator's own Status? answer in place.
    if (!status.empty()) sim.update([&](printer_sim::SimState& s) { s.status = status; });
    return true;
}

}  // namespace

// Parses the options, makes the output folder, loads the script, then starts listening and the
// optional USB device before the simulator runs on its thread until a stop request. Returns 0 on a
// normal stop, 2 on bad arguments and 1 when a setup step fails.
int printerSimCommand(const std::vector<std::string>& args) {
    int port = 9100;
    bool usb = false;
    std::filesystem::path out = "out";
    std::optional<std::filesystem::path> script;
    // A flag whose value is missing fails the hasValue test and falls through to the
    // unexpected-argument branch.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            std::fputs(kSimUsage, stdout);
            return 0;
        } else if (a == "--tcp" && hasValue) {
            try {
                // Text such as "abc" throws; it is folded into -1 so the range check below gives
                // one message for both cases.
                port = std::stoi(args[++i]);
            } catch (const std::exception&) {
                port = -1;
            }
            // 0 passes: the simulator then binds a free port, and the port printed is the one
            // listenTcp returns.
            if (port < 0 || port > 65535) {
                std::fputs("kvx520 printer-sim: --tcp takes a port number\n", stderr);
                return 2;
            }
        } else if (a == "--usb") {
            usb = true;
        } else if (a == "--out" && hasValue) {
            out = args[++i];
        } else if (a == "--script" && hasValue) {
            script = args[++i];
        } else {
            std::fprintf(stderr, "kvx520 printer-sim: unexpected argument '%s'\n%s", a.c_str(), kSimUsage);
            return 2;
        }
    }

    std::error_code ec;
    // Made before anything starts, so a folder that cannot be created ends the run before any port
    // is opened.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "kvx520 printer-sim: %s: cannot be made (%s)\n", out.string().c_str(), ec.message().c_str());
        return 1;
    }
    // Stop requests are taken by the main thread only, so the simulator thread must not see them.
    platform::blockStopRequests();

    // The script is applied before the simulator listens, so no client is answered from the
    // defaults the script replaces.
    printer_sim::PrinterSim sim;
    if (script) {
        std::string error;
        if (!readScript(*script, sim, &error)) {
            std::fprintf(stderr, "kvx520 printer-sim: %s\n", error.c_str());
            return 1;
        }
    }
    // Each finished job is decoded into sheets under out, and its report is written to stdout and
    // flushed at once so a reader on a pipe sees it without waiting for the buffer.
    auto sink = std::make_shared<printer_sim::DecodingJobSink>(out);
    sink->setOnJob([](const printer_sim::JobReport& report) {
        std::fputs(report.describe().c_str(), stdout);
        std::fflush(stdout);
    });
    sim.setJobSink(sink);
    // The value is the port actually bound; with --tcp 0 it differs from port.
    auto listening = sim.listenTcp(static_cast<std::uint16_t>(port));
    if (!listening) {
        std::fprintf(stderr, "kvx520 printer-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", *listening);
    if (usb) {
        const Settings settings = loadSettings();
        // With vendor id "abcd" and product id "12ef" the loop below makes
        // "USB\VID_ABCD&PID_12EF&REV_0001&MI_00"; the whole id is upper-cased.
        std::string id = "USB\\VID_" + settings.usbVendorId + "&PID_" + settings.usbProductId + "&REV_0001&MI_00";
        for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!sim.attachUsb("kvx520-sim", {id})) {
            std::fputs("kvx520 printer-sim: cannot appear as a USB printer in the machine root\n", stderr);
            return 1;
        }
        std::printf("usb device %s\n", sim.usbDevicePath().c_str());
    }
    // Pushes out the start-up lines now, since the process may wait a long time before writing
    // again.
    std::fflush(stdout);
    {
        // The thread object lives only inside this block, so its lifetime ends after the stop
        // request and before sim, declared earlier, is destroyed.
        printer_sim::SimThread thread(sim);
        platform::waitForStopRequest();
    }
    return 0;
}

}  // namespace kvx::apps
