#include "resource/resource.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "resource/plaintoml.hpp"
#include "text/codepage.hpp"

namespace rte {

namespace {

struct Bad {
    std::string why;
};

[[noreturn]] void fail(const std::string &where, const std::string &what) {
    throw Bad{where + ": " + what};
}

std::string where(const auto &n, const std::string &ctx) {
    auto s = n.source();
    if (s.begin.line) return ctx + " (line " + std::to_string(s.begin.line) + ")";
    return ctx;
}

bool among(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Refuses a table with a key `allowed` does not take (looked up in place: a
// panel's hundreds of tables would otherwise build a set of keys each).
template <typename Allowed>
void checkKeysWith(const auto &t, Allowed &&allowed, const std::string &ctx) {
    for (auto &[k, v] : t)
        if (!allowed(k.str())) fail(where(v, ctx), "unknown key '" + std::string(k.str()) + "'");
}

void checkKeys(const auto &t, std::initializer_list<std::string_view> keys, const std::string &ctx) {
    checkKeysWith(t, [&](std::string_view key) { return among(key, keys); }, ctx);
}

int getInt(const auto &t, const char *key, int def, const std::string &ctx) {
    auto n = t.get(key);
    if (!n) return def;
    if (auto v = n->template value<int64_t>()) {
        if (*v < -1000000000LL || *v > 1000000000LL)
            fail(where(*n, ctx), std::string("'") + key + "' is out of range");
        return static_cast<int>(*v);
    }
    fail(where(*n, ctx), std::string("'") + key + "' must be an integer");
}

double getDouble(const auto &t, const char *key, double def, const std::string &ctx) {
    auto n = t.get(key);
    if (!n) return def;
    if (auto v = n->template value<double>()) return *v;
    fail(where(*n, ctx), std::string("'") + key + "' must be a number");
}

bool getBool(const auto &t, const char *key, bool def, const std::string &ctx) {
    auto n = t.get(key);
    if (!n) return def;
    if (auto v = n->template value<bool>()) return *v;
    fail(where(*n, ctx), std::string("'") + key + "' must be true or false");
}

std::string getString(const auto &t, const char *key, const std::string &def,
                      const std::string &ctx) {
    auto n = t.get(key);
    if (!n) return def;
    if (auto v = n->template value<std::string>()) return *v;
    fail(where(*n, ctx), std::string("'") + key + "' must be a string");
}

bool validName(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return !std::isdigit(static_cast<unsigned char>(s[0]));
}

Value valueOf(const auto &n, int dataType, const std::string &ctx) {
    Value v;
    if (auto s = n.template value_exact<std::string>()) v = Value::ofString(toCp949(*s));
    else if (auto i = n.template value_exact<int64_t>()) v = Value::ofInt(*i);
    else if (auto d = n.template value_exact<double>()) v = Value::ofDouble(*d);
    else if (auto b = n.template value_exact<bool>()) v = Value::ofInt(*b ? 1 : 0);
    else fail(where(n, ctx), "a value must be a string or a number");
    if (v.isString() != (dataType == VAL_STRING))
        fail(where(n, ctx), "value does not match the data type");
    return v.as(dataType);
}

// "{n}" and "{n:03}" in a label become the element's ordinal. Linear in the
// label: the closing brace is looked for once per placeholder at most, and
// never again once there is none left.
std::string expandLabel(const std::string &pattern, int n) {
    std::string out;
    size_t close = 0;  // the first '}' at or behind the placeholder looked at
    bool looked = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "{n") == 0) {
            if (!looked || (close != std::string::npos && close < i)) {
                close = pattern.find('}', i);
                looked = true;
            }
            if (close != std::string::npos) {
                std::string format = pattern.substr(i + 2, close - i - 2);
                int width = 0;
                bool zero = false;
                if (!format.empty() && format[0] == ':') {
                    zero = format.size() > 1 && format[1] == '0';
                    width = std::min(std::atoi(format.c_str() + 1), 16);
                }
                std::string num = std::to_string(n);
                while (static_cast<int>(num.size()) < width) num.insert(num.begin(), zero ? '0' : ' ');
                out += num;
                i = close;
                continue;
            }
        }
        out.push_back(pattern[i]);
    }
    return out;
}

constexpr int kMaxControls = 10000;
constexpr int kMaxId = 1000000;
// What the arrays of one file may copy into their elements in all: each
// element is its prototype with the label, texts and items. A small file
// must not make a large panel.
constexpr size_t kMaxArrayBytes = 16u << 20;
// Tables, arrays and dotted keys nested deeper than this are refused before
// the TOML reader, which recurses once per level, sees them.
constexpr int kMaxNesting = 64;

// The fields every control and array takes (a single control also its
// `id`, an array its layout).
bool controlField(std::string_view key) {
    return among(key, {"name", "kind", "label", "top", "left", "width", "height", "data_type", "value", "index",
                       "items", "items_from", "dimmed", "visible", "callback", "interval", "enabled", "cell"});
}

// The optional `cell = {...}` table: a place in character cells. `gaps`,
// where given, takes an array's hgap and vgap as well.
struct CellGaps {
    int hgap = 0, vgap = 0;
};

CellRect readCell(const auto &t, const std::string &ctx, CellGaps *gaps = nullptr) {
    CellRect r;
    auto n = t.get("cell");
    if (!n) return r;
    auto ct = n->as_table();
    if (!ct) fail(where(*n, ctx), "'cell' must be a table {top = ..., left = ..., width = ..., height = ...}");
    if (gaps) checkKeys(*ct, {"top", "left", "width", "height", "hgap", "vgap"}, ctx + " cell");
    else checkKeys(*ct, {"top", "left", "width", "height"}, ctx + " cell");
    r.top = getInt(*ct, "top", 0, ctx);
    r.left = getInt(*ct, "left", 0, ctx);
    r.width = getInt(*ct, "width", 0, ctx);
    r.height = getInt(*ct, "height", 1, ctx);
    if (gaps) {
        gaps->hgap = getInt(*ct, "hgap", gaps->hgap, ctx);
        gaps->vgap = getInt(*ct, "vgap", gaps->vgap, ctx);
    }
    if (r.top < 0 || r.left < 0 || r.width <= 0 || r.height <= 0 || r.top > 10000 || r.left > 10000 ||
        r.width > 10000 || r.height > 10000)
        fail(where(*n, ctx), "'cell' needs top and left from 0, width and height from 1 (at most 10000)");
    return r;
}

// `withCell` false leaves the cell to the caller (an array's has its gaps).
void readControlFields(const auto &t, ControlDef &c, const std::string &ctx, bool withCell = true) {
    std::string kind = getString(t, "kind", "", ctx);
    c.style = styleOfKindName(kind);
    if (!c.style) fail(where(t, ctx), "unknown kind '" + kind + "'");
    Kind k = kindOfStyle(c.style);
    c.label = toCp949(getString(t, "label", "", ctx));
    c.top = getInt(t, "top", c.top, ctx);
    c.left = getInt(t, "left", c.left, ctx);
    c.width = getInt(t, "width", c.width, ctx);
    c.height = getInt(t, "height", c.height, ctx);
    if (withCell) c.cell = readCell(t, ctx);
    int defType = (k == Kind::String || k == Kind::TextMessage || k == Kind::TextBox) ? VAL_STRING
                                                                                      : VAL_INTEGER;
    std::string dt = getString(t, "data_type", "", ctx);
    c.dataType = dt.empty() ? defType : dataTypeOfName(dt);
    if (c.dataType < 0) fail(where(t, ctx), "unknown data type '" + dt + "'");
    if (auto items = t.get("items")) {
        auto arr = items->as_array();
        if (!arr) fail(where(*items, ctx), "'items' must be an array of tables");
        int ordinal = 0;
        std::vector<Item> list;
        for (auto &el : *arr) {
            auto it = el.as_table();
            if (!it) fail(where(el, ctx), "an item must be a table {label = ..., value = ...}");
            checkKeys(*it, {"label", "value"}, ctx + " item");
            Item item;
            item.label = toCp949(getString(*it, "label", "", ctx));
            if (auto v = it->get("value")) item.value = valueOf(*v, c.dataType, ctx);
            else item.value = Value::ofInt(ordinal).as(c.dataType);
            list.push_back(std::move(item));
            ++ordinal;
        }
        c.items = std::move(list);
        if (!hasItems(k)) fail(where(*items, ctx), std::string("a ") + kindName(k) + " has no items");
    }
    c.itemsFrom = getString(t, "items_from", "", ctx);
    if (auto v = t.get("value")) {
        if (hasItems(k)) {
            Value want = valueOf(*v, c.dataType, ctx);
            c.index = -1;
            for (size_t i = 0; i < c.items.size(); ++i)
                if (c.items[i].value == want) {
                    c.index = static_cast<int>(i);
                    break;
                }
            if (c.index < 0) fail(where(*v, ctx), "no item has that value");
        } else {
            c.value = valueOf(*v, c.dataType, ctx);
            c.hasValue = true;
        }
    }
    if (t.get("index")) {
        c.index = getInt(t, "index", -1, ctx);
        if (c.index < -1 || c.index >= static_cast<int>(c.items.size()))
            fail(where(*t.get("index"), ctx), "'index' is outside the item list");
    }
    if (hasItems(k) && c.index < 0 && !c.items.empty() && k != Kind::Tree && k != Kind::ListBox)
        c.index = 0;
    c.dimmed = getBool(t, "dimmed", c.dimmed, ctx);
    c.visible = getBool(t, "visible", c.visible, ctx);
    c.callback = getString(t, "callback", c.callback, ctx);
    if (!c.callback.empty() && !validName(c.callback))
        fail(where(t, ctx), "callback '" + c.callback + "' is not a function name");
    c.interval = getDouble(t, "interval", c.interval, ctx);
    c.enabled = getBool(t, "enabled", c.enabled, ctx);
    if (c.interval < 0) fail(where(t, ctx), "'interval' must not be negative");
}

// Calls fn for each table of an array of tables, refusing anything else.
template <typename Fn>
void forEachTable(const auto &n, const char *key, const char *what, const std::string &ctx,
                  Fn &&fn) {
    auto arr = n.as_array();
    if (!arr)
        fail(where(n, ctx), std::string("'") + key + "' must be an array of tables ([[panel." + key + "]])");
    for (auto &el : *arr) {
        auto t = el.as_table();
        if (!t) fail(where(el, ctx), std::string(what) + " must be a table");
        fn(*t);
    }
}

void readPanelFields(const auto &t, PanelDef &p, const std::string &file) {
    std::string ctx = file + ": panel";
    checkKeys(t, {"resource", "name", "title", "top", "left", "width", "height", "callback", "control",
                  "array", "cell"},
              ctx);
    p.resource = getInt(t, "resource", 0, ctx);
    if (p.resource <= 0) fail(where(t, ctx), "a panel needs a positive 'resource' number");
    ctx = file + ": panel " + std::to_string(p.resource);
    p.name = getString(t, "name", "PANEL" + std::to_string(p.resource), ctx);
    if (!validName(p.name)) fail(where(t, ctx), "'" + p.name + "' is not a valid name");
    p.title = toCp949(getString(t, "title", "", ctx));
    p.top = getInt(t, "top", p.top, ctx);
    p.left = getInt(t, "left", p.left, ctx);
    p.width = getInt(t, "width", p.width, ctx);
    p.height = getInt(t, "height", p.height, ctx);
    if (auto n = t.get("cell")) {
        auto ct = n->as_table();
        if (!ct) fail(where(*n, ctx), "a panel's 'cell' must be a table {width = ..., height = ...}");
        checkKeys(*ct, {"width", "height"}, ctx + " cell");
        p.cell.width = getInt(*ct, "width", 0, ctx);
        p.cell.height = getInt(*ct, "height", 0, ctx);
        if (p.cell.width <= 0 || p.cell.height <= 0 || p.cell.width > 10000 || p.cell.height > 10000)
            fail(where(*n, ctx), "a panel's 'cell' needs width and height from 1 to 10000");
    }
    p.callback = getString(t, "callback", "", ctx);
    if (!p.callback.empty() && !validName(p.callback))
        fail(where(t, ctx), "callback '" + p.callback + "' is not a function name");
}

ControlDef readControl(const auto &t, const std::string &ctx) {
    checkKeysWith(t, [](std::string_view key) { return key == "id" || controlField(key); }, ctx + " control");
    ControlDef c;
    c.id = getInt(t, "id", 0, ctx);
    if (c.id <= 0 || c.id > kMaxId)
        fail(where(t, ctx + " control"), "a control needs an 'id' from 1 to " + std::to_string(kMaxId));
    std::string cctx = ctx + " control " + std::to_string(c.id);
    c.name = getString(t, "name", "CTRL" + std::to_string(c.id), cctx);
    readControlFields(t, c, cctx);
    return c;
}

// An array's layout: where and how many elements it makes.
void readArrayLayout(const auto &t, ArrayDef &a, size_t controlsSoFar, const std::string &ctx) {
    checkKeysWith(t, [](std::string_view key) {
        return controlField(key) || among(key, {"count", "first_id", "step", "columns", "hgap", "vgap"});
    }, ctx);
    a.count = getInt(t, "count", 0, ctx);
    a.first = getInt(t, "first_id", 0, ctx);
    a.step = getInt(t, "step", 1, ctx);
    a.columns = getInt(t, "columns", a.count, ctx);
    a.hgap = getInt(t, "hgap", 4, ctx);
    a.vgap = getInt(t, "vgap", 4, ctx);
    if (a.count <= 0 || a.first <= 0 || a.step == 0 || a.columns <= 0)
        fail(where(t, ctx), "an array needs count > 0, first_id > 0, step != 0, columns > 0");
    if (a.count > kMaxControls)
        fail(where(t, ctx), "an array holds at most " + std::to_string(kMaxControls) + " controls");
    if (controlsSoFar + a.count > static_cast<size_t>(kMaxControls))
        fail(where(t, ctx), "a panel holds at most " + std::to_string(kMaxControls) + " controls");
}

long long elementId(const ArrayDef &a, int n) { return a.first + static_cast<long long>(n - 1) * a.step; }

// The bytes an element holds: the control and the texts and items it
// copies from its prototype.
size_t elementBytes(const ControlDef &c) {
    size_t n = sizeof c + c.name.size() + c.label.size() + c.value.s.size() + c.itemsFrom.size() +
               c.callback.size();
    for (const Item &item : c.items) n += sizeof item + item.label.size() + item.value.s.size();
    return n;
}

// Reads an array and adds its elements (or, with Arrays::Kept, the array),
// within what the file's arrays may still copy (arrayBytes: used so far).
void readArray(const auto &t, PanelDef &p, size_t &arrayBytes, Arrays arrays, const std::string &ctx) {
    std::string actx = ctx + " array";
    ArrayDef a;
    readArrayLayout(t, a, p.controlCount(), actx);
    ControlDef &proto = a.proto;
    proto.name = getString(t, "name", "ELEMENT", actx);
    // The cell gaps belong to the array's grid; each element has a plain cell.
    readControlFields(t, proto, actx, false);
    CellGaps gaps;
    proto.cell = readCell(t, actx, &gaps);
    a.cellHgap = gaps.hgap;
    a.cellVgap = gaps.vgap;
    size_t bytes = elementBytes(proto) * static_cast<size_t>(a.count);
    if (bytes > kMaxArrayBytes - arrayBytes)
        fail(where(t, actx), "its " + std::to_string(a.count) + " copies of the label and items (" +
                                 std::to_string(bytes) + " bytes) exceed the " +
                                 std::to_string(kMaxArrayBytes) + " bytes the file's arrays may copy");
    arrayBytes += bytes;
    // Ids run from the first element's to the last's, one step at a time.
    for (int n : {1, a.count})
        if (long long id = elementId(a, n); id <= 0 || id > kMaxId)
            fail(where(t, actx), "an element's id falls outside 1 to " + std::to_string(kMaxId));
    if (arrays == Arrays::Kept) {
        p.arrays.push_back(std::move(a));
        return;
    }
    // Room for all of them at once: grown step by step, the list would leave
    // each smaller block it outgrew behind, unused, for the panel's whole load.
    p.controls.reserve(p.controls.size() + static_cast<size_t>(a.count));
    for (int n = 1; n <= a.count; ++n) p.controls.push_back(arrayElement(a, n));
}

// Calls fn with each control of a panel in order, an array's elements made
// one at a time.
template <typename Fn>
void forEachControl(const PanelDef &p, Fn &&fn) {
    for (auto &c : p.controls) fn(c);
    for (auto &a : p.arrays)
        for (int n = 1; n <= a.count; ++n) fn(arrayElement(a, n));
}

// Whether the ids and the names are all different and the names all valid:
// sorted copies, without a tree node per control.
bool allUnique(const PanelDef &p) {
    std::vector<int> ids;
    std::vector<std::string_view> names;
    // The names of kept arrays' elements, made here (short: no block each).
    std::vector<std::string> elementNames;
    size_t total = p.controlCount();
    ids.reserve(total);
    names.reserve(total);
    elementNames.reserve(total - p.controls.size());
    for (auto &c : p.controls) {
        if (!validName(c.name)) return false;
        ids.push_back(c.id);
        names.push_back(c.name);
    }
    for (auto &a : p.arrays) {
        if (!validName(a.proto.name)) return false;  // then so is each element's
        for (int n = 1; n <= a.count; ++n) {
            ids.push_back(static_cast<int>(elementId(a, n)));
            elementNames.push_back(a.proto.name + "_" + std::to_string(n));
        }
    }
    for (auto &name : elementNames) names.push_back(name);
    std::sort(ids.begin(), ids.end());
    std::sort(names.begin(), names.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end() &&
           std::adjacent_find(names.begin(), names.end()) == names.end();
}

void checkControlsUnique(const PanelDef &p, const std::string &ctx) {
    if (p.controlCount() > static_cast<size_t>(kMaxControls))
        fail(ctx, "a panel holds at most " + std::to_string(kMaxControls) + " controls");
    if (allUnique(p)) return;
    // The first control, in the file's order, that repeats an id or a name.
    std::set<int> ids;
    std::set<std::string> names;
    forEachControl(p, [&](const ControlDef &c) {
        if (!ids.insert(c.id).second)
            fail(ctx, "control id " + std::to_string(c.id) + " is used twice");
        if (!validName(c.name) || !names.insert(c.name).second)
            fail(ctx, "control name '" + c.name + "' is invalid or used twice");
    });
}

// A panel: its own fields, its single controls, then its arrays expanded
// into elements, and last the check that ids and names are unique.
PanelDef readPanel(const auto &t, size_t &arrayBytes, Arrays arrays, const std::string &file) {
    PanelDef p;
    readPanelFields(t, p, file);
    std::string ctx = file + ": panel " + std::to_string(p.resource);
    if (auto n = t.get("control")) {
        if (auto arr = n->as_array()) p.controls.reserve(arr->size());
        forEachTable(*n, "control", "a control", ctx,
                     [&](const auto &ct) { p.controls.push_back(readControl(ct, ctx)); });
    }
    if (auto n = t.get("array"))
        forEachTable(*n, "array", "an array", ctx, [&](const auto &at) { readArray(at, p, arrayBytes, arrays, ctx); });
    checkControlsUnique(p, ctx);
    return p;
}

// The panels of a file, read into `out`.
void readPanels(const auto &root, const std::string &path, Arrays arrays, ResourceFile &out) {
    checkKeys(root, {"panel"}, path);
    auto node = root.get("panel");
    auto panels = node ? node->as_array() : nullptr;
    if (!panels) throw Bad{path + ": no [[panel]] tables"};
    std::set<int> resources;
    size_t arrayBytes = 0;
    out.panels.clear();
    for (auto &el : *panels) {
        auto t = el.as_table();
        if (!t) throw Bad{path + ": 'panel' must be an array of tables"};
        PanelDef p = readPanel(*t, arrayBytes, arrays, path);
        if (!resources.insert(p.resource).second)
            throw Bad{path + ": panel resource " + std::to_string(p.resource) + " is defined twice"};
        out.panels.push_back(std::move(p));
    }
}

// The TOML reader in use misbehaves (undefined behaviour) when it tests some
// non-ASCII characters for whitespace. Those characters are passed to it as
// \uXXXX escapes instead, which mean the same inside double-quoted strings,
// where labels and titles live, and are refused anywhere else. Text that is
// not UTF-8 is refused here.
bool troublesomeForReader(uint32_t c) {
    return (c > 0xA0 && c < 0x49A) || (c >= 0x2C8E && c < 0x3088 && c != 0x3000) ||
           (c >= 0xFB26 && c < 0xFF20 && c != 0xFEFF);
}

bool escapeForReader(const std::string &in, std::string &out, std::string &why) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t c = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        bool ok = len > 0 && i + len <= in.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cb = static_cast<unsigned char>(in[i + k]);
            ok = (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            size_t line = 1 + std::count(in.begin(), in.begin() + i, '\n');
            why = "line " + std::to_string(line) + ": the text is not valid UTF-8";
            return false;
        }
        if (troublesomeForReader(c)) {
            char esc[16];
            std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(c));
            out += esc;
        } else {
            out.append(in, i, len);
        }
        i += len;
    }
    return true;
}

// Index of the last byte of the string that opens at i (a one-line string
// ends at its line's end at the latest; the reader reports it).
size_t stringEnd(const std::string &text, size_t i, size_t &line) {
    const char quote = text[i];
    const std::string triple(3, quote);
    const bool multi = text.compare(i, 3, triple) == 0;
    for (size_t j = i + (multi ? 3 : 1); j < text.size(); ++j) {
        char c = text[j];
        if (c == '\n') {
            if (!multi) return j - 1;
            ++line;
        } else if (c == '\\' && quote == '"' && j + 1 < text.size()) {
            if (text[j + 1] == '\n' && !multi) return j;
            if (text[++j] == '\n') ++line;
        } else if (c == quote) {
            if (!multi) return j;
            if (text.compare(j, 3, triple) == 0) {
                j += 2;  // up to two more quotes still belong to the string
                for (int extra = 0; extra < 2 && j + 1 < text.size() && text[j + 1] == quote; ++extra) ++j;
                return j;
            }
        }
    }
    return text.size() - 1;
}

// Whether the text nests tables, arrays and dotted keys at most `limit`
// deep: outside strings and comments, the brackets and braces open plus the
// dots of the key or value being read. Values count a dot or two of their
// own (1.5), far below any limit that matters.
bool nestingWithin(const std::string &text, int limit, std::string &why) {
    int open = 0, dots = 0;
    size_t line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '\n': ++line; dots = 0; break;
        case '#': i = std::min(text.find('\n', i), text.size()) - 1; break;
        case '"': case '\'': i = stringEnd(text, i, line); break;
        case '[': case '{': ++open; dots = 0; break;
        case ']': case '}': open = std::max(open - 1, 0); dots = 0; break;
        case '=': case ',': dots = 0; break;
        case '.': ++dots; break;
        default: break;
        }
        if (open + dots > limit) {
            why = "line " + std::to_string(line) + ": tables, arrays or dotted keys nest deeper than " +
                  std::to_string(limit) + " levels";
            return false;
        }
    }
    return true;
}

}  // namespace

ControlDef arrayElement(const ArrayDef &a, int n) {
    const ControlDef &proto = a.proto;
    ControlDef c = proto;
    c.id = static_cast<int>(elementId(a, n));
    c.name = proto.name + "_" + std::to_string(n);
    c.label = expandLabel(proto.label, n);
    c.left = static_cast<int>(proto.left + static_cast<long long>((n - 1) % a.columns) * (proto.width + a.hgap));
    c.top = static_cast<int>(proto.top + static_cast<long long>((n - 1) / a.columns) * (proto.height + a.vgap));
    if (proto.cell.set()) {
        c.cell.left = proto.cell.left + ((n - 1) % a.columns) * (proto.cell.width + a.cellHgap);
        c.cell.top = proto.cell.top + ((n - 1) / a.columns) * (proto.cell.height + a.cellVgap);
    }
    return c;
}

int styleOfKindName(const std::string &kind) {
    static const std::pair<const char *, int> table[] = {
        {"numeric", CTRL_NUMERIC},       {"string", CTRL_STRING},   {"text", CTRL_TEXT_MSG},
        {"textbox", CTRL_TEXT_BOX},      {"button", CTRL_COMMAND_BUTTON},
        {"checkbox", CTRL_CHECK_BOX},    {"ring", CTRL_RING},       {"picture_ring", CTRL_PICTURE_RING},
        {"listbox", CTRL_LIST_BOX},      {"tree", CTRL_TREE},       {"timer", CTRL_TIMER},
        {"table", CTRL_TABLE},           {"graph", CTRL_GRAPH},     {"picture", CTRL_PICTURE},
        {"decoration", CTRL_DECORATION}, {"radio_group", CTRL_RADIO_GROUP}};
    for (auto &[name, style] : table)
        if (kind == name) return style;
    return 0;
}

int dataTypeOfName(const std::string &name) {
    static const std::pair<const char *, int> table[] = {
        {"char", VAL_CHAR},     {"int", VAL_INTEGER},           {"short", VAL_SHORT_INTEGER},
        {"float", VAL_FLOAT},   {"double", VAL_DOUBLE},         {"string", VAL_STRING},
        {"ushort", VAL_UNSIGNED_SHORT_INTEGER}, {"unsigned", VAL_UNSIGNED_INTEGER},
        {"uchar", VAL_UNSIGNED_CHAR}};
    for (auto &[n, t] : table)
        if (name == n) return t;
    return -1;
}

int readResourceFile(const std::string &path, ResourceFile &out, std::string &why, Arrays arrays) {
    // Plain descriptors: no stream (which would set up the C++ locales, a
    // good part of a terminal program's start) and no stdio buffer.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = path + ": cannot open the resource file";
        return UIE_FileNotFound;
    }
    std::string text;
    // Read in one piece where the file tells its size (a pipe or a file that
    // grows meanwhile is read on to its end all the same).
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (64 << 20))
        text.reserve(static_cast<size_t>(st.st_size) + 1);
    bool failed = false;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        failed = n < 0;
        break;
    }
    close(fd);
    if (failed) {
        why = path + ": cannot read the resource file";
        return UIE_BadFileFormat;
    }
    return readResourceText(text, path, out, why, arrays);
}

int readResourceText(const std::string &text, const std::string &path, ResourceFile &out,
                     std::string &why, Arrays arrays) {
    // Text in ASCII alone has nothing to escape, and is read as it is.
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string escaped;
    if (!nestingWithin(text, kMaxNesting, why) || (!ascii && !escapeForReader(text, escaped, why))) {
        why = path + ": " + why;
        return UIE_BadFileFormat;
    }
    // Most files are plain enough for the quick reader; what it declines,
    // and every file that is refused, the full reader reads (and gives the
    // reason).
    if (ascii) {
        plaintoml::Table root;
        try {
            if (plaintoml::Reader(text).read(root)) {
                readPanels(root, path, arrays, out);
                return 0;
            }
        } catch (const Bad &) {
        }
    }
    try {
        toml::table root = toml::parse(ascii ? std::string_view(text) : std::string_view(escaped), path);
        readPanels(root, path, arrays, out);
        return 0;
    } catch (const toml::parse_error &e) {
        std::ostringstream o;
        o << path << ":" << e.source().begin.line << ":" << e.source().begin.column << ": "
          << e.description();
        why = o.str();
        return UIE_BadFileFormat;
    } catch (const Bad &b) {
        why = b.why;
        return UIE_BadFileFormat;
    }
}

}  // namespace rte
