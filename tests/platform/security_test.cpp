/*
 * Checks the DACL helpers through case tables: merging one explicit-access entry into a list,
 * deciding whether a caller's SIDs get a desired mask, and writing and reading a list as SDDL.
 * Each row's name is streamed into its failure message, so a failing row names itself. The access
 * check runs with a fixed SID list and the registry-key generic mapping, then once more with the
 * process's own SIDs while it acts as the system.
 */
#include <gtest/gtest.h>

#include "platform/base/security.h"

namespace kvx::platform::security {
namespace {

// The caller for most access checks is a member of Everyone and Administrators but not
// LocalSystem, so only entries for those two trustees apply to it.
const std::vector<std::string> kAdmin = {std::string(kEveryoneSid), std::string(kAdministratorsSid)};

TEST(Security, MergesEntriesAsSetEntriesInAclDoes) {
    const Dacl old{{{true, std::string(kEveryoneSid), KEY_READ, CONTAINER_INHERIT_ACE},
                    {true, std::string(kLocalSystemSid), KEY_ALL_ACCESS, CONTAINER_INHERIT_ACE}}};
    struct Case {
        const char* what;
        ExplicitAccess entry;
        Dacl expected;
    };
    // The expected lists show the merge rules: Set drops the trustee's entries and appends the new
    // one at the end, Grant ORs rights into the trustee's entry with the same flags, Deny goes in
    // front, and Revoke drops every entry of the trustee.
    const std::vector<Case> cases = {
        {"set replaces the trustee's entries",
         {std::string(kEveryoneSid), GENERIC_ALL, AccessMode::Set, SUB_CONTAINERS_AND_OBJECTS_INHERIT},
         {{{true, std::string(kLocalSystemSid), KEY_ALL_ACCESS, CONTAINER_INHERIT_ACE},
           {true, std::string(kEveryoneSid), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT}}}},
        {"grant adds rights to a matching entry",
         {std::string(kEveryoneSid), KEY_SET_VALUE, AccessMode::Grant, CONTAINER_INHERIT_ACE},
         {{{true, std::string(kEveryoneSid), KEY_READ | KEY_SET_VALUE, CONTAINER_INHERIT_ACE},
           {true, std::string(kLocalSystemSid), KEY_ALL_ACCESS, CONTAINER_INHERIT_ACE}}}},
        {"deny goes first",
         {std::string(kAdministratorsSid), DELETE, AccessMode::Deny, 0},
         {{{false, std::string(kAdministratorsSid), DELETE, 0},
           {true, std::string(kEveryoneSid), KEY_READ, CONTAINER_INHERIT_ACE},
           {true, std::string(kLocalSystemSid), KEY_ALL_ACCESS, CONTAINER_INHERIT_ACE}}}},
        {"revoke removes",
         {std::string(kEveryoneSid), 0, AccessMode::Revoke, 0},
         {{{true, std::string(kLocalSystemSid), KEY_ALL_ACCESS, CONTAINER_INHERIT_ACE}}}},
    };
    for (const auto& c : cases) {
        const ExplicitAccess entries[] = {c.entry};
        EXPECT_EQ(setEntriesInAcl(entries, &old), c.expected) << c.what;
    }
}

TEST(Security, ChecksAccessWithGenericRightsMappedAndDenyFirst) {
    // LocalSystem holds every key right and Administrators only KEY_READ, so kAdmin may read this
    // key but not delete it.
    const Dacl systemOnly{{{true, std::string(kLocalSystemSid), KEY_ALL_ACCESS, 0},
                           {true, std::string(kAdministratorsSid), KEY_READ, 0}}};
    const Dacl generic{{{true, std::string(kEveryoneSid), GENERIC_ALL, 0}}};
    const Dacl denied{{{false, std::string(kEveryoneSid), DELETE, 0}, {true, std::string(kEveryoneSid), GENERIC_ALL, 0}}};
    // KEY_READ is READ_CONTROL plus query, enumerate and notify, and neither entry covers it
    // alone, so the check must OR the rights of all matching entries before comparing.
    const Dacl split{{{true, std::string(kEveryoneSid), KEY_QUERY_VALUE, 0},
                      {true, std::string(kAdministratorsSid), KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | READ_CONTROL, 0}}};
    const Dacl empty;
    struct Case {
        const char* what;
        const Dacl* dacl;
        AccessMask desired;
        bool granted;
    };
    // Generic rights on both sides are mapped through kKeyMapping, which is why GENERIC_ALL in an
    // entry covers a GENERIC_WRITE request; a denied right blocks only itself.
    const std::vector<Case> cases = {
        {"null DACL grants all", nullptr, KEY_ALL_ACCESS, true},
        {"read of a system key", &systemOnly, KEY_READ, true},
        {"delete of a system key", &systemOnly, DELETE, false},
        {"generic all in the entry", &generic, KEY_ALL_ACCESS, true},
        {"generic write asked", &generic, GENERIC_WRITE, true},
        {"deny before allow", &denied, DELETE, false},
        {"deny leaves other rights", &denied, KEY_SET_VALUE, true},
        {"rights collected over entries", &split, KEY_READ, true},
        {"empty list grants nothing", &empty, KEY_QUERY_VALUE, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accessGranted(c.dacl, kAdmin, c.desired, kKeyMapping), c.granted) << c.what;
    }
    // The system holds its own SID.
    ActAsSystem system;
    // The full-access request passes only because, while the ActAsSystem object lives,
    // callerSids() includes LocalSystem.
    EXPECT_TRUE(accessGranted(&systemOnly, callerSids(), KEY_ALL_ACCESS, kKeyMapping));
}

TEST(Security, SddlReadsBackExactly) {
    const Dacl dacl{{{false, "S-1-5-21-1-2-3-1001", DELETE, 0},
                     {true, std::string(kEveryoneSid), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT | INHERITED_ACE},
                     {true, std::string(kLocalSystemSid), KEY_ALL_ACCESS, CONTAINER_INHERIT_ACE}}};
    // Entries keep their order; masks are written as eight hex digits, flags as SDDL letters such
    // as OI, CI and ID, and SIDs in S- form.
    const std::string text = toSddl(dacl);
    EXPECT_EQ(text, "D:(D;;0x00010000;;;S-1-5-21-1-2-3-1001)(A;OICIID;0x10000000;;;S-1-1-0)(A;CI;0x000f003f;;;S-1-5-18)");
    EXPECT_EQ(fromSddl(text), std::optional<Dacl>(dacl));
    EXPECT_EQ(fromSddl("D:"), std::optional<Dacl>(Dacl{}));
    // Refused forms: a wrong header, a missing closing parenthesis, an unknown entry type, unknown
    // flags, a mask without 0x, and a SID alias in place of S- form.
    for (const char* bad : {"", "X:(A;;0x1;;;S-1-1-0)", "D:(A;;0x1;;;S-1-1-0", "D:(Q;;0x1;;;S-1-1-0)",
                            "D:(A;ZZ;0x1;;;S-1-1-0)", "D:(A;;12;;;S-1-1-0)", "D:(A;;0x1;;;WD)"}) {
        EXPECT_EQ(fromSddl(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace kvx::platform::security
