// Installing a build's driver and a printer from this build tree, for the kvx520 tool and
// tests (the installer of the product does its own, with the installation medium).
#pragma once

#include <filesystem>
#include <string>

#include "common/build_profile.h"
#include "platform/spooler/spooler.h"

namespace kvx::spooler_path {

// Copies the render plug-in library and the printer description into the driver folder
// under the build's file names, writes the driver INI's [OEMFiles] (keeping its other
// keys), and registers the build's language monitor and driver. Unidrv is part of this
// platform, so its driver and UI files are stand-ins. An installed monitor is kept.
bool installDriver(const BuildProfile& profile, const std::filesystem::path& pluginLibrary,
                   const std::filesystem::path& printerDescription, std::string* error);

// Adds `port` when it is not there and a printer of the build's driver on it.
bool installPrinter(const BuildProfile& profile, const std::string& name, const platform::spooler::PortInfo& port,
                    std::string* error);

}  // namespace kvx::spooler_path
