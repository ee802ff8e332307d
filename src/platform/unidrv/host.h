// The Unidrv host: our stand-in for the universal printer driver around a render plug-in.
//
// It loads a plug-in through its COM entry, hands it a driver helper whose spool write goes
// to a sink, builds the job's device mode with the plug-in's own DevMode (so the private
// block is the plug-in's), and drives a job the way Unidrv does: EnableDriver, EnablePDEV
// with Unidrv's own implementation of every hookable function, StartDoc, per page StartPage
// and either the whole page and SendPage or StartBanding and NextBand until the point
// (-1, -1), EndDoc, DisablePDEV, Release and DllCanUnloadNow. Every call into the plug-in's
// hooks and every call it makes back into Unidrv is recorded, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/page_memory.h"
#include "platform/com/inproc_server.h"
#include "platform/spooler/forms.h"
#include "platform/unidrv/oem_uni.h"
#include "platform/unidrv/page_source.h"
#include "platform/unidrv/printer_description.h"

namespace kvx::platform::unidrv {

// Receives what goes to the spooler; returns how many bytes it took.
using SpoolerInput = std::function<std::size_t(std::span<const std::uint8_t> bytes)>;


struct HostOptions {
    CLSID clsid{};                    // the plug-in's class
    std::u16string printerName = u"Duorexa";
    std::u16string documentName = u"Document";
    DWORD jobId = 1;
    SpoolerInput sink;                // null: the bytes are dropped
    // Sends its job start and end commands around the pages; null: nothing around them.
    std::shared_ptr<const PrinterDescription> description;
};

enum class PagePath { Whole, Bands };
enum class BandShape { Wide, Tall };  // full-width rows, or full-height column strips

struct PageOptions {
    PagePath path = PagePath::Whole;
    BandShape shape = BandShape::Wide;
    LONG bandSize = 512;             // rows of a wide band, columns of a tall one
    bool textOutEveryBand = false;   // draw text (the TextOut hook) once into every band or page
    int sendPageAfterBand = -1;      // call SendPage once after this band (0-based), as a late GDI would
};

// One recorded call: "hook:StartPage" when the host called the plug-in's hook,
// "unidrv:StartPage" when the plug-in called Unidrv's own. Band calls of Unidrv carry the
// point they returned.
struct HostEvent {
    std::string name;
    std::optional<POINTL> point;
};

class UnidrvHost {
public:
    // Creates the plug-in object, publishes the driver helper, checks GetInfo and builds the
    // default device mode. nullptr with a reason in `error` on failure.
    static std::unique_ptr<UnidrvHost> create(InProcServer server, HostOptions options, std::string* error);
    ~UnidrvHost();
    UnidrvHost(const UnidrvHost&) = delete;
    UnidrvHost& operator=(const UnidrvHost&) = delete;

    // The job's device mode, to be changed the way the settings UI would before enable().
    DEVMODEW& publicDevMode() { return publicDm_; }
    std::span<std::byte> privateBlock() { return {reinterpret_cast<std::byte*>(privateDm_.data()), privateSize_}; }
    // The printer handle the plug-in is given (forms are enumerated on it).
    HANDLE printerHandle() const { return printer_->handle(); }

    // Merges the edited device mode (DevMode merge), then EnableDriver and EnablePDEV.
    bool enable(std::string* error);
    bool startDoc();
    bool printPage(PageSource& page, const PageOptions& options, std::string* error);
    // Ends the document the way the spooler ends a job that a port monitor sends as it
    // spools: the job end commands are spooled, then `deliver` (the port's last word: false
    // when the job did not reach the printer) is asked, and only then does the plug-in's
    // EndDoc run, with ED_ABORTDOC when the job was `aborted` (it failed), a spool write fell
    // short (the printer dropped it) or `deliver` failed. `deliver` is not asked for a job
    // that is aborted already.
    bool endDoc(bool aborted = false, const std::function<bool()>& deliver = {});
    // The document was ended as aborted (after endDoc).
    bool documentAborted() const { return documentAborted_; }
    // DisablePDEV and DisableDriver.
    void disable();
    // Releases the plug-in object; returns the server's DllCanUnloadNow answer afterwards.
    HRESULT release();

    IPrintOemUni* plugin() const { return plugin_; }
    PDEVOBJ pdevobj() { return &devobj_; }
    const GDIINFO& gdiInfo() const { return gdiInfo_; }
    const std::vector<HostEvent>& events() const { return events_; }
    std::vector<std::string> eventNames() const;
    void clearEvents() { events_.clear(); }
    const InProcServer& server() const { return server_; }

    // Called by Unidrv's own functions and its helper; not for callers.
    void record(std::string name, std::optional<POINTL> point = std::nullopt);
    std::size_t spool(const void* bytes, std::size_t size);
    bool advanceBand(POINTL* next);
    // Why the plug-in's page step failed, as it reported it (IKvxPageTrouble).
    void notePageTrouble(std::string text) { pageTrouble_ = std::move(text); }

private:
    class DriverHelper;

    UnidrvHost(InProcServer server, HostOptions options);
    bool initialise(std::string* error);
    PFN hook(ULONG index) const;
    // Surfaces are written whole (blanked or filled with rows) before anyone reads them.
    using SurfacePixels = UnsetPageBytes;

    // Sets `surface` up over `pixels`, blank (every byte 0xFF) unless `blank` is false: then the
    // caller writes every row before the surface is read.
    void fillSurface(SURFOBJ& surface, SurfacePixels& pixels, LONG width, LONG height, ULONG format,
                     bool blank = true);
    bool printWhole(PageSource& page, const PageOptions& options, std::string* error);
    bool printBands(PageSource& page, const PageOptions& options, std::string* error);
    // A page step that failed, with the plug-in's reason when it gave one.
    void setPageError(std::string* error, const std::string& step) const;
    void renderBand(PageSource& page, const PageOptions& options, POINTL origin);
    void textOut(SURFOBJ& surface);

    InProcServer server_;
    HostOptions options_;
    std::unique_ptr<spooler::Printer> printer_;
    std::unique_ptr<DriverHelper> helper_;
    IPrintOemUni* plugin_ = nullptr;

    DEVMODEW publicDm_{};
    std::vector<std::uint64_t> privateDm_;  // 8-byte aligned storage of the private block
    std::size_t privateSize_ = 0;

    DRVENABLEDATA pluginFunctions_{};
    bool driverEnabled_ = false;
    DRVPROCS procs_{};
    DEVOBJ devobj_{};
    GDIINFO gdiInfo_{};
    bool pdevEnabled_ = false;

    SURFOBJ docSurface_{};
    SurfacePixels docPixels_;
    SURFOBJ pageSurface_{};
    SurfacePixels pagePixels_;

    // Band walk of the current page.
    LONG bandCount_ = 0;
    LONG bandIndex_ = 0;
    LONG bandSize_ = 0;
    BandShape bandShape_ = BandShape::Wide;

    std::vector<HostEvent> events_;
    std::string pageTrouble_;        // the plug-in's reason for the page step that failed
    bool spoolShort_ = false;        // a spool write took fewer bytes than it was given
    bool documentAborted_ = false;
};

}  // namespace kvx::platform::unidrv
