// Tables: rows, columns and cells with values, types and justification,
// the focus cell and the rectangles of cell ranges.
#include <cstdarg>
#include <cstring>

#include "core/ctrlkind.hpp"
#include "rte_test.h"
#include "core/widgets.hpp"

using namespace rte;

namespace {

// Edits and reads table controls: their rows, columns, cells, active cell and hidden menu items.
// Calls reach the TableData through withTable, check positions, which count from 1, and then work
// on zero-based vectors. Row heights must stay in step with the rows of cells, and column widths
// with the length of each row, so inserting and deleting change both together and then call
// fixActive. Cell values pass through readCellArg and writeCell, which both take the type from
// cellDataType. Most changes end in changed(), which notifies the back end.
constexpr int kColumnWidth = 80;
// Like the column width above, this is the size given to newly inserted lines; setLineSize can
// change it later.
constexpr int kRowHeight = 20;

// Any type other than VAL_CELL_STRING gives a numeric cell. A string cell gets an empty string so
// that its value agrees with its type from the start.
Cell newCell(int type) {
    Cell c;
    c.type = type == VAL_CELL_STRING ? VAL_CELL_STRING : VAL_CELL_NUMERIC;
    if (c.type == VAL_CELL_STRING) c.value = Value::ofString("");
    return c;
}

template <class F>
int withTable(int panel, int control, F &&fn) {
    return withControlOfKind(panel, control, Kind::Table, [&](Panel &p, Control &c) { return fn(p, c, tableOf(c)); });
}

void changed(Panel &p, Control &c, int what) { E().backend().controlChanged(p, c, what); }

// A string cell reports VAL_STRING whatever its dataType field holds. That field keeps the numeric
// type to use if the cell becomes numeric again.
int cellDataType(const Cell &cell) { return cell.type == VAL_CELL_STRING ? VAL_STRING : cell.dataType; }

// Takes one variadic argument, whose type must match the cell's current type, as nothing in the
// call says what was passed. A null string is stored as an empty one.
Value readCellArg(const Cell &cell, va_list *ap) {
    int t = cellDataType(cell);
    if (t == VAL_STRING) {
        const char *s = va_arg(*ap, const char *);
        return Value::ofString(s ? s : "");
    }
    // C promotes variadic float to double and char and short to int, so the argument is fetched in
    // the promoted type and then brought to the cell's own.
    if (t == VAL_FLOAT || t == VAL_DOUBLE) return Value::ofDouble(va_arg(*ap, double), t);
    return Value::ofInt(wrapToType(va_arg(*ap, int), t), t);
}

// Writes exactly as many bytes as the cell's type needs, so out must point to a variable of that
// type.
void writeCell(const Cell &cell, void *out) {
    int t = cellDataType(cell);
    Value v = cell.value.as(t);
    switch (t) {
    // No buffer size is passed in. The caller needs room for the text and its terminator: "abc"
    // takes 4 bytes, one more than ATTR_STRING_TEXT_LENGTH reports.
    case VAL_STRING: std::memcpy(out, v.s.c_str(), v.s.size() + 1); break;
    case VAL_DOUBLE: *static_cast<double *>(out) = v.d; break;
    case VAL_FLOAT: *static_cast<float *>(out) = static_cast<float>(v.d); break;
    case VAL_CHAR: case VAL_UNSIGNED_CHAR: *static_cast<char *>(out) = static_cast<char>(v.i); break;
    case VAL_SHORT_INTEGER: case VAL_UNSIGNED_SHORT_INTEGER: *static_cast<short *>(out) = static_cast<short>(v.i); break;
    default: *static_cast<int *>(out) = static_cast<int>(v.i); break;
    }
}

int setCellAttr(Cell &cell, int attr, va_list *ap) {
    switch (attr) {
    case ATTR_CTRL_VAL: cell.value = readCellArg(cell, ap); return 0;
    case ATTR_CELL_TYPE: {
        int t = va_arg(*ap, int);
        if (t != VAL_CELL_NUMERIC && t != VAL_CELL_STRING) return UIE_BadAttributeValue;
        // The type is set first because cellDataType reads it to choose what the old value is
        // converted to.
        cell.type = t;
        cell.value = cell.value.as(cellDataType(cell));
        return 0;
    }
    case ATTR_DATA_TYPE: {
        int t = va_arg(*ap, int);
        // VAL_STRING is refused here; a cell becomes a string cell through ATTR_CELL_TYPE.
        if (!isValidDataType(t) || t == VAL_STRING) return UIE_BadAttributeValue;
        cell.dataType = t;
        // On a string cell the new type is just remembered. The value is converted to it when
        // ATTR_CELL_TYPE makes the cell numeric.
        if (cell.type == VAL_CELL_NUMERIC) cell.value = cell.value.as(t);
        return 0;
    }
    case ATTR_CELL_JUSTIFY: cell.justify = va_arg(*ap, int); return 0;
    // Attributes without a case of their own are kept by number and accepted without a check, so
    // their argument must be an int.
    default: cell.intAttrs[attr] = va_arg(*ap, int); return 0;
    }
}

int getCellAttr(const Cell &cell, int attr, void *out) {
    int *iv = static_cast<int *>(out);
    switch (attr) {
    case ATTR_CTRL_VAL: writeCell(cell, out); return 0;
    case ATTR_CELL_TYPE: *iv = cell.type; return 0;
    case ATTR_DATA_TYPE: *iv = cellDataType(cell); return 0;
    case ATTR_CELL_JUSTIFY: *iv = cell.justify; return 0;
    // For a numeric cell this is the length of its value converted to text.
    case ATTR_STRING_TEXT_LENGTH: *iv = static_cast<int>(cell.value.as(VAL_STRING).s.size()); return 0;
    default: {
        // Uses find because the cell is const; an attribute that was never set reads as 0.
        auto it = cell.intAttrs.find(attr);
        *iv = it == cell.intAttrs.end() ? 0 : static_cast<int>(it->second);
        return 0;
    }
    }
}

// The width of a column or the height of a row: the one attribute they have.
int setLineSize(Panel &p, Control &c, std::vector<int> &sizes, int index, bool knownAttr, va_list *ap) {
    // A bad index is reported before a bad attribute, and the argument is fetched only once both
    // are fine. Size 0 is allowed, negative sizes are not.
    if (index < 1 || index > static_cast<int>(sizes.size())) return UIE_IndexOutOfRange;
    if (!knownAttr) return UIE_BadAttribute;
    int v = va_arg(*ap, int);
    if (v < 0) return UIE_BadAttributeValue;
    sizes[index - 1] = v;
    changed(p, c, ChangeLook);
    return 0;
}

// Applies the same order of checks as setLineSize, and looks at the out pointer last.
int getLineSize(const std::vector<int> &sizes, int index, bool knownAttr, void *out) {
    if (index < 1 || index > static_cast<int>(sizes.size())) return UIE_IndexOutOfRange;
    if (!knownAttr) return UIE_BadAttribute;
    if (!out) return UIE_BadAttributeValue;
    *static_cast<int *>(out) = sizes[index - 1];
    return 0;
}

// Index 1 to rows() + 1 inserts before that row, -1 appends and 0 is refused. With 3 rows, index 2
// gives at = 1, while 4 and -1 both give at = 3. A count of 0 succeeds and adds nothing.
int insertRows(TableData &t, int index, int count, int type) {
    if (count < 0 || index < -1 || index > t.rows() + 1 || index == 0) return UIE_IndexOutOfRange;
    int at = index == -1 ? t.rows() : index - 1;
    for (int i = 0; i < count; ++i) {
        t.rowHeights.insert(t.rowHeights.begin() + at, kRowHeight);
        // Each new row gets a cell for every existing column, which keeps the rows equally long.
        t.cells.insert(t.cells.begin() + at, std::vector<Cell>(t.columns(), newCell(type)));
    }
    t.fixActive();
    return 0;
}

// Follows the index rules of insertRows.
int insertColumns(TableData &t, int index, int count, int type) {
    if (count < 0 || index < -1 || index > t.columns() + 1 || index == 0) return UIE_IndexOutOfRange;
    int at = index == -1 ? t.columns() : index - 1;
    for (int i = 0; i < count; ++i) {
        t.columnWidths.insert(t.columnWidths.begin() + at, kColumnWidth);
        // Without rows this loop does nothing and just the widths grow.
        for (auto &row : t.cells) row.insert(row.begin() + at, newCell(type));
    }
    t.fixActive();
    return 0;
}

}  // namespace

extern "C" {

// Where a point names a cell, x is the column and y the row.
Point MakePoint(int x, int y) noexcept { return Point{x, y}; }

Rect MakeRect(int top, int left, int height, int width) noexcept { return Rect{top, left, height, width}; }

int InsertTableRows(int panel, int control, int index, int count, int cellType) noexcept {
    return withTable(panel, control, [&](Panel &p, Control &c, TableData &t) {
        int st = insertRows(t, index, count, cellType);
        if (st == 0) changed(p, c, ChangeItems);
        return st;
    });
}

int InsertTableColumns(int panel, int control, int index, int count, int cellType) noexcept {
    return withTable(panel, control, [&](Panel &p, Control &c, TableData &t) {
        int st = insertColumns(t, index, count, cellType);
        if (st == 0) changed(p, c, ChangeItems);
        return st;
    });
}

int DeleteTableRows(int panel, int control, int index, int count) noexcept {
    return withTable(panel, control, [&](Panel &p, Control &c, TableData &t) -> int {
        if (index < 1 || index > t.rows()) return UIE_IndexOutOfRange;
        // A negative count deletes through the last row, and a count that is too large is cut off
        // there. With 5 rows, index 4 and count 10, last is min(5, 13) = 5, so rows 4 and 5 go. A
        // count of 0 erases an empty range.
        int last = count < 0 ? t.rows() : std::min(t.rows(), index - 1 + count);
        t.rowHeights.erase(t.rowHeights.begin() + index - 1, t.rowHeights.begin() + last);
        t.cells.erase(t.cells.begin() + index - 1, t.cells.begin() + last);
        t.fixActive();
        changed(p, c, ChangeItems);
        return 0;
    });
}

int DeleteTableColumns(int panel, int control, int index, int count) noexcept {
    return withTable(panel, control, [&](Panel &p, Control &c, TableData &t) -> int {
        if (index < 1 || index > t.columns()) return UIE_IndexOutOfRange;
        int last = count < 0 ? t.columns() : std::min(t.columns(), index - 1 + count);
        t.columnWidths.erase(t.columnWidths.begin() + index - 1, t.columnWidths.begin() + last);
        // Every row loses the same range as columnWidths, or cells and widths would no longer line
        // up.
        for (auto &row : t.cells) row.erase(row.begin() + index - 1, row.begin() + last);
        t.fixActive();
        changed(p, c, ChangeItems);
        return 0;
    });
}

// A null count is accepted, so the status alone can tell whether the control is a table.
int GetNumTableRows(int panel, int control, int *count) noexcept {
    return withTable(panel, control, [&](Panel &, Control &, TableData &t) {
        if (count) *count = t.rows();
        return 0;
    });
}

int GetNumTableColumns(int panel, int control, int *count) noexcept {
    return withTable(panel, control, [&](Panel &, Control &, TableData &t) {
        if (count) *count = t.columns();
        return 0;
    });
}

int SetTableCellVal(int panel, int control, Point cell, ...) noexcept {
    va_list ap;
    va_start(ap, cell);
    int r = withTable(panel, control, [&](Panel &p, Control &c, TableData &t) -> int {
        // The argument can be read only after this check, because its type comes from the cell.
        if (!t.valid(cell)) return UIE_IndexOutOfRange;
        Cell &x = t.at(cell);
        x.value = readCellArg(x, &ap);
        changed(p, c, ChangeValue);
        return 0;
    });
    // va_end belongs in the function that called va_start. The lambda's early returns lead back
    // here, so it runs on those paths too.
    va_end(ap);
    return r;
}

int GetTableCellVal(int panel, int control, Point cell, void *value) noexcept {
    return withTable(panel, control, [&](Panel &, Control &, TableData &t) -> int {
        if (!t.valid(cell)) return UIE_IndexOutOfRange;
        if (!value) return UIE_BadAttributeValue;
        writeCell(t.at(cell), value);
        return 0;
    });
}

int SetTableCellAttribute(int panel, int control, Point cell, int attribute, ...) noexcept {
    va_list ap;
    va_start(ap, attribute);
    int r = withTable(panel, control, [&](Panel &p, Control &c, TableData &t) -> int {
        if (!t.valid(cell)) return UIE_IndexOutOfRange;
        int st = setCellAttr(t.at(cell), attribute, &ap);
        // Both flags are sent because an attribute may alter the value, as a change of type does,
        // or just the appearance.
        if (st == 0) changed(p, c, ChangeValue | ChangeLook);
        return st;
    });
    va_end(ap);
    return r;
}

int GetTableCellAttribute(int panel, int control, Point cell, int attribute, void *value) noexcept {
    return withTable(panel, control, [&](Panel &, Control &, TableData &t) -> int {
        if (!t.valid(cell)) return UIE_IndexOutOfRange;
        if (!value) return UIE_BadAttributeValue;
        return getCellAttr(t.at(cell), attribute, value);
    });
}

int SetTableColumnAttribute(int panel, int control, int column, int attribute, ...) noexcept {
    va_list ap;
    va_start(ap, attribute);
    // Shares setLineSize with rows; the comparison tells it whether the attribute is the one
    // columns have.
    int r = withTable(panel, control, [&](Panel &p, Control &c, TableData &t) {
        return setLineSize(p, c, t.columnWidths, column, attribute == ATTR_COLUMN_WIDTH, &ap);
    });
    va_end(ap);
    return r;
}

int GetTableColumnAttribute(int panel, int control, int column, int attribute, void *value) noexcept {
    return withTable(panel, control, [&](Panel &, Control &, TableData &t) {
        return getLineSize(t.columnWidths, column, attribute == ATTR_COLUMN_WIDTH, value);
    });
}

int SetTableRowAttribute(int panel, int control, int row, int attribute, ...) noexcept {
    va_list ap;
    va_start(ap, attribute);
    int r = withTable(panel, control, [&](Panel &p, Control &c, TableData &t) {
        return setLineSize(p, c, t.rowHeights, row, attribute == ATTR_ROW_HEIGHT, &ap);
    });
    va_end(ap);
    return r;
}

int GetTableRowAttribute(int panel, int control, int row, int attribute, void *value) noexcept {
    return withTable(panel, control, [&](Panel &, Control &, TableData &t) {
        return getLineSize(t.rowHeights, row, attribute == ATTR_ROW_HEIGHT, value);
    });
}

int GetActiveTableCell(int panel, int control, Point *cell) noexcept {
    return withTable(panel, control, [&](Panel &, Control &, TableData &t) {
        // Runs before the read, so this getter may itself touch the table's state.
        t.fixActive();
        if (cell) *cell = t.active;
        return 0;
    });
}

int SetActiveTableCell(int panel, int control, Point cell) noexcept {
    return withTable(panel, control, [&](Panel &p, Control &c, TableData &t) -> int {
        if (!t.valid(cell)) return UIE_IndexOutOfRange;
        t.active = cell;
        changed(p, c, ChangeValue);
        return 0;
    });
}

int GetTableCellRangeRect(int panel, int control, Rect range, Rect *rect) noexcept {
    return withTable(panel, control, [&](Panel &, Control &c, TableData &t) -> int {
        // Checking two opposite corners is enough for a rectangle. Top 2, left 1, height 3 and
        // width 2 end at column 2, row 4. Sizes below 1 are refused first, as the end corner would
        // then lie before the start.
        if (range.height < 1 || range.width < 1 || !t.valid(Point{range.left, range.top}) ||
            !t.valid(Point{range.left + range.width - 1, range.top + range.height - 1}))
            return UIE_IndexOutOfRange;
        if (rect) *rect = t.rangeRect(c, range);
        return 0;
    });
}

int HideBuiltInCtrlMenuItem(int panel, int control, int item) noexcept {
    return withTable(panel, control, [&](Panel &, Control &, TableData &t) -> int {
        // Built-in items are told apart by negative numbers; zero and above are refused.
        if (item >= 0) return UIE_BadAttributeValue;
        t.hiddenMenuItems.insert(item);
        return 0;
    });
}

int HL_BuiltInMenuItemHidden(int panel, int control, int item) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        // A missing control and one without a table both count as not hidden.
        return c && c->table && c->table->hiddenMenuItems.count(item) ? 1 : 0;
    }, 0);
}

}  // extern "C"
