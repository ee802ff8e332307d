#include <random>

#include "auditlog/audit_logger.h"

namespace kvx::auditlog {

namespace fs = std::filesystem;
using platform::db::Database;
using platform::db::Status;

Status createAuditDatabase(const fs::path& file, std::string_view password) {
    std::error_code ec;
    if (fs::exists(file, ec)) return Status::AlreadyExists;

    // Built under a private name and linked into place only when complete: a reader never
    // sees a database without its table, and an existing file is never replaced.
    std::random_device random;
    const fs::path temp = file.string() + ".new" + std::to_string(random());
    Status status;
    {
        Database db = Database::createHostFile(temp, password);
        status = db.status();
        if (status == Status::Ok) status = db.createTextTable(kTable, kColumns);
    }
    if (status == Status::Ok) {
        fs::create_hard_link(temp, file, ec);
        if (ec) status = fs::exists(file) ? Status::AlreadyExists : Status::Failed;
    }
    std::error_code ignored;
    fs::remove(temp, ignored);
    return status;
}

}  // namespace kvx::auditlog
