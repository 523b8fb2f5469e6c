// The engine: panels, the event loop, timers, watched descriptors, popups.
// One instance per process, used from the thread that runs the loop; only
// postFromAnyThread may be called from another.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/backend.hpp"
#include "core/guarded.hpp"
#include "core/host.hpp"
#include "core/model.hpp"

namespace rte {

class Engine final : public BackendHost {
public:
    static Engine &get();

    // Back end. start() picks one if none runs yet; strict as in makeBackend.
    bool start(bool strict, std::string &why);
    Backend &backend() override;
    bool started() const { return backend_ != nullptr; }
    // Drops every panel and the back end (CloseCVIRTE of the last user).
    void shutdown();
    int users = 0;

    // Model.
    Panel *panel(int handle) override;
    Control *control(int panel, int id, int &status) override;
    Panel &newPanel(int parent);
    void discardPanel(int handle);
    Control &newControl(Panel &p, int id, int style);
    void discardControl(Panel &p, int id);
    const std::map<int, std::unique_ptr<Panel>> &panels() const { return panels_; }

    // Display.
    void showPanel(Panel &p);
    void hidePanel(Panel &p);
    void installPopup(Panel &p);
    int removePopup(bool all) override;
    bool isPopupPanel(int handle) const override;
    int mainPanel() const override { return firstShown_; }

    // Events.
    void fireCtrl(int panel, int control, int event, int data1 = 0, int data2 = 0) override;
    void firePanel(int panel, int event, int data1 = 0, int data2 = 0) override;
    // The operator made a sizable panel's window this size (not below its
    // least): delivered by the loop as a new ATTR_WIDTH and ATTR_HEIGHT and
    // EVENT_PANEL_SIZE.
    void postOperatorResize(int panel, int width, int height, Refused refused = {}) override;
    // An operator's action, delivered later by the loop; refused (and
    // `refused` run instead) when the control is dimmed or hidden, its panel
    // is hidden, or a modal popup or message is up elsewhere.
    void postOperator(int panel, int control, std::function<void(Control &)> act,
                      Refused refused = {}) override;
    void postOperatorPanel(int panel, std::function<void(Panel &)> act, Refused refused = {}) override;
    // The operator's click: EVENT_LEFT_CLICK, then what the control does with
    // a click (a button commits, a check box toggles and commits).
    void postOperatorClick(int panel, int control, Refused refused = {}) override;
    // The operator's new value (an item index with byIndex): the control
    // takes it, then EVENT_VAL_CHANGED and EVENT_COMMIT. Refused for kinds
    // the operator cannot set and for items that do not exist.
    void postOperatorValue(int panel, int control, Value v, bool byIndex, Refused refused = {}) override;
    bool operatorMayReach(Panel &p, Control *c) const;
    void post(std::function<void()> fn) override;

    // Loop.
    int run();
    void quit(int code);
    void processPending();
    void runUntil(const std::function<bool()> &done);
    void delay(double seconds);
    void addIdleHook(std::function<void()> fn) { idle_.push_back(std::move(fn)); }
    // Runs once, when the loop has handled everything already waiting and
    // before it reads its descriptors again.
    void deferUntilDrained(std::function<void()> fn) { drained_.push_back(std::move(fn)); }
    // The same from any thread: the loop is woken, and `fn` runs on the
    // loop's thread, the calls of one thread in the order they were posted.
    void postFromAnyThread(std::function<void()> fn);
    // Whether the caller runs on the thread that started the engine.
    bool onLoopThread() const;

    // Watched descriptors: the handler runs on the loop, once per readiness.
    void watch(int fd, std::function<void()> handler);
    void unwatch(int fd);
    void fdReady(int fd) override;  // from Backend::wait
    void popupOnScreen() override;

    // Clock: monotonic seconds since start, or a hand-driven one for tests.
    double now() const;
    void useManualClock(bool on);
    void advanceClock(double seconds);

    // Timers.
    void timerChanged(Panel &p, Control &c);

    // Popups.
    int popup(PopupKind kind, const std::string &title, const std::string &text);
    // The popups shown, in order: the newest kMaxPopupLog of them, so that a
    // long headless run does not grow without end. Entry i of the whole
    // history is popupLog[i - popupLogDropped].
    static constexpr size_t kMaxPopupLog = 10000;
    std::deque<Popup> popupLog;
    size_t popupLogDropped = 0;
    size_t popupLogTotal() const { return popupLogDropped + popupLog.size(); }
    void clearPopupLog() {
        popupLog.clear();
        popupLogDropped = 0;
    }
    Popup *openPopup();  // the innermost open one, or null
    void answerPopup(int answer);

    // Signals.
    void signalArrived(int sig);

    // Callbacks of the program (control, panel, serial, deferred) run inside
    // a scope each. A popup shown from inside one holds the program's serial
    // callbacks and timer ticks back until the outermost callback returns:
    // its loop keeps reading the ports, drawing, answering the popup and
    // handling signals, but what the callback under way might trip over
    // waits. A popup shown outside any callback holds nothing.
    class CallbackScope {
    public:
        CallbackScope();
        ~CallbackScope();
        CallbackScope(const CallbackScope &) = delete;
        CallbackScope &operator=(const CallbackScope &) = delete;
    };
    bool callbacksHeld() const { return holding_; }
    // Runs fn on the loop once nothing is held (at the loop's next turn when
    // nothing is); work held so far keeps its order and goes before what
    // was posted meanwhile.
    void whenNotHeld(std::function<void()> fn);

private:
    Engine();
    bool iterate(bool block);
    bool fireDueTimers();
    double nextTimerDue() const;

    std::unique_ptr<Backend> backend_;
    std::map<int, std::unique_ptr<Panel>> panels_;
    int nextPanel_ = 1;
    std::vector<int> popupStack_;
    int firstShown_ = 0;
    std::deque<std::function<void()>> queue_;
    std::vector<std::function<void()>> idle_;
    std::vector<std::function<void()>> drained_;
    std::map<int, std::function<void()>> fds_;
    std::vector<Popup *> openPopups_;
    std::set<std::pair<int, int>> timers_;  // (panel, control) of enabled timers
    int popupSerial_ = 0;
    bool quitting_ = false;
    int quitCode_ = 0;
    bool manualClock_ = false;
    double manualNow_ = 0.0;
    double origin_ = 0.0;
    int sigPipe_[2] = {-1, -1};   // signals, and the wake-up of postFromAnyThread
    int pendingSignal_ = 0;
    std::atomic<std::thread::id> loopThread_{};
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;  // by other threads, not yet on the loop
    std::atomic<bool> anyPosted_{false};
    void takePosted();
    int callbackDepth_ = 0;
    bool holding_ = false;
    std::deque<std::function<void()>> held_;
};

// The engine, for the services' many short calls.
inline Engine &E() { return Engine::get(); }

}  // namespace rte
