// The user-interface resource file: panels and their controls, in TOML.
//
//   [[panel]]                      one table per panel
//   resource = 2                   the number LoadPanel asks for
//   name = "MAIN"                  prefix of the generated constants
//   title = "..."  top, left, width, height, callback = "PanelCallback"
//
//   [[panel.control]]              one table per control
//   id = 202  name = "MODE"  kind = "ring"  label = "Mode"
//   top, left, width, height, data_type = "int"|"double"|"string"|...
//   value = ...                    initial value (or item index: `index`)
//   items = [ {label = "Monitor", value = 0}, ... ]
//   dimmed = false  visible = true  callback = "State_Control"
//   interval = 1.0  enabled = true (timers)
//   items_from = "NAME"            items supplied at load time by the
//                                  provider registered under NAME
//   cell = {top = 11, left = 0, width = 20, height = 1}
//                                  optional: the place in character cells
//                                  where a terminal shows it; without it
//                                  the cells are mapped from the pixels
//                                  (a panel's `cell` gives only its width
//                                  and height)
//
//   [[panel.array]]                a grid of like controls
//   name = "NODE"  kind = "picture_ring"  count = 200  first_id = 201
//   step = -1  columns = 20  top, left, width, height, hgap, vgap
//   label = "{n:03}"               {n} is the ordinal, 1 to count
//   cell = {top, left, width, height, hgap, vgap}   the grid in cells
//   (and every control field above, applied to each element)
//
// Kinds: numeric, string, text, textbox, button, checkbox, ring,
// picture_ring, listbox, tree, timer, table, graph, picture, decoration.
//
// Limits, so that a small file cannot make a huge panel or crash the
// reader: tables, arrays and dotted keys nest at most 64 levels; a panel
// holds at most 10,000 controls; the arrays of a file copy at most 16 MiB
// of their prototypes (control, label, texts, items) into their elements.
#pragma once

#include <string>
#include <vector>

#include "core/model.hpp"

namespace rte {

struct ControlDef {
    int id = 0;
    std::string name;       // constant name without the panel prefix
    int style = CTRL_NUMERIC;
    std::string label;      // CP949
    int top = 0, left = 0, width = 80, height = 22;
    CellRect cell;
    int dataType = VAL_INTEGER;
    bool hasValue = false;
    Value value;
    int index = -1;         // initial item of list kinds
    Items items;            // shared by the elements of an array
    std::string itemsFrom;
    bool dimmed = false;
    bool visible = true;
    std::string callback;
    double interval = 1.0;
    bool enabled = true;
};

// A grid of like controls, kept as its prototype (Arrays::Kept): each
// element is made when it is wanted (arrayElement), so that a grid of
// hundreds is not held once more while the panel is built.
struct ArrayDef {
    ControlDef proto;       // name without the ordinal, label with {n}, first place
    int count = 0, first = 0, step = 1, columns = 1, hgap = 4, vgap = 4;
    int cellHgap = 0, cellVgap = 0;  // the grid's gaps in character cells
};

// Element n (1 to count) of an array: the prototype with its own id, name,
// label and place in the grid (items shared with the prototype).
ControlDef arrayElement(const ArrayDef &a, int n);

struct PanelDef {
    int resource = 0;
    std::string name;
    std::string title;      // CP949
    int top = 40, left = 40, width = 400, height = 300;
    CellRect cell;
    std::string callback;
    std::vector<ControlDef> controls;
    // The arrays kept as such (Arrays::Kept; otherwise their elements are in
    // `controls`). Their elements follow `controls`, array by array.
    std::vector<ArrayDef> arrays;
    size_t controlCount() const {
        size_t n = controls.size();
        for (auto &a : arrays) n += static_cast<size_t>(a.count);
        return n;
    }
};

struct ResourceFile {
    std::vector<PanelDef> panels;
    const PanelDef *find(int resource) const {
        for (auto &p : panels)
            if (p.resource == resource) return &p;
        return nullptr;
    }
};

// How arrays come out of the reader: as their elements, each a control of
// PanelDef::controls, or kept as prototypes (PanelDef::arrays).
enum class Arrays { Expanded, Kept };

// Reads and checks a resource file. On failure returns a UIE_... code and a
// one-line reason (with the file name and, for syntax errors, the line).
int readResourceFile(const std::string &path, ResourceFile &out, std::string &why,
                     Arrays arrays = Arrays::Expanded);
// The same for text already in memory; `name` is used in the reasons.
int readResourceText(const std::string &text, const std::string &name, ResourceFile &out,
                     std::string &why, Arrays arrays = Arrays::Expanded);

int styleOfKindName(const std::string &kind);  // 0 when unknown
int dataTypeOfName(const std::string &name);   // -1 when unknown

}  // namespace rte
