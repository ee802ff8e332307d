// Where the hooks hand a job on: what is done with a document, a page and its bands once
// Unidrv has rendered them. The hooks own the order of calls (StartDoc … EndDoc); the steps
// make the page job of each call and run its journey (page_job.h).
#pragma once

#include "common/build_profile.h"
#include "common/oemdev_layout.h"
#include "platform/gdi/ddi.h"

namespace kvx::render {

struct OEMPDEV;

// What a step keeps from StartBanding to the end of that page (open plane files, the lock on
// them): set it in `OEMPDEV::pageWork`; the hooks release it after the last band, and the
// page device releases it if the page never ends.
class PageWork {
public:
    virtual ~PageWork() = default;
};

// One page device of a job, as the steps see it.
struct PageContext {
    platform::PDEVOBJ pdevobj;
    OEMPDEV* pdev;
    OEMDEV* settings;              // the job's private block; null when Unidrv gave none
    platform::DEVMODEW* publicDm;  // the job's public device mode; may be null
    const BuildProfile& profile;
};

class PageSteps {
public:
    virtual ~PageSteps() = default;

    // StartDoc: the contrast exponent and the document-name record.
    virtual void startDocument(const PageContext& context, const platform::WCHAR* documentName) = 0;
    // StartPage: the page's job information.
    virtual void startPage(const PageContext& context, platform::SURFOBJ* surface) = 0;
    // The page steps answer false when the page failed: its content could not be kept (a
    // plane file not written or not read back, a page not coded). The hook then fails, and
    // Unidrv ends the job as failed.
    //
    // SendPage of an unbanded page: transform, code and send the whole page (and its
    // poster tiles). The surface is 1 bit per pixel, bit 1 white.
    virtual bool sendWholePage(const PageContext& context, platform::SURFOBJ* surface) = 0;
    // StartBanding: open the page's plane files.
    virtual bool startBandedPage(const PageContext& context, platform::SURFOBJ* firstBand, bool colour) = 0;
    // NextBand, before Unidrv's own: take in the rendered band.
    virtual bool addBand(const PageContext& context, platform::SURFOBJ* band, bool colour, bool scanned) = 0;
    // After the last band: code and send the page.
    virtual bool finishBandedPage(const PageContext& context, bool colour) = 0;
    // EndDoc: job accounting. `aborted`: Unidrv ends the document as aborted (the job failed
    // or did not reach the printer), which the record counts as a stopped job.
    virtual void endDocument(const PageContext& context, bool aborted) = 0;
};

// The steps the hooks call.
PageSteps& pageSteps();

// Replaces the steps for the lifetime of the object (tests); restores the previous ones.
class ScopedPageSteps {
public:
    explicit ScopedPageSteps(PageSteps& steps);
    ~ScopedPageSteps();
    ScopedPageSteps(const ScopedPageSteps&) = delete;
    ScopedPageSteps& operator=(const ScopedPageSteps&) = delete;

private:
    PageSteps* previous_;
};

}  // namespace kvx::render
