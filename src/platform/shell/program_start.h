// Starting a Windows program by its command line, as a program of this system does with
// WinExec: "C:\Program Files\Internet Explorer\Iexplore.exe http://...".
//
// There are no Windows programs on this host, so a command line is mapped to a host
// program with an argument vector (never through a shell): a web browser's path (any
// folder, file name Iexplore.exe or Netscape.exe) becomes the desktop's opener `xdg-open`
// (or the program named by KVX520_OPENER) with the browser's whole argument text as its
// one argument, so the address opens in the user's default browser and blanks or quotes in
// an address cannot add options; a path to a host program in the machine root runs that
// program. Anything else cannot be started.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::shell {

// The platform's results: above 31 means started.
inline constexpr unsigned kStarted = 33;
inline constexpr unsigned kFileNotFound = 2;

// SW_SHOWNORMAL.
inline constexpr int kShowNormal = 1;

// The program path and the argument words of a command line. An unquoted program path
// may hold blanks: as the platform does, the shortest prefix that names a program
// (".exe", ".com" or ".bat", any case) ends it, else the first blank does. Arguments are
// split as the C runtime splits them (blanks separate; "..." groups; \" is a quote).
struct WindowsCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::string argumentText;  // everything after the program, without surrounding blanks
};
WindowsCommand parseCommandLine(std::string_view commandLine);

// The host argument vector that stands for `commandLine`; std::nullopt when nothing on
// this host stands for its program.
std::optional<std::vector<std::string>> hostCommandFor(std::string_view commandLine);

// What starts programs: the host, or a recorder in tests.
class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // WinExec: starts the program without waiting for it; kStarted or an error below 32.
    virtual unsigned winExec(std::string_view commandLine, int show) = 0;
};

// CreateProcess followed by a wait without time limit: starts the program of `commandLine`
// (mapped as hostCommandFor maps it) and waits until it ends. 0 with its exit status in
// `exitStatus` (-1 when a signal ended it), or a Windows error code (ERROR_FILE_NOT_FOUND
// when nothing on this host stands for the program).
unsigned runAndWait(std::string_view commandLine, int* exitStatus);

// Starts the mapped host program as a child without waiting; children that have ended
// are reaped at the next start and when the starter goes.
class HostProgramStarter final : public ProgramStarter {
public:
    ~HostProgramStarter() override;
    unsigned winExec(std::string_view commandLine, int show) override;

private:
    void reapEnded();
    std::vector<int> children_;
};

}  // namespace kvx::platform::shell
