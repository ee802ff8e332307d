// The four elements of the installer's progress page that an installation object writes
// to: the status line, the "from" line, the "to" line and the progress bar. The wizard's
// progress page implements it with its controls; the headless install command prints the
// lines; tests record them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx::installer {

class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void setStatusLine(std::string_view text) = 0;  // UTF-8
    virtual void setFromLine(std::string_view text) = 0;
    virtual void setToLine(std::string_view text) = 0;
    virtual void setProgress(int position) = 0;             // 0 to 100
};

// Writes nowhere; for operations run without a page (the removal's own checks, tools).
class SilentProgressView final : public ProgressView {
public:
    void setStatusLine(std::string_view) override {}
    void setFromLine(std::string_view) override {}
    void setToLine(std::string_view) override {}
    void setProgress(int) override {}
};

// Keeps everything written, in order, with the current state of each element.
class RecordingProgressView final : public ProgressView {
public:
    enum class Element { Status, From, To, Progress };
    struct Entry {
        Element element;
        std::string text;  // the text, or the position in decimal
    };

    void setStatusLine(std::string_view text) override { add(Element::Status, std::string(text)); status = text; }
    void setFromLine(std::string_view text) override { add(Element::From, std::string(text)); from = text; }
    void setToLine(std::string_view text) override { add(Element::To, std::string(text)); to = text; }
    void setProgress(int position) override {
        add(Element::Progress, std::to_string(position));
        progress = position;
    }

    std::vector<Entry> entries;
    std::string status, from, to;
    int progress = 0;

private:
    void add(Element e, std::string text) { entries.push_back({e, std::move(text)}); }
};

}  // namespace kvx::installer
