// Job streams from outside, as the printer simulator takes them in: wherever a job ends, it
// ends inside what arrived, and the same place is found whether the bytes come at once or
// in two pieces.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "printer_sim/job_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    kvx::printer_sim::JobEndScanner whole;
    const auto end = whole.scan(all);
    if (end && *end > all.size()) __builtin_trap();

    const std::size_t cut = data[0] % (all.size() + 1);
    kvx::printer_sim::JobEndScanner pieces;
    auto first = pieces.scan(all.substr(0, cut));
    auto later = first ? first : pieces.scan(all);
    if (first && *first > cut) __builtin_trap();
    if (!whole.malformed() && !pieces.malformed() && later != end) __builtin_trap();
    return 0;
}
