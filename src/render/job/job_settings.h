// A job's settings as the page job uses them: decoded once from the private block (`OEMDEV`)
// and the public device mode into typed values, each with one default for a job that has no
// private block. The values the Parts write back into the job's private block go through
// `writeBack`, the one place that writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/oemdev_layout.h"
#include "platform/gdi/devmode.h"
#include "render/stream/page_stream.h"
#include "render/transform/page_settings.h"

namespace kvx::render {

// Line darkening of monochrome pages (`Brightness`); values outside 0 … 2 darken nothing.
enum class Brightness { Light = 0, Normal = 1, Dark = 2 };
// The render copy of the settings darkens unless told otherwise.
inline constexpr Brightness kDefaultBrightness = Brightness::Dark;

// `DSided` and `ds_edge`: binding on the long edge turns the back sides by 180 degrees.
enum class Duplex { OneSided, LongEdge, ShortEdge };

// `Poster`: sheets per page.
enum class Poster { OneSheet = 0, TwoSheets = 1, FourSheets = 2 };

struct JobSettings {
    bool fromPrivateBlock = false;      // false: no private block, every value its default
    bool colour = false;                // the public device mode's dmColor = colour
    Brightness brightness = kDefaultBrightness;
    Duplex duplex = Duplex::OneSided;
    Poster poster = Poster::OneSheet;
    bool scanned = false;               // `ChangeStyle`: the scanned brightness screen
    bool greenDominant = false;         // `ColorMode` non-zero
    bool contrastOn = false;
    std::u16string contrastValue;       // `ContrastValue` up to its terminator
    OverlaySettings watermark{};
    int printQuality = 600;             // dpi of the private block
    std::uint32_t horzRes = 0;          // `ulHorzRes`, `ulVertRes` as EnablePDEV stored them
    std::uint32_t vertRes = 0;
    int paperForm = 9;                  // the paper that picks the watermark file
    PageOrigin origin;                  // margins and two-sidedness of every page object
    PageDeviceInfo page;                // paper, orientation, resolution
    TransformSettings transforms;       // zoom, turns, toner save, poster as the transforms read them

    // Whether page `pagesFinished` + 1 is a back side that long-edge binding turns.
    bool turnsBackSide(std::uint16_t pagesFinished) const {
        return duplex == Duplex::LongEdge && pagesFinished % 2 == 1;
    }
};

JobSettings decodeSettings(const OEMDEV* block, const platform::DEVMODEW* publicDm);

// What the Parts store back into the job's private block; each part present is written.
struct SettingsWriteBack {
    bool documentStart = false;                      // StartDoc: the reserved fields start over
    const platform::DEVMODEW* paperOf = nullptr;     // EnablePDEV: the paper size in use
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution;  // EnablePDEV: ulHorzRes, ulVertRes
    const TransformSettings* transforms = nullptr;   // a page's transforms: zoom and the half turn

    static SettingsWriteBack atDocumentStart() {
        SettingsWriteBack w;
        w.documentStart = true;
        return w;
    }
    static SettingsWriteBack paperSize(const platform::DEVMODEW* publicDm) {
        SettingsWriteBack w;
        w.paperOf = publicDm;
        return w;
    }
    static SettingsWriteBack deviceResolution(std::uint32_t horz, std::uint32_t vert) {
        SettingsWriteBack w;
        w.resolution.emplace(horz, vert);
        return w;
    }
    static SettingsWriteBack pageTransforms(const TransformSettings& s) {
        SettingsWriteBack w;
        w.transforms = &s;
        return w;
    }
};

void writeBack(OEMDEV* block, const SettingsWriteBack& values);

}  // namespace kvx::render
