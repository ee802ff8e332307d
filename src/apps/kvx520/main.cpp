// kvx520: the command-line tool of the printer software: print documents through the
// render plug-in, read back a saved job stream, and run the printer simulator.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "apps/kvx520/commands.h"
#include "platform/fs/machine_root.h"

namespace {

constexpr std::string_view kUsage =
    "usage: kvx520 [--root DIR] COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  print        print PDF, PostScript, PBM or PPM files through the render plug-in\n"
    "  decode       read a saved job stream and write each page's planes and sheet\n"
    "  printer-sim  run the printer simulator (TCP and simulated USB printer)\n"
    "  printer      install, list and remove printers of the machine; set the default printer\n"
    "  queue        list the jobs of the machine's printers\n"
    "  cancel       cancel a job\n"
    "  preferences  the printing preferences of an installed printer (its default settings)\n"
    "  properties   the printer properties of an installed printer\n"
    "  logon        log on to the machine: a restart asked for, then the start-up programs\n"
    "\n"
    "  --root DIR   the machine root (default: $KVX520_ROOT, else ~/.local/share/kvx520)\n"
    "\n"
    "Run 'kvx520 COMMAND --help' for the options of a command.\n";

}  // namespace

int main(int argc, char** argv) {
    // A false return here ends the tool with status 2, the usage-error status, before any command
    // is looked up or run.
    if (!kvx::platform::selectMachineRootFromArgs(argc, argv)) return 2;
    if (argc < 2) {
        // With no command at all, the usage goes to stderr and the exit status is 2, as for an
        // unknown command below.
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    const std::string_view command = argv[1];
    // Each command gets only the words after its own name, so its parser starts at index 0 and
    // never sees the program name or the command.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "print") return kvx::apps::printCommand(args);
    if (command == "decode") return kvx::apps::decodeCommand(args);
    if (command == "printer-sim") return kvx::apps::printerSimCommand(args);
    if (command == "printer") return kvx::apps::printerCommand(args);
    if (command == "queue") return kvx::apps::queueCommand(args);
    if (command == "cancel") return kvx::apps::cancelCommand(args);
    if (command == "preferences") return kvx::apps::preferencesCommand(args);
    if (command == "properties") return kvx::apps::propertiesCommand(args);
    if (command == "logon") return kvx::apps::logonCommand(args);
    // Help is tested only after every command name, so a request for help never shadows a command.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage.data(), stdout);
        return 0;
    }
    // The unknown word is echoed from argv[1] and followed by the whole usage text.
    std::fprintf(stderr, "kvx520: unknown command '%s'\n%s", argv[1], kUsage.data());
    return 2;
}
