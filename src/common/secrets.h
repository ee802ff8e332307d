// The two secrets the deliverables keep in INI values: the audit database password
// (reversible, "protected") and the administrator password (one-way, "digest").
//
// Protected form: "KVXSB1:" followed by base64 (standard alphabet, padded) of a 24-byte
// nonce and the XSalsa20-Poly1305 secretbox of the text. The key is 32 random bytes per
// machine in <machine root>/.kvx/machine.key, created on first use, readable and writable by
// its owner only — the stand-in for the platform's local-machine data protection: any
// program of this machine can reveal the value, a copy of the INI file alone cannot.
//
// Digest form: the Argon2id string of libsodium's crypto_pwhash_str (it starts with
// "$argon2id$" and carries its own salt and limits), at the interactive limits. Before
// digesting or comparing, ASCII letters are folded to lower case, so "Abc1" and "aBC1" are
// one password; other characters (including non-ASCII letters) are compared as they are.
//
// None of these routines writes a secret to a trace, a log or a file in clear text.
// Failures (no key, a damaged or foreign stored form, no memory) are std::nullopt / false,
// never a value that looks real.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::string_view kProtectedMarker = "KVXSB1:";
inline constexpr std::string_view kDigestMarker = "$argon2id$";

std::optional<std::string> ProtectSecret(std::string_view clearText);
std::optional<std::string> RevealSecret(std::string_view stored);

std::optional<std::string> DigestPassword(std::string_view password);
bool VerifyPassword(std::string_view digest, std::string_view candidate);

bool isProtectedForm(std::string_view stored);
bool isDigestForm(std::string_view stored);

// Equality of two passwords ignoring ASCII letter case, in time independent of where they differ.
bool passwordsEqualIgnoringCase(std::string_view a, std::string_view b);

// ---- Secrets kept in INI files (`file` is a Windows path) ----
//
// A value that an older installation left in clear text is turned into the stored form on
// first use: the readers below rewrite the key and carry on with the clear value.

// The reversible secret of [section] key. A missing or empty key gives `fallback`. A value
// in protected form is revealed (std::nullopt when that fails: the value is not guessed). Any
// other value is clear text: it is rewritten in protected form and returned.
std::optional<std::string> readProtectedSecret(std::string_view file, std::string_view section,
                                               std::string_view key, std::string_view fallback);

// Writes `clearText` in protected form. False when it cannot be protected or written.
bool storeProtectedSecret(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view clearText);

// Whether `candidate` is the password whose verifier is [section] key. A missing or empty key
// means `initialPassword` applies. A digest is verified. Any other value is a clear-text
// password: it is compared ignoring case and the key is rewritten as its digest.
bool verifyStoredPassword(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view candidate, std::string_view initialPassword);

// Writes the digest of `password`. False when it cannot be digested or written.
bool storePasswordDigest(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view password);

}  // namespace kvx
