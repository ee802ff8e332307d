// The progress page of a command-line run: the status line printed whenever it changes to a
// new text; the other elements are only kept by the page, so nothing of them is printed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "installer/progress_view.h"

namespace kvx::setup {

class PrintedStatus final : public installer::ProgressView {
public:
    void setStatusLine(std::string_view text) override {
        if (!text.empty() && text != last_) std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
        last_ = text;
        std::fflush(stdout);
    }
    void setFromLine(std::string_view) override {}
    void setToLine(std::string_view) override {}
    void setProgress(int) override {}

private:
    std::string last_;
};

}  // namespace kvx::setup
