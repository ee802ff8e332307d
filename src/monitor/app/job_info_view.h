// The job information the monitor window shows, read from [JobInfo] of the shared state
// file as the render plug-in left it for the page being printed.
#pragma once

#include <string>
#include <string_view>

namespace kvx::monitor {

struct JobInfoView {
    std::string quality;      // "1200x600 dpi"
    int copies = 1;
    bool collated = false;
    std::string paperSize;
    std::string paperSource;
    std::string paperType;
};

JobInfoView readJobInfo(std::string_view sharedStateFile);

// Names shown for a paper index, a paper source and a media type ("" for a number that has
// no name).
std::string_view paperSizeName(int paperIndex);
std::string_view paperSourceName(int source);
std::string_view paperTypeName(int type);

}  // namespace kvx::monitor
