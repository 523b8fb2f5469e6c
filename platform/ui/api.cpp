// The user-interface services: panels, controls, the loop and popups.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "ui/ctrlattrs.hpp"
#include "core/engine.hpp"
#include "core/itemsource.hpp"
#include "system/hostpath.hpp"
#include "system/program.hpp"
#include "resource/resource.hpp"
#include "rte.h"

using namespace rte;

namespace {

bool exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Either kind of slash at the front counts; a drive letter does not.
bool isAbsolute(const std::string &p) { return !p.empty() && (p[0] == '/' || p[0] == '\\'); }

// A relative resource file is looked for beside the program, then in the
// program's data directory of an installed tree.
std::string resolveResource(const std::string &file) {
    std::string f = hostPath(file);
    if (isAbsolute(f)) return f;
    std::string first = programDir() + "/" + f;
    if (exists(first)) return first;
    // For a program app in /opt/app/bin, the file panels.dat is looked for as
    // /opt/app/bin/../share/app/panels.dat.
    std::string shared = programDir() + "/../share/" + programName() + "/" + f;
    if (exists(shared)) return shared;
    // With neither file there, the path beside the program is returned, so that is the one
    // LoadPanel tries to read and names in its messages.
    return first;
}

// dlsym searches the program and the libraries loaded with it. It sees a function of the program
// itself only when the program exports its symbols, and a C++ function only under its mangled
// name, so callbacks named in resource files need C linkage.
void *findSymbol(const std::string &name) {
    if (name.empty()) return nullptr;
    return dlsym(RTLD_DEFAULT, name.c_str());
}

// Tells the back end what sort of change was made. Call it after the control's fields are written,
// as it gets the control itself and not the new value.
void changed(Panel &p, Control &c, int what) { E().backend().controlChanged(p, c, what); }

// The value of a control nobody has set: zero, or no text.
Value emptyValue(int dataType) { return dataType == VAL_STRING ? Value::ofString("") : Value::ofInt(0).as(dataType); }

// Current value of any control, in its data type.
Value currentValue(const Control &c) {
    // A list has no value of its own: it is that of the selected item. With index -1, or one past
    // the end, the result is zero converted to the data type.
    if (hasItems(c.kind)) {
        if (c.index >= 0 && c.index < static_cast<int>(c.items.size())) return c.items[c.index].value;
        return Value::ofInt(0).as(c.dataType);
    }
    return c.value;
}

// Reads one argument the way C passes it through the dots: small integers arrive as int and a
// float as double, so neither can be asked for by its own type. The list comes by pointer so that
// the caller's position moves on with the read.
Value readArg(int dataType, va_list *ap) {
    if (dataType == VAL_STRING) {
        const char *s = va_arg(*ap, const char *);
        return Value::ofString(s ? s : "");
    }
    if (dataType == VAL_FLOAT || dataType == VAL_DOUBLE) return Value::ofDouble(va_arg(*ap, double), dataType);
    return Value::ofInt(wrapToType(va_arg(*ap, int), dataType), dataType);
}

// The caller's variable must be of exactly the type dataType names: a short gets two bytes
// written, a double eight. For a string, out must have room for the text and its NUL. A null out
// is ignored.
void writeOut(const Value &v, int dataType, void *out) {
    if (!out) return;
    // Converting first puts the result in the member the case below reads: i for the integer
    // types, d for the floating ones, s for text.
    Value x = v.as(dataType);
    switch (dataType) {
    case VAL_CHAR: *static_cast<char *>(out) = static_cast<char>(x.i); break;
    case VAL_UNSIGNED_CHAR: *static_cast<unsigned char *>(out) = static_cast<unsigned char>(x.i); break;
    case VAL_SHORT_INTEGER: *static_cast<short *>(out) = static_cast<short>(x.i); break;
    case VAL_UNSIGNED_SHORT_INTEGER: *static_cast<unsigned short *>(out) = static_cast<unsigned short>(x.i); break;
    case VAL_INTEGER: *static_cast<int *>(out) = static_cast<int>(x.i); break;
    case VAL_UNSIGNED_INTEGER: *static_cast<unsigned *>(out) = static_cast<unsigned>(x.i); break;
    case VAL_FLOAT: *static_cast<float *>(out) = static_cast<float>(x.d); break;
    case VAL_DOUBLE: *static_cast<double *>(out) = x.d; break;
    case VAL_STRING: std::memcpy(out, x.s.c_str(), x.s.size() + 1); break;
    default: break;
    }
}

// Sets a control's value as the program does (not an operator): no events.
int setValue(Panel &p, Control &c, const Value &v) {
    // These two kinds have no value to set; GetCtrlVal refuses them as well.
    if (c.kind == Kind::Timer || c.kind == Kind::Decoration) return UIE_NotAllowed;
    if (hasItems(c.kind)) {
        // On a list, setting a value means selecting the first item that has it. With items 10,
        // 20, 20, setting 20 gives index 1, and setting 15 fails and leaves the selection alone.
        // The conversion makes both sides of the comparison the same type.
        Value want = v.as(c.dataType);
        for (size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i].value == want) {
                c.index = static_cast<int>(i);
                changed(p, c, ChangeValue);
                return 0;
            }
        return UIE_BadAttributeValue;
    }
    if (c.kind == Kind::TextBox) {
        // A text box grows: a value set by the program is appended.
        c.value.s += v.as(VAL_STRING).s;
        c.value.type = VAL_STRING;
    } else {
        c.value = v.as(c.dataType);
    }
    changed(p, c, ChangeValue);
    return 0;
}

// The room a label takes above its control: none when there is no label or the kind does not carry
// it on top. GetCtrlBoundingRect adds this to the control's own rectangle.
int labelHeight(const Control &c) { return c.label.empty() || !labelAbove(c.kind) ? 0 : kLabelAboveHeight; }

// Starting sizes for controls made by NewCtrl; those from a resource file bring their own. A timer
// takes up no room.
void defaultSize(Control &c) {
    switch (c.kind) {
    case Kind::Button: c.width = 80; c.height = 26; break;
    case Kind::CheckBox: c.width = 16; c.height = 16; break;
    case Kind::TextBox: c.width = 200; c.height = 100; break;
    case Kind::Table: c.width = 300; c.height = 150; break;
    case Kind::Graph: c.width = 300; c.height = 200; break;
    case Kind::Tree:
    case Kind::ListBox:
    case Kind::RadioGroup: c.width = 150; c.height = 80; break;
    case Kind::Timer: c.width = 0; c.height = 0; break;
    case Kind::PictureRing:
    case Kind::Picture: c.width = 48; c.height = 48; break;
    default: c.width = 100; c.height = 22; break;
    }
}

// Builds the panel `def` describes, taking its texts and items over: the
// definition is spent.
int buildFromDef(int parent, PanelDef &def, const std::string &file) {
    Engine &e = E();
    // Bind every callback before creating anything, so a failure leaves no panel.
    std::map<std::string, void *> bound;
    // True for an empty name, which means no callback, and for a name already found, so a function
    // shared by many controls is looked up once.
    auto bind = [&](const std::string &name, const std::string &what) -> bool {
        if (name.empty() || bound.count(name)) return true;
        void *fn = findSymbol(name);
        if (!fn) {
            std::fprintf(stderr, "%s: panel %d: %s callback '%s' is not a function of this program\n",
                         file.c_str(), def.resource, what.c_str(), name.c_str());
            return false;
        }
        bound[name] = fn;
        return true;
    };
    if (!bind(def.callback, "panel")) return UIE_CallbackNotFound;
    for (auto &cs : def.controls)
        if (!bind(cs.callback, "control " + std::to_string(cs.id))) return UIE_CallbackNotFound;
    for (auto &a : def.arrays)
        if (!bind(a.proto.callback, "control " + std::to_string(a.first))) return UIE_CallbackNotFound;

    Panel &p = e.newPanel(parent);
    p.resource = def.resource;
    p.constName = def.name;
    p.title = def.title;
    p.top = def.top;
    p.left = def.left;
    p.width = def.width;
    p.height = def.height;
    p.cell = def.cell;
    p.callbackName = def.callback;
    // The entry exists, because a failed lookup has already returned above.
    if (!def.callback.empty()) p.callback = reinterpret_cast<PanelCallbackPtr>(bound[def.callback]);
    // The back end hears of the panel before it gets the first of the panel's controls.
    e.backend().panelChanged(p);
    // fn: the control's callback, bound above.
    auto make = [&](ControlDef &cs, void *fn) {
        Control &c = e.newControl(p, cs.id, cs.style);
        // One allocation for the whole name: panel MAIN and control OK need 4 + 1 + 2 characters
        // for MAIN_OK.
        c.constName.reserve(def.name.size() + 1 + cs.name.size());
        c.constName.append(def.name).append(1, '_').append(cs.name);
        c.label = std::move(cs.label);
        c.top = cs.top;
        c.left = cs.left;
        c.width = cs.width;
        c.height = cs.height;
        c.cell = cs.cell;
        c.dataType = cs.dataType;
        c.value = cs.hasValue ? std::move(cs.value) : emptyValue(cs.dataType);
        // A text box holds text whatever its data type says, so the zero that emptyValue gives a
        // numeric type must not stay.
        if (c.kind == Kind::TextBox && !cs.hasValue) c.value = Value::ofString("");
        c.items = std::move(cs.items);
        c.index = cs.index;
        // A source that yields items replaces the list from the file and selects its first entry.
        // One that yields nothing leaves the file's items and index in place.
        if (!cs.itemsFrom.empty()) {
            std::vector<Item> found = itemsFromSource(cs.itemsFrom, c.dataType);
            if (!found.empty()) {
                c.items = std::move(found);
                c.index = 0;
            }
        }
        c.dimmed = cs.dimmed;
        c.visible = cs.visible;
        c.callback = reinterpret_cast<CtrlCallbackPtr>(fn);
        c.callbackName = std::move(cs.callback);
        c.interval = cs.interval;
        c.enabled = cs.enabled;
        // Both calls come after every field is filled in: the back end creates the control from
        // them, and the timer depends on interval and enabled.
        e.backend().controlCreated(p, c);
        e.timerChanged(p, c);
    };
    // Looks up only names that bind has stored, so the [] never adds an empty entry.
    auto boundTo = [&](const std::string &name) { return name.empty() ? nullptr : bound[name]; };
    p.order.reserve(def.controlCount());
    // The pointer is fetched before make runs, which matters because make moves the callback's
    // name out of the definition.
    for (auto &cs : def.controls) make(cs, boundTo(cs.callback));
    // An array's elements are made one at a time from its prototype.
    for (auto &a : def.arrays) {
        // The elements share the prototype's callback, so one lookup serves them all.
        void *fn = boundTo(a.proto.callback);
        for (int n = 1; n <= a.count; ++n) {
            // A definition of its own for each element, numbered from 1. make empties what it is
            // given, and the prototype has to survive for the next round.
            ControlDef element = arrayElement(a, n);
            make(element, fn);
        }
    }
    return p.handle;
}

// The attribute alone decides what type is read from the argument list, so a caller has to pass
// exactly that: a double for ATTR_INTERVAL, a pointer for ATTR_CALLBACK_DATA, a value of the
// control's data type for ATTR_CTRL_VAL.
int setCtrlAttr(Panel &p, Control &c, int attr, va_list *ap) {
    Engine &e = E();
    switch (attr) {
    case ATTR_CTRL_VAL: return setValue(p, c, readArg(c.dataType, ap));
    case ATTR_DIMMED: c.dimmed = va_arg(*ap, int) != 0; changed(p, c, ChangeLook); return 0;
    case ATTR_VISIBLE: c.visible = va_arg(*ap, int) != 0; changed(p, c, ChangeLook); return 0;
    case ATTR_ATTENTION: c.attention = va_arg(*ap, int) != 0; changed(p, c, ChangeLook); return 0;
    case ATTR_LEFT: c.left = va_arg(*ap, int); changed(p, c, ChangeGeometry); return 0;
    case ATTR_TOP: c.top = va_arg(*ap, int); changed(p, c, ChangeGeometry); return 0;
    case ATTR_WIDTH: c.width = va_arg(*ap, int); changed(p, c, ChangeGeometry); return 0;
    case ATTR_HEIGHT: c.height = va_arg(*ap, int); changed(p, c, ChangeGeometry); return 0;
    case ATTR_CTRL_STYLE: return UIE_NotAllowed;
    case ATTR_DATA_TYPE: {
        int t = va_arg(*ap, int);
        // Checked before anything changes, so a bad type leaves the control as it was.
        if (!isValidDataType(t)) return UIE_BadAttributeValue;
        c.dataType = t;
        // Existing values are converted along with the type, since setValue compares items in the
        // control's data type. A text box keeps its text.
        if (hasItems(c.kind)) {
            if (!c.items.empty())
                for (auto &it : c.items.edit()) it.value = it.value.as(t);
        } else if (c.kind != Kind::TextBox)
            c.value = c.value.as(t);
        changed(p, c, ChangeValue);
        return 0;
    }
    case ATTR_LABEL_TEXT: {
        const char *s = va_arg(*ap, const char *);
        c.label = s ? s : "";
        changed(p, c, ChangeLook);
        return 0;
    }
    case ATTR_CALLBACK_DATA: c.callbackData = va_arg(*ap, void *); return 0;
    // These follow from other state and can only be read.
    case ATTR_CALLBACK_NAME: case ATTR_CONSTANT_NAME: case ATTR_NUM_ITEMS: case ATTR_STRING_TEXT_LENGTH:
        return UIE_NotAllowed;
    case ATTR_INTERVAL: {
        double v = va_arg(*ap, double);
        // Written as a negation so that NaN is refused together with negative numbers. Zero is
        // accepted.
        if (!(v >= 0)) return UIE_BadAttributeValue;
        c.interval = v;
        // An interval or enabled change concerns the timer, not the look, so the engine is told
        // and not the back end.
        e.timerChanged(p, c);
        return 0;
    }
    case ATTR_ENABLED:
        c.enabled = va_arg(*ap, int) != 0;
        e.timerChanged(p, c);
        return 0;
    default: {
        int st;
        // True means the attribute was handled there and st is the result. Otherwise the argument
        // is taken as an int and kept under the attribute's number, for getCtrlAttr to give back.
        if (setMoreCtrlAttr(p, c, attr, ap, st)) return st;
        c.storedAttrs().ints[attr] = va_arg(*ap, int);
        changed(p, c, ChangeLook);
        return 0;
    }
    }
}

// The counterpart of setCtrlAttr. What out must point to depends on the attribute: an int for
// most, a double for the interval, a pointer for the callback data, a buffer for texts, and a
// variable of the control's data type for its value.
int getCtrlAttr(Panel &p, Control &c, int attr, void *out) {
    if (!out) return UIE_BadAttributeValue;
    auto putInt = [&](long long v) { *static_cast<int *>(out) = static_cast<int>(v); return 0; };
    // The buffer must hold the text and its NUL.
    auto putText = [&](const std::string &s) { std::memcpy(out, s.c_str(), s.size() + 1); return 0; };
    switch (attr) {
    case ATTR_CTRL_VAL: writeOut(currentValue(c), c.kind == Kind::TextBox ? VAL_STRING : c.dataType, out); return 0;
    case ATTR_DIMMED: return putInt(c.dimmed);
    case ATTR_VISIBLE: return putInt(c.visible);
    case ATTR_ATTENTION: return putInt(c.attention);
    case ATTR_LEFT: return putInt(c.left);
    case ATTR_TOP: return putInt(c.top);
    case ATTR_WIDTH: return putInt(c.width);
    case ATTR_HEIGHT: return putInt(c.height);
    case ATTR_CTRL_STYLE: return putInt(c.style);
    case ATTR_DATA_TYPE: return putInt(c.dataType);
    case ATTR_LABEL_TEXT: return putText(c.label);
    case ATTR_CALLBACK_NAME: return putText(c.callbackName);
    case ATTR_CONSTANT_NAME: return putText(c.constName);
    case ATTR_CALLBACK_DATA: *static_cast<void **>(out) = c.callbackData; return 0;
    case ATTR_NUM_ITEMS: return putInt(static_cast<long long>(c.items.size()));
    // The NUL is not counted: for "abc" this gives 3, so a buffer for the value needs 4 bytes.
    case ATTR_STRING_TEXT_LENGTH: return putInt(static_cast<long long>(currentValue(c).as(VAL_STRING).s.size()));
    case ATTR_INTERVAL: *static_cast<double *>(out) = c.interval; return 0;
    case ATTR_ENABLED: return putInt(c.enabled);
    default: {
        int st;
        if (getMoreCtrlAttr(p, c, attr, out, st)) return st;
        // An attribute that was never set reads as 0 and is no error.
        const long long *v = c.intAttr(attr);
        return putInt(v ? *v : 0);
    }
    }
}

// Running out of memory inside a service.
constexpr int kNoMemory = UIE_OutOfMemory;

// Runs fn(panel, control) on a control with an item list, or reports why not.
template <class F>
int onList(int panel, int control, F &&fn) {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        if (!hasItems(c->kind)) return UIE_NotAllowed;
        // The panel needs no test of its own, since the control was found through the same handle.
        // fn runs inside the guard, so its failures are reported like those of the lookup.
        return fn(*E().panel(panel), *c);
    }, kNoMemory);
}

// The same for one existing item of the list (to read).
template <class F>
int onListItem(int panel, int control, int index, F &&fn) {
    return onList(panel, control, [&](Panel &p, Control &c) -> int {
        // Refuses -1 too, so fn can rely on an item being there. InsertListItem, which accepts -1
        // and the end of the list, goes through onList instead.
        if (index < 0 || index >= static_cast<int>(c.items.size())) return UIE_IndexOutOfRange;
        return fn(p, c, c.items[index]);
    });
}

}  // namespace

extern "C" {

// Returns 1 for success and 0 for failure, unlike the services below, which report errors as UIE_
// codes.
int InitCVIRTE(void *, char *[], void *) noexcept {
    return guarded([&]() -> int {
        std::string why;
        if (!E().start(true, why)) {
            std::fprintf(stderr, "%s: %s\n", programName().c_str(), why.c_str());
            return 0;
        }
        // Counted only once the engine has started, so a failed call needs no CloseCVIRTE to match
        // it.
        ++E().users;
        return 1;
    }, 0);
}

// Adds a user without starting the engine.
int InitCVIRTEEx(void *, char *[], void *) noexcept {
    return guarded([&]() -> int {
        ++E().users;
        return 1;
    }, 0);
}

int CloseCVIRTE(void) noexcept {
    return guarded([&]() -> int {
        // The last user shuts the engine down: after two initializations the first close only
        // counts down and the second ends it. A close too many finds the count at 0 and does
        // nothing.
        if (E().users > 0 && --E().users == 0) E().shutdown();
        return 0;
    }, kNoMemory);
}

int LoadPanel(int parent, const char *file, int resource) noexcept {
    return guarded([&]() -> int {
        if (!file) return UIE_FileNotFound;
        // A parent of 0 means a top-level panel. The handle is checked before the file is read, so
        // a bad one costs no parsing.
        if (parent && !E().panel(parent)) return UIE_BadPanelHandle;
        std::string path = resolveResource(file);
        ResourceFile rf;
        std::string why;
        // Arrays stay as a prototype and a count, which buildFromDef expands one element at a
        // time.
        int st = readResourceFile(path, rf, why, Arrays::Kept);
        if (st < 0) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return st;
        }
        const PanelDef *found = rf.find(resource);
        if (!found) {
            std::fprintf(stderr, "%s: no panel with resource number %d\n", path.c_str(), resource);
            return UIE_ResourceNotFound;
        }
        // The other panels go before this one is built, so that it is made
        // in the room they leave.
        PanelDef def = std::move(rf.panels[static_cast<size_t>(found - rf.panels.data())]);
        // found points into this vector and must not be used from here on; def already holds what
        // the panel needs.
        rf.panels.clear();
        rf.panels.shrink_to_fit();
        return buildFromDef(parent, def, path);
    }, kNoMemory);
}

int NewPanel(int parent, const char *title, int top, int left, int height, int width) noexcept {
    return guarded([&]() -> int {
        if (parent && !E().panel(parent)) return UIE_BadPanelHandle;
        Panel &p = E().newPanel(parent);
        p.title = title ? title : "";
        // VAL_AUTO_CENTER is a marker and is not stored as a coordinate: a new panel gets 40 in
        // its place.
        p.top = top == VAL_AUTO_CENTER ? 40 : top;
        p.left = left == VAL_AUTO_CENTER ? 40 : left;
        p.height = height;
        p.width = width;
        E().backend().panelChanged(p);
        return p.handle;
    }, kNoMemory);
}

int DisplayPanel(int panel) noexcept {
    return guarded([&]() -> int {
        Panel *p = E().panel(panel);
        if (!p) return UIE_BadPanelHandle;
        E().showPanel(*p);
        return 0;
    }, kNoMemory);
}

int HidePanel(int panel) noexcept {
    return guarded([&]() -> int {
        Panel *p = E().panel(panel);
        if (!p) return UIE_BadPanelHandle;
        // Each removePopup(false) ends one popup, which need not be this panel's, so the loop goes
        // on until the panel is no longer among them. The function then returns without calling
        // hidePanel.
        if (E().isPopupPanel(panel)) {
            // Hiding a popup ends its modality.
            while (E().isPopupPanel(panel)) E().removePopup(false);
            return 0;
        }
        E().hidePanel(*p);
        return 0;
    }, kNoMemory);
}

int DiscardPanel(int panel) noexcept {
    return guarded([&]() -> int {
        if (!E().panel(panel)) return UIE_BadPanelHandle;
        // The event goes out while the panel still exists, so its callback can read the controls
        // one last time. Both calls take the handle, and no pointer is kept across the callback,
        // which may itself change the panels.
        E().firePanel(panel, EVENT_DISCARD);
        E().discardPanel(panel);
        return 0;
    }, kNoMemory);
}

int InstallPopup(int panel) noexcept {
    return guarded([&]() -> int {
        Panel *p = E().panel(panel);
        if (!p) return UIE_BadPanelHandle;
        E().installPopup(*p);
        return 0;
    }, kNoMemory);
}

int RemovePopup(int all) noexcept {
    return guarded([&]() -> int { return E().removePopup(all != 0); }, kNoMemory);
}

int SetPanelPos(int panel, int top, int left) noexcept {
    return guarded([&]() -> int {
        Panel *p = E().panel(panel);
        if (!p) return UIE_BadPanelHandle;
        // Here VAL_AUTO_CENTER leaves that coordinate as it is, so a caller can move a panel along
        // one axis only.
        if (top != VAL_AUTO_CENTER) p->top = top;
        if (left != VAL_AUTO_CENTER) p->left = left;
        E().backend().panelChanged(*p);
        return 0;
    }, kNoMemory);
}

int SetPanelAttribute(int panel, int attribute, ...) noexcept {
    va_list ap;
    va_start(ap, attribute);
    int r = guarded([&]() -> int {
        Panel *p = E().panel(panel);
        if (!p) return UIE_BadPanelHandle;
        switch (attribute) {
        case ATTR_TITLE: {
            const char *s = va_arg(ap, const char *);
            p->title = s ? s : "";
            break;
        }
        case ATTR_TOP: { int v = va_arg(ap, int); if (v != VAL_AUTO_CENTER) p->top = v; break; }
        case ATTR_LEFT: { int v = va_arg(ap, int); if (v != VAL_AUTO_CENTER) p->left = v; break; }
        case ATTR_WIDTH: p->width = va_arg(ap, int); break;
        case ATTR_HEIGHT: p->height = va_arg(ap, int); break;
        // Returns directly, because showing and hiding are the engine's work and need no
        // panelChanged from here.
        case ATTR_VISIBLE:
            if (va_arg(ap, int)) E().showPanel(*p);
            else E().hidePanel(*p);
            return 0;
        case ATTR_CALLBACK_DATA: p->callbackData = va_arg(ap, void *); return 0;
        // Being sizable is stored as a minimum size, taken from the size at this moment: a panel
        // 400 wide and 300 high cannot be dragged smaller than that afterwards. Zero means not
        // sizable, so set the wanted size before switching this on.
        case ATTR_SIZABLE: {
            bool on = va_arg(ap, int) != 0;
            p->minWidth = on ? p->width : 0;
            p->minHeight = on ? p->height : 0;
            break;
        }
        case ATTR_SYSTEM_WINDOW_HANDLE: case ATTR_PANEL_PARENT: return UIE_NotAllowed;
        // Any other attribute is read as an int and stored under its number, to be returned by
        // GetPanelAttribute.
        default: p->intAttrs[attribute] = va_arg(ap, int); break;
        }
        E().backend().panelChanged(*p);
        return 0;
    }, kNoMemory);
    // The returns above leave only the lambda, so every path comes through here.
    va_end(ap);
    return r;
}

int GetPanelAttribute(int panel, int attribute, void *value) noexcept {
    return guarded([&]() -> int {
        Panel *p = E().panel(panel);
        if (!p) return UIE_BadPanelHandle;
        if (!value) return UIE_BadAttributeValue;
        // Used only by the int attributes; titles, names and the callback data write through value
        // in their own type.
        int *iv = static_cast<int *>(value);
        switch (attribute) {
        case ATTR_TITLE: std::memcpy(value, p->title.c_str(), p->title.size() + 1); return 0;
        case ATTR_TOP: *iv = p->top; return 0;
        case ATTR_LEFT: *iv = p->left; return 0;
        case ATTR_WIDTH: *iv = p->width; return 0;
        case ATTR_HEIGHT: *iv = p->height; return 0;
        case ATTR_VISIBLE: *iv = p->visible; return 0;
        case ATTR_PANEL_PARENT: *iv = p->parent; return 0;
        // Reads back the minimum that SetPanelAttribute stores for a sizable panel.
        case ATTR_SIZABLE: *iv = p->minWidth > 0; return 0;
        // SetPanelAttribute refuses this attribute, so an entry is not one the program stored
        // through it. Without an entry the panel's own handle is the answer.
        case ATTR_SYSTEM_WINDOW_HANDLE: {
            auto it = p->intAttrs.find(attribute);
            *iv = it == p->intAttrs.end() ? p->handle : static_cast<int>(it->second);
            return 0;
        }
        case ATTR_CALLBACK_DATA: *static_cast<void **>(value) = p->callbackData; return 0;
        case ATTR_CONSTANT_NAME: std::memcpy(value, p->constName.c_str(), p->constName.size() + 1); return 0;
        default: {
            int st;
            // Attributes known there are answered first; the rest come from the stored ints, with
            // 0 for one never set.
            if (getMorePanelAttr(*p, attribute, value, st)) return st;
            auto it = p->intAttrs.find(attribute);
            *iv = it == p->intAttrs.end() ? 0 : static_cast<int>(it->second);
            return 0;
        }
        }
    }, kNoMemory);
}

int InstallPanelCallback(int panel, PanelCallbackPtr fn, void *callbackData) noexcept {
    return guarded([&]() -> int {
        Panel *p = E().panel(panel);
        if (!p) return UIE_BadPanelHandle;
        // The data pointer is replaced along with the function, including one set through
        // ATTR_CALLBACK_DATA. Both belong to the caller.
        p->callback = fn;
        p->callbackData = callbackData;
        return 0;
    }, kNoMemory);
}

int NewCtrl(int panel, int style, const char *label, int top, int left) noexcept {
    return guarded([&]() -> int {
        Panel *p = E().panel(panel);
        if (!p) return UIE_BadPanelHandle;
        bool known;
        Kind k = kindOfStyle(style, &known);
        // An unknown style is refused before newControl runs, so nothing has to be undone.
        if (!known) return UIE_BadAttributeValue;
        Control &c = E().newControl(*p, p->nextControlId, style);
        c.label = label ? label : "";
        c.top = top;
        c.left = left;
        defaultSize(c);
        // The data type comes from the kind: text for strings, messages and text boxes, int for
        // the rest. The value is set after it so that the two agree.
        c.dataType = (k == Kind::String || k == Kind::TextMessage || k == Kind::TextBox) ? VAL_STRING : VAL_INTEGER;
        c.value = emptyValue(c.dataType);
        E().backend().controlCreated(*p, c);
        E().timerChanged(*p, c);
        return c.id;
    }, kNoMemory);
}

int DiscardCtrl(int panel, int control) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        E().fireCtrl(panel, control, EVENT_DISCARD);
        // The callback may have discarded the whole panel, so the panel is looked up again, and c
        // is not touched after the event.
        if (Panel *p = E().panel(panel)) E().discardControl(*p, control);
        return 0;
    }, kNoMemory);
}

int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void *callbackData) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        c->callback = fn;
        c->callbackData = callbackData;
        return 0;
    }, kNoMemory);
}

int SetCtrlVal(int panel, int control, ...) noexcept {
    va_list ap;
    va_start(ap, control);
    int r = guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        // The control's data type decides how the argument is read, so the caller must pass that
        // very type: a bare 5 to a double control has to be 5.0. A text box takes text in any
        // case.
        return setValue(*E().panel(panel), *c, readArg(c->kind == Kind::TextBox ? VAL_STRING : c->dataType, &ap));
    }, kNoMemory);
    va_end(ap);
    return r;
}

int GetCtrlVal(int panel, int control, void *value) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        if (c->kind == Kind::Timer || c->kind == Kind::Decoration) return UIE_NotAllowed;
        // Read as text for a text box, to match how SetCtrlVal stores it.
        writeOut(currentValue(*c), c->kind == Kind::TextBox ? VAL_STRING : c->dataType, value);
        return 0;
    }, kNoMemory);
}

int SetCtrlAttribute(int panel, int control, int attribute, ...) noexcept {
    va_list ap;
    va_start(ap, attribute);
    int r = guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        // The list is passed by address because the argument is read in there, once the attribute
        // has settled its type.
        return setCtrlAttr(*E().panel(panel), *c, attribute, &ap);
    }, kNoMemory);
    va_end(ap);
    return r;
}

int GetCtrlAttribute(int panel, int control, int attribute, void *value) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        return getCtrlAttr(*E().panel(panel), *c, attribute, value);
    }, kNoMemory);
}

int GetCtrlIndex(int panel, int control, int *index) noexcept {
    return onList(panel, control, [&](Panel &, Control &c) -> int {
        // -1 when nothing is selected.
        if (index) *index = c.index;
        return 0;
    });
}

int SetCtrlIndex(int panel, int control, int index) noexcept {
    return onListItem(panel, control, index, [&](Panel &p, Control &c, const Item &) -> int {
        // Like setValue, this is the program's change, so no event goes to the callback.
        c.index = index;
        changed(p, c, ChangeValue);
        return 0;
    });
}

int GetNumListItems(int panel, int control, int *count) noexcept {
    return onList(panel, control, [&](Panel &, Control &c) -> int {
        if (count) *count = static_cast<int>(c.items.size());
        return 0;
    });
}

int GetLabelFromIndex(int panel, int control, int index, char *label) noexcept {
    return onListItem(panel, control, index, [&](Panel &, Control &, const Item &item) -> int {
        if (label) std::memcpy(label, item.label.c_str(), item.label.size() + 1);
        return 0;
    });
}

int GetValueFromIndex(int panel, int control, int index, void *value) noexcept {
    return onListItem(panel, control, index, [&](Panel &, Control &c, const Item &item) -> int {
        // value must point to the control's data type, as for GetCtrlVal.
        writeOut(item.value, c.dataType, value);
        return 0;
    });
}

int InsertListItem(int panel, int control, int index, const char *label, ...) noexcept {
    va_list ap;
    va_start(ap, label);
    int r = onList(panel, control, [&](Panel &p, Control &c) -> int {
        int n = static_cast<int>(c.items.size());
        // -1 and n both mean the end of the list, so n is valid here though no item has that index
        // yet.
        if (index < -1 || index > n) return UIE_IndexOutOfRange;
        Item it;
        it.label = label ? label : "";
        it.value = readArg(c.dataType, &ap);
        int at = index == -1 ? n : index;
        std::vector<Item> &items = c.items.edit();
        items.insert(items.begin() + at, std::move(it));
        // Keeps the same item selected when one goes in at or before it. With B selected at index
        // 1 of A, B, C, inserting at 0 moves the selection to 2, while inserting at 2 leaves it at
        // 1. In an empty list there is no item to follow.
        if (c.index >= at && n > 0) ++c.index;
        // Most kinds always show one entry, so the first item becomes selected. A tree or list box
        // may stay without a selection.
        if (c.index < 0 && c.kind != Kind::Tree && c.kind != Kind::ListBox) c.index = 0;
        changed(p, c, ChangeItems);
        // The new number of items, not the index of the new one.
        return static_cast<int>(c.items.size());
    });
    va_end(ap);
    return r;
}

int DeleteListItem(int panel, int control, int index, int count) noexcept {
    return onList(panel, control, [&](Panel &p, Control &c) -> int {
        int n = static_cast<int>(c.items.size());
        if (index < 0 || index >= n) return UIE_IndexOutOfRange;
        // One past the last item to go. A negative count means up to the end, and too large a
        // count is cut: index 3 and count 10 in a list of 5 give 5.
        int last = count < 0 ? n : std::min(n, index + count);
        std::vector<Item> &items = c.items.edit();
        items.erase(items.begin() + index, items.begin() + last);
        // A selection behind the gap moves up with its item; one inside it falls to the item now
        // in that place, or the last one left. Deleting 2 items at index 1 of 5 turns selection 4
        // into 2 and selection 2 into 1. An emptied list has -1.
        if (c.index >= last) c.index -= last - index;
        else if (c.index >= index) c.index = c.items.empty() ? -1 : std::min(index, static_cast<int>(c.items.size()) - 1);
        changed(p, c, ChangeItems);
        return static_cast<int>(c.items.size());
    });
}

int ClearListCtrl(int panel, int control) noexcept {
    return onList(panel, control, [&](Panel &p, Control &c) -> int {
        c.items = Items();
        // The old index would point at nothing once the items are gone.
        c.index = -1;
        changed(p, c, ChangeItems);
        return 0;
    });
}

int GetCtrlBoundingRect(int panel, int control, int *top, int *left, int *height, int *width) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        int lh = labelHeight(*c);
        // An estimate of 7 pixels a byte, not a measurement: a label of 10 bytes is 70 wide, so
        // above a control 48 wide the rectangle is 70. The rectangle starts higher by the label's
        // height and grows by as much.
        int labelWidth = lh ? 7 * static_cast<int>(c->label.size()) : 0;
        if (top) *top = c->top - lh;
        if (left) *left = c->left;
        if (height) *height = c->height + lh;
        if (width) *width = std::max(c->width, labelWidth);
        return 0;
    }, kNoMemory);
}

int SetActiveCtrl(int panel, int control) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        Panel &p = *E().panel(panel);
        // Stored before the back end is told, so GetActiveCtrl already gives the new control if
        // asked from there.
        p.activeControl = control;
        E().backend().activeControlChanged(p, *c);
        return 0;
    }, kNoMemory);
}

int GetActiveCtrl(int panel) noexcept {
    return guarded([&]() -> int {
        Panel *p = E().panel(panel);
        if (!p) return UIE_BadPanelHandle;
        return p->activeControl;
    }, kNoMemory);
}

int RunUserInterface(void) noexcept {
    return guarded([&]() -> int { return E().run(); }, kNoMemory);
}

int QuitUserInterface(int code) noexcept {
    return guarded([&]() -> int {
        E().quit(code);
        return 0;
    }, kNoMemory);
}

int ProcessSystemEvents(void) noexcept {
    return guarded([&]() -> int {
        E().processPending();
        return 0;
    }, kNoMemory);
}

int PostDeferredCall(DeferredCallbackPtr fn, void *callbackData) noexcept {
    return guarded([&]() -> int {
        if (!fn) return UIE_NullPointerPassed;
        // The loop's own thread and the others go through different entries of the engine. Both
        // lambdas hold fn and callbackData by value, since they outlive this call; what
        // callbackData points to must last until fn has run.
        if (E().onLoopThread()) E().deferUntilDrained([fn, callbackData] { fn(callbackData); });
        else E().postFromAnyThread([fn, callbackData] { fn(callbackData); });
        return 0;
    }, kNoMemory);
}

void Delay(double seconds) noexcept {
    guarded([&] { E().delay(seconds); });
}

double Timer(void) noexcept {
    return guarded([&] { return E().now(); }, 0.0);
}

int MessagePopup(const char *title, const char *message) noexcept {
    return guarded([&]() -> int {
        E().popup(PopupKind::Message, title ? title : "", message ? message : "");
        return 0;
    }, kNoMemory);
}

int ConfirmPopup(const char *title, const char *message) noexcept {
    return guarded([&]() -> int {
        // The fallback is 0 and not an error code, because a caller testing for nonzero would take
        // a negative code as a yes.
        return E().popup(PopupKind::Confirm, title ? title : "", message ? message : "") ? 1 : 0;
    }, 0);
}

}  // extern "C"
