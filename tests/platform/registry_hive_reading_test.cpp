// The registry's reading of a hive file against a reference written straight from the rules
// of the file (registry.h): random hives of mixed-case, repeated and implied keys, and random
// changes made inside and outside a batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::registry {
namespace {

// Only ASCII A–Z are lowered, and every other byte stays as it is. The reference compares key and
// value names through this function to ignore case.
std::string folded(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// Only blanks and tabs are stripped, at both ends. Other control bytes stay in the text.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// The hive as the rules read it, slowly: a key is the first section of its path (without
// regard to case, components joined by one '\'), a value is the first line of its name in
// that section; a key also exists when a longer key's path begins with it.
struct ReferenceHive {
    struct Key {
        std::string path;
        std::vector<std::pair<std::string, std::string>> values;  // plain text values only
    };
    // Each key here is an explicit section, kept in first-appearance order, one per path ignoring
    // case. Keys that exist only as prefixes of longer paths are never stored; exists() and
    // children() derive them.
    std::vector<Key> keys;

    // Lines break at both '\r' and '\n', so "\r\n" leaves an empty line between the two, which is
    // skipped. Blank lines and lines starting with ';' carry nothing.
    explicit ReferenceHive(const std::string& text) {
        Key* current = nullptr;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos) end = text.size();
            std::string line = trimmed(text.substr(start, end - start));
            start = end + 1;
            if (line.empty() || line[0] == ';') continue;
            if (line[0] == '[') {
                // Blanks and separators at the ends are dropped until none is left there.
                std::string path = line.substr(1, line.find(']') - 1);
                for (bool changed = true; changed;) {
                    const std::string before = path;
                    path = trimmed(path);
                    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
                    while (!path.empty() && path.back() == '\\') path.pop_back();
                    changed = path != before;
                }
                // Runs of separators inside are one.
                for (std::size_t at; (at = path.find("\\\\")) != std::string::npos;) path.erase(at, 1);
                // current is cleared at every header, so values after an empty section or a
                // repeated section are dropped. With "[k] x=1 [K] x=2 y=3", only x=1 is kept.
                current = nullptr;
                if (path.empty() || find(path)) continue;
                keys.push_back({path, {}});
                // This pointer into keys is safe because the next push_back happens only after
                // current has been reset at a later header.
                current = &keys.back();
                continue;
            }
            const std::size_t equals = line.find('=');
            // Lines before any section and lines without '=' are ignored.
            if (current == nullptr || equals == std::string::npos) continue;
            std::string name = trimmed(line.substr(0, equals));
            // "@" names the default value, which is stored under the empty name.
            if (name == "@") name.clear();
            // The first line for a name wins, ignoring case. With "x=1" then "X=2", the value
            // stays "x" = "1".
            const bool seen = std::any_of(current->values.begin(), current->values.end(),
                                          [&](const auto& v) { return folded(v.first) == folded(name); });
            if (!seen) current->values.emplace_back(name, trimmed(line.substr(equals + 1)));
        }
    }

    // Matches only explicit sections, comparing the whole path without regard to case.
    const Key* find(const std::string& path) const {
        for (const auto& key : keys) {
            if (folded(key.path) == folded(path)) return &key;
        }
        return nullptr;
    }
    bool exists(const std::string& path) const {
        for (const auto& key : keys) {
            const std::string k = folded(key.path);
            const std::string p = folded(path);
            // The check for '\' right after the prefix keeps "Software\Client" from matching
            // "Software\Clients".
            if (k == p || (k.size() > p.size() && k.compare(0, p.size(), p) == 0 && k[p.size()] == '\\')) return true;
        }
        // The empty path is the hive root and always exists. No stored key starts with '\', so it
        // can only reach this line.
        return path.empty();
    }
    // Takes the first component after the path from every deeper key. Names are deduplicated
    // ignoring case, keeping the spelling of the earliest key, then sorted by folded name. With
    // keys "a\B\c" then "A\b", children("a") is {"B"}. Callers check exists() first.
    std::vector<std::string> children(const std::string& path) const {
        std::vector<std::string> names;
        const std::string prefix = path.empty() ? "" : folded(path) + "\\";
        for (const auto& key : keys) {
            const std::string k = folded(key.path);
            if (k.size() <= prefix.size() || k.compare(0, prefix.size(), prefix) != 0) continue;
            std::string name = key.path.substr(prefix.size());
            name = name.substr(0, name.find('\\'));
            const bool seen = std::any_of(names.begin(), names.end(), [&](const auto& n) { return folded(n) == folded(name); });
            if (!seen) names.push_back(name);
        }
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return folded(a) < folded(b); });
        return names;
    }
};

// What the registry answers about `path`: whether it opens, its subkeys, its values.
struct Answer {
    bool opens = false;
    std::vector<std::string> subkeys;
    std::vector<std::pair<std::string, std::string>> values;
    // Equality compares whether the key opens, plus the order and exact spelling of subkeys and
    // values. A different case in a kept name therefore fails.
    friend bool operator==(const Answer&, const Answer&) = default;
};

// Subkeys and values are read by rising index until a status other than ERROR_SUCCESS. A non-text
// value is recorded as "<not text>", which the reference's text values can never match.
Answer ask(const std::string& path) {
    Answer answer;
    auto key = Key::open(Hive::LocalMachine, path, security::KEY_READ);
    if (!key) return answer;
    answer.opens = true;
    std::string name;
    for (std::uint32_t i = 0; key->enumSubkey(i, &name) == ERROR_SUCCESS; ++i) answer.subkeys.push_back(name);
    Value value;
    for (std::uint32_t i = 0; key->enumValue(i, &value) == ERROR_SUCCESS; ++i) {
        answer.values.emplace_back(value.name, value.text().value_or("<not text>"));
    }
    return answer;
}

// A key that is only implied opens and lists subkeys but has no values, since find() returns null
// for it.
Answer expected(const ReferenceHive& hive, const std::string& path) {
    Answer answer;
    answer.opens = hive.exists(path);
    if (!answer.opens) return answer;
    answer.subkeys = hive.children(path);
    if (const auto* key = hive.find(path)) answer.values = key->values;
    return answer;
}

// Components that collide without regard to case, at random depths.
std::string randomPath(std::mt19937& random) {
    static const std::vector<std::string> parts{"a", "A", "b", "Bb", "bB", "c", "Soft", "SOFT"};
    std::string path;
    // Depth is 1 to 4 components. The parts collide in case, so different spellings must land on
    // the same key.
    const int depth = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < depth; ++i) path += (i ? "\\" : "") + parts[random() % parts.size()];
    return path;
}

std::string randomHiveText(std::mt19937& random) {
    static const std::vector<std::string> names{"x", "X", "y", "@", "Long Name"};
    std::string text;
    // 0 to 39 sections, so an empty hive is among the inputs.
    const int sections = static_cast<int>(random() % 40);
    for (int s = 0; s < sections; ++s) {
        std::string path = randomPath(random);
        if (random() % 5 == 0) path = "\\" + path + "\\";  // stray separators
        if (random() % 7 == 0) path = "  " + path + " ";
        // A blank before '[' and a mix of "\r\n" and "\n" endings test the line reading.
        text += (random() % 6 == 0 ? " [" : "[") + path + "]" + (random() % 2 ? "\r\n" : "\n");
        const int lines = static_cast<int>(random() % 4);
        for (int l = 0; l < lines; ++l) {
            // Three of the five cases write a value line. "x" and "X" collide, and "@" names the
            // default value.
            switch (random() % 5) {
                case 0: text += "; comment\r\n"; break;
                case 1: text += "no equals sign\r\n"; break;
                default:
                    text += names[random() % names.size()] + " = v" + std::to_string(random() % 100) + "\r\n";
            }
        }
    }
    return text;
}

// Probes the root, plus 30 random paths, each with its parent. For a one-component path, rfind
// gives npos, and the parent is "" again. Since these paths use the same parts as the hive, they
// hit explicit, implied and missing keys.
std::vector<std::string> probes(const std::string& text, std::mt19937& random) {
    std::vector<std::string> paths{""};
    for (int i = 0; i < 30; ++i) {
        std::string path = randomPath(random);
        paths.push_back(path);
        paths.push_back(path.substr(0, path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\')));
    }
    (void)text;
    return paths;
}

TEST(RegistryHiveReading, AnswersAsTheRulesReadTheFile) {
    test::TempMachineRoot root;
    // A fixed seed makes every failing hive repeat on the next run.
    std::mt19937 random(20261217);
    for (int round = 0; round < 25; ++round) {
        const std::string text = randomHiveText(random);
        // Each round overwrites the hive file. The expectations then require the registry to
        // answer from the new text, not an earlier reading.
        root.writeHostFile(hivePath(Hive::LocalMachine), text);
        const ReferenceHive reference(text);
        for (const auto& path : probes(text, random)) {
            // A failure prints the probed path and the whole hive text, so the case can be rebuilt
            // by hand.
            EXPECT_EQ(ask(path), expected(reference, path)) << "path '" << path << "' of\n" << text;
        }
    }
}

// These fixed texts cover cases the generator does not produce. They include an empty file,
// sections of separators only, a value before any section, an unclosed bracket, a section repeated
// in another case, implied keys, bare '\r' endings, and blanks around separators.
TEST(RegistryHiveReading, EdgeHives) {
    test::TempMachineRoot root;
    const std::vector<std::string> hives{
        "",
        "[]\r\n[\\\\]\r\nx=1\r\n",
        "x=before any section\r\n[K]\r\n",
        "[K\r\nx=no closing bracket\r\n",
        "[k]\r\nx=1\r\n[K]\r\nx=2\r\ny=3\r\n",
        "[a\\b\\c]\r\n[A\\B]\r\nv=1\r\n[a]\r\n",
        "[Z]\r\n[y\\Q]\r\n[Y\\p]\r\n[x]\r\n",
        "\r\r\n\n[k]\rv=1\r[k\\sub]",
        "[k \\]\r\nv=1\r\n[ \\a\\b \\ ]\r\n[\\  \\[     \nv=t003v\r\n[a\\  \\b]\r\n",
    };
    for (const auto& text : hives) {
        root.writeHostFile(hivePath(Hive::LocalMachine), text);
        const ReferenceHive reference(text);
        for (const std::string path : {"", "k", "K\\sub", "a", "A\\b", "a\\B\\c", "y", "Y\\q", "x", "Z", "nothing"}) {
            EXPECT_EQ(ask(path), expected(reference, path)) << "path '" << path << "' of\n" << text;
        }
    }
}

// Changes made one call at a time (each reading the file) and the same changes inside one
// batch (one reading, changed in place) answer alike and leave the same file.
TEST(RegistryHiveReading, ABatchAnswersAsSeparateCalls) {
    // Each round runs the same start file and the same 40 steps twice, once through separate calls
    // and once in a batch.
    std::mt19937 random(7);
    for (int round = 0; round < 10; ++round) {
        const std::string start = randomHiveText(random);
        // kind 0 creates the key, 1 creates it and sets "x", and 2 deletes its tree. Kind 3
        // changes nothing and only asks.
        struct Step {
            int kind;
            std::string path;
            std::string value;
        };
        std::vector<Step> steps;
        for (int i = 0; i < 40; ++i) {
            steps.push_back({static_cast<int>(random() % 4), randomPath(random), "v" + std::to_string(i)});
        }
        // Each run gets a fresh root holding the same start file. The batch lives in an optional
        // so one loop serves both modes. The inner block ends the batch before the file is read
        // back.
        auto run = [&](bool batched, std::vector<Answer>& answers) {
            test::TempMachineRoot root;
            root.writeHostFile(hivePath(Hive::LocalMachine), start);
            {
                std::optional<HiveBatch> batch;
                if (batched) batch.emplace(Hive::LocalMachine);
                for (const auto& step : steps) {
                    if (step.kind == 0) {
                        Key::create(Hive::LocalMachine, step.path, security::KEY_ALL_ACCESS);
                    } else if (step.kind == 1) {
                        if (auto key = Key::create(Hive::LocalMachine, step.path, security::KEY_ALL_ACCESS)) {
                            key->setString("x", step.value);
                        }
                    } else if (step.kind == 2) {
                        deleteTree(Hive::LocalMachine, step.path);
                    }
                    answers.push_back(ask(step.path));
                    // After each step, the first component and the root are asked as well, which
                    // catches keys that became implied or emptied.
                    answers.push_back(ask(step.path.substr(0, step.path.find('\\'))));
                    answers.push_back(ask(""));
                }
            }
            return root.readHostFile(hivePath(Hive::LocalMachine));
        };
        std::vector<Answer> separate;
        std::vector<Answer> batched;
        const std::string separateFile = run(false, separate);
        const std::string batchedFile = run(true, batched);
        EXPECT_EQ(batchedFile, separateFile) << start;
        EXPECT_EQ(batched, separate) << start;
        // And the file left reads as the rules say.
        test::TempMachineRoot root;
        root.writeHostFile(hivePath(Hive::LocalMachine), separateFile);
        const ReferenceHive reference(separateFile);
        // The final file is read by a fresh registry, and every step path is checked against the
        // reference.
        for (const auto& step : steps) EXPECT_EQ(ask(step.path), expected(reference, step.path)) << separateFile;
    }
}

}  // namespace
}  // namespace kvx::platform::registry
