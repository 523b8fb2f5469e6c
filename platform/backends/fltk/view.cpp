// What every control view shares: text conversion for the toolkit, the
// operator's actions through the engine, and the table of views by kind.
#include "backends/fltk/view.hpp"
#include "backends/viewtable.hpp"

#include "text/codepage.hpp"
#include "core/module.hpp"

namespace rte::desktop {

namespace {
// Writes each character listed in `special` twice, so "a@b" with "@" becomes "a@@b". Going byte by
// byte is sound in UTF-8, since bytes of a multi-byte character never equal an ASCII one.
std::string escaped(const std::string &utf8, const char *special) {
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        for (const char *s = special; *s; ++s)
            if (ch == *s) {
                out.push_back(ch);
                break;
            }
        out.push_back(ch);
    }
    return out;
}
}  // namespace

std::string labelText(const std::string &cp949) { return escaped(toUtf8(cp949), "@"); }

std::string menuText(const std::string &cp949) { return escaped(toUtf8(cp949), "@&"); }

// Null counts as empty text, because a std::string must not be built from a null pointer.
std::string typedText(const char *utf8) { return toCp949(utf8 ? utf8 : ""); }

void ControlView::click() {
    module::engine().postOperatorClick(panel_, control_);
    resync();
}

void ControlView::commit() {
    int p = panel_, id = control_;
    // The ids are captured by value, not `this`, so the posted function holds no pointer to the
    // view when the loop runs it.
    module::engine().postOperator(p, id, [p, id](Control &) { module::engine().fireCtrl(p, id, EVENT_COMMIT); });
    resync();
}

void ControlView::setValue(const Value &v) {
    module::engine().postOperatorValue(panel_, control_, v, false);
    resync();
}

// The final `true` marks the integer as an item index; setValue passes `false` for a plain value.
void ControlView::setIndex(int index) {
    module::engine().postOperatorValue(panel_, control_, Value::ofInt(index), true);
    resync();
}

void ControlView::resync() {
    int p = panel_, id = control_;
    module::engine().post([p, id] {
        BackendHost &e = module::engine();
        int st;
        // The control is looked up again when the loop gets here. If it is gone by then nothing
        // happens, and the panel is dereferenced only once the control was found.
        if (Control *c = e.control(p, id, st)) e.backend().controlChanged(*e.panel(p), *c, ChangeValue);
    });
}

namespace {
// Kinds may share a maker: Tree uses the list view, Picture and Decoration the box view.
constexpr ViewTable<ControlView> kViews = viewTable<ControlView>({
    {Kind::Numeric, makeNumericView},
    {Kind::String, makeStringView},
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

std::unique_ptr<ControlView> makeView(int panel, const Control &c) { return makeFrom(kViews, panel, c); }

}  // namespace rte::desktop
