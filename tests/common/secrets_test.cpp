/*
 * Tests the secrets module through its public calls. ProtectSecret and RevealSecret turn a value
 * into a marker-prefixed base64 form of nonce, tag and ciphertext, under a 32-byte key file that
 * the first protection creates. DigestPassword and VerifyPassword work with argon2id digests that
 * fold ASCII case. The store, read and verify helpers apply both to keys in a profile file and
 * handle missing, empty and older clear values. Each fixture gets a fresh machine root, so every
 * test starts with no key. decodeStored and encodeStored use libsodium directly, so they check and
 * forge the stored layout without the code under test.
 */
#include "common/secrets.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/base/trace.h"
#include "platform/fs/machine_root.h"
#include "platform/profile/profile.h"
#include "support/temp_machine_root.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
namespace profile = platform::profile;

// A Windows-style path; the fixture creates its folder under the temporary machine root.
constexpr const char* kIni = "C:\\secrets\\P_RES.DAT";

// Recomputed on each call, because the machine root differs per test and inside a nested
// TempMachineRoot.
fs::path keyFile() { return platform::machineRoot() / ".kvx" / "machine.key"; }

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty string, since the stream
    // just fails.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes the stored form independently of the code under test.
std::string decodeStored(const std::string& stored) {
    // The caller must pass a string at least as long as the marker, or substr throws.
    const std::string b64 = stored.substr(kProtectedMarker.size());
    // Base64 never decodes to more bytes than its text has, so this buffer is large enough; len
    // then reports the true size.
    std::string bin(b64.size(), '\0');
    size_t len = 0;
    EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bin.data()), bin.size(), b64.data(), b64.size(),
                                nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    bin.resize(len);
    return bin;
}

std::string encodeStored(const std::string& bin) {
    std::string b64(sodium_base64_ENCODED_LEN(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes, so that
    // byte is dropped.
    b64.pop_back();
    return std::string(kProtectedMarker) + b64;
}

class SecretsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init returns 0 on first success, 1 if already initialised and -1 on failure, so
        // >= 0 accepts both good outcomes.
        ASSERT_GE(sodium_init(), 0);
        // Creates the folder of kIni under the temporary root, so profile writes to that path have
        // somewhere to land.
        fs::create_directories(root_.host("C:\\secrets"));
    }
    // One root per test, so key files and profile files never carry over between tests.
    test::TempMachineRoot root_;
};

TEST_F(SecretsTest, ProtectedValueRevealsToTheSameTextWithAFreshNonceEachTime) {
    // The values cover digits, the empty string, multibyte UTF-8 with separator characters, and a
    // 300-byte value.
    for (const std::string& secret : {std::string("30497712"), std::string(), std::string("密码 with spaces ;]="),
                                      std::string(300, 'x')}) {
        SCOPED_TRACE(secret);
        auto first = ProtectSecret(secret);
        auto second = ProtectSecret(secret);
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->starts_with("KVXSB1:"));
        // The two protected forms of one value differ, because each call draws a new nonce.
        EXPECT_NE(*first, *second);
        EXPECT_EQ(RevealSecret(*first), secret);
        EXPECT_EQ(RevealSecret(*second), secret);
        // nonce (24) + MAC (16) + text, decoded without the code under test
        const std::string blob = decodeStored(*first);
        // There is no padding or length prefix, so the empty secret decodes to exactly 40 bytes.
        EXPECT_EQ(blob.size(), 24u + 16u + secret.size());
        if (!secret.empty()) {
            // The plaintext bytes must not appear anywhere in the decoded blob.
            EXPECT_EQ(blob.find(secret), std::string::npos);
        }
    }
}

TEST_F(SecretsTest, TheKeyIsCreatedOnceAndReadableByItsOwnerOnly) {
    // The key must not exist until the first ProtectSecret.
    ASSERT_FALSE(fs::exists(keyFile()));
    ASSERT_TRUE(ProtectSecret("a"));
    ASSERT_TRUE(fs::exists(keyFile()));
    EXPECT_EQ(fs::file_size(keyFile()), 32u);
    // The key file is mode 0600, and the check on the next line requires its folder to have no
    // group or other bits.
    EXPECT_EQ(fs::status(keyFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(keyFile().parent_path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    const std::string key = readBytes(keyFile());
    ASSERT_TRUE(ProtectSecret("b"));
    // The second call reuses the stored key instead of writing a new one.
    EXPECT_EQ(readBytes(keyFile()), key);
}

// Several components may protect their first value at the same moment on a new machine;
// they must all end up with the one key that stays in the file.
TEST_F(SecretsTest, ConcurrentFirstUsesAgreeOnOneKey) {
    constexpr int kWorkers = 8;
    std::vector<std::optional<std::string>> stored(kWorkers);
    {
        std::vector<std::thread> workers;
        for (int i = 0; i < kWorkers; ++i) {
            // Each worker writes only its own slot, so the vector needs no lock; all threads are
            // joined before any slot is read.
            workers.emplace_back([&stored, i] { stored[i] = ProtectSecret("value" + std::to_string(i)); });
        }
        for (auto& w : workers) w.join();
    }
    for (int i = 0; i < kWorkers; ++i) {
        ASSERT_TRUE(stored[i]) << i;
        // Every value reveals with the one key left in the file, so no worker encrypted under a
        // key that was later replaced.
        EXPECT_EQ(RevealSecret(*stored[i]), "value" + std::to_string(i));
    }
    // No temporary key file is left behind.
    int keyFiles = 0;
    for (const auto& entry : fs::directory_iterator(keyFile().parent_path())) {
        // Counts every entry whose name starts with the key file's name, so a leftover temporary
        // file would raise the count above one.
        if (entry.path().filename().string().starts_with("machine.key")) ++keyFiles;
    }
    EXPECT_EQ(keyFiles, 1);
}

TEST_F(SecretsTest, AKeyLeftReadableByOthersIsRestrictedOnUse) {
    ASSERT_TRUE(ProtectSecret("a"));
    // Widens the mode with group and other read; the next use must narrow it back to owner read
    // and write.
    fs::permissions(keyFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    ASSERT_TRUE(ProtectSecret("b"));
    EXPECT_EQ(fs::status(keyFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SecretsTest, StoredSecretNeverAppearsInClearInTheFileOrTheTraces) {
    platform::TraceCapture traces;
    // Sets debug level 1 so that traces are written and can be searched for the secret.
    platform::setDebugLevel(1);
    const std::string secret = "Sup3rSecretDbPw";
    // IPHONENUMBER takes the encrypted form and TELEPHONENUMBER an argon2id digest of the same
    // secret.
    ASSERT_TRUE(storeProtectedSecret(kIni, "SETDRV", "IPHONENUMBER", secret));
    ASSERT_TRUE(storePasswordDigest(kIni, "SETDRV", "TELEPHONENUMBER", secret));
    EXPECT_EQ(readProtectedSecret(kIni, "SETDRV", "IPHONENUMBER", "x"), secret);
    EXPECT_TRUE(verifyStoredPassword(kIni, "SETDRV", "TELEPHONENUMBER", secret, "0000"));

    const std::string bytes = root_.readHostFile(kIni);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(secret), std::string::npos) << bytes;
    // The lowercase spelling is checked too, because verification folds case and a folded copy
    // could otherwise leak.
    EXPECT_EQ(bytes.find("sup3rsecretdbpw"), std::string::npos) << bytes;
    EXPECT_FALSE(traces.contains(secret));
    EXPECT_FALSE(traces.contains("sup3rsecretdbpw"));
}

TEST_F(SecretsTest, AnotherMachinesKeyCannotRevealTheValue) {
    auto stored = ProtectSecret("30497712");
    ASSERT_TRUE(stored);
    {
        // Inside this scope the machine root is another temporary one with a different key. Once
        // it ends, the first root and its key apply again.
        test::TempMachineRoot otherMachine;
        EXPECT_EQ(RevealSecret(*stored), std::nullopt);
    }
    EXPECT_EQ(RevealSecret(*stored), "30497712");
}

TEST_F(SecretsTest, DamagedOrForeignStoredFormsFailWithoutAValue) {
    auto stored = ProtectSecret("30497712");
    ASSERT_TRUE(stored);
    std::string blob = decodeStored(*stored);
    std::string flippedCipher = blob;
    // Flipping the low bit of the last byte changes the ciphertext. The 0x80 flip on byte 0 below
    // changes the nonce, and both must fail authentication.
    flippedCipher.back() = static_cast<char>(flippedCipher.back() ^ 0x01);
    std::string flippedNonce = blob;
    flippedNonce[0] = static_cast<char>(flippedNonce[0] ^ 0x80);

    const std::string cases[] = {
        "30497712",                                    // no marker
        "KVXSB1:",                                     // nothing after it
        "KVXSB1:!!!!not base64!!!!",                   // not base64
        "KVXSB1:QUJD",                                 // shorter than a nonce and a tag
        encodeStored(std::string(40, '\0')),           // right shape, no valid tag
        encodeStored(flippedCipher),                   // one bit of the text changed
        encodeStored(flippedNonce),                    // one bit of the nonce changed
        encodeStored(blob.substr(0, blob.size() - 1)), // cut short
        stored->substr(0, stored->size() - 4),         // base64 cut short
        *stored + "AAAA",                              // trailing data
        std::string("KVXSB1:") + std::string(5000, 'A'),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.substr(0, 40));
        EXPECT_EQ(RevealSecret(c), std::nullopt);
    }
}

TEST_F(SecretsTest, ADamagedKeyFileIsNeverReplaced) {
    fs::create_directories(keyFile().parent_path());
    { std::ofstream(keyFile(), std::ios::binary) << "short"; }
    EXPECT_EQ(ProtectSecret("a"), std::nullopt);
    EXPECT_EQ(RevealSecret("KVXSB1:" + std::string(64, 'A')), std::nullopt);
    // Both calls above failed rather than regenerating the key, and the file still holds exactly
    // what was written.
    EXPECT_EQ(readBytes(keyFile()), "short");
}

TEST_F(SecretsTest, DigestVerifiesInEitherLetterCaseAndRejectsOthers) {
    auto digest = DigestPassword("Admin42x");
    ASSERT_TRUE(digest);
    // The digest is a PHC-style string that starts with the algorithm name.
    EXPECT_TRUE(digest->starts_with("$argon2id$"));
    // A substring of the password must not appear in the digest.
    EXPECT_EQ(digest->find("dmin42"), std::string::npos);
    // Two digests of one password differ, because each takes a new salt.
    EXPECT_NE(*digest, *DigestPassword("Admin42x"));  // salted

    const struct {
        const char* candidate;
        bool accepted;
    } cases[] = {
        {"Admin42x", true}, {"admin42x", true}, {"ADMIN42X", true}, {"aDmIn42X", true},
        {"Admin42", false}, {"Admin42xx", false}, {"Admin43x", false}, {"", false}, {" Admin42x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(VerifyPassword(*digest, c.candidate), c.accepted);
    }
}

TEST_F(SecretsTest, FoldingIsAsciiOnly) {
    auto digest = DigestPassword("Ärger");
    ASSERT_TRUE(digest);
    // Only ASCII letters fold. "ÄRGER" keeps the Ä and differs only in ASCII case, so it matches,
    // while "ärger" changes Ä to ä and is rejected.
    EXPECT_TRUE(VerifyPassword(*digest, "ÄRGER"));
    EXPECT_FALSE(VerifyPassword(*digest, "ärger"));
    EXPECT_TRUE(passwordsEqualIgnoringCase("AbC9", "aBc9"));
    EXPECT_FALSE(passwordsEqualIgnoringCase("AbC9", "aBc8"));
    EXPECT_FALSE(passwordsEqualIgnoringCase("AbC9", "AbC"));
    // Strings of different length never match, and two empty strings are equal.
    EXPECT_TRUE(passwordsEqualIgnoringCase("", ""));
}

TEST_F(SecretsTest, GarbageDigestsAreRejectedWithoutCrashing) {
    // The inputs cover empty text, a non-digest, the bare prefix, truncated parameters, an
    // out-of-range memory cost, excessive costs and a long tail.
    for (std::string garbage : {std::string(""), std::string("0000"), std::string("$argon2id$"),
                                std::string("$argon2id$v=19$m=65536,t=2,p=1$garbage"),
                                std::string("$argon2id$v=19$m=999999999999,t=2,p=1$c2FsdA$aGFzaA"),
                                // Costs far beyond what is ever written: refused before any work.
                                std::string("$argon2id$v=19$m=4194304,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo"),
                                std::string("$argon2id$v=19$m=65536,t=4000000000,p=1$c2FsdHNhbHRzYWx0$aGFzaA"),
                                std::string("$argon2id$") + std::string(400, 'z')}) {
        SCOPED_TRACE(garbage);
        // Each garbage digest is tried with both a plausible password and the empty one.
        EXPECT_FALSE(VerifyPassword(garbage, "0000"));
        EXPECT_FALSE(VerifyPassword(garbage, ""));
    }
}

TEST_F(SecretsTest, MissingKeysGiveTheInitialValues) {
    // With the key absent, the read returns the given initial value, and verification compares the
    // candidate with the initial password.
    EXPECT_EQ(readProtectedSecret(kIni, "SETDRV", "IPHONENUMBER", "30497712"), "30497712");
    EXPECT_TRUE(verifyStoredPassword(kIni, "SETDRV", "TELEPHONENUMBER", "1234", "1234"));
    EXPECT_FALSE(verifyStoredPassword(kIni, "SETDRV", "TELEPHONENUMBER", "1235", "1234"));
    // An empty value counts as missing.
    ASSERT_TRUE(profile::writeText(kIni, "SETDRV", "TELEPHONENUMBER", ""));
    ASSERT_TRUE(profile::writeText(kIni, "SETDRV", "IPHONENUMBER", ""));
    // After an empty value is written, both calls behave as if the key were absent.
    EXPECT_TRUE(verifyStoredPassword(kIni, "SETDRV", "TELEPHONENUMBER", "1234", "1234"));
    EXPECT_EQ(readProtectedSecret(kIni, "SETDRV", "IPHONENUMBER", "30497712"), "30497712");
    // Reading wrote nothing.
    EXPECT_EQ(profile::readText(kIni, "SETDRV", "IPHONENUMBER", "?", 100), "");
}

TEST_F(SecretsTest, ClearDatabasePasswordFromAnOlderInstallationIsProtectedOnFirstUse) {
    // A clear value as an older installation left it. The first read returns it and rewrites that
    // key in protected form.
    root_.writeHostFile(kIni, "[SETDRV]\r\nPAPER_USERDEFINED=User Defined Size\r\nIPHONENUMBER=OldClear99\r\n");
    EXPECT_EQ(readProtectedSecret(kIni, "SETDRV", "IPHONENUMBER", "30497712"), "OldClear99");

    const std::string bytes = root_.readHostFile(kIni);
    EXPECT_EQ(bytes.find("OldClear99"), std::string::npos) << bytes;
    const std::string stored = profile::readText(kIni, "SETDRV", "IPHONENUMBER", "", 4096);
    EXPECT_TRUE(stored.starts_with("KVXSB1:"));
    EXPECT_EQ(RevealSecret(stored), "OldClear99");
    // The line before it is left alone.
    EXPECT_NE(bytes.find("PAPER_USERDEFINED=User Defined Size\r\n"), std::string::npos);
    // The second use reads the protected form.
    EXPECT_EQ(readProtectedSecret(kIni, "SETDRV", "IPHONENUMBER", "30497712"), "OldClear99");
    // The second read leaves the stored form exactly as the first read wrote it.
    EXPECT_EQ(profile::readText(kIni, "SETDRV", "IPHONENUMBER", "", 4096), stored);
}

TEST_F(SecretsTest, ClearAdministratorPasswordIsDigestedOnFirstUseEvenWhenTheCandidateIsWrong) {
    root_.writeHostFile(kIni, "[SETDRV]\r\nTELEPHONENUMBER=AbCd\r\n");
    // Even a failed check replaces the clear password with a digest, so the clear text leaves the
    // file at once.
    EXPECT_FALSE(verifyStoredPassword(kIni, "SETDRV", "TELEPHONENUMBER", "wrong", "0000"));
    const std::string stored = profile::readText(kIni, "SETDRV", "TELEPHONENUMBER", "", 4096);
    EXPECT_TRUE(stored.starts_with("$argon2id$")) << stored;
    EXPECT_EQ(root_.readHostFile(kIni).find("AbCd"), std::string::npos);
    EXPECT_TRUE(verifyStoredPassword(kIni, "SETDRV", "TELEPHONENUMBER", "abcd", "0000"));
    EXPECT_TRUE(verifyStoredPassword(kIni, "SETDRV", "TELEPHONENUMBER", "ABCD", "0000"));
    // Once a stored value exists, the initial password "0000" no longer verifies.
    EXPECT_FALSE(verifyStoredPassword(kIni, "SETDRV", "TELEPHONENUMBER", "0000", "0000"));
}

TEST_F(SecretsTest, ClearAdministratorPasswordMatchesIgnoringCaseOnFirstUse) {
    root_.writeHostFile(kIni, "[SETDRV]\r\nTELEPHONENUMBER=AbCd\r\n");
    // The comparison against a clear stored value also ignores letter case.
    EXPECT_TRUE(verifyStoredPassword(kIni, "SETDRV", "TELEPHONENUMBER", "aBcD", "0000"));
}

TEST_F(SecretsTest, AnUnreadableProtectedValueIsNeitherGuessedNorRewritten) {
    // Drops the first seven characters of encodeStored's result and puts the literal prefix in
    // front, so the prefix appears once and the blob has no valid tag.
    const std::string garbage = "KVXSB1:" + encodeStored(std::string(48, '\x11')).substr(7);
    root_.writeHostFile(kIni, "[SETDRV]\r\nIPHONENUMBER=" + garbage + "\r\n");
    const std::string before = root_.readHostFile(kIni);
    // The read gives no value rather than the initial one, and it leaves the file unchanged byte
    // for byte.
    EXPECT_EQ(readProtectedSecret(kIni, "SETDRV", "IPHONENUMBER", "30497712"), std::nullopt);
    EXPECT_EQ(root_.readHostFile(kIni), before);
}

}  // namespace
}  // namespace kvx
