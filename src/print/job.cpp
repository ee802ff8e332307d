/*
 * Runs one print job from request to result: every input is checked, the printer description and
 * render plug-in are loaded, the device mode is built from the printer's stored settings and the
 * job's options, and each page of each input is rendered through the Unidrv host. The host hands
 * its bytes to one sink, which writes either to a JobStream as the pages are made or to a
 * JobOutput spool. The spool is delivered only inside the document end. The device mode must be
 * complete before the host is enabled, and the page frame is read from the host only after
 * enabling.
 */
#include "print/print.h"

#include <cstring>
#include <memory>

#include "common/oemdev_layout.h"
#include "common/paper_table.h"
#include "platform/base/codepage.h"
#include "platform/com/inproc_server.h"
#include "platform/unidrv/host.h"
#include "print/input.h"
#include "print/options.h"
#include "print/output.h"
#include "render/plugin.h"

namespace kvx::print {

namespace {

using platform::unidrv::PageOptions;
using platform::unidrv::PagePath;
using platform::unidrv::UnidrvHost;

// Band height used for a colour job when no band height is given; bandLinesFor still cuts it to
// the page, so on a page 4960 wide and 7016 tall it stays 512.
constexpr platform::LONG kDefaultColourBand = 512;

// Every failing return goes through here, so a failed result has ok false, no pages and no bytes.
PrintResult failure(std::string error) {
    PrintResult result;
    result.error = std::move(error);
    return result;
}

// Widens each byte to one UTF-16 unit, which gives the right text only for ASCII; used for the
// build's product name.
std::u16string ascii16(std::string_view text) { return {text.begin(), text.end()}; }

// A stored device mode of the same driver (same sizes) replaces the plug-in's defaults;
// anything else is left alone. True when it was laid.
bool layDefaultDevMode(const std::vector<std::uint8_t>& stored, platform::DEVMODEW& publicDm,
                       std::span<std::byte> privateBlock) {
    // The sizes must match exactly: a mode of another size, or an empty vector, leaves the
    // plug-in's defaults untouched.
    if (stored.size() != sizeof(platform::DEVMODEW) + privateBlock.size()) return false;
    std::memcpy(&publicDm, stored.data(), sizeof(platform::DEVMODEW));
    std::memcpy(privateBlock.data(), stored.data() + sizeof(platform::DEVMODEW), privateBlock.size());
    return true;
}

// Over a printer's stored settings, an option left at its default value keeps what the
// printer's preferences chose; only options set to something else change the job.
PrintOptions overStoredSettings(PrintOptions options, const platform::DEVMODEW& dm, std::span<const std::byte> block) {
    // Without a whole private block the stored mode adds nothing, and the options go on as given.
    if (block.size() < sizeof(OEMDEV)) return options;
    OEMDEV stored;
    std::memcpy(&stored, block.data(), sizeof stored);
    // An option counts as unset when it equals a default-constructed PrintOptions; a flag can only
    // be turned on by the stored settings, never off, because a false flag looks the same as the
    // default.
    const PrintOptions defaults;
    if (options.dpi == defaults.dpi && dm.dmPrintQuality > 0) options.dpi = dm.dmPrintQuality;
    if (options.paperForm == defaults.paperForm && paperIndexByFormCode(dm.dmPaperSize)) options.paperForm = dm.dmPaperSize;
    if (!options.landscape) options.landscape = dm.dmOrientation == platform::DMORIENT_LANDSCAPE;
    if (options.copies == defaults.copies && dm.dmCopies >= 1) options.copies = dm.dmCopies;
    if (!options.collate) options.collate = dm.dmCollate != 0;
    // The stored block keeps duplex as a two-sided flag plus an edge flag: DSided set with ds_edge
    // 1 becomes duplex 2, with ds_edge 0 duplex 1.
    if (options.duplex == defaults.duplex && stored.DSided != 0) options.duplex = stored.ds_edge != 0 ? 2 : 1;
    if (!options.tonerSave) options.tonerSave = stored.TonerSave != 0;
    if (!options.rotate180) options.rotate180 = stored.Rotate180 != 0;
    if (!options.scanned) options.scanned = stored.ChangeStyle != 0;
    if (options.colorRule == defaults.colorRule) options.colorRule = stored.ColorMode;
    if (!options.center) options.center = stored.ZoomLocation != 0;
    // Stored Poster 2 means 4 sheets per page and 1 means 2; any other stored value gives 1, the
    // inverse of the mapping applyOptions writes.
    if (options.poster == defaults.poster) options.poster = stored.Poster == 2 ? 4 : stored.Poster == 1 ? 2 : 1;
    if (!options.watermark) options.watermark = stored.WaterMark.printing != 0;
    return options;
}

}  // namespace

// Fails on the first problem before the document starts; from startDoc on, every path goes through
// endDoc, disable and release, so the plug-in always sees the document end.
PrintResult printJob(const PrintRequest& request, const ProgressFn& progress) {
    const PrintOptions& options = request.options;
    if (request.inputs.empty()) return failure("no input files");
    // Checked before anything is loaded, since a colour job takes the band path below whatever the
    // options say.
    if (options.color && options.noBanding) return failure("a colour job is always banded (--no-banding is for --mono)");

    // Every input is looked at before anything is made or sent.
    std::vector<InputInfo> inputs;
    for (const auto& path : request.inputs) {
        std::string error;
        auto info = checkInput(path, &error);
        // The first bad input ends the job with checkInput's reason, and later inputs are not
        // looked at.
        if (!info) return failure(error);
        inputs.push_back(std::move(*info));
    }

    std::string error;
    auto description = platform::unidrv::PrinterDescription::load(request.printerDescription, &error);
    if (!description) return failure("printer description " + error);
    auto server = platform::InProcServer::load(request.pluginLibrary, &error);
    if (!server) return failure("render plug-in " + request.pluginLibrary.string() + ": " + error);
    // Stays null when a JobStream carries the job; the sink and the deliver step below touch it
    // only when stream is null.
    std::unique_ptr<JobOutput> output;
    if (request.stream == nullptr) {
        output = JobOutput::open(request.output, &error);
        if (!output) return failure(error);
    }

    const BuildProfile& profile = profileFor(options.build);
    platform::unidrv::HostOptions hostOptions;
    hostOptions.clsid = render::CLSID_OEMRENDER;
    // An empty printer name falls back to the build profile's product name; a given one is
    // converted from UTF-8.
    hostOptions.printerName =
        request.printerName.empty() ? ascii16(profile.productName) : platform::utf8ToUtf16(request.printerName);
    hostOptions.jobId = request.jobId;
    hostOptions.documentName = platform::utf8ToUtf16(
        options.documentName.empty() ? request.inputs.front().filename().string() : options.documentName);
    hostOptions.description = std::make_shared<const platform::unidrv::PrinterDescription>(std::move(*description));
    JobOutput* sink = output.get();
    JobStream* stream = request.stream;
    // Returns the number of bytes taken: a stream write is all or nothing, so a refusing printer
    // reads as 0.
    hostOptions.sink = [sink, stream](std::span<const std::uint8_t> bytes) -> std::size_t {
        if (stream != nullptr) return stream->write(bytes) ? bytes.size() : 0;
        return sink->write(bytes);
    };

    auto host = UnidrvHost::create(std::move(*server), std::move(hostOptions), &error);
    if (!host) return failure("render plug-in " + request.pluginLibrary.string() + ": " + error);
    // The printer's stored device mode is laid over the plug-in's defaults first, then the options
    // over both, so a given option wins and one left at its default keeps the printer's choice.
    const bool stored = layDefaultDevMode(request.defaultDevMode, host->publicDevMode(), host->privateBlock());
    const PrintOptions jobOptions =
        stored ? overStoredSettings(options, host->publicDevMode(), host->privateBlock()) : options;
    // Must come before enable, which works from the finished device mode.
    if (!applyOptions(jobOptions, host->publicDevMode(), host->privateBlock(), &error)) return failure(error);
    if (!host->enable(&error)) return failure("render plug-in: " + error);

    const auto& gdi = host->gdiInfo();
    PageFrame frame;
    frame.paperWidth = gdi.szlPhysSize.cx;
    frame.paperHeight = gdi.szlPhysSize.cy;
    frame.offsetX = gdi.ptlPhysOffset.x;
    frame.offsetY = gdi.ptlPhysOffset.y;
    // The printable size in pixels; paperWidth and paperHeight are the whole sheet, and offsetX
    // and offsetY where the printable area starts on it.
    frame.width = static_cast<platform::LONG>(gdi.ulHorzRes);
    frame.height = static_cast<platform::LONG>(gdi.ulVertRes);
    // Taken from jobOptions, because the stored settings may have changed the resolution.
    frame.dpi = jobOptions.dpi;
    frame.format = options.color ? platform::BMF_24BPP : platform::BMF_1BPP;
    for (const auto& input : inputs) {
        // An input whose width is 0 is not checked here; a raster that cropFor cannot fit to this
        // frame fails the job before the document starts, with both sizes in the message.
        if (input.width != 0 && !cropFor(frame, input.width, input.height)) {
            return failure(input.path.string() + ": the raster is " + std::to_string(input.width) + "x" +
                           std::to_string(input.height) + " pixels, not a page of the job (" +
                           std::to_string(frame.paperWidth) + "x" + std::to_string(frame.paperHeight) +
                           " paper or " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                           " printable at " + std::to_string(frame.dpi) + " dpi)");
        }
    }

    PageOptions pageOptions;
    // Colour always bands (noBanding was refused for colour above); a monochrome job bands only
    // when a band height is given.
    if (options.color || options.bandLines) {
        pageOptions.path = PagePath::Bands;
        pageOptions.bandSize = bandLinesFor(options.bandLines.value_or(kDefaultColourBand), frame.width, frame.height);
    }

    PrintResult result;
    std::string jobError;
    if (!host->startDoc()) jobError = "the render plug-in refused the document";
    for (const auto& input : inputs) {
        // A failure in an earlier input, or a refused startDoc, stops the loop and leaves jobError
        // set for the document end below.
        if (!jobError.empty()) break;
        auto pages = openPages(input, frame, &jobError);
        if (!pages) break;
        for (;;) {
            // nullptr both at the end of the input and on a read error; jobError tells the two
            // apart.
            auto* page = pages->nextPage(&jobError);
            if (page == nullptr) break;
            if (progress) progress({Progress::Stage::Rendering, result.pages + 1, 0, 0});
            std::string pageError;
            if (!host->printPage(*page, pageOptions, &pageError)) {
                jobError = input.path.string() + ": page " + std::to_string(result.pages + 1) + ": " + pageError;
                break;
            }
            // A page is counted only after the host printed it and the source confirmed it, so
            // result.pages counts whole pages.
            if (!pages->pageOk(&jobError)) break;
            ++result.pages;
            // Records the page end at the spool's current size, which gives the page numbers in
            // the sending progress.
            if (output) output->endPage();
            if (stream != nullptr && !stream->pageEnd(result.pages)) {
                // A cancel through the stream is not a failure: the document ends early and the
                // result can still be ok with stopped set.
                result.stopped = true;
                break;
            }
        }
        if (result.stopped) break;
    }
    // The document ends even when a page failed, as the spooler ends a cancelled job. The job
    // is delivered inside the document end, before the plug-in records it, so that its record
    // says whether the job reached the printer; a failed job is delivered nowhere.
    std::string deliveryError;
    // Runs inside endDoc; it sets deliveryError when the spool failed or the transport refused,
    // and result.bytes only for a spool it goes on to deliver.
    const auto deliver = [&]() -> bool {
        // Sent as it was made; the printer still has to take its end. A job whose printer
        // goes away before then did not print whole, and its record must not say it did.
        if (stream != nullptr) return stream->finish();
        if (output->spoolFailed()) {
            deliveryError = "the job could not be spooled (disk full?)";
            return false;
        }
        result.bytes = output->size();
        return output->deliver(progress, &deliveryError);
    };
    // A page failure and a stream cancel both end the document as aborted.
    const bool aborted = !jobError.empty() || result.stopped;
    if (stream != nullptr) stream->beforeDocumentEnd();
    const bool ended = host->endDoc(aborted, deliver);
    // Read before disable and release, while the host still holds the document's state.
    const bool reached = !host->documentAborted();
    host->disable();
    host->release();
    // The first failure wins: a page error is reported over a delivery error, and a delivery error
    // over a failed document end.
    if (!jobError.empty()) return failure(jobError);
    if (!deliveryError.empty()) return failure(deliveryError);
    if (!ended) return failure("the render plug-in failed at the end of the document");
    if (stream != nullptr) {
        // The spooler path reports a printer that stopped taking the job itself.
        result.ok = true;
        return result;
    }
    // For a spooled job, a document the host aborted means the job did not reach the spool whole.
    if (!reached) return failure("the job could not be spooled (disk full?)");
    result.ok = true;
    return result;
}

}  // namespace kvx::print
