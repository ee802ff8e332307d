// The spooler's printer handles and its forms database.
//
// Forms belong to the print server (one machine root): the built-in forms of the platform
// followed by the user forms added to it, in the order they were added. User forms are
// kept in the machine root and survive the process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/gdi/surface.h"

namespace kvx::platform::spooler {

inline constexpr DWORD FORM_USER = 0;
inline constexpr DWORD FORM_BUILTIN = 1;
inline constexpr DWORD FORM_PRINTER = 2;

// A form at information level 1. Sizes are in thousandths of a millimetre.
struct FormInfo1 {
    DWORD flags = FORM_USER;
    std::u16string name;
    SIZEL size{};
    RECTL imageableArea{};
};

// An open printer. `handle()` is the raw handle that travels through the plug-in
// interfaces; the object closes the printer when it goes away.
class Printer {
public:
    // Opens a printer by name; nullptr for an empty name.
    static std::unique_ptr<Printer> open(std::u16string_view name);
    // The printer behind a raw handle, or nullptr when the handle is not an open printer.
    static const Printer* fromHandle(HANDLE handle);

    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    HANDLE handle() const;
    const std::u16string& name() const { return name_; }

private:
    explicit Printer(std::u16string name);

    std::uint32_t tag_;
    std::u16string name_;
};

// Every form of the server behind `printer` (built-in first, then user forms), or nullopt
// when the handle is not an open printer or the forms cannot be read.
std::optional<std::vector<FormInfo1>> enumForms(HANDLE printer);

// Adds a user form; false when the handle is bad, the name is empty, contains a control
// character, or is already taken (names compare without regard to letter case).
bool addForm(HANDLE printer, const FormInfo1& form);

// Removes a user form; built-in forms cannot be removed.
bool deleteForm(HANDLE printer, std::u16string_view name);

}  // namespace kvx::platform::spooler
