// Dialog resources as data: numbered dialog templates with their controls, string tables
// and menus. A program describes its dialogs once, in a resources function of its own,
// and every surface (the headless runtime, the Qt renderer) builds from that description.
//
// Positions and sizes are in dialog units: a horizontal unit is a quarter of the dialog
// font's average character width, a vertical unit an eighth of its height (dialog_units.h).
// Texts are UTF-8.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/bitmaps.h"

namespace kvx::platform::ui {

enum class ControlKind {
    PushButton,
    DefaultButton,
    CheckBox,
    RadioButton,
    GroupBox,
    StaticText,
    Edit,
    DropDownList,
    ListBox,
    IpAddress,
    ProgressBar,
    SpinScrollBar,  // a vertical scroll bar used as a spin: the procedure hears every step
    OwnerDrawButton,
    Picture,        // an icon or a bitmap, by imageId (a bitmap sits at the top left, at its own size)
    EtchedLine,     // a horizontal etched separator
};

// Initial style bits of a control.
enum ControlStyle : unsigned {
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kPassword = 1u << 2,    // edit boxes: the text is shown as bullets
    kGroupStart = 1u << 3,  // first control of a group: radio buttons of one group exclude each other
    kRedText = 1u << 4,     // static texts: drawn in red
};

// Control id of controls nobody addresses (labels, group boxes).
inline constexpr int kStaticId = -1;

struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ControlTemplate {
    int id = kStaticId;
    ControlKind kind = ControlKind::StaticText;
    std::string text;
    DialogRect rect;
    unsigned style = 0;
    int textLimit = 0;  // edit boxes: most characters a person can type; 0 for no limit
    int imageId = 0;    // pictures: the image shown (Resources::image)
};

struct FontSpec {
    std::string face;
    int pointSize = 0;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    FontSpec font;
    int width = 0;   // client area, dialog units
    int height = 0;
    std::vector<ControlTemplate> controls;  // in tab and drawing order
};

struct MenuItem {
    int command = 0;            // 0 for a separator or a popup
    std::string text;           // empty for a separator
    std::vector<MenuItem> popup;
};

struct MenuTemplate {
    int id = 0;
    std::vector<MenuItem> items;
};

// The pictures a program shows, drawn with the desktop's own images of these kinds.
enum class StockImage { Application, Error, Warning, Information };

// The resources of one program: dialogs, strings, menus and images by number.
class Resources {
public:
    void addImage(int id, StockImage image);
    // std::nullopt when the program has no image of that number.
    std::optional<StockImage> image(int id) const;
    // Bitmaps, pixel for pixel (a picture control shows a bitmap of its number in
    // preference to a stock image).
    void addBitmap(int id, std::shared_ptr<const gdi::Dib24> bitmap);
    const gdi::Dib24* bitmap(int id) const;
    void addDialog(DialogTemplate dialog);
    void addString(int id, std::string text);
    void addMenu(MenuTemplate menu);

    const DialogTemplate* dialog(int id) const;
    // The string, or std::nullopt when the table has none of that number.
    std::optional<std::string> string(int id) const;
    const MenuTemplate* menu(int id) const;

private:
    std::map<int, DialogTemplate> dialogs_;
    std::map<int, std::string> strings_;
    std::map<int, MenuTemplate> menus_;
    std::map<int, StockImage> images_;
    std::map<int, std::shared_ptr<const gdi::Dib24>> bitmaps_;
};

}  // namespace kvx::platform::ui
