/*
 * Builds a menu as a list of owned items, either copied whole from a compiled-in template or
 * appended one at a time.
 */
#include "platform/ui/menu.h"

#include "platform/ui/resources.h"

namespace tembrix {

// The lookup comes before the clear, so an unknown id returns false and leaves the present items
// as they were.
bool CMenu::LoadMenu(int menuId) {
    const MenuTemplate* menu = findMenuTemplate(menuId);
    if (menu == nullptr) return false;
    items_.clear();
    for (const PopupTemplate& popup : menu->popups) {
        std::vector<Item> entries;
        for (const MenuItemTemplate& t : popup.items) {
            Item item;
            // A null text marks a separator, whose id stays 0 and whose text stays empty.
            if (t.text == nullptr) {
                item.separator = true;
            } else {
                item.text = t.text;
                item.id = t.id;
                item.rightJustify = t.rightJustify;
                // A std::string must not be assigned from a null pointer, so an item without a
                // shortcut keeps the empty one.
                if (t.shortcut != nullptr) item.shortcut = t.shortcut;
            }
            entries.push_back(std::move(item));
        }
        AppendPopup(popup.text, std::move(entries));
    }
    return true;
}

void CMenu::AppendSeparator() {
    Item item;
    item.separator = true;
    items_.push_back(std::move(item));
}

void CMenu::AppendItem(int id, const std::string& text) {
    Item item;
    item.text = text;
    item.id = id;
    items_.push_back(std::move(item));
}

void CMenu::AppendPopup(const std::string& text, std::vector<Item> items) {
    Item item;
    item.text = text;
    item.popup = std::move(items);
    items_.push_back(std::move(item));
}

}  // namespace tembrix
