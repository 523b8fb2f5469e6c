/*
 * Converts values between the data types and sorts control styles into kinds. Value::as is the
 * centre of the first half: it prints through Value::text, parses text with strtod or strtoll, and
 * cuts integers to width with wrapToType. In the second half kindOfStyle turns a style number into
 * a Kind, and the predicates after it answer from that Kind alone. Nothing here keeps state
 * between calls.
 */
#include "core/model.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rte {

bool isIntegerType(int type) {
    switch (type) {
    case VAL_CHAR:
    case VAL_INTEGER:
    case VAL_SHORT_INTEGER:
    case VAL_UNSIGNED_SHORT_INTEGER:
    case VAL_UNSIGNED_INTEGER:
    case VAL_UNSIGNED_CHAR:
        return true;
    default:
        return false;
    }
}

bool isValidDataType(int type) {
    return isIntegerType(type) || type == VAL_FLOAT || type == VAL_DOUBLE || type == VAL_STRING;
}

// The cast to the C type does the wrapping: 300 becomes 44 as VAL_UNSIGNED_CHAR. A type that is
// not an integer type leaves v as it is.
long long wrapToType(long long v, int type) {
    switch (type) {
    // Spelled signed because plain char is unsigned on some platforms; 200 gives -56.
    case VAL_CHAR: return static_cast<signed char>(v);
    case VAL_UNSIGNED_CHAR: return static_cast<unsigned char>(v);
    case VAL_SHORT_INTEGER: return static_cast<short>(v);
    case VAL_UNSIGNED_SHORT_INTEGER: return static_cast<unsigned short>(v);
    case VAL_INTEGER: return static_cast<int>(v);
    case VAL_UNSIGNED_INTEGER: return static_cast<unsigned int>(v);
    default: return v;
    }
}

bool Value::operator==(const Value &o) const {
    // Text equals only text, so the string "5" and the number 5 differ.
    if (isString() || o.isString()) return isString() && o.isString() && s == o.s;
    // Numbers compare by magnitude, not by type: integer 2 equals double 2.0. A NaN equals
    // nothing, itself included.
    if (isFloating() || o.isFloating()) {
        double a = isFloating() ? d : static_cast<double>(i);
        double b = o.isFloating() ? o.d : static_cast<double>(o.i);
        return a == b;
    }
    return i == o.i;
}

std::string Value::text() const {
    char buf[64];
    if (isString()) return s;
    if (isFloating()) {
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3; the text
        // may therefore not parse back to the identical double.
        std::snprintf(buf, sizeof buf, "%.15g", d);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%lld", i);
    return buf;
}

Value Value::as(int newType) const {
    if (newType == type) return *this;
    if (newType == VAL_STRING) return ofString(text());
    if (newType == VAL_FLOAT || newType == VAL_DOUBLE) {
        // Text that does not start with a number parses as 0.
        double v = isString() ? std::strtod(s.c_str(), nullptr) : isFloating() ? d : static_cast<double>(i);
        // Going through float drops the digits a float cannot hold, though the result is still
        // kept in d.
        if (newType == VAL_FLOAT) v = static_cast<float>(v);
        return ofDouble(v, newType);
    }
    long long v;
    // Text stops at the first character that is not a digit, so "12.7" gives 12, while the double
    // 12.7 is rounded to 13. Halves round away from zero; infinities and NaN become 0.
    if (isString()) v = std::strtoll(s.c_str(), nullptr, 10);
    else if (isFloating()) v = std::isfinite(d) ? static_cast<long long>(std::llround(d)) : 0;
    else v = i;
    // Wrapping comes after rounding: 70000.0 as VAL_SHORT_INTEGER gives 4464.
    return ofInt(wrapToType(v, newType), newType);
}

Kind kindOfStyle(int style, bool *known) {
    if (known) *known = true;
    switch (style) {
    case CTRL_NUMERIC: return Kind::Numeric;
    case CTRL_STRING:
    case CTRL_STRING_LS: return Kind::String;
    case CTRL_TEXT_MSG: return Kind::TextMessage;
    case CTRL_TEXT_BOX:
    case CTRL_TEXT_BOX_LS: return Kind::TextBox;
    case CTRL_COMMAND_BUTTON: return Kind::Button;
    case CTRL_CHECK_BOX: return Kind::CheckBox;
    case CTRL_RING: return Kind::Ring;
    case CTRL_PICTURE_RING: return Kind::PictureRing;
    case CTRL_LIST_BOX: return Kind::ListBox;
    case CTRL_TREE: return Kind::Tree;
    case CTRL_RADIO_GROUP: return Kind::RadioGroup;
    case CTRL_TIMER: return Kind::Timer;
    case CTRL_TABLE:
    case CTRL_TABLE_LS: return Kind::Table;
    case CTRL_GRAPH: return Kind::Graph;
    case CTRL_PICTURE: return Kind::Picture;
    case CTRL_DECORATION: return Kind::Decoration;
    default:
        // Decoration is also a real result, so only `known` tells an unknown style apart.
        if (known) *known = false;
        return Kind::Decoration;
    }
}

const char *kindName(Kind k) {
    switch (k) {
    case Kind::Numeric: return "numeric";
    case Kind::String: return "string";
    case Kind::TextMessage: return "text";
    case Kind::TextBox: return "textbox";
    case Kind::Button: return "button";
    case Kind::CheckBox: return "checkbox";
    case Kind::Ring: return "ring";
    case Kind::PictureRing: return "picture_ring";
    case Kind::ListBox: return "listbox";
    case Kind::Tree: return "tree";
    case Kind::RadioGroup: return "radio_group";
    case Kind::Timer: return "timer";
    case Kind::Table: return "table";
    case Kind::Graph: return "graph";
    case Kind::Picture: return "picture";
    case Kind::Decoration: return "decoration";
    // Listed instead of a default, so that a compiler can warn when a new kind has no name.
    case Kind::Count: break;
    }
    return "?";
}

bool hasItems(Kind k) {
    return k == Kind::Ring || k == Kind::PictureRing || k == Kind::ListBox || k == Kind::Tree ||
           k == Kind::RadioGroup;
}

bool labelAbove(Kind k) {
    switch (k) {
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::TextMessage:
    case Kind::Timer:
    case Kind::Decoration:
    case Kind::PictureRing:
        return false;
    default:
        return true;
    }
}

// Buttons are left out: they take a click but hold no value for the operator to set.
bool operatorCanSetValue(Kind k) {
    return k == Kind::Numeric || k == Kind::String || k == Kind::TextBox || k == Kind::CheckBox ||
           hasItems(k);
}

}  // namespace rte
