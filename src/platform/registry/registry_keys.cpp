#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/fs/host_file.h"
#include "platform/fs/paths.h"
#include "platform/profile/ini_text.h"
#include "platform/registry/hive_text.h"
#include "platform/registry/registry.h"

namespace kvx::platform::registry {

namespace {

using detail::foldCase;
using detail::StoredKey;
namespace sec = security;

// A hive read from its file; `write` puts it back.
struct LoadedHive {
    Hive hive;
    std::vector<StoredKey> keys;

    StoredKey* find(std::string_view path) {
        const std::string folded = foldCase(path);
        for (auto& key : keys) {
            if (foldCase(key.path) == folded) return &key;
        }
        return nullptr;
    }
    // Explicit sections and the keys their paths imply.
    bool exists(std::string_view path) {
        if (path.empty()) return true;
        const std::string folded = foldCase(path);
        return std::any_of(keys.begin(), keys.end(), [&](const StoredKey& key) {
            const std::string other = foldCase(key.path);
            return other == folded || (other.size() > folded.size() && other.starts_with(folded) && other[folded.size()] == '\\');
        });
    }
    const sec::Dacl* dacl(std::string_view path) {
        StoredKey* key = find(path);
        return key && key->dacl ? &*key->dacl : nullptr;
    }
    // The names of the direct subkeys, sorted without regard to case.
    std::vector<std::string> children(std::string_view path) {
        const std::string folded = foldCase(path);
        const std::string prefix = folded.empty() ? "" : folded + "\\";
        std::vector<std::string> names;
        std::vector<std::string> foldedNames;
        for (const auto& key : keys) {
            if (!foldCase(key.path).starts_with(prefix) || key.path.size() <= prefix.size()) continue;
            std::string rest = key.path.substr(prefix.size());
            std::string name = rest.substr(0, rest.find('\\'));
            if (std::find(foldedNames.begin(), foldedNames.end(), foldCase(name)) != foldedNames.end()) continue;
            foldedNames.push_back(foldCase(name));
            names.push_back(name);
        }
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return foldCase(a) < foldCase(b); });
        return names;
    }
    // Every key of the tree rooted at `path` (the key itself first).
    std::vector<std::string> tree(std::string_view path) {
        std::vector<std::string> out{std::string(path)};
        for (const auto& child : children(path)) {
            auto below = tree(std::string(path) + "\\" + child);
            out.insert(out.end(), below.begin(), below.end());
        }
        return out;
    }
};

std::filesystem::path hiveHostPath(Hive hive) { return hostPath(hivePath(hive)); }

LoadedHive readHive(Hive hive) {
    LoadedHive loaded{hive, {}};
    if (auto bytes = platform::detail::readWholeFile(hiveHostPath(hive))) {
        loaded.keys = detail::parseHive(cp936ToUtf8(*bytes));
    }
    return loaded;
}

// The lock file of a hive, beside it (the folder made when missing). Each hive has its
// own, so a batch on one never holds up the other.
std::filesystem::path preparedFolder(Hive hive) {
    std::error_code error;
    const auto file = hiveHostPath(hive);
    std::filesystem::create_directories(file.parent_path(), error);
    return file.parent_path() / (file.stem().string() + ".lock");
}

Status writeHive(const LoadedHive& loaded) {
    const std::string text = utf8ToCp936(detail::formatHive(loaded.keys));
    return platform::detail::replaceFile(hiveHostPath(loaded.hive), text, std::nullopt) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

}  // namespace

// The hive of a batch on this thread: read once under the lock, written once at the end.
struct HiveBatch::State {
    explicit State(Hive h) : lock(preparedFolder(h)), loaded(readHive(h)) {}
    platform::detail::ShortLock lock;
    LoadedHive loaded;
    bool dirty = false;
    State* outer = nullptr;
};

namespace {

thread_local HiveBatch::State* tBatch = nullptr;

HiveBatch::State* batchFor(Hive hive) {
    for (auto* batch = tBatch; batch; batch = batch->outer) {
        if (batch->loaded.hive == hive) return batch;
    }
    return nullptr;
}

LoadedHive load(Hive hive) {
    if (auto* batch = batchFor(hive)) return batch->loaded;
    return readHive(hive);
}

// Holds the hive's folder lock for a read-modify-write (or works on the thread's batch).
class HiveChange {
public:
    explicit HiveChange(Hive hive) : batch_(batchFor(hive)) {
        if (!batch_) {
            lock_.emplace(preparedFolder(hive));
            own_ = readHive(hive);
        }
    }
    bool held() const { return batch_ ? batch_->lock.held() : lock_->held(); }
    LoadedHive& hive() { return batch_ ? batch_->loaded : *own_; }
    Status commit() {
        if (batch_) {
            batch_->dirty = true;
            return ERROR_SUCCESS;
        }
        return writeHive(*own_);
    }

private:
    HiveBatch::State* batch_;
    std::optional<platform::detail::ShortLock> lock_;
    std::optional<LoadedHive> own_;
};

std::string normalise(std::string_view path) {
    std::string out;
    for (const auto& part : detail::splitKeyPath(path)) out += (out.empty() ? "" : "\\") + part;
    return out;
}

bool writablePath(const std::string& path) {
    const std::string narrow = utf8ToCp936(path);
    return cp936ToUtf8(narrow) == path && ini::writableSectionName(narrow);
}

bool allowed(LoadedHive& hive, std::string_view path, sec::AccessMask desired) {
    // The administrator owns every key: reading and writing its DACL is always allowed.
    desired = sec::mapGeneric(desired, sec::kKeyMapping) & ~(sec::WRITE_DAC | sec::READ_CONTROL);
    const auto sids = sec::callerSids();
    return sec::accessGranted(hive.dacl(path), sids, desired, sec::kKeyMapping);
}

// The DACL of a key made now below `parent`.
std::optional<sec::Dacl> daclForNewKey(LoadedHive& hive, std::string_view parent) {
    if (sec::actingAsSystem()) {
        const std::uint8_t inherit = sec::CONTAINER_INHERIT_ACE;
        return sec::Dacl{{{true, std::string(sec::kLocalSystemSid), sec::KEY_ALL_ACCESS, inherit},
                          {true, std::string(sec::kAdministratorsSid), sec::KEY_READ, inherit},
                          {true, std::string(sec::kEveryoneSid), sec::KEY_READ, inherit}}};
    }
    const sec::Dacl* above = hive.dacl(parent);
    if (!above) return std::nullopt;
    sec::Dacl inherited;
    for (const auto& ace : above->entries) {
        if (!(ace.flags & sec::CONTAINER_INHERIT_ACE)) continue;
        sec::Ace copy = ace;
        copy.flags = static_cast<std::uint8_t>((ace.flags & sec::SUB_CONTAINERS_AND_OBJECTS_INHERIT) | sec::INHERITED_ACE);
        inherited.entries.push_back(copy);
    }
    return inherited;
}

std::string parentOf(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

}  // namespace

// ---- Values ----

Value Value::string(std::string_view name, std::string_view text) {
    Value value{std::string(name), REG_SZ, {}};
    value.data.assign(text.begin(), text.end());
    value.data.push_back(0);
    return value;
}

Value Value::dword(std::string_view name, std::uint32_t number) {
    Value value{std::string(name), REG_DWORD, {}};
    for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<std::uint8_t>(number >> shift));
    return value;
}

Value Value::multiString(std::string_view name, const std::vector<std::string>& texts) {
    Value value{std::string(name), REG_MULTI_SZ, {}};
    for (const auto& text : texts) {
        value.data.insert(value.data.end(), text.begin(), text.end());
        value.data.push_back(0);
    }
    value.data.push_back(0);
    return value;
}

std::optional<std::string> Value::text() const {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::string out(data.begin(), data.end());
    return out.substr(0, out.find('\0'));
}

std::optional<std::uint32_t> Value::number() const {
    if (type != REG_DWORD || data.size() != 4) return std::nullopt;
    return std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
           std::uint32_t{data[3]} << 24;
}

std::optional<std::vector<std::string>> Value::texts() const {
    if (type != REG_MULTI_SZ) return std::nullopt;
    std::vector<std::string> out;
    std::string current;
    for (std::uint8_t byte : data) {
        if (byte != 0) {
            current += static_cast<char>(byte);
        } else if (current.empty()) {
            break;
        } else {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// ---- Keys ----

std::unique_ptr<Key> Key::open(Hive hive, std::string_view path, sec::AccessMask access, Status* status) {
    auto answer = [&](Status code) {
        if (status) *status = code;
    };
    const std::string normal = normalise(path);
    LoadedHive loaded = load(hive);
    if (!loaded.exists(normal)) {
        answer(ERROR_FILE_NOT_FOUND_CODE);
        return nullptr;
    }
    if (!allowed(loaded, normal, access)) {
        answer(ERROR_ACCESS_DENIED_CODE);
        return nullptr;
    }
    answer(ERROR_SUCCESS);
    return std::unique_ptr<Key>(new Key(hive, normal, sec::mapGeneric(access, sec::kKeyMapping)));
}

std::unique_ptr<Key> Key::create(Hive hive, std::string_view path, sec::AccessMask access, Status* status,
                                 bool* created) {
    auto answer = [&](Status code) {
        if (status) *status = code;
    };
    if (created) *created = false;
    const std::string normal = normalise(path);
    if (normal.empty()) return open(hive, path, access, status);
    if (!writablePath(normal)) {
        answer(ERROR_INVALID_PARAMETER_CODE);
        return nullptr;
    }
    HiveChange change(hive);
    if (!change.held()) {
        answer(ERROR_CANTWRITE);
        return nullptr;
    }
    LoadedHive& loaded = change.hive();
    if (!loaded.exists(normal)) {
        // Create every missing key on the way, checking the nearest existing ancestor.
        std::vector<std::string> missing;
        std::string at = normal;
        while (!at.empty() && !loaded.exists(at)) {
            missing.push_back(at);
            at = parentOf(at);
        }
        if (!allowed(loaded, at, sec::KEY_CREATE_SUB_KEY)) {
            answer(ERROR_ACCESS_DENIED_CODE);
            return nullptr;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            auto dacl = daclForNewKey(loaded, parentOf(*it));
            loaded.keys.push_back(StoredKey{*it, {}, std::move(dacl)});
        }
        if (Status code = change.commit(); code != ERROR_SUCCESS) {
            answer(code);
            return nullptr;
        }
        if (created) *created = true;
    } else if (!loaded.find(normal)) {
        // An implied key gets its own section so that it stays when its subkeys go.
        loaded.keys.push_back(StoredKey{normal, {}, std::nullopt});
        if (Status code = change.commit(); code != ERROR_SUCCESS) {
            answer(code);
            return nullptr;
        }
    }
    if (!allowed(loaded, normal, access)) {
        answer(ERROR_ACCESS_DENIED_CODE);
        return nullptr;
    }
    answer(ERROR_SUCCESS);
    return std::unique_ptr<Key>(new Key(hive, normal, sec::mapGeneric(access, sec::kKeyMapping)));
}

Status Key::enumSubkey(std::uint32_t index, std::string* name) const {
    if (!(granted_ & sec::KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED_CODE;
    LoadedHive loaded = load(hive_);
    if (!loaded.exists(path_)) return ERROR_KEY_DELETED;
    auto names = loaded.children(path_);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    if (name) *name = names[index];
    return ERROR_SUCCESS;
}

Status Key::enumValue(std::uint32_t index, Value* value) const {
    if (!(granted_ & sec::KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED_CODE;
    LoadedHive loaded = load(hive_);
    if (!loaded.exists(path_)) return ERROR_KEY_DELETED;
    StoredKey* key = loaded.find(path_);
    if (!key || index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    if (value) *value = key->values[index];
    return ERROR_SUCCESS;
}

Status Key::queryValue(std::string_view name, Value* value) const {
    if (!(granted_ & sec::KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED_CODE;
    LoadedHive loaded = load(hive_);
    if (!loaded.exists(path_)) return ERROR_KEY_DELETED;
    StoredKey* key = loaded.find(path_);
    if (!key) return ERROR_FILE_NOT_FOUND_CODE;
    const std::string folded = foldCase(name);
    for (const auto& stored : key->values) {
        if (foldCase(stored.name) == folded) {
            if (value) *value = stored;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND_CODE;
}

Status Key::setValue(const Value& value) {
    if (!(granted_ & sec::KEY_SET_VALUE)) return ERROR_ACCESS_DENIED_CODE;
    if (!detail::storableValueName(value.name)) return ERROR_INVALID_PARAMETER_CODE;
    if (value.type == REG_DWORD && value.data.size() != 4) return ERROR_INVALID_PARAMETER_CODE;
    HiveChange change(hive_);
    if (!change.held()) return ERROR_CANTWRITE;
    LoadedHive& loaded = change.hive();
    if (!loaded.exists(path_)) return ERROR_KEY_DELETED;
    StoredKey* key = loaded.find(path_);
    if (!key) {
        loaded.keys.push_back(StoredKey{path_, {}, std::nullopt});
        key = &loaded.keys.back();
    }
    const std::string folded = foldCase(value.name);
    auto same = std::find_if(key->values.begin(), key->values.end(),
                             [&](const Value& stored) { return foldCase(stored.name) == folded; });
    if (same != key->values.end()) {
        const std::string keptName = same->name;
        *same = value;
        same->name = keptName;
    } else {
        key->values.push_back(value);
    }
    return change.commit();
}

Status Key::deleteValue(std::string_view name) {
    if (!(granted_ & sec::KEY_SET_VALUE)) return ERROR_ACCESS_DENIED_CODE;
    HiveChange change(hive_);
    if (!change.held()) return ERROR_CANTWRITE;
    LoadedHive& loaded = change.hive();
    if (!loaded.exists(path_)) return ERROR_KEY_DELETED;
    StoredKey* key = loaded.find(path_);
    const std::string folded = foldCase(name);
    if (!key || std::erase_if(key->values, [&](const Value& stored) { return foldCase(stored.name) == folded; }) == 0) {
        return ERROR_FILE_NOT_FOUND_CODE;
    }
    return change.commit();
}

Status Key::getSecurity(std::optional<sec::Dacl>* dacl) const {
    LoadedHive loaded = load(hive_);
    if (!loaded.exists(path_)) return ERROR_KEY_DELETED;
    StoredKey* key = loaded.find(path_);
    if (dacl) *dacl = key ? key->dacl : std::nullopt;
    return ERROR_SUCCESS;
}

Status Key::setSecurity(const sec::Dacl& dacl) {
    if (!(granted_ & sec::WRITE_DAC)) return ERROR_ACCESS_DENIED_CODE;
    if (path_.empty()) return ERROR_INVALID_PARAMETER_CODE;
    HiveChange change(hive_);
    if (!change.held()) return ERROR_CANTWRITE;
    LoadedHive& loaded = change.hive();
    if (!loaded.exists(path_)) return ERROR_KEY_DELETED;
    StoredKey* key = loaded.find(path_);
    if (!key) {
        loaded.keys.push_back(StoredKey{path_, {}, std::nullopt});
        key = &loaded.keys.back();
    }
    key->dacl = dacl;
    return change.commit();
}

namespace {

Status deleteKeys(Hive hive, std::string_view path, bool wholeTree) {
    const std::string normal = normalise(path);
    if (normal.empty()) return ERROR_ACCESS_DENIED_CODE;
    HiveChange change(hive);
    if (!change.held()) return ERROR_CANTWRITE;
    LoadedHive& loaded = change.hive();
    if (!loaded.exists(normal)) return ERROR_FILE_NOT_FOUND_CODE;
    const auto doomed = loaded.tree(normal);
    if (!wholeTree && doomed.size() > 1) return ERROR_ACCESS_DENIED_CODE;
    for (const auto& key : doomed) {
        if (!allowed(loaded, key, sec::DELETE)) return ERROR_ACCESS_DENIED_CODE;
    }
    const std::string folded = foldCase(normal);
    std::erase_if(loaded.keys, [&](const StoredKey& key) {
        const std::string other = foldCase(key.path);
        return other == folded || (other.starts_with(folded) && other[folded.size()] == '\\');
    });
    // The parent stays a key of its own even when it held nothing but the deleted one.
    const std::string parent = parentOf(normal);
    if (!parent.empty() && !loaded.exists(parent)) loaded.keys.push_back(StoredKey{parent, {}, std::nullopt});
    return change.commit();
}

}  // namespace

HiveBatch::HiveBatch(Hive hive) {
    if (batchFor(hive)) return;  // nested: the outer batch goes on
    state_ = std::make_unique<State>(hive);
    state_->outer = tBatch;
    tBatch = state_.get();
}

HiveBatch::~HiveBatch() {
    if (!state_) return;
    tBatch = state_->outer;
    if (state_->dirty && state_->lock.held()) writeHive(state_->loaded);
}

Status deleteKey(Hive hive, std::string_view path) { return deleteKeys(hive, path, false); }
Status deleteTree(Hive hive, std::string_view path) { return deleteKeys(hive, path, true); }

bool keyExists(Hive hive, std::string_view path) { return load(hive).exists(normalise(path)); }

}  // namespace kvx::platform::registry
