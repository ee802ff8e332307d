// Scripted clicks and typing on an open property sheet, for people without a display and
// for tests: one action per line, blank lines and lines starting with '#' skipped.
//
//   page TITLE|NUMBER          brings a page to the front (by its tab title or 0-based number)
//   choose ITEM = VALUE        chooses a value of a tree item, both by the text shown
//   number ITEM = N            types a number into a tree item (copies)
//   check ITEM on|off          ticks or clears a tree item's own box (collate)
//   click ID                   clicks control ID of the page in front
//   type ID TEXT               types TEXT into edit box ID (the rest of the line)
//   select ID INDEX            chooses entry INDEX of list ID
//   show ID                    writes control ID's text, or a list's entries, to standard output
//   screenshot FILE            draws the page in front into the PNG file FILE
//   apply | ok | cancel        the sheet's buttons
//   dialog ID                  the lines up to "end" work dialog ID (a dialog a page opens,
//     ...                      such as the watermark editor 129) each time it opens; inside,
//   end                        click, type, select, show and screenshot act on that dialog
//   screenshot FILE            writes the sheet with the page in front (inside a dialog
//                              block: that dialog) as it stands into the PNG file FILE
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/headless.h"
#include "platform/ui/property_sheet.h"

namespace kvx::apps {

// How a script's screenshot lines are drawn (a program without a renderer passes none, and a
// screenshot line fails).
struct ScriptScreenshots {
    std::function<bool(platform::ui::PropertySheet&, const std::string& file)> sheet;
    std::function<bool(platform::ui::Dialog&, const std::string& file)> dialog;
};

// Limits of a script: far above any real one, so that a wrong file (a device that never
// ends, a binary file) is refused rather than read into memory.
inline constexpr std::size_t kMaxSheetScriptBytes = 1 << 20;
inline constexpr std::size_t kMaxSheetScriptLineBytes = 4096;

// The text of the script file `file` ('-': standard input). std::nullopt with the reason in
// `error` (the file's name and why) for a file that cannot be opened or read, a folder, a
// script larger than kMaxSheetScriptBytes or with a line longer than
// kMaxSheetScriptLineBytes. A device is read like a file, within the same limits.
std::optional<std::string> readSheetScript(const std::string& file, std::string* error);

// Runs `script` on `sheet` (already open). False with "line N: reason" in `error` when a
// line cannot be done; the sheet is left as the failing line found it.
// Dialog blocks are handed to `headless`, the host the sheet is shown by.
bool runSheetScript(platform::ui::PropertySheet& sheet, std::string_view script, std::string* error,
                    platform::ui::HeadlessUi* headless = nullptr, ScriptScreenshots screenshots = {});

}  // namespace kvx::apps
