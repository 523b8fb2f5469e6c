// What every view shares: the operator's actions through the engine, and
// the table of views by kind.
#include "backends/terminal/term.hpp"
#include "backends/viewtable.hpp"
#include "core/module.hpp"

namespace rte::term {

namespace {
// Set by setHost. It must point to a live host before the first call to host(), which dereferences
// it unchecked.
Host *g_host = nullptr;
}

Host &host() { return *g_host; }
void setHost(Host *h) { g_host = h; }

void View::operatorClick() { module::engine().postOperatorClick(panel_, control_); }

// Copies the two ids instead of capturing the view, so the queued call does not depend on the view
// still existing when the loop runs it.
void View::commit() {
    int p = panel_, id = control_;
    module::engine().postOperator(p, id, [p, id](Control &) { module::engine().fireCtrl(p, id, EVENT_COMMIT); });
}

void View::setValue(const Value &v) { module::engine().postOperatorValue(panel_, control_, v, false); }

// The true flag makes the engine read the integer as an item position. setValue passes false, so a
// control with items is searched for an equal value.
void View::setIndex(int index) { module::engine().postOperatorValue(panel_, control_, Value::ofInt(index), true); }

namespace {
// Rows may share a maker; the null one makes makeView return null.
constexpr ViewTable<View> kViews = viewTable<View>({
    {Kind::Numeric, makeEntryView},
    {Kind::String, makeEntryView},
    {Kind::TextMessage, makeTextView},
    {Kind::TextBox, makeTextBoxView},
    {Kind::Button, makeButtonView},
    {Kind::CheckBox, makeCheckBoxView},
    {Kind::Ring, makeRingView},
    {Kind::PictureRing, makePictureRingView},
    {Kind::ListBox, makeListView},
    {Kind::Tree, makeListView},
    {Kind::RadioGroup, makeRadioView},
    {Kind::Timer, nullptr},
    {Kind::Table, makeTableView},
    {Kind::Graph, makeGraphView},
    {Kind::Picture, makeBoxView},
    {Kind::Decoration, makeBoxView},
});
}  // namespace

std::unique_ptr<View> makeView(int panel, const Control &c) { return makeFrom(kViews, panel, c); }

}  // namespace rte::term
