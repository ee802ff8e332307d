// The machine root: a host directory that stands for one Windows machine.
//
// The root is process-wide and lives in the environment variable KVX520_ROOT, so a render
// plug-in loaded into a host process and a program started by it (the audit logger) see
// the same machine. Without the variable the root is $XDG_DATA_HOME/kvx520
// (~/.local/share/kvx520).
#pragma once

#include <filesystem>
#include <string_view>

namespace kvx::platform {

inline constexpr const char* kMachineRootVariable = "KVX520_ROOT";

// The current machine root directory (not necessarily laid out yet).
std::filesystem::path machineRoot();

// Makes `dir` the machine root of this process and of every process it starts.
void selectMachineRoot(const std::filesystem::path& dir);

// Lays out a root with the known folders and an empty win.ini where they are absent.
// Existing files are left as they are. Returns false when a folder cannot be created.
bool layOutMachineRoot();

// Picks the root from a "--root DIR" / "--root=DIR" option in argv, removing it from the
// arguments, then lays it out. Every program's entry calls this first.
// Returns false (with a message on stderr) when the root cannot be laid out.
bool selectMachineRootFromArgs(int& argc, char** argv);

}  // namespace kvx::platform
