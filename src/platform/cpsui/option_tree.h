// The common UI's tree of options as a sheet page: it shows the OPTITEM records a driver
// built (with their option types and values), changes an item's selection or its extended
// check box as a person does, and calls the tree's callback with the reasons the common UI
// uses. Items without a name or an option type, and hidden ones, are not shown.
#pragma once

#include <functional>
#include <string>

#include "platform/cpsui/cpsui.h"
#include "platform/ui/property_sheet.h"

namespace kvx::platform {

class OptionTreePage final : public ui::TreePage {
public:
    // Receives the filled callback block; answers a CPSUICB_ACTION_* code.
    using Callback = std::function<LONG(CPSUICBPARAM& param)>;

    OptionTreePage(std::string title, OPTITEM* items, WORD count, Callback callback);

    std::string title() const override { return title_; }
    std::vector<ui::TreeRow> rows() const override;
    bool choose(int item, int selection) override;
    bool setNumber(int item, int value) override;
    bool checkExtended(int item, bool checked) override;
    void notify(int code) override;

    // The index of the first shown item named `name`, or -1.
    int findItem(std::string_view name) const;
    OPTITEM* items() { return items_; }
    WORD count() const { return count_; }
    // The action the callback answered last.
    LONG lastAction() const { return lastAction_; }

private:
    bool shown(const OPTITEM& item) const;
    void call(WORD reason, OPTITEM* current, LONG oldSelection);

    std::string title_;
    OPTITEM* items_;
    WORD count_;
    Callback callback_;
    LONG lastAction_ = CPSUICB_ACTION_NONE;
};

// The name an item or value carries, in UTF-8 ("" for null).
std::string cpsuiText(const WCHAR* text);

}  // namespace kvx::platform
