// A job written to a file: the spool lies next to it and is renamed into place, so the
// output appears whole or not at all.
#include "print/transport.h"

namespace kvx::print {
namespace {

class FileTransport final : public Transport {
public:
    explicit FileTransport(std::filesystem::path file) : file_(std::move(file)) {}

    std::filesystem::path spoolFolder() const override {
        return file_.has_parent_path() ? file_.parent_path() : std::filesystem::path(".");
    }

    bool deliver(SpooledJob& job, const ProgressFn&, std::string* error) override {
        std::error_code ec;
        std::filesystem::rename(job.path(), file_, ec);
        if (ec) {
            *error = file_.string() + ": cannot be written (" + ec.message() + ")";
            return false;
        }
        return true;
    }

private:
    std::filesystem::path file_;
};

}  // namespace

std::unique_ptr<Transport> fileTransport(std::filesystem::path file) {
    return std::make_unique<FileTransport>(std::move(file));
}

}  // namespace kvx::print
