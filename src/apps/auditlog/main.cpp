// The print audit logger of one build (KVX_AUDITLOG_BUILD is Usb or Network).
#include "auditlog/audit_logger.h"

int main(int argc, char** argv) {
    return kvx::auditlog::auditLoggerMain(kvx::profileFor(kvx::Build::KVX_AUDITLOG_BUILD), argc, argv);
}
