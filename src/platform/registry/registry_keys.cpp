#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "platform/base/codepage.h"
#include "platform/fs/host_file.h"
#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"
#include "platform/profile/ini_text.h"
#include "platform/registry/hive_text.h"
#include "platform/registry/registry.h"

namespace kvx::platform::registry {

namespace {

using detail::foldCase;
using detail::StoredKey;
namespace sec = security;

// A hive read from its file; `writeHive` puts it back. Keys are found through an index of
// every key path, stored or implied by a longer one, so that one call costs the same
// whatever the size of the hive.
class LoadedHive {
public:
    LoadedHive(Hive hive, std::vector<StoredKey> keys) : hive_(hive), keys_(std::move(keys)) {}

    Hive hive() const { return hive_; }
    const std::vector<StoredKey>& keys() const { return keys_; }

    StoredKey* find(std::string_view path) {
        const Node* node = nodeOf(path);
        return node && node->stored ? &keys_[*node->stored] : nullptr;
    }
    // Explicit sections and the keys their paths imply.
    bool exists(std::string_view path) { return path.empty() || nodeOf(path) != nullptr; }
    const sec::Dacl* dacl(std::string_view path) {
        StoredKey* key = find(path);
        return key && key->dacl ? &*key->dacl : nullptr;
    }
    // The names of the direct subkeys, sorted without regard to case; each as the first key
    // of the file that has it spells it.
    std::vector<std::string> children(std::string_view path) {
        std::vector<std::string> names;
        if (const Node* node = nodeOf(path)) {
            names.reserve(node->children.size());
            for (const auto& [folded, name] : node->children) names.push_back(name);
        }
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

    // A section at the end of the file (for a path not stored yet).
    StoredKey& add(StoredKey key) {
        keys_.push_back(std::move(key));
        if (indexed_) indexKey(keys_.size() - 1);
        return keys_.back();
    }
    // Removes the key `path` and every key below it.
    void removeTree(std::string_view path) {
        const std::string folded = foldCase(path);
        std::erase_if(keys_, [&](const StoredKey& key) {
            const std::string other = foldCase(key.path);
            return other == folded || (other.starts_with(folded) && other[folded.size()] == '\\');
        });
        indexed_ = false;
        index_.clear();
    }

private:
    struct Node {
        std::optional<std::size_t> stored;              // the key's section in keys_
        std::map<std::string, std::string> children;    // folded name -> name as first spelt
    };

    const Node* nodeOf(std::string_view path) {
        if (!indexed_) {
            index_.clear();
            index_[""];
            for (std::size_t at = 0; at < keys_.size(); ++at) indexKey(at);
            indexed_ = true;
        }
        auto it = index_.find(foldCase(path));
        return it == index_.end() ? nullptr : &it->second;
    }

    // Paths are stored normalised: components joined by one '\\', none empty.
    void indexKey(std::size_t at) {
        const std::string& path = keys_[at].path;
        std::string folded = foldCase(path);
        Node& node = index_[folded];
        if (!node.stored) node.stored = at;
        // Register the key with its parent, and the parent with its own, until a parent
        // already had it: everything above was registered then.
        while (!folded.empty()) {
            const std::size_t slash = folded.rfind('\\');
            const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
            const std::string parent = slash == std::string::npos ? std::string() : folded.substr(0, slash);
            Node& above = index_[parent];
            if (!above.children.emplace(folded.substr(nameAt), path.substr(nameAt, folded.size() - nameAt)).second) break;
            folded = parent;
        }
    }

    Hive hive_;
    std::vector<StoredKey> keys_;
    bool indexed_ = false;
    std::unordered_map<std::string, Node> index_;  // folded path -> node; "" is the hive's root
};

std::filesystem::path hiveHostPath(Hive hive) { return hostPath(hivePath(hive)); }

LoadedHive readHive(Hive hive) {
    auto bytes = platform::detail::readWholeFile(hiveHostPath(hive));
    return LoadedHive(hive, bytes ? detail::parseHive(cp936ToUtf8(*bytes)) : std::vector<StoredKey>{});
}

// The lock file of a hive, kept with the root's own files rather than in the machine's
// Windows folders (the hive's folder is made too when missing). Each hive has its own, so
// a batch on one never holds up the other.
std::filesystem::path preparedFolder(Hive hive) {
    std::error_code error;
    const auto file = hiveHostPath(hive);
    std::filesystem::create_directories(file.parent_path(), error);
    const auto locks = machineRoot() / ".kvx" / "registry";
    std::filesystem::create_directories(locks, error);
    return locks / (file.stem().string() + ".lock");
}

Status writeHive(const LoadedHive& loaded) {
    const std::string text = utf8ToCp936(detail::formatHive(loaded.keys()));
    return platform::detail::replaceFile(hiveHostPath(loaded.hive()), text, std::nullopt) ? ERROR_SUCCESS : ERROR_CANTWRITE;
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
        if (batch->loaded.hive() == hive) return batch;
    }
    return nullptr;
}

// The hive a call reads: the thread's batch (not copied), or a reading of the file.
class HiveReading {
public:
    explicit HiveReading(Hive hive) : batch_(batchFor(hive)) {
        if (!batch_) own_.emplace(readHive(hive));
    }
    LoadedHive& operator*() { return batch_ ? batch_->loaded : *own_; }
    LoadedHive* operator->() { return &**this; }

private:
    HiveBatch::State* batch_;
    std::optional<LoadedHive> own_;
};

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
    // A section name loses its surrounding blanks when read: a path with one could not be
    // found again.
    if (path.front() == ' ' || path.front() == '\t' || path.back() == ' ' || path.back() == '\t') return false;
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

// ---- Keys ----

std::unique_ptr<Key> Key::open(Hive hive, std::string_view path, sec::AccessMask access, Status* status) {
    auto answer = [&](Status code) {
        if (status) *status = code;
    };
    const std::string normal = normalise(path);
    HiveReading loaded(hive);
    if (!loaded->exists(normal)) {
        answer(ERROR_FILE_NOT_FOUND_CODE);
        return nullptr;
    }
    if (!allowed(*loaded, normal, access)) {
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
            loaded.add(StoredKey{*it, {}, std::move(dacl)});
        }
        if (Status code = change.commit(); code != ERROR_SUCCESS) {
            answer(code);
            return nullptr;
        }
        if (created) *created = true;
    } else if (!loaded.find(normal)) {
        // An implied key gets its own section so that it stays when its subkeys go.
        loaded.add(StoredKey{normal, {}, std::nullopt});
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
    HiveReading loaded(hive_);
    if (!loaded->exists(path_)) return ERROR_KEY_DELETED;
    auto names = loaded->children(path_);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    if (name) *name = names[index];
    return ERROR_SUCCESS;
}

Status Key::enumValue(std::uint32_t index, Value* value) const {
    if (!(granted_ & sec::KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED_CODE;
    HiveReading loaded(hive_);
    if (!loaded->exists(path_)) return ERROR_KEY_DELETED;
    StoredKey* key = loaded->find(path_);
    if (!key || index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    if (value) *value = key->values[index];
    return ERROR_SUCCESS;
}

Status Key::queryValue(std::string_view name, Value* value) const {
    if (!(granted_ & sec::KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED_CODE;
    HiveReading loaded(hive_);
    if (!loaded->exists(path_)) return ERROR_KEY_DELETED;
    StoredKey* key = loaded->find(path_);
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
    if (!key) key = &loaded.add(StoredKey{path_, {}, std::nullopt});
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
    HiveReading loaded(hive_);
    if (!loaded->exists(path_)) return ERROR_KEY_DELETED;
    StoredKey* key = loaded->find(path_);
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
    if (!key) key = &loaded.add(StoredKey{path_, {}, std::nullopt});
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
    loaded.removeTree(normal);
    // The parent stays a key of its own even when it held nothing but the deleted one.
    const std::string parent = parentOf(normal);
    if (!parent.empty() && !loaded.exists(parent)) loaded.add(StoredKey{parent, {}, std::nullopt});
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

bool keyExists(Hive hive, std::string_view path) { return HiveReading(hive)->exists(normalise(path)); }

}  // namespace kvx::platform::registry
