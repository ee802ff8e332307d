// File and folder DACLs kept in the machine root: what a grant writes is what another
// reader of the root finds, by the file's name in any letter case.
#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "platform/fs/file_security.h"
#include "platform/fs/host_file.h"
#include "platform/fs/machine_root.h"
#include "support/temp_machine_root.h"

namespace kvx::platform {
namespace {

namespace sec = security;

// GrantEveryoneAccess as an installer does it: the old list with Everyone's full access
// merged in, inheritable.
bool grantEveryone(std::string_view path) {
    auto old = getFileDacl(path);
    if (!old) return false;
    const sec::ExplicitAccess everyone[] = {
        {std::string(sec::kEveryoneSid), sec::GENERIC_ALL, sec::AccessMode::Grant, sec::SUB_CONTAINERS_AND_OBJECTS_INHERIT}};
    return setFileDacl(path, sec::setEntriesInAcl(everyone, old->has_value() ? &**old : nullptr));
}

TEST(FileSecurity, GrantsAreRecordedPerFileAndReadBackByAnyName) {
    test::TempMachineRoot root;
    root.writeHostFile("C:\\Program Files (x86)\\VARQ\\KVX520DL\\KVX520DL_RES.DAT", "x");
    const std::string folder = "C:\\Program Files (x86)\\VARQ\\KVX520DL";
    auto before = getFileDacl(folder);
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(before->has_value());  // never given one
    ASSERT_TRUE(grantEveryone(folder));
    ASSERT_TRUE(grantEveryone("c:\\program files (x86)\\varq\\kvx520dl\\kvx520dl_res.dat"));
    ASSERT_TRUE(grantEveryone(folder));  // a second grant merges into the same entry
    const sec::Dacl expected{{{true, std::string(sec::kEveryoneSid), sec::GENERIC_ALL, sec::SUB_CONTAINERS_AND_OBJECTS_INHERIT}}};
    EXPECT_EQ(getFileDacl(folder + "\\"), std::optional<std::optional<sec::Dacl>>(expected));
    auto recorded = recordedFileDacls();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].first, "c:\\program files (x86)\\varq\\kvx520dl");
    EXPECT_EQ(recorded[1].first, "c:\\program files (x86)\\varq\\kvx520dl\\kvx520dl_res.dat");
    EXPECT_EQ(recorded[1].second, expected);
    // The store is text another process reads.
    auto text = detail::readWholeFile(machineRoot() / ".kvx" / "file_security.txt");
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("c:\\program files (x86)\\varq\\kvx520dl\tD:(A;OICI;0x10000000;;;S-1-1-0)\n"), std::string::npos);
}

TEST(FileSecurity, MissingFilesHaveNoDacl) {
    test::TempMachineRoot root;
    EXPECT_FALSE(getFileDacl("C:\\Nowhere\\x.dat").has_value());
    EXPECT_EQ(lastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(setFileDacl("C:\\Nowhere\\x.dat", sec::Dacl{}));
    EXPECT_EQ(lastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(recordedFileDacls().empty());
}

}  // namespace
}  // namespace kvx::platform
