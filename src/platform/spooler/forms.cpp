/*
 * Implements the spooler's form list for printer handles: a fixed table of built-in forms followed
 * by user forms kept in a tab-separated text file under the machine root. Each exported call first
 * checks the handle through Printer::fromHandle, then reads the user file afresh. addForm and
 * deleteForm rewrite the whole file through a temporary file and a rename. Names are compared with
 * ASCII-only case folding, so a new form cannot reuse an existing name, and only user forms can be
 * deleted.
 */
#include "platform/spooler/forms.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/fs/machine_root.h"

namespace kvx::platform::spooler {
namespace {

constexpr std::uint32_t kPrinterTag = 0x50524E54;  // marks a live Printer behind a raw handle

struct BuiltinForm {
    const char16_t* name;
    LONG width;
    LONG length;
};

// A representative part of the platform's built-in forms (sizes in thousandths of a mm).
constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},        {u"Legal", 215900, 355600},        {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},            {u"A4", 210000, 297000},           {u"A5", 148000, 210000},
    {u"A6", 105000, 148000},            {u"B4 (JIS)", 257000, 364000},     {u"B5 (JIS)", 182000, 257000},
    {u"Envelope #10", 104775, 241300},  {u"Envelope DL", 110000, 220000},  {u"Envelope C5", 162000, 229000},
    {u"Envelope C6", 114000, 162000},   {u"Envelope Monarch", 98425, 190500},
};

// The file is read or written on each call; nothing is cached between calls.
std::filesystem::path formsFile() { return machineRoot() / ".kvx" / "spooler" / "forms.txt"; }

std::u16string foldCase(std::u16string_view text) {
    std::u16string folded(text);
    for (auto& c : folded) {
        // Only ASCII letters fold, so "a4" matches "A4" while other scripts must match exactly.
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return folded;
}

bool validName(std::u16string_view name) {
    if (name.empty()) return false;
    // Refusing control characters also keeps tabs and line breaks out of the tab-separated file.
    return std::none_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

// One user form per line: name, width, length, imageable left, top, right, bottom, tab-separated.
std::optional<std::vector<FormInfo1>> readUserForms() {
    std::vector<FormInfo1> forms;
    std::error_code ec;
    // A missing file, or an error while checking for it, means no user forms; only an existing
    // file that cannot be opened is a failure.
    if (!std::filesystem::exists(formsFile(), ec)) return forms;
    std::ifstream in(formsFile(), std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        FormInfo1 form;
        form.flags = FORM_USER;
        // The name is read as UTF-8, the encoding writeUserForms writes.
        form.name = utf8ToUtf16(std::string_view(line).substr(0, tab));
        long numbers[6];
        std::istringstream values(line.substr(tab + 1));
        bool complete = true;
        for (auto& number : numbers) {
            // All six numbers must parse; any text after them is ignored.
            if (!(values >> number)) complete = false;
        }
        // An incomplete or badly named line is skipped, and a later rewrite by addForm or
        // deleteForm leaves it out of the file.
        if (!complete || !validName(form.name)) continue;
        form.size = {static_cast<LONG>(numbers[0]), static_cast<LONG>(numbers[1])};
        form.imageableArea = {static_cast<LONG>(numbers[2]), static_cast<LONG>(numbers[3]),
                              static_cast<LONG>(numbers[4]), static_cast<LONG>(numbers[5])};
        forms.push_back(std::move(form));
    }
    return forms;
}

bool writeUserForms(const std::vector<FormInfo1>& forms) {
    std::error_code ec;
    auto file = formsFile();
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return false;
    auto temp = file;
    // Writing to "forms.txt.new" and then renaming keeps the old file whole if the write fails.
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const auto& form : forms) {
            out << utf16ToUtf8(form.name) << '\t' << form.size.cx << '\t' << form.size.cy << '\t'
                << form.imageableArea.left << '\t' << form.imageableArea.top << '\t' << form.imageableArea.right
                << '\t' << form.imageableArea.bottom << '\n';
        }
        if (!out.flush()) return false;
    }
    // The stream was closed at the end of the block above, before the rename replaces the old
    // file.
    std::filesystem::rename(temp, file, ec);
    return !ec;
}

std::vector<FormInfo1> builtinForms() {
    std::vector<FormInfo1> forms;
    for (const auto& builtin : kBuiltinForms) {
        // Each built-in form is printable to its edges: its imageable area is the whole sheet.
        forms.push_back({FORM_BUILTIN, builtin.name, {builtin.width, builtin.length},
                         {0, 0, builtin.width, builtin.length}});
    }
    return forms;
}

}  // namespace

Printer::Printer(std::u16string name) : tag_(kPrinterTag), name_(std::move(name)) {}

Printer::~Printer() { tag_ = 0; }

std::unique_ptr<Printer> Printer::open(std::u16string_view name) {
    if (name.empty()) return nullptr;
    // Any non-empty name opens; no list of printers is consulted.
    return std::unique_ptr<Printer>(new Printer(std::u16string(name)));
}

const Printer* Printer::fromHandle(HANDLE handle) {
    auto* printer = static_cast<const Printer*>(handle);
    if (printer == nullptr || printer->tag_ != kPrinterTag) return nullptr;
    return printer;
}

// The handle is the object's own address, which fromHandle turns back into the Printer, so the
// Printer must outlive every use of its handle.
HANDLE Printer::handle() const { return const_cast<Printer*>(this); }

std::optional<std::vector<FormInfo1>> enumForms(HANDLE printer) {
    if (Printer::fromHandle(printer) == nullptr) return std::nullopt;
    auto user = readUserForms();
    if (!user) return std::nullopt;
    auto forms = builtinForms();
    // Built-in forms come first, then user forms in file order.
    forms.insert(forms.end(), user->begin(), user->end());
    return forms;
}

bool addForm(HANDLE printer, const FormInfo1& form) {
    if (Printer::fromHandle(printer) == nullptr || !validName(form.name)) return false;
    // Duplicates are checked against built-in and user forms alike, ignoring ASCII case, so adding
    // "a4" fails because "A4" is built in.
    auto all = enumForms(printer);
    if (!all) return false;
    const auto key = foldCase(form.name);
    for (const auto& existing : *all) {
        if (foldCase(existing.name) == key) return false;
    }
    // The file is read again so that only user forms are rewritten, never the built-in ones.
    auto user = readUserForms();
    if (!user) return false;
    FormInfo1 added = form;
    // The stored form is always marked as a user form, whatever flags the caller set.
    added.flags = FORM_USER;
    user->push_back(std::move(added));
    return writeUserForms(*user);
}

bool deleteForm(HANDLE printer, std::u16string_view name) {
    if (Printer::fromHandle(printer) == nullptr) return false;
    auto user = readUserForms();
    if (!user) return false;
    const auto key = foldCase(name);
    // Only the first match is removed, and built-in names never match here, so deleting "A4"
    // returns false.
    auto found = std::find_if(user->begin(), user->end(), [&](const FormInfo1& f) { return foldCase(f.name) == key; });
    if (found == user->end()) return false;
    user->erase(found);
    return writeUserForms(*user);
}

}  // namespace kvx::platform::spooler
