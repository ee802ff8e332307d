// The installation medium as the installer sees it: a host folder reached through a drive
// of the machine (the first free letter from D:), as a disc or a share would be.
#pragma once

#include <filesystem>
#include <string>

namespace kvx::setup {

// The drive root ("D:\") that leads to `medium`: a letter that leads there already, else the
// first free one, mapped now. Empty when the medium is no folder or no letter is left.
std::string mapMediumDrive(const std::filesystem::path& medium);

}  // namespace kvx::setup
