// The engine's picture of panels and controls. Back ends draw from it; the
// C functions of the user-interface services read and change it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rte.h"

namespace rte {

// A control value or an item value, in one of the VAL_... data types.
struct Value {
    int type = VAL_INTEGER;
    long long i = 0;
    double d = 0.0;
    std::string s;

    static Value ofInt(long long v, int type = VAL_INTEGER) { Value x; x.type = type; x.i = v; return x; }
    static Value ofDouble(double v, int type = VAL_DOUBLE) { Value x; x.type = type; x.d = v; return x; }
    static Value ofString(std::string v) { Value x; x.type = VAL_STRING; x.s = std::move(v); return x; }

    bool isString() const { return type == VAL_STRING; }
    bool isFloating() const { return type == VAL_FLOAT || type == VAL_DOUBLE; }
    bool operator==(const Value &o) const;
    // Converts this value to another data type (numbers to numbers, text to
    // numbers by parsing, numbers to text by printing).
    Value as(int newType) const;
    std::string text() const;
};

bool isIntegerType(int type);
bool isValidDataType(int type);
// Wraps an integer into the range of an integer data type.
long long wrapToType(long long v, int type);

struct TableData;  // widgets.hpp
struct GraphData;  // widgets.hpp

struct Item {
    std::string label;
    Value value;
};

// The items of a list control. Copies share one list until one of them is
// changed (edit()), so that the elements of a resource file's array, often
// hundreds with the same items, hold them once.
class Items {
public:
    Items() = default;
    Items(std::vector<Item> list)
        : list_(list.empty() ? nullptr : std::make_shared<std::vector<Item>>(std::move(list))) {}

    std::size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    const Item &operator[](std::size_t i) const { return (*list_)[i]; }
    const Item *begin() const { return list_ ? list_->data() : nullptr; }
    const Item *end() const { return begin() + size(); }
    // The list to change, this holder's own from now on.
    std::vector<Item> &edit() {
        if (!list_) list_ = std::make_shared<std::vector<Item>>();
        else if (list_.use_count() > 1) list_ = std::make_shared<std::vector<Item>>(*list_);
        return *list_;
    }

private:
    std::shared_ptr<std::vector<Item>> list_;
};

enum class Kind {
    Numeric, String, TextMessage, TextBox, Button, CheckBox, Ring, PictureRing,
    ListBox, Tree, RadioGroup, Timer, Table, Graph, Picture, Decoration,
    Count  // not a kind: how many there are, kept last
};
inline constexpr std::size_t kKindCount = static_cast<std::size_t>(Kind::Count);

Kind kindOfStyle(int style, bool *known = nullptr);
const char *kindName(Kind k);
bool hasItems(Kind k);          // rings, list boxes, trees, radio groups
bool operatorCanSetValue(Kind k);
// Whether a control of the kind shows its label in a strip of this height
// above its rectangle (the others show it inside, or not at all).
bool labelAbove(Kind k);
constexpr int kLabelAboveHeight = 16;

// A rectangle in character cells, for a back end that draws in a terminal.
// Unset (width 0) unless the resource file gives one; such a control's cells
// are then mapped from its pixels.
struct CellRect {
    int top = 0, left = 0, width = 0, height = 0;
    bool set() const { return width > 0 && height > 0; }
};

struct StoredAttrs {
    std::map<int, long long> ints;
    std::map<int, std::string> texts;
};

struct Control {
    int id = 0;
    int style = CTRL_NUMERIC;
    Kind kind = Kind::Numeric;
    std::string constName;
    std::string label;
    int top = 0, left = 0, width = 80, height = 22;
    CellRect cell;
    bool dimmed = false;
    bool visible = true;
    bool attention = false;        // ATTR_ATTENTION
    int dataType = VAL_INTEGER;
    Value value;                   // non-list kinds
    Items items;                   // list kinds
    int index = -1;                // current item of list kinds
    CtrlCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    std::string callbackName;
    // Timers.
    double interval = 1.0;
    bool enabled = true;
    double nextDue = 0.0;
    double lastTick = 0.0;
    // Attributes the engine stores without acting on them, made when one
    // is first set (few controls have any: the list takes no room till then).
    std::unique_ptr<StoredAttrs> stored;
    StoredAttrs &storedAttrs() {
        if (!stored) stored = std::make_unique<StoredAttrs>();
        return *stored;
    }
    const long long *intAttr(int attr) const {
        if (!stored) return nullptr;
        auto it = stored->ints.find(attr);
        return it == stored->ints.end() ? nullptr : &it->second;
    }
    const std::string *textAttr(int attr) const {
        if (!stored) return nullptr;
        auto it = stored->texts.find(attr);
        return it == stored->texts.end() ? nullptr : &it->second;
    }
    // Cells of a table, plots of a graph: made on first use.
    std::shared_ptr<TableData> table;
    std::shared_ptr<GraphData> graph;
    // Owned by the back end.
    void *view = nullptr;
};

struct Panel {
    int handle = 0;
    int resource = 0;
    int parent = 0;
    std::string constName;
    std::string title;
    int top = 40, left = 40, width = 400, height = 300;
    CellRect cell;                 // only width and height count
    // Sizable by the operator (ATTR_SIZABLE) from this size upward; 0: not.
    int minWidth = 0, minHeight = 0;
    bool visible = false;
    PanelCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    std::string callbackName;
    std::map<int, std::unique_ptr<Control>> controls;
    std::vector<int> order;        // creation order: tab order, drawing order
    int nextControlId = 2;
    int activeControl = 0;
    std::map<int, long long> intAttrs;
    std::map<int, std::string> textAttrs;
    void *view = nullptr;

    Control *control(int id) {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : it->second.get();
    }
};

}  // namespace rte
