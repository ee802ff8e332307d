// The commands of KVX520DLSetup; main only picks one. Each returns the process's exit code
// and takes the arguments after the command word (the machine root already selected).
#pragma once

namespace kvx::setup {

// KVX520DLSetup --root DIR --medium DIR install usb|net|both [--log-folder FOLDER] [--address A.B.C.D]
int runInstallCommand(int argc, char** argv);

// KVX520DLSetup --root DIR --medium DIR remove usb|net|both
int runRemoveCommand(int argc, char** argv);

}  // namespace kvx::setup
