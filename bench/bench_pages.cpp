/*
 * Renders named benchmark pages with Ghostscript into a cache folder and reads the resulting raw
 * PNM files back into memory. renderPage works out the output file name from the page name, size
 * and device, and returns that file at once if it exists. Otherwise it spawns gs to write a
 * ".part" file, then renames it into place. readPnm parses the header with token and positive,
 * works out the row length, and reads every row in a single read.
 */
#include "bench_pages.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kvx::bench {
namespace {

namespace fs = std::filesystem;

fs::path pagesSource() {
    // A set KVX520_BENCH_PAGES takes precedence over the folder fixed at build time.
    if (const char* dir = std::getenv("KVX520_BENCH_PAGES")) return dir;
    return KVX_BENCH_PAGES_DIR;
}

// Arguments go to gs as they are: no shell sees the page names or paths.
void runGhostscript(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers point into `args`, which is held by value until return, so they stay valid
    // through the spawn; exec-style argv must end with nullptr.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gs", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start gs");
    }
    int status = 0;
    // Retrying on EINTR keeps a signal during the wait from being reported as a gs failure.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("cannot wait for gs");
    }
    // Both a gs killed by a signal and a non-zero exit status count as failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("gs failed");
}

// One header token; '#' comments (Ghostscript writes one) run to the end of their line. The
// single white-space character that ends the last token is consumed with it.
std::string token(std::istream& in) {
    std::string t;
    for (int c = in.get(); c != EOF; c = in.get()) {
        // '#' starts a comment only between tokens; inside a token it is kept as a character.
        if (c == '#' && t.empty()) {
            std::string ignored;
            std::getline(in, ignored);
        } else if (std::isspace(c)) {
            if (!t.empty()) break;
        } else {
            t.push_back(static_cast<char>(c));
        }
    }
    return t;
}

int positive(const std::string& t, const fs::path& path) {
    // Nine digits at most keeps std::stoi inside int range (999999999 < 2^31), and zero is
    // rejected.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos || std::stoi(t) <= 0) {
        throw std::runtime_error("bad PNM header: " + path.string());
    }
    return std::stoi(t);
}

}  // namespace

fs::path renderPage(const std::string& name, int width, int height, PageDevice device) {
    const bool pbm = device == PageDevice::Pbm;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // For example, "text" at 4960x7016 on the Pbm device becomes text-4960x7016.pbm in the render
    // folder.
    const fs::path out = fs::path(KVX_BENCH_RENDER_DIR) / (name + "-" + size + (pbm ? ".pbm" : ".ppm"));
    if (fs::exists(out)) return out;
    fs::create_directories(out.parent_path());
    // Written aside and renamed, so a failed or interrupted run leaves no page for the next to reuse.
    const fs::path part = out.string() + ".part";
    const fs::path src = pagesSource();
    try {
        runGhostscript({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r600", "-g" + size,
                        pbm ? "-sDEVICE=pbmraw" : "-sDEVICE=ppmraw", "-sOutputFile=" + part.string(),
                        (src / "common.ps").string(), (src / (name + ".ps")).string()});
    } catch (const std::runtime_error& e) {
        // The partial output is removed, and the page name is added to the message before the
        // error is thrown again.
        fs::remove(part);
        throw std::runtime_error(std::string(e.what()) + " rendering " + name);
    }
    fs::rename(part, out);
    return out;
}

PnmImage readPnm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    PnmImage image;
    image.magic = token(in);
    if (image.magic != "P4" && image.magic != "P5" && image.magic != "P6") {
        throw std::runtime_error("not a raw PNM: " + path.string());
    }
    image.width = positive(token(in), path);
    image.height = positive(token(in), path);
    if (image.magic != "P4") {
        image.maxval = positive(token(in), path);
        if (image.maxval > 65535) throw std::runtime_error("bad PNM header: " + path.string());
    }
    const std::size_t w = static_cast<std::size_t>(image.width);
    const std::size_t sample = image.maxval > 255 ? 2 : 1;
    // Worked example: P4 at width 4960 gives (4960+7)/8 = 620 bytes; P6 with maxval 255 gives
    // 4960*1*3 = 14880 bytes.
    image.rowBytes = image.magic == "P4" ? (w + 7) / 8 : w * sample * (image.magic == "P6" ? 3 : 1);
    image.rows.resize(image.rowBytes * static_cast<std::size_t>(image.height));
    in.read(reinterpret_cast<char*>(image.rows.data()), static_cast<std::streamsize>(image.rows.size()));
    // Only a short read throws; bytes after the last row are not checked.
    if (static_cast<std::size_t>(in.gcount()) != image.rows.size()) {
        throw std::runtime_error("short PNM file: " + path.string());
    }
    return image;
}

}  // namespace kvx::bench
