/*
 * Wires the fixture's recorders into the session and fills drive D: with both builds' medium
 * files. The progress view, the scripted message boxes and a pump that only records each requested
 * wait take the place of real UI, and each medium file holds its own relative path.
 */
#include "installer/installer_fixture.h"

#include "installer/file_set.h"

namespace kvx::installer::test {

InstallerFixture::InstallerFixture() {
    session.progress = &progress;
    session.messageBox = boxes.fn();
    session.pumpMessages = [this](int ms) { pumped.push_back(ms); };
    session.currentDirectory = "D:\\";
}

void InstallerFixture::writeMedium(std::string_view processorFolder) {
    for (int build : {kUsbBuild, kNetworkBuild}) {
        for (const std::string& relative : mediumFilesOfBuild(profileOfBuild(build), processorFolder)) {
            root.writeHostFile(onMedium(relative), relative);
        }
    }
}

}  // namespace kvx::installer::test
