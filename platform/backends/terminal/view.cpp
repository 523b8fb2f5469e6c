// What every view shares: the operator's actions through the engine, and
// the factory by kind.
#include "core/module.hpp"
#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {
Host *g_host = nullptr;
}

Host &host() { return *g_host; }
void setHost(Host *h) { g_host = h; }

void View::operatorClick() { module::engine().postOperatorClick(panel_, control_); }

void View::commit() {
    int p = panel_, id = control_;
    module::engine().postOperator(p, id, [p, id](Control &) { module::engine().fireCtrl(p, id, EVENT_COMMIT); });
}

void View::setValue(const Value &v) { module::engine().postOperatorValue(panel_, control_, v, false); }

void View::setIndex(int index) { module::engine().postOperatorValue(panel_, control_, Value::ofInt(index), true); }

std::unique_ptr<View> makeView(int panel, const Control &c) {
    switch (c.kind) {
    case Kind::Button: return makeButtonView(panel, c);
    case Kind::CheckBox: return makeCheckBoxView(panel, c);
    case Kind::Ring: return makeRingView(panel, c);
    case Kind::PictureRing: return makePictureRingView(panel, c);
    case Kind::Numeric:
    case Kind::String: return makeEntryView(panel, c);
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

}  // namespace rte::term
