#pragma once

#include <string>
#include <vector>

namespace tembrix {

// A menu as data: the menu bar of a dialog (its popups with their items) or a system menu (a
// flat list of items). A dialog builds its Qt menus from it; choosing an item queues its
// command (menu bar) or system command (system menu).
class CMenu {
public:
    struct Item {
        std::string text;  // with '&' before the mnemonic letter; empty for a separator
        int id = 0;
        bool separator = false;
        bool rightJustify = false;
        std::string shortcut;     // a key sequence as Qt spells it ("Ctrl+Q"); empty for none
        std::vector<Item> popup;  // the items of a popup of the menu bar
    };

    bool LoadMenu(int menuId);  // from the program's menu templates; false when unknown
    void AppendSeparator();
    void AppendItem(int id, const std::string& text);
    void AppendPopup(const std::string& text, std::vector<Item> items);
    void Clear() { items_.clear(); }

    const std::vector<Item>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

private:
    std::vector<Item> items_;
};

}  // namespace tembrix
