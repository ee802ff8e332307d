#include "auditlog/audit_logger.h"
#include "platform/fs/machine_root.h"

namespace kvx::auditlog {

// The logger has no one to report to: it is started by the render plug-in at the end of a
// document, which waits only for it to end. Whatever happens, it ends with 0.
int auditLoggerMain(const BuildProfile& profile, int argc, char** argv) {
    try {
        if (platform::selectMachineRootFromArgs(argc, argv)) runAuditLogger(profile);
    } catch (...) {
    }
    return 0;
}

}  // namespace kvx::auditlog
