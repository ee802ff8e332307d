/*
 * Tests a registry kept as profile-style hive files in the machine root. It covers
 * case-insensitive string and typed values, hand-written hives, how values are encoded so a
 * profile reader still sees plain strings, and enumeration order. It also covers deleting values,
 * keys and trees, the access a handle was opened with, DACLs that guard keys made as the system,
 * and batches that postpone the hive write. Each test builds its own TempMachineRoot, and some
 * check the file itself through root.readHostFile or profile::readText.
 */
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::registry {
namespace {

namespace sec = security;

// Enumerates by rising index and stops at the first status that is not ERROR_SUCCESS. The end
// gives ERROR_NO_MORE_ITEMS, but any error stops the list early in the same way.
std::vector<std::string> subkeys(const Key& key) {
    std::vector<std::string> names;
    std::string name;
    for (std::uint32_t i = 0; key.enumSubkey(i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
}

// The same Value is filled at each index, and a copy of it is kept.
std::vector<Value> values(const Key& key) {
    std::vector<Value> out;
    Value value;
    for (std::uint32_t i = 0; key.enumValue(i, &value) == ERROR_SUCCESS; ++i) out.push_back(value);
    return out;
}

TEST(Registry, ValuesByKeyAndNameWithoutRegardToCase) {
    test::TempMachineRoot root;
    // The key is missing before anything is written, so the read gives nullopt rather than an
    // empty string.
    EXPECT_EQ(readString(Hive::LocalMachine, "Software\\Vendor", "Path", 260), std::nullopt);
    // writeString creates every missing key on the path.
    ASSERT_TRUE(writeString(Hive::LocalMachine, "Software\\Vendor\\App Paths\\X.EXE", "Path", "C:\\Program Files\\X;"));
    // Key path and value name both match without regard to case.
    EXPECT_EQ(readString(Hive::LocalMachine, "SOFTWARE\\vendor\\app paths\\x.exe", "PATH", 260),
              std::optional<std::string>("C:\\Program Files\\X;"));
    // Each hive is separate, so the same path in CurrentUser has nothing.
    EXPECT_EQ(readString(Hive::CurrentUser, "Software\\Vendor\\App Paths\\X.EXE", "Path", 260), std::nullopt);
    // The default value, an empty value, the buffer cut.
    ASSERT_TRUE(writeString(Hive::CurrentUser, "Software\\K", "", "默认"));
    ASSERT_TRUE(writeString(Hive::CurrentUser, "Software\\K", "Empty", ""));
    // The empty name is the default value.
    EXPECT_EQ(readString(Hive::CurrentUser, "Software\\K", "", 260), std::optional<std::string>("默认"));
    EXPECT_EQ(readString(Hive::CurrentUser, "Software\\K", "Empty", 260), std::optional<std::string>(""));
    // The size counts the terminator. 5 bytes leave room for 4 characters, "C:\P".
    EXPECT_EQ(readString(Hive::LocalMachine, "Software\\Vendor\\App Paths\\X.EXE", "Path", 5),
              std::optional<std::string>("C:\\P"));
    // A cut never splits a double-byte character: 4 bytes of room hold one of two.
    ASSERT_TRUE(writeString(Hive::CurrentUser, "Software\\K", "Wide", "状态监视"));
    // Of the 4 bytes, one is the terminator. The 3 left hold the first 2-byte character, while the
    // second would need bytes 3 and 4.
    EXPECT_EQ(readString(Hive::CurrentUser, "Software\\K", "Wide", 4), std::optional<std::string>("状"));
    // The hive is a file in the root that another process reads the same way.
    EXPECT_EQ(profile::readText(hivePath(Hive::LocalMachine), "software\\vendor\\App Paths\\x.exe", "path", "", 260),
              "C:\\Program Files\\X;");
}

TEST(Registry, ReadsAHiveWrittenAsAPlainProfileFile) {
    test::TempMachineRoot root;
    // The file holds code page 936 bytes, and the read below returns the text as UTF-8.
    root.writeHostFile(hivePath(Hive::LocalMachine),
                       utf8ToCp936("; hand-written\r\n[Software\\Clients\\Browser]\r\n@=IEXPLORE\r\n"
                                   "Path = \"C:\\Program Files\\IE\" \r\nLabel=浏览器\r\n"));
    EXPECT_EQ(readString(Hive::LocalMachine, "Software\\Clients\\Browser", "", 260), std::optional<std::string>("IEXPLORE"));
    // Blanks around the value and its enclosing double quotes are removed on reading.
    EXPECT_EQ(readString(Hive::LocalMachine, "Software\\Clients\\Browser", "Path", 260),
              std::optional<std::string>("C:\\Program Files\\IE"));
    EXPECT_EQ(readString(Hive::LocalMachine, "Software\\Clients\\Browser", "Label", 260),
              std::optional<std::string>("浏览器"));
    // The keys on the way exist without sections of their own.
    EXPECT_TRUE(keyExists(Hive::LocalMachine, "software"));
    EXPECT_TRUE(keyExists(Hive::LocalMachine, "Software\\Clients"));
    // "Client" is only the start of a component, not a key.
    EXPECT_FALSE(keyExists(Hive::LocalMachine, "Software\\Client"));
}

// Every value type and awkward text survives the file and reads back exactly, while plain
// strings and numbers stay readable to a profile reader in another process.
TEST(Registry, TypedValuesRoundTripThroughTheFile) {
    test::TempMachineRoot root;
    // create returns null on failure, which the assertion turns into a stop.
    auto key = Key::create(Hive::LocalMachine, "SYSTEM\\Test", sec::KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    struct Case {
        Value value;
        // An empty expectation means the profile read is not checked for that case.
        std::string profileReads;  // what a plain profile read of the line gives
    };
    // Strings that a profile read would alter are stored as hex(1) bytes of the text plus a
    // terminating 00. These are strings with blanks at the ends, quotes, line breaks, or a
    // "dword:" prefix; for example "\"q\"" becomes 22,71,22,00. Numbers are stored as "dword:"
    // with eight lowercase hex digits, and binary as hex(3).
    const std::vector<Case> cases = {
        {Value::string("Plain", "C:\\Program Files (x86)\\VARQ\\KVX520DL\\KVX520DL_PSM.EXE"),
         "C:\\Program Files (x86)\\VARQ\\KVX520DL\\KVX520DL_PSM.EXE"},
        {Value::string("Chinese", "Duorexa状态监视"), "Duorexa状态监视"},
        {Value::dword("Linked", 1), "dword:00000001"},
        {Value::dword("PORT NUMBER", 0xDEADBEEF), "dword:deadbeef"},
        {Value::string("LooksTyped", "dword:00000001"), "hex(1):64,77,6f,72,64,3a,30,30,30,30,30,30,30,31,00"},
        {Value::string("Blanks", "  padded  "), "hex(1):20,20,70,61,64,64,65,64,20,20,00"},
        {Value::string("Quoted", "\"q\""), "hex(1):22,71,22,00"},
        {Value::string("Lines", "a\r\nb"), "hex(1):61,0d,0a,62,00"},
        {Value::string("Empty", ""), ""},
        {Value::multiString("HardwareID", {"USB\\VID_4B56&PID_0520&REV_0001", "USB\\VID_4B56&PID_0520"}), ""},
        {Value{"Blob", REG_BINARY, {0x00, 0xFF, 0x10}}, "hex(3):00,ff,10"},
    };
    for (const auto& c : cases) ASSERT_EQ(key->setValue(c.value), ERROR_SUCCESS) << c.value.name;
    // Reopening with a lowercased path means every value is read back through a new handle.
    auto again = Key::open(Hive::LocalMachine, "system\\test", sec::KEY_READ);
    ASSERT_NE(again, nullptr);
    for (const auto& c : cases) {
        Value read;
        ASSERT_EQ(again->queryValue(c.value.name, &read), ERROR_SUCCESS) << c.value.name;
        EXPECT_EQ(read, c.value) << c.value.name;
        if (!c.profileReads.empty()) {
            EXPECT_EQ(profile::readText(hivePath(Hive::LocalMachine), "SYSTEM\\Test", c.value.name, "?", 1024),
                      c.profileReads)
                << c.value.name;
        }
    }
    Value ids;
    // A lowercased name finds the multi-string, and texts() gives its strings in order.
    ASSERT_EQ(again->queryValue("hardwareid", &ids), ERROR_SUCCESS);
    EXPECT_EQ(ids.texts(), (std::vector<std::string>{"USB\\VID_4B56&PID_0520&REV_0001", "USB\\VID_4B56&PID_0520"}));
    Value linked;
    ASSERT_EQ(again->queryValue("LINKED", &linked), ERROR_SUCCESS);
    EXPECT_EQ(linked.number(), 1u);
    // A dword has a number but no text.
    EXPECT_EQ(linked.text(), std::nullopt);
    // A number is not a string to the string reader.
    EXPECT_EQ(readString(Hive::LocalMachine, "SYSTEM\\Test", "Linked", 260), std::nullopt);
}

TEST(Registry, EnumeratesSubkeysSortedAndValuesInTheOrderSet) {
    test::TempMachineRoot root;
    // "Kx\NotAChild" shares the letter K without being a child. The two spellings of Alpha make
    // one key, which keeps the first spelling.
    for (const char* path : {"K\\zeta", "K\\Alpha\\Deep", "K\\beta", "K\\ALPHA\\Other", "Kx\\NotAChild"}) {
        ASSERT_NE(Key::create(Hive::LocalMachine, path, sec::KEY_ALL_ACCESS), nullptr) << path;
    }
    // Creating a key that already exists opens it.
    auto key = Key::create(Hive::LocalMachine, "K", sec::KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    // Subkeys are sorted ignoring case, so "Alpha" comes before "beta" and "zeta".
    EXPECT_EQ(subkeys(*key), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    ASSERT_EQ(key->setString("second", "2"), ERROR_SUCCESS);
    ASSERT_EQ(key->setDword("first", 1), ERROR_SUCCESS);
    ASSERT_EQ(key->setString("SECOND", "two"), ERROR_SUCCESS);  // replaced in place, name kept
    auto listed = values(*key);
    ASSERT_EQ(listed.size(), 2u);
    // Values keep the order they were first set in, and the spelling of their first name.
    EXPECT_EQ(listed[0], Value::string("second", "two"));
    EXPECT_EQ(listed[1], Value::dword("first", 1));
    std::string name;
    // There are three subkeys, so index 3 is one past the end.
    EXPECT_EQ(key->enumSubkey(3, &name), ERROR_NO_MORE_ITEMS);
    Value value;
    EXPECT_EQ(key->enumValue(2, &value), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(key->queryValue("third", &value), ERROR_FILE_NOT_FOUND_CODE);
    // The hive root lists the top keys.
    auto top = Key::open(Hive::LocalMachine, "", sec::KEY_READ);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(subkeys(*top), (std::vector<std::string>{"K", "Kx"}));
}

TEST(Registry, DeletesValuesKeysAndTrees) {
    test::TempMachineRoot root;
    auto key = Key::create(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", sec::KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->setString("RIR520EZEzazuruDuruv", "C:\\x.exe"), ERROR_SUCCESS);
    ASSERT_EQ(key->setString("Other", "C:\\y.exe"), ERROR_SUCCESS);
    // Deleting a value ignores case. A second delete of the same value reports not found.
    EXPECT_EQ(key->deleteValue("rir520ezezazurudurUV"), ERROR_SUCCESS);
    EXPECT_EQ(key->deleteValue("RIR520EZEzazuruDuruv"), ERROR_FILE_NOT_FOUND_CODE);
    EXPECT_EQ(values(*key), (std::vector<Value>{Value::string("Other", "C:\\y.exe")}));

    ASSERT_NE(Key::create(Hive::LocalMachine, "T\\A\\B", sec::KEY_ALL_ACCESS), nullptr);
    ASSERT_TRUE(writeString(Hive::LocalMachine, "T\\A\\B\\C", "v", "1"));
    ASSERT_TRUE(writeString(Hive::LocalMachine, "T\\Keep", "v", "1"));
    // deleteKey refuses a key that still has subkeys, while deleteTree removes them too.
    EXPECT_EQ(deleteKey(Hive::LocalMachine, "T\\A"), ERROR_ACCESS_DENIED_CODE);  // has subkeys
    EXPECT_EQ(deleteKey(Hive::LocalMachine, "T\\A\\B\\C"), ERROR_SUCCESS);
    // Deleting the leaf leaves its parent B, which was created in its own right.
    EXPECT_TRUE(keyExists(Hive::LocalMachine, "T\\A\\B"));
    ASSERT_TRUE(writeString(Hive::LocalMachine, "T\\A\\B\\C", "v", "1"));
    // This handle is opened before its key is deleted, so the query below shows what an
    // outstanding handle sees.
    auto held = Key::open(Hive::LocalMachine, "T\\A\\B\\C", sec::KEY_READ);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(deleteTree(Hive::LocalMachine, "t\\a"), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(Hive::LocalMachine, "T\\A\\B\\C"));
    EXPECT_FALSE(keyExists(Hive::LocalMachine, "T\\A"));
    EXPECT_TRUE(keyExists(Hive::LocalMachine, "T\\Keep"));
    // Deleting a tree that is already gone reports not found.
    EXPECT_EQ(deleteTree(Hive::LocalMachine, "T\\A"), ERROR_FILE_NOT_FOUND_CODE);
    Value value;
    // The held handle reports ERROR_KEY_DELETED instead of returning the value it once had.
    EXPECT_EQ(held->queryValue("v", &value), ERROR_KEY_DELETED);
    // A parent emptied by the deletion stays a key.
    EXPECT_EQ(deleteTree(Hive::LocalMachine, "T\\Keep"), ERROR_SUCCESS);
    // "T" keeps existing with no values and no subkeys.
    EXPECT_TRUE(keyExists(Hive::LocalMachine, "T"));
}

TEST(Registry, RefusesWhatTheHandleWasNotOpenedFor) {
    test::TempMachineRoot root;
    ASSERT_TRUE(writeString(Hive::LocalMachine, "K", "v", "1"));
    // A KEY_READ handle refuses setting values, deleting values and changing security.
    auto reader = Key::open(Hive::LocalMachine, "K", sec::KEY_READ);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->setString("v", "2"), ERROR_ACCESS_DENIED_CODE);
    EXPECT_EQ(reader->deleteValue("v"), ERROR_ACCESS_DENIED_CODE);
    EXPECT_EQ(reader->setSecurity(sec::Dacl{}), ERROR_ACCESS_DENIED_CODE);
    // A handle opened only for setting values refuses queries.
    auto writer = Key::open(Hive::LocalMachine, "K", sec::KEY_SET_VALUE);
    ASSERT_NE(writer, nullptr);
    Value value;
    EXPECT_EQ(writer->queryValue("v", &value), ERROR_ACCESS_DENIED_CODE);
    Status status = 0;
    // The status pointer explains why open returned null.
    EXPECT_EQ(Key::open(Hive::LocalMachine, "Missing", sec::KEY_READ, &status), nullptr);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND_CODE);
    // Names the file cannot carry are refused rather than written wrongly.
    for (const char* bad : {"a=b", "[x", ";c", " pad", "@"}) {
        // Each name would be read back wrongly from a hive line. '=' splits name from value, '['
        // and ';' start a section or a comment, a leading blank is trimmed, and "@" reads as the
        // default value.
        EXPECT_EQ(writer->setString(bad, "1"), ERROR_INVALID_PARAMETER_CODE) << bad;
    }
}

// Keys that Plug and Play creates as the system can be read but not changed or deleted by
// a program, until a DACL granting everyone is written on every key of the tree.
TEST(Registry, SystemKeysRefuseDeletionUntilEveryoneIsGranted) {
    test::TempMachineRoot root;
    const std::string device = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_4B56&PID_0520&MI_00";
    {
        // Keys created while this object is alive are made as the system. It ends with the block.
        sec::ActAsSystem system;
        auto instance = Key::create(Hive::LocalMachine, device + "\\SIM.A", sec::KEY_ALL_ACCESS);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->setString("Driver", "{4D36E979-E325-11CE-BFC1-08002BE10318}\\0001"), ERROR_SUCCESS);
    }
    Status status = 0;
    // Opening for all access is refused, yet the read below succeeds, and writes and deletion are
    // refused.
    EXPECT_EQ(Key::open(Hive::LocalMachine, device, sec::KEY_ALL_ACCESS, &status), nullptr);
    EXPECT_EQ(status, ERROR_ACCESS_DENIED_CODE);
    EXPECT_EQ(readString(Hive::LocalMachine, device + "\\SIM.A", "Driver", 260),
              std::optional<std::string>("{4D36E979-E325-11CE-BFC1-08002BE10318}\\0001"));
    EXPECT_FALSE(writeString(Hive::LocalMachine, device + "\\SIM.A", "Driver", "x"));
    EXPECT_EQ(deleteTree(Hive::LocalMachine, device), ERROR_ACCESS_DENIED_CODE);

    // Everyone and local system both get full access, inherited by subkeys and values.
    const sec::ExplicitAccess grants[] = {
        {std::string(sec::kEveryoneSid), sec::KEY_ALL_ACCESS, sec::AccessMode::Set, sec::SUB_CONTAINERS_AND_OBJECTS_INHERIT},
        {std::string(sec::kLocalSystemSid), sec::KEY_ALL_ACCESS, sec::AccessMode::Set, sec::SUB_CONTAINERS_AND_OBJECTS_INHERIT},
    };
    // With no existing DACL given, the result holds only these two grants.
    const sec::Dacl open = sec::setEntriesInAcl(grants, nullptr);
    // Granting the device key alone is not enough: its instance still refuses.
    auto top = Key::open(Hive::LocalMachine, device, sec::KEY_READ | sec::WRITE_DAC);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->setSecurity(open), ERROR_SUCCESS);
    // The instance key existed before and keeps its own entries, so the tree still refuses
    // deletion.
    EXPECT_EQ(deleteTree(Hive::LocalMachine, device), ERROR_ACCESS_DENIED_CODE);
    EXPECT_TRUE(keyExists(Hive::LocalMachine, device + "\\SIM.A"));
    auto instance = Key::open(Hive::LocalMachine, device + "\\SIM.A", sec::KEY_READ | sec::WRITE_DAC);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->setSecurity(open), ERROR_SUCCESS);
    std::optional<sec::Dacl> stored;
    ASSERT_EQ(instance->getSecurity(&stored), ERROR_SUCCESS);
    // getSecurity returns exactly the DACL that was set.
    EXPECT_EQ(stored, std::optional<sec::Dacl>(open));
    EXPECT_EQ(deleteTree(Hive::LocalMachine, device), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(Hive::LocalMachine, device));
    // The keys above, made by the system on the way, stay and still refuse.
    EXPECT_EQ(deleteTree(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Enum"), ERROR_ACCESS_DENIED_CODE);
}

TEST(Registry, KeysMadeBelowASystemKeyInheritItsEntries) {
    test::TempMachineRoot root;
    const std::string iface = "SYSTEM\\DeviceClasses\\{x}\\##?#USB#A";
    {
        sec::ActAsSystem system;
        auto key = Key::create(Hive::LocalMachine, iface, sec::KEY_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        // Administrators get read, create subkey and set value, but no deletion. The entry is
        // inherited by keys created below.
        const sec::ExplicitAccess admin[] = {{std::string(sec::kAdministratorsSid),
                                              sec::KEY_READ | sec::KEY_CREATE_SUB_KEY | sec::KEY_SET_VALUE,
                                              sec::AccessMode::Set, sec::CONTAINER_INHERIT_ACE}};
        std::optional<sec::Dacl> dacl;
        ASSERT_EQ(key->getSecurity(&dacl), ERROR_SUCCESS);
        ASSERT_TRUE(dacl.has_value());
        // The grant is merged into the key's current DACL rather than replacing it.
        ASSERT_EQ(key->setSecurity(sec::setEntriesInAcl(admin, &*dacl)), ERROR_SUCCESS);
    }
    // A program may add "#\Control" with Linked = 1 there, but not delete it afterwards.
    auto control = Key::create(Hive::LocalMachine, iface + "\\#\\Control", sec::KEY_READ | sec::KEY_SET_VALUE);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->setDword("Linked", 1), ERROR_SUCCESS);
    // No entry on the new keys grants deletion, so removing "#" is refused.
    EXPECT_EQ(deleteTree(Hive::LocalMachine, iface + "\\#"), ERROR_ACCESS_DENIED_CODE);
    std::optional<sec::Dacl> inherited;
    ASSERT_EQ(control->getSecurity(&inherited), ERROR_SUCCESS);
    ASSERT_TRUE(inherited.has_value());
    // Every entry on the new key is inherited, so none was added to it explicitly.
    for (const auto& ace : inherited->entries) EXPECT_TRUE(ace.flags & sec::INHERITED_ACE) << ace.sid;
    // Creating below a key that grants nothing for it is refused.
    {
        sec::ActAsSystem system;
        // This key, made as the system, receives no grant for the program.
        ASSERT_NE(Key::create(Hive::LocalMachine, "SYSTEM\\Enum\\X", sec::KEY_ALL_ACCESS), nullptr);
    }
    Status status = 0;
    EXPECT_EQ(Key::create(Hive::LocalMachine, "SYSTEM\\Enum\\X\\Y", sec::KEY_ALL_ACCESS, &status), nullptr);
    EXPECT_EQ(status, ERROR_ACCESS_DENIED_CODE);
}

TEST(Registry, ABatchWritesTheHiveOnceAtItsEnd) {
    test::TempMachineRoot root;
    ASSERT_TRUE(writeString(Hive::LocalMachine, "K", "before", "1"));
    // The file as it is before the batch, to compare with while the batch is open.
    const std::string onDisk = root.readHostFile(hivePath(Hive::LocalMachine));
    {
        HiveBatch batch(Hive::LocalMachine);
        // A second batch on the same hive may be opened inside the first.
        HiveBatch nested(Hive::LocalMachine);
        ASSERT_TRUE(writeString(Hive::LocalMachine, "K\\A", "v", "2"));
        ASSERT_EQ(deleteTree(Hive::LocalMachine, "K\\A"), ERROR_SUCCESS);
        ASSERT_TRUE(writeString(Hive::LocalMachine, "K\\B", "v", "3"));
        // This thread sees its changes; the file does not have them yet.
        EXPECT_EQ(readString(Hive::LocalMachine, "K\\B", "v", 260), std::optional<std::string>("3"));
        EXPECT_FALSE(keyExists(Hive::LocalMachine, "K\\A"));
        // Inside the batch the file is still the snapshot, although this thread reads its own
        // changes.
        EXPECT_EQ(root.readHostFile(hivePath(Hive::LocalMachine)), onDisk);
        // The other hive is not part of the batch.
        ASSERT_TRUE(writeString(Hive::CurrentUser, "U", "v", "4"));
        // The CurrentUser hive is written straight away.
        EXPECT_NE(root.readHostFile(hivePath(Hive::CurrentUser)), "");
    }
    // After both batches end, the file holds the final state, which a profile reader sees.
    EXPECT_EQ(profile::readText(hivePath(Hive::LocalMachine), "K\\B", "v", "", 260), "3");
    EXPECT_EQ(profile::readText(hivePath(Hive::LocalMachine), "K", "before", "", 260), "1");
    // K\A, created and deleted within the batch, never appears.
    EXPECT_FALSE(keyExists(Hive::LocalMachine, "K\\A"));
}

// A section name ending in a blank behind a stray separator names the key without the blank,
// before the hive is first written back as after: the file cannot hold the blank, so a key
// that kept it moved to another name at the next write. A new key cannot be given one.
TEST(Registry, APathKeepsNoBlankAtItsEnds) {
    test::TempMachineRoot root;
    root.writeHostFile(hivePath(Hive::LocalMachine),
                       "[Software\\Key \\]\r\nv=1\r\n[\x0f \\    \r\nw=2\r\n[\\  \\[     \nv=t003v\r\n");
    // The same reads are checked on the hand-written file and again after writeString has
    // rewritten it, so writing back keeps these names.
    for (const char* moment : {"as written by hand", "after a write"}) {
        SCOPED_TRACE(moment);
        EXPECT_EQ(readString(Hive::LocalMachine, "Software\\Key", "v", 16), std::optional<std::string>("1"));
        EXPECT_EQ(readString(Hive::LocalMachine, "\x0f", "w", 16), std::optional<std::string>("2"));
        EXPECT_EQ(readString(Hive::LocalMachine, "[", "v", 16), std::optional<std::string>("t003v"));
        // The name with the trailing blank is never a key.
        EXPECT_FALSE(keyExists(Hive::LocalMachine, "Software\\Key "));
        ASSERT_TRUE(writeString(Hive::LocalMachine, "Software\\Other", "x", "y"));
    }
    // A blank at either end, or a blank or tab before a trailing separator, is refused with
    // ERROR_INVALID_PARAMETER_CODE rather than stored under a changed name.
    for (const char* path : {"Software\\New ", " Software\\New", "Software\\New\t\\"}) {
        Status status = ERROR_SUCCESS;
        EXPECT_EQ(Key::create(Hive::LocalMachine, path, sec::KEY_ALL_ACCESS, &status), nullptr) << path;
        EXPECT_EQ(status, ERROR_INVALID_PARAMETER_CODE) << path;
    }
}

}  // namespace
}  // namespace kvx::platform::registry
