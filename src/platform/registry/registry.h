// The registry: keys and values of the local machine and the current user, kept in the
// machine root so that a test or a demo has a registry of its own, shared by every process
// of that root.
//
// Each hive is one INI file in the root ("C:\Windows\System32\config\HKLM.ini" and
// "...\HKCU.ini"): a key is a section named by its full path below the hive, a value is a
// line of that section, the default value of a key is named "@". A section name's stray
// separators and surrounding blanks are not part of the key's path; a path with a blank at
// either end cannot be created (ERROR_INVALID_PARAMETER). A string value is stored
// as its text, so the profile functions read it as another process would; other types, and
// strings that plain text cannot carry (line breaks, surrounding blanks or quotes, a text
// that looks like a typed value) use the forms of the platform's .reg files:
// "dword:0000001f" and "hex(N):61,00,...". A key's DACL, when it has one, is a comment line
// ";security=D:(...)" of its section, which profile readers skip. Keys are enumerated in
// the platform's order (names sorted without regard to case), values in the order they
// were first set. Key paths and value names compare without regard to letter case.
//
// Every call reads the hive under a lock file and every change replaces the file whole
// (written beside it and renamed over it), so processes of one root can share it.
//
// Access is checked: a key created while acting as the system (security.h) gets the
// system's DACL (system full access, administrators and everyone read), so a program can
// read it but cannot change or delete it until a DACL granting it was written; writing a
// DACL (WRITE_DAC) is always allowed to the administrator, who owns every key. Keys made by
// programs have no DACL (full access).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/security.h"

namespace kvx::platform::registry {

enum class Hive { LocalMachine, CurrentUser };

using Status = std::int32_t;  // LONG: 0 or a Windows error code

inline constexpr Status ERROR_SUCCESS = 0;
inline constexpr Status ERROR_FILE_NOT_FOUND_CODE = 2;
inline constexpr Status ERROR_ACCESS_DENIED_CODE = 5;
inline constexpr Status ERROR_INVALID_PARAMETER_CODE = 87;
inline constexpr Status ERROR_MORE_DATA_CODE = 234;
inline constexpr Status ERROR_NO_MORE_ITEMS = 259;
inline constexpr Status ERROR_CANTWRITE = 1013;
inline constexpr Status ERROR_KEY_DELETED = 1018;

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

// The Windows path of a hive's file in the current machine root.
std::string hivePath(Hive hive);

// The value `name` ("" for the key's default value) of key `keyPath` ("Software\..."),
// cut to `capacity` - 1 bytes like the platform's fixed buffers; std::nullopt when the key
// or the value is missing or is not a string.
std::optional<std::string> readString(Hive hive, std::string_view keyPath, std::string_view name,
                                      std::size_t capacity);

// Creates the key as needed and sets the string value. False when the hive file cannot be
// written or a key on the way refuses the change.
bool writeString(Hive hive, std::string_view keyPath, std::string_view name, std::string_view value);

// One value: its name, type and data bytes as the platform holds them (REG_SZ: the text
// and its terminating zero; REG_DWORD: four bytes little-endian; REG_MULTI_SZ: each text
// with its zero, then one more zero).
struct Value {
    std::string name;
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;

    static Value string(std::string_view name, std::string_view text);
    static Value dword(std::string_view name, std::uint32_t number);
    static Value multiString(std::string_view name, const std::vector<std::string>& texts);

    // The text of a REG_SZ / REG_EXPAND_SZ (up to its first zero), the number of a
    // REG_DWORD, the texts of a REG_MULTI_SZ; std::nullopt for another type.
    std::optional<std::string> text() const;
    std::optional<std::uint32_t> number() const;
    std::optional<std::vector<std::string>> texts() const;

    friend bool operator==(const Value&, const Value&) = default;
};

// An open key (HKEY). Every call re-reads the hive, so changes of other processes show.
// A key deleted while open answers ERROR_KEY_DELETED.
class Key {
public:
    // RegOpenKeyEx: the key when it exists and its DACL grants `access` (generic rights
    // mapped). `status` gets 0, ERROR_FILE_NOT_FOUND or ERROR_ACCESS_DENIED. WRITE_DAC and
    // READ_CONTROL are always granted (the administrator owns every key).
    static std::unique_ptr<Key> open(Hive hive, std::string_view path, security::AccessMask access,
                                     Status* status = nullptr);
    // RegCreateKeyEx (non-volatile): opens the key, creating it and every missing key on the
    // way; creating needs KEY_CREATE_SUB_KEY on the nearest existing ancestor. `created`
    // tells whether the key is new.
    static std::unique_ptr<Key> create(Hive hive, std::string_view path, security::AccessMask access,
                                       Status* status = nullptr, bool* created = nullptr);

    Hive hive() const { return hive_; }
    // The key's path below the hive as it was asked for (components joined by '\').
    const std::string& path() const { return path_; }

    // RegEnumKeyEx: the name of the subkey at `index` (names sorted without regard to case),
    // ERROR_NO_MORE_ITEMS past the last. Needs KEY_ENUMERATE_SUB_KEYS.
    Status enumSubkey(std::uint32_t index, std::string* name) const;
    // RegEnumValue: the value at `index` in the order values were first set.
    // Needs KEY_QUERY_VALUE.
    Status enumValue(std::uint32_t index, Value* value) const;
    // RegQueryValueEx: ERROR_FILE_NOT_FOUND for a missing value.
    Status queryValue(std::string_view name, Value* value) const;

    // RegSetValueEx. Needs KEY_SET_VALUE. A value name that the hive file cannot carry
    // (holding '=', a line break or NUL, starting with '[' or ';', or with surrounding
    // blanks) gives ERROR_INVALID_PARAMETER.
    Status setValue(const Value& value);
    Status setString(std::string_view name, std::string_view text) { return setValue(Value::string(name, text)); }
    Status setDword(std::string_view name, std::uint32_t number) { return setValue(Value::dword(name, number)); }
    // RegDeleteValue: ERROR_FILE_NOT_FOUND for a missing value. Needs KEY_SET_VALUE.
    Status deleteValue(std::string_view name);

    // RegGetKeySecurity (DACL part): nullopt in `dacl` for a key without one.
    Status getSecurity(std::optional<security::Dacl>* dacl) const;
    // RegSetKeySecurity with DACL_SECURITY_INFORMATION: replaces the key's DACL.
    Status setSecurity(const security::Dacl& dacl);

private:
    Key(Hive hive, std::string path, security::AccessMask granted)
        : hive_(hive), path_(std::move(path)), granted_(granted) {}

    Hive hive_;
    std::string path_;
    security::AccessMask granted_;
};

// RegDeleteKey: a key without subkeys. Needs DELETE on the key.
Status deleteKey(Hive hive, std::string_view path);
// SHDeleteKey: the key with all its subkeys. Every key of the tree must grant DELETE to the
// caller; otherwise ERROR_ACCESS_DENIED and nothing is deleted.
Status deleteTree(Hive hive, std::string_view path);

bool keyExists(Hive hive, std::string_view path);

// Makes every call of this thread on `hive` work on one reading of it, written back once
// when the batch ends, for a caller that changes many keys at once (a Plug and Play rescan).
// The hive stays locked for other writers meanwhile; readers see the old hive until then.
class HiveBatch {
public:
    explicit HiveBatch(Hive hive);
    ~HiveBatch();
    HiveBatch(const HiveBatch&) = delete;
    HiveBatch& operator=(const HiveBatch&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace kvx::platform::registry
