// The printer description (GPD) as Unidrv reads it for our printer: the few entries that
// make the commands around a job. Unidrv selects one option of every feature from the job's
// device mode and sends the selection commands and the job commands in the order their
// "*Order" gives; the page objects between them are the render plug-in's.
//
// The subset understood: "*%" comments; entries "*Name: value"; blocks in braces after
// "*Feature: F", "*Option: O" and "*Command: C"; "*Order: SECTION.n"; "*Cmd:" values made of
// quoted strings (with <hex> bytes) and parameters "%d{NumOfCopies}" or
// "%d[min,max]{NumOfCopies}"; "*DPI: PAIR(x, y)"; "*DefaultOption". Features chosen from the
// device mode: Resolution (by *DPI), PaperSize (by the standard option names), Duplex (NONE,
// VERTICAL, HORIZONTAL), Collate (ON, OFF), Orientation (PORTRAIT, LANDSCAPE_CC270); every
// other feature sends its default option.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/devmode.h"

namespace kvx::platform::unidrv {

class PrinterDescription {
public:
    // nullopt with "line N: reason" in `error` when the text is not a description we read.
    static std::optional<PrinterDescription> parse(std::string_view text, std::string* error);
    static std::optional<PrinterDescription> load(const std::filesystem::path& file, std::string* error);

    // Bytes Unidrv sends before the first page (job and document set-up) and after the last
    // (document and job finish) for this device mode.
    std::string jobStart(const DEVMODEW& devmode) const;
    std::string jobEnd(const DEVMODEW& devmode) const;

    struct Command {
        std::string name;   // "CmdStartJob", "CmdSelect", …
        int section = 0;    // JOB_SETUP 0, DOC_SETUP 1, PAGE_SETUP 2, PAGE_FINISH 3, DOC_FINISH 4, JOB_FINISH 5
        int order = 0;
        struct Part {
            std::string bytes;      // literal bytes, or
            std::string parameter;  // a parameter's name
            long low = 0, high = 0; // its range (both 0: none)
        };
        std::vector<Part> parts;
    };
    struct Option {
        std::string name;
        int dpiX = 0, dpiY = 0;
        std::optional<Command> select;
    };
    struct Feature {
        std::string name;
        std::string defaultOption;
        std::vector<Option> options;
    };

    const std::vector<Feature>& features() const { return features_; }
    // The feature named `name`, or nullptr.
    const Feature* findFeature(std::string_view name) const;
    // The device mode's form number a standard paper option stands for (0 for other names).
    static SHORT paperFormOf(std::string_view optionName);
    const std::vector<Command>& commands() const { return commands_; }

private:
    std::string emit(const DEVMODEW& devmode, int firstSection, int lastSection) const;
    const Option* selected(const Feature& feature, const DEVMODEW& devmode) const;

    std::vector<Feature> features_;
    std::vector<Command> commands_;  // the job-level ones ("*Command" outside a feature)
};

}  // namespace kvx::platform::unidrv
