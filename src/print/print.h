// The print job behind `kvx520 print`: documents (PDF and PostScript through Ghostscript,
// PBM and PPM rasters) printed through the real render plug-in library of a build, driven
// by the Unidrv host with a device mode set up the way the settings UI would, and the job
// stream sent to a file, a TCP printer or a USB printer-class device.
//
// The stream is spooled first, as the spooler does, and only sent once every page is
// rendered: a bad input or a failing page sends nothing and leaves no output file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/build_profile.h"

namespace kvx::print {

struct PrintOptions {
    Build build = Build::Usb;
    bool color = false;
    int dpi = 600;
    int paperForm = 9;                    // the device mode's paper number (9 = A4)
    bool landscape = false;
    int copies = 1;
    bool collate = false;
    int duplex = 0;                       // 0 one-sided, 1 long edge, 2 short edge
    bool tonerSave = false;
    bool rotate180 = false;
    std::optional<int> brightness;        // 0 light, 1 normal, 2 dark; unset: the plug-in's default
    std::optional<std::string> contrast;  // contrast exponent text ("1.5"); turns the curve on
    bool scanned = false;
    int colorRule = 0;                    // 0 red-dominant colours to red toner, 1 green-dominant
    std::optional<int> zoomPercent;
    std::optional<int> zoomPaperForm;
    bool zoomTo = false;
    bool center = false;
    int poster = 1;                       // sheets per page: 1, 2 or 4
    bool watermark = false;
    std::optional<int> bandLines;         // band height; colour jobs band by default
    bool noBanding = false;
    std::string documentName;             // empty: the first input's file name
};

struct OutputTarget {
    enum class Kind { File, Tcp, Usb };
    Kind kind = Kind::File;
    std::filesystem::path file;
    std::string host;
    std::uint16_t port = 9100;
};

// Where the stream goes when a spooler path carries it (printing through an installed
// printer): bytes as the pages are made, and a word at each page end.
class JobStream {
public:
    virtual ~JobStream() = default;
    // false: the printer did not take the bytes; the job fails.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // After page `pagesDone`'s bytes: false ends the document here (the job was cancelled).
    virtual bool pageEnd(int pagesDone) = 0;
    // The document is about to end (whole, cancelled or failed), before the job's end bytes.
    virtual void beforeDocumentEnd() {}
    // After the job's last byte, before the document's end is recorded: false when the printer
    // did not take the whole job (it went away, failed or cancelled it at its end).
    virtual bool finish() { return true; }
};

struct PrintRequest {
    PrintOptions options;
    OutputTarget output;
    // Set: the stream goes here instead of to `output`, as it is made.
    JobStream* stream = nullptr;
    std::string printerName;                 // empty: the build's product name
    std::uint32_t jobId = 1;
    // The printer's default device mode (public part and private block), laid under the
    // options; empty: the plug-in's defaults.
    std::vector<std::uint8_t> defaultDevMode;
    std::vector<std::filesystem::path> inputs;
    std::filesystem::path pluginLibrary;     // the build's render plug-in library
    std::filesystem::path printerDescription;// the build's GPD file
};

struct Progress {
    enum class Stage { Rendering, Sending };
    Stage stage = Stage::Rendering;
    int page = 0;                 // 1-based page being rendered or sent
    int pages = 0;                // pages in the job (0 while rendering: not known yet)
    std::uint64_t bytesSent = 0;
};
using ProgressFn = std::function<void(const Progress&)>;

struct PrintResult {
    bool ok = false;
    bool stopped = false;         // the stream's pageEnd ended the document early
    std::string error;            // one line, naming the file where one is at fault
    int pages = 0;
    std::uint64_t bytes = 0;      // bytes of the job stream
};

PrintResult printJob(const PrintRequest& request, const ProgressFn& progress = {});

// Paper names the command line takes ("A4", "Letter", …) and their paper numbers.
std::optional<int> paperFormByName(std::string_view name);

}  // namespace kvx::print
