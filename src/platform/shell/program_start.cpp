/*
 * Maps a Windows command line onto a host program and starts it, either without waiting through
 * HostProgramStarter::winExec or blocking through runAndWait. parseCommandLine splits the line
 * into a program path and argument words. hostCommandFor turns that into a host argument vector: a
 * browser path becomes the opener with the argument text, and any other path must resolve to an
 * executable host file. Both ways of starting run only that vector, never a shell.
 * HostProgramStarter keeps the pids it spawned and polls them without blocking before each new
 * start and in its destructor.
 */
#include "platform/shell/program_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/fs/paths.h"
#include "platform/process/program_run.h"

// The process environment, handed unchanged to every spawned program.
extern char** environ;

namespace kvx::platform::shell {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Converting to unsigned char before tolower keeps bytes above 127 within the range tolower
    // accepts.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool endsWithProgramExtension(std::string_view word) {
    std::string low = lower(word);
    for (std::string_view ext : {".exe", ".com", ".bat"}) {
        // The suffix match ignores case, so "SETUP.EXE" and "run.Bat" both name programs.
        if (low.size() >= ext.size() && low.compare(low.size() - ext.size(), ext.size(), ext) == 0) return true;
    }
    return false;
}

// The C runtime's splitting of the argument part.
std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i >= text.size()) break;
        std::string word;
        bool quoted = false;
        // Inside quotes a blank belongs to the word, and a closing quote does not end the word:
        // a"b c"d gives the single word ab cd.
        while (i < text.size() && (quoted || !isBlank(text[i]))) {
            if (text[i] == '\\') {
                std::size_t slashes = 0;
                while (i < text.size() && text[i] == '\\') ++slashes, ++i;
                if (i < text.size() && text[i] == '"') {
                    // Backslashes before a quote are halved, and an odd count makes the quote
                    // literal: three backslashes and a quote give \" as text, while two give one
                    // backslash and the quote then toggles quoting.
                    word.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(slashes, '\\');
                }
                continue;
            }
            if (text[i] == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            word += text[i++];
        }
        // A bare "" pair still yields one empty word, because the word started at a non-blank
        // character.
        words.push_back(std::move(word));
    }
    return words;
}

std::string fileNameOf(std::string_view path) {
    std::size_t slash = path.find_last_of("\\/");
    // The name is lower-cased so that callers can compare it against lower-case file names.
    return lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string opener() {
    const char* chosen = std::getenv("KVX520_OPENER");
    // An empty KVX520_OPENER counts as unset.
    return chosen && *chosen ? chosen : "xdg-open";
}

}  // namespace

WindowsCommand parseCommandLine(std::string_view commandLine) {
    WindowsCommand command;
    std::size_t start = 0;
    while (start < commandLine.size() && isBlank(commandLine[start])) ++start;
    std::string_view rest = commandLine.substr(start);
    if (!rest.empty() && rest.front() == '"') {
        std::size_t close = rest.find('"', 1);
        // Without a closing quote, the program is the rest of the line after the opening quote and
        // no arguments remain.
        command.program = std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        rest = close == std::string_view::npos ? std::string_view{} : rest.substr(close + 1);
    } else {
        // The shortest blank-ended prefix that names a program, else the first word.
        std::size_t end = std::string_view::npos;
        // i runs up to rest.size() so that the whole text is also tried as a prefix. "C:\Program
        // Files\App.exe -x" stops at the blank after App.exe, while "C:\My Tools\run" has no
        // program extension and falls back to "C:\My".
        for (std::size_t i = 0; i <= rest.size(); ++i) {
            if (i == rest.size() || isBlank(rest[i])) {
                if (endsWithProgramExtension(rest.substr(0, i))) {
                    end = i;
                    break;
                }
            }
        }
        if (end == std::string_view::npos) {
            end = 0;
            while (end < rest.size() && !isBlank(rest[end])) ++end;
        }
        command.program = std::string(rest.substr(0, end));
        // rest keeps its leading blank, which splitArguments and the trim below both skip.
        rest = rest.substr(end);
    }
    command.arguments = splitArguments(rest);
    std::size_t first = rest.find_first_not_of(" \t");
    std::size_t last = rest.find_last_not_of(" \t");
    // Only the surrounding blanks are trimmed and any quotes stay; last is valid whenever first
    // is, since both find a non-blank character.
    if (first != std::string_view::npos) command.argumentText = std::string(rest.substr(first, last - first + 1));
    return command;
}

std::optional<std::vector<std::string>> hostCommandFor(std::string_view commandLine) {
    WindowsCommand command = parseCommandLine(commandLine);
    if (command.program.empty()) return std::nullopt;
    std::vector<std::string> argv;
    const std::string name = fileNameOf(command.program);
    // The match uses only the lower-cased file name, so any folder and any letter case qualify.
    if (name == "iexplore.exe" || name == "netscape.exe") {
        argv.push_back(opener());
        std::string address = command.argumentText;
        // One pair of outer quotes is removed and the rest, blanks included, goes to the opener as
        // one argument; an empty address leaves the opener with no argument.
        if (address.size() >= 2 && address.front() == '"' && address.back() == '"') address = address.substr(1, address.size() - 2);
        if (!address.empty()) argv.push_back(address);
        return argv;
    } else {
        std::error_code error;
        std::filesystem::path host = hostPath(command.program);
        // An empty host path, a missing or non-regular file, or a file this process may not
        // execute all leave the program unmapped.
        if (host.empty() || !std::filesystem::is_regular_file(host, error) || ::access(host.c_str(), X_OK) != 0) {
            return std::nullopt;
        }
        argv.push_back(host.string());
    }
    // Only the host-program branch reaches this point; the parsed argument words follow the
    // program path.
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    return argv;
}

HostProgramStarter::~HostProgramStarter() {
    // Polling is non-blocking: only children that have already ended are reaped, and the
    // destructor never waits for one that is still running.
    for (int pid : children_) ::waitpid(pid, nullptr, WNOHANG);
}

void HostProgramStarter::reapEnded() {
    // waitpid returns the pid for an ended child and -1 for a pid that can no longer be waited on;
    // both drop it, while 0 (still running) keeps it.
    std::erase_if(children_, [](int pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

unsigned HostProgramStarter::winExec(std::string_view commandLine, int) {
    reapEnded();
    auto argv = hostCommandFor(commandLine);
    if (!argv) return kFileNotFound;
    std::vector<char*> args;
    // The pointers point into *argv, which outlives the spawn; posix_spawnp needs the array to end
    // with a null pointer.
    for (auto& word : *argv) args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program started this way has no console of its caller: it must not keep the
    // caller's output open (a pipe reading it would never end).
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH for a name without a slash, which lets the opener be given as
    // just "xdg-open".
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn is reported the same way as a program with no mapping.
    if (rc != 0) return kFileNotFound;
    children_.push_back(pid);
    return kStarted;
}

}  // namespace kvx::platform::shell

namespace kvx::platform::shell {

unsigned runAndWait(std::string_view commandLine, int* exitStatus) {
    auto argv = hostCommandFor(commandLine);
    if (!argv) return kFileNotFound;
    ProgramWait wait;
    wait.timeout = std::chrono::milliseconds::max() / 2;  // no limit, as the platform's INFINITE
    wait.pollInterval = std::chrono::milliseconds(20);
    ProgramRun run = runProgramAndWait(*argv, wait);
    // A program with no mapping and a run that never started both give ERROR_FILE_NOT_FOUND.
    if (!run.started) return kFileNotFound;
    if (exitStatus) *exitStatus = run.exitStatus.value_or(-1);
    return 0;
}

}  // namespace kvx::platform::shell
