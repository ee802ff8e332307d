/*
 * Keeps secrets and passwords in INI profile values, in two stored forms told apart by prefix.
 * Secrets are encrypted with libsodium's secretbox under a per-machine key kept in a file under
 * the machine root. Passwords become Argon2id digests of their text with ASCII letters
 * lower-cased. The key file is created on first use and afterwards only read. readProtectedSecret
 * and verifyStoredPassword rewrite clear-text values they find into the stored form. Temporary
 * copies of the key and of clear text are wiped with sodium_memzero before release.
 */
#include "common/secrets.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/fs/machine_root.h"
#include "platform/profile/profile.h"

namespace kvx {

namespace {

namespace fs = std::filesystem;

// Large enough for the stored form of any password a dialog accepts.
constexpr std::size_t kStoredCapacity = 4096;

bool sodiumReady() {
    // sodium_init runs once, on the first call; a failure is remembered and every later call
    // returns false.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A byte buffer that is wiped when it goes away.
class SecretBuffer {
public:
    explicit SecretBuffer(std::size_t size) : bytes_(size) {}
    // Wiped before the vector frees its memory; copying is deleted so no unwiped duplicate exists.
    ~SecretBuffer() { sodium_memzero(bytes_.data(), bytes_.size()); }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
};

using MachineKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Holds the key for one operation and wipes it on every return path, including early failures.
class KeyHolder {
public:
    KeyHolder() = default;
    ~KeyHolder() { sodium_memzero(key_.data(), key_.size()); }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    MachineKey& key() { return key_; }

private:
    MachineKey key_{};
};

fs::path keyFilePath() { return platform::machineRoot() / ".kvx" / "machine.key"; }

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// Reads an existing key file; a file of the wrong size is damaged and yields false (it is
// never replaced: a new key would make every value protected with the old one unreadable).
bool readKeyFile(const fs::path& path, MachineKey& key) {
    std::error_code ec;
    // Whoever left the key readable by others, it is readable by its owner only from now on.
    fs::permissions(path, kOwnerOnly, fs::perm_options::replace, ec);
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // One byte more than a key is read, so a longer file shows as a count above the key size and
    // is rejected, as is a shorter one.
    std::array<char, crypto_secretbox_KEYBYTES + 1> raw{};
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    const bool exact = static_cast<std::size_t>(in.gcount()) == key.size();
    if (exact) std::copy_n(reinterpret_cast<const unsigned char*>(raw.data()), key.size(), key.begin());
    sodium_memzero(raw.data(), raw.size());
    return exact;
}

// Gives 2 × bytes hex digits; the string is one longer for the terminator sodium_bin2hex writes,
// then trimmed. 8 bytes give 16 digits.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

// The machine's key, created on first use. Two processes creating it at once agree on one
// key: each writes its own temporary file and links it into place, and the loser reads the
// winner's key.
bool machineKey(MachineKey& key) {
    const fs::path path = keyFilePath();
    std::error_code ec;
    // An existing file decides the key; its read result is returned as is.
    if (fs::exists(path, ec)) return readKeyFile(path, key);

    const fs::path folder = path.parent_path();
    fs::create_directories(folder, ec);
    if (ec) return false;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);

    // The key is drawn before any file exists. A process that loses the race overwrites it by
    // reading the winner's file.
    randombytes_buf(key.data(), key.size());
    const fs::path temp = folder / ("machine.key." + randomHex(8) + ".tmp");
    {
        // Created empty and restricted before the key is written into it.
        std::ofstream create(temp, std::ios::binary | std::ios::trunc);
        if (!create) return false;
    }
    // The key is written only after the owner-only permission took hold.
    fs::permissions(temp, kOwnerOnly, fs::perm_options::replace, ec);
    bool written = !ec;
    if (written) {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
        out.close();
        written = static_cast<bool>(out);
    }
    if (!written) {
        fs::remove(temp, ec);
        return false;
    }
    // Linking fails when the path exists, so only one process's file becomes the key. When linking
    // fails and no key file exists, a rename is tried instead.
    fs::create_hard_link(temp, path, ec);
    if (ec && !fs::exists(path)) {
        std::error_code renameError;
        fs::rename(temp, path, renameError);
        if (!renameError) return true;
    }
    std::error_code ignored;
    fs::remove(temp, ignored);
    // The link succeeded, so the key written here is the one in place.
    if (!ec) return true;
    // Another process put its key in place first.
    return readKeyFile(path, key);
}

// ASCII only: other bytes, including UTF-8 sequences, are kept, so non-ASCII letters stay
// case-sensitive.
std::string foldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A stored digest names its own cost. One that asks for far more than this system ever
// writes would let whoever can edit the INI file stall or exhaust the verifying process.
bool digestCostAcceptable(std::string_view digest) {
    unsigned long version = 0;
    unsigned long memoryKiB = 0;
    unsigned long passes = 0;
    unsigned long lanes = 0;
    const std::string text(digest);
    // The header must parse in full. Example: m=65536,t=2,p=1, which DigestPassword's interactive
    // limits write, passes against at most 262144 KiB, 12 passes and exactly one lane.
    if (std::sscanf(text.c_str(), "$argon2id$v=%lu$m=%lu,t=%lu,p=%lu$", &version, &memoryKiB, &passes, &lanes) != 4) {
        return false;
    }
    constexpr unsigned long kMaxMemoryKiB = crypto_pwhash_argon2id_MEMLIMIT_MODERATE / 1024;
    constexpr unsigned long kMaxPasses = crypto_pwhash_argon2id_OPSLIMIT_MODERATE * 4;
    return memoryKiB <= kMaxMemoryKiB && passes <= kMaxPasses && lanes == 1;
}

void wipe(std::string& text) {
    // Wiped before clear, since clear keeps the same buffer.
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace

bool isProtectedForm(std::string_view stored) { return stored.starts_with(kProtectedMarker); }

bool isDigestForm(std::string_view stored) { return stored.starts_with(kDigestMarker); }

// Stored as the marker plus base64 of the nonce followed by the box, MAC and ciphertext. A fresh
// random nonce per call makes equal texts give different stored values. Empty text gives a box of
// MAC bytes only.
std::optional<std::string> ProtectSecret(std::string_view clearText) {
    if (!sodiumReady()) return std::nullopt;
    KeyHolder holder;
    if (!machineKey(holder.key())) return std::nullopt;

    const std::size_t boxSize = crypto_secretbox_MACBYTES + clearText.size();
    std::vector<unsigned char> blob(crypto_secretbox_NONCEBYTES + boxSize);
    unsigned char* nonce = blob.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(blob.data() + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(clearText.data()), clearText.size(), nonce,
                              holder.key().data()) != 0) {
        return std::nullopt;
    }

    // The encoded length counts the terminator, hence the resize below.
    const std::size_t encodedSize = sodium_base64_ENCODED_LEN(blob.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string encoded(encodedSize, '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), blob.data(), blob.size(), sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encodedSize - 1);  // drop the terminator
    return std::string(kProtectedMarker) + encoded;
}

std::optional<std::string> RevealSecret(std::string_view stored) {
    if (!isProtectedForm(stored) || !sodiumReady()) return std::nullopt;
    const std::string_view encoded = stored.substr(kProtectedMarker.size());

    // Four base64 characters hold three bytes; the extra three cover a final partial group.
    std::vector<unsigned char> blob(encoded.size() / 4 * 3 + 3);
    std::size_t blobSize = 0;
    const char* end = nullptr;
    // Any character left undecoded counts as a failure, not just a bad one.
    if (sodium_base642bin(blob.data(), blob.size(), encoded.data(), encoded.size(), nullptr, &blobSize, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != encoded.data() + encoded.size()) {
        return std::nullopt;
    }
    // Shorter than nonce plus MAC cannot be a box, and the size arithmetic below relies on this
    // check.
    if (blobSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;

    KeyHolder holder;
    if (!machineKey(holder.key())) return std::nullopt;
    const unsigned char* nonce = blob.data();
    const unsigned char* box = blob.data() + crypto_secretbox_NONCEBYTES;
    const std::size_t boxSize = blobSize - crypto_secretbox_NONCEBYTES;
    SecretBuffer clear(boxSize - crypto_secretbox_MACBYTES);
    // A wrong key or any change to nonce or box fails authentication and yields nullopt.
    if (crypto_secretbox_open_easy(clear.data(), box, boxSize, nonce, holder.key().data()) != 0) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(clear.data()), clear.size());
}

// Argon2id at libsodium's interactive limits over the folded password. The digest string names its
// own cost and salt, so verification needs nothing else.
std::optional<std::string> DigestPassword(std::string_view password) {
    if (!sodiumReady()) return std::nullopt;
    std::string folded = foldCase(password);
    std::array<char, crypto_pwhash_STRBYTES> out{};
    const int rc = crypto_pwhash_str_alg(out.data(), folded.data(), folded.size(),
                                         crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                         crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
    wipe(folded);
    if (rc != 0) return std::nullopt;
    return std::string(out.data());
}

bool VerifyPassword(std::string_view digest, std::string_view candidate) {
    // A digest shorter than STRBYTES leaves room for the terminator the copy below relies on. The
    // cost is checked before any hashing starts.
    if (!isDigestForm(digest) || digest.size() >= crypto_pwhash_STRBYTES || !digestCostAcceptable(digest) ||
        !sodiumReady()) {
        return false;
    }
    std::array<char, crypto_pwhash_STRBYTES> terminated{};
    std::copy(digest.begin(), digest.end(), terminated.begin());
    std::string folded = foldCase(candidate);
    const bool ok = crypto_pwhash_str_verify(terminated.data(), folded.data(), folded.size()) == 0;
    wipe(folded);
    return ok;
}

bool passwordsEqualIgnoringCase(std::string_view a, std::string_view b) {
    // Lengths are compared before folding; sodium_memcmp then takes the same time wherever the
    // texts differ.
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    std::string foldedA = foldCase(a);
    std::string foldedB = foldCase(b);
    const bool equal = sodium_memcmp(foldedA.data(), foldedB.data(), foldedA.size()) == 0;
    wipe(foldedA);
    wipe(foldedB);
    return equal;
}

std::optional<std::string> readProtectedSecret(std::string_view file, std::string_view section,
                                               std::string_view key, std::string_view fallback) {
    // An empty or missing value yields fallback; a protected value is decrypted, giving nullopt
    // when that fails.
    std::string stored = platform::profile::readText(file, section, key, "", kStoredCapacity);
    if (stored.empty()) return std::string(fallback);
    if (isProtectedForm(stored)) return RevealSecret(stored);

    // Clear text from an older installation: keep using it, but never leave it in the file.
    if (auto protectedForm = ProtectSecret(stored)) {
        platform::profile::writeText(file, section, key, *protectedForm);
    }
    return stored;
}

bool storeProtectedSecret(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view clearText) {
    auto protectedForm = ProtectSecret(clearText);
    // True only if both encryption and the write succeed.
    return protectedForm && platform::profile::writeText(file, section, key, *protectedForm);
}

bool verifyStoredPassword(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view candidate, std::string_view initialPassword) {
    std::string stored = platform::profile::readText(file, section, key, "", kStoredCapacity);
    // An empty stored value means no password has been set, so the candidate is compared with
    // initialPassword, ignoring case.
    if (stored.empty()) return passwordsEqualIgnoringCase(candidate, initialPassword);
    if (isDigestForm(stored)) return VerifyPassword(stored, candidate);

    // Clear text from an older installation: answer from it, then replace it by its digest.
    const bool match = passwordsEqualIgnoringCase(candidate, stored);
    if (auto digest = DigestPassword(stored)) {
        platform::profile::writeText(file, section, key, *digest);
    }
    wipe(stored);
    return match;
}

bool storePasswordDigest(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view password) {
    auto digest = DigestPassword(password);
    // True only if hashing and the write both succeed.
    return digest && platform::profile::writeText(file, section, key, *digest);
}

}  // namespace kvx
