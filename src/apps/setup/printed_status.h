// The progress page of a command-line run: each new status line is printed as the run
// changes it; the four lines are kept for the result lines printed at the end.
#pragma once

#include <cstdio>
#include <string>

#include "installer/wizard/wizard_backend.h"

namespace kvx::setup {

class PrintedStatus final : public installer::wizard::RunView {
public:
    void setTopLine(const std::string& text) override { top = text; }
    void setStatusLine(const std::string& text) override {
        if (!text.empty() && text != status) {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        }
        status = text;
    }
    void setFromLine(const std::string& text) override { from = text; }
    void setToLine(const std::string& text) override { to = text; }
    void setProgress(int) override {}
    void showProgress(bool) override {}

    std::string top, status, from, to;
};

}  // namespace kvx::setup
