// The printer description (GPD) as Unidrv reads it for our printer: the few entries that
// make the commands around a job. Unidrv selects one option of every feature from the job's
// device mode and sends the selection commands and the job commands in the order their
// "*Order" gives; the page objects between them are the render plug-in's.
//
// The subset understood: "*%" comments; entries "*Name: value"; blocks in braces after
// "*Feature: F", "*Option: O" and "*Command: C"; "*Order: SECTION.n"; "*Cmd:" values made of
// quoted strings (with <hex> bytes) and parameters "%d{NumOfCopies}" or
// "%d[min,max]{NumOfCopies}"; "*DPI: PAIR(x, y)"; "*DefaultOption"; "*MasterUnits: PAIR(x, y)"
// and, in a paper's option, "*PrintableArea: PAIR(w, h)" and "*PrintableOrigin: PAIR(x, y)" in
// master units. Features chosen from the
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
        int areaWidth = 0, areaHeight = 0;  // printable area of a paper, master units (0: none)
        int originX = 0, originY = 0;       // its top left corner on the paper
        std::optional<Command> select;
    };

    // Where the printable area of the device mode's paper lies, in pixels at its resolution.
    struct PrintableArea {
        int x = 0, y = 0;
        int width = 0, height = 0;
    };
    // nullopt when the paper's option declares no printable area, or the resolution does not
    // divide the master units.
    std::optional<PrintableArea> printableArea(const DEVMODEW& devmode) const;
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
    int masterX_ = 0, masterY_ = 0;  // *MasterUnits
};

}  // namespace kvx::platform::unidrv
