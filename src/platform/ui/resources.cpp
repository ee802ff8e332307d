/*
 * Keeps a module's dialogs, strings, menus, bitmaps and stock images in tables keyed by resource
 * id. Adding under an id already present replaces the old entry, and looking up a missing id gives
 * nullptr or nullopt.
 */
#include "platform/ui/dialog_template.h"

namespace kvx::platform::ui {

void Resources::addDialog(DialogTemplate dialog) {
    // The id is read before the template is moved into the table.
    int id = dialog.id;
    dialogs_.insert_or_assign(id, std::move(dialog));
}

void Resources::addString(int id, std::string text) { strings_.insert_or_assign(id, std::move(text)); }

void Resources::addMenu(MenuTemplate menu) {
    int id = menu.id;
    menus_.insert_or_assign(id, std::move(menu));
}

void Resources::addBitmap(int id, std::shared_ptr<const gdi::Dib24> bitmap) {
    // Bitmaps are held by shared pointer, so one image can sit under several ids.
    bitmaps_.insert_or_assign(id, std::move(bitmap));
}

const gdi::Dib24* Resources::bitmap(int id) const {
    auto it = bitmaps_.find(id);
    return it == bitmaps_.end() ? nullptr : it->second.get();
}

void Resources::addImage(int id, StockImage image) { images_.insert_or_assign(id, image); }

std::optional<StockImage> Resources::image(int id) const {
    auto it = images_.find(id);
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

const DialogTemplate* Resources::dialog(int id) const {
    auto it = dialogs_.find(id);
    return it == dialogs_.end() ? nullptr : &it->second;
}

std::optional<std::string> Resources::string(int id) const {
    auto it = strings_.find(id);
    if (it == strings_.end()) return std::nullopt;
    // Returns a copy of the text, not a reference into the table.
    return it->second;
}

const MenuTemplate* Resources::menu(int id) const {
    auto it = menus_.find(id);
    return it == menus_.end() ? nullptr : &it->second;
}

}  // namespace kvx::platform::ui
