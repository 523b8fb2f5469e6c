// What every control view shares: text conversion for the toolkit, the
// operator's actions through the engine, and the factory by kind.
#include "backends/fltk/view.hpp"

#include "text/codepage.hpp"
#include "core/module.hpp"

namespace rte::desktop {

namespace {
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

std::string typedText(const char *utf8) { return toCp949(utf8 ? utf8 : ""); }

void ControlView::click() {
    module::engine().postOperatorClick(panel_, control_);
    resync();
}

void ControlView::commit() {
    int p = panel_, id = control_;
    module::engine().postOperator(p, id, [p, id](Control &) { module::engine().fireCtrl(p, id, EVENT_COMMIT); });
    resync();
}

void ControlView::setValue(const Value &v) {
    module::engine().postOperatorValue(panel_, control_, v, false);
    resync();
}

void ControlView::setIndex(int index) {
    module::engine().postOperatorValue(panel_, control_, Value::ofInt(index), true);
    resync();
}

void ControlView::resync() {
    int p = panel_, id = control_;
    module::engine().post([p, id] {
        BackendHost &e = module::engine();
        int st;
        if (Control *c = e.control(p, id, st)) e.backend().controlChanged(*e.panel(p), *c, ChangeValue);
    });
}

std::unique_ptr<ControlView> makeView(int panel, const Control &c) {
    switch (c.kind) {
    case Kind::Button: return makeButtonView(panel, c);
    case Kind::CheckBox: return makeCheckBoxView(panel, c);
    case Kind::Ring: return makeRingView(panel, c);
    case Kind::PictureRing: return makePictureRingView(panel, c);
    case Kind::Numeric: return makeNumericView(panel, c);
    case Kind::String: return makeStringView(panel, c);
    case Kind::TextMessage: return makeTextView(panel, c);
    case Kind::TextBox: return makeTextBoxView(panel, c);
    case Kind::ListBox:
    case Kind::Tree: return makeListView(panel, c);
    case Kind::RadioGroup: return makeRadioView(panel, c);
    case Kind::Timer: return nullptr;
    case Kind::Table: return makeTableView(panel, c);
    case Kind::Graph: return makeGraphView(panel, c);
    case Kind::Picture:
    case Kind::Decoration: return makeBoxView(panel, c);
    }
    return nullptr;
}

}  // namespace rte::desktop
