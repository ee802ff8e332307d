// The plane and coded files hold a printed page: while a page is on its way they are readable
// by their owner only, and a plane file that stops taking rows is reported.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "render/coding/plane_coding.h"
#include "render/coding/plane_test_support.h"
#include "support/temp_machine_root.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using render::PlaneColour;

mode_t modeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

TEST(WorkingFiles, PlaneAndCodedFilesAreTheOwnersOnly) {
    const mode_t previous = ::umask(0);  // nothing of the process's own keeps others out
    for (const BuildProfile* profile : {&usbProfile(), &networkProfile()}) {
        TempMachineRoot root;
        const render::BandGeometry band{true, 64, 8, 600, 64, 16};
        ASSERT_TRUE(render::createPlaneBitmaps(*profile, band));
        auto plane = patternPlane(64, 16, 5);
        for (PlaneColour colour : {PlaneColour::Black, PlaneColour::Red}) {
            ASSERT_TRUE(render::appendPlaneRows(*profile, colour, plane.bits));
            EXPECT_EQ(modeOf(root.host(render::planeBitmapPath(*profile, colour))), 0600u);
            const std::string coded = render::codedPlanePath(*profile, colour);
            ASSERT_EQ(render::codeJbigFile(coded, plane.bits, 64, 16), render::CodeStatus::Ok);
            EXPECT_EQ(modeOf(root.host(coded)), 0600u);
        }
        render::removePageFiles(*profile);
        for (PlaneColour colour : {PlaneColour::Black, PlaneColour::Red}) {
            EXPECT_FALSE(fs::exists(root.host(render::planeBitmapPath(*profile, colour))));
            EXPECT_FALSE(fs::exists(root.host(render::codedPlanePath(*profile, colour))));
        }
    }
    ::umask(previous);
}

TEST(WorkingFiles, RowsThatDoNotReachThePlaneFileAreReported) {
    TempMachineRoot root;
    const render::BandGeometry band{false, 64, 8, 600, 64, 16};
    ASSERT_TRUE(render::createPlaneBitmaps(usbProfile(), band));
    const std::vector<std::uint8_t> rows(64, 0xFF);
    ASSERT_TRUE(render::appendPlaneRows(usbProfile(), PlaneColour::Black, rows));
    // The file went away in the middle of the page (a cleaner emptied the folder).
    const fs::path file = root.host(render::planeBitmapPath(usbProfile(), PlaneColour::Black));
    fs::remove(file);
    EXPECT_FALSE(render::appendPlaneRows(usbProfile(), PlaneColour::Black, rows));
    EXPECT_FALSE(fs::exists(file)) << "an append never makes the file anew";
    // Nothing can be made at all: the Temp folder is a file.
    fs::remove_all(file.parent_path());
    std::ofstream(file.parent_path()) << "not a folder";
    EXPECT_FALSE(render::createPlaneBitmaps(usbProfile(), band));
}

}  // namespace
}  // namespace kvx::test
