/*
 * Keeps the panels and controls and runs the loop that turns operator actions, timers,
 * descriptors, signals and calls from other threads into callbacks. Operator actions are queued
 * and checked against the model when they run. Each pass of iterate does one sort of work, looking
 * in a fixed order: a signal, one queued call, due timers, calls from other threads, then a wait
 * in the back end. Popups run the same loop inside a callback, so loops nest, and pointers into
 * the model must be looked up again after a callback. The queue has no lock; other threads come in
 * through postFromAnyThread.
 */
#include "core/engine.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <thread>

#include "testing/popup_hook.hpp"

namespace rte {

namespace {

// A steady clock, so that setting the system's time neither fires timers early nor stalls them.
double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The write end of the signal pipe, or -1 before start has made it. It stands outside the engine
// so that the signal handler need not touch the engine.
int g_sigFd = -1;
// Written to the signal pipe for postFromAnyThread: no signal has number 0.
constexpr unsigned char kWakeByte = 0;

void wakeLoop() {
    if (g_sigFd >= 0) {
        ssize_t n = write(g_sigFd, &kWakeByte, 1);
        (void)n;  // a full pipe is a loop already woken
    }
}

// Runs in signal context, so it only writes the number to the pipe; the loop reads it later and
// acts on it there.
void onSignal(int sig) {
    if (g_sigFd >= 0) {
        unsigned char b = static_cast<unsigned char>(sig);
        ssize_t n = write(g_sigFd, &b, 1);
        (void)n;
    }
}

// In seconds. A timer with an interval of zero or less still moves its due time forward by this
// much.
constexpr double kMinInterval = 0.001;

}  // namespace

// Never destroyed: libraries that close the engine from their unload code
// run after the program's static objects are gone.
Engine &Engine::get() {
    static Engine *e = new Engine;
    return *e;
}

Engine::Engine() { origin_ = monotonicSeconds(); }

// Does nothing while a back end is up. After a shutdown it can be called again: the pipe and the
// handlers in fds_ outlive the back end, and the new one is told to watch them.
bool Engine::start(bool strict, std::string &why) {
    if (backend_) return true;
    backend_ = makeBackend(strict, why);
    if (!backend_) return false;
    loopThread_ = std::this_thread::get_id();
    // Non-blocking at both ends: the reader below drains the pipe until it is empty, and a signal
    // handler must not get stuck on a full one.
    if (sigPipe_[0] < 0 && pipe2(sigPipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_sigFd = sigPipe_[1];
        watch(sigPipe_[0], [this] {
            unsigned char b;
            while (read(sigPipe_[0], &b, 1) == 1) {
                if (b == kWakeByte) takePosted();
                else signalArrived(b);
            }
        });
        // Posted before there was a loop to wake.
        std::lock_guard<std::mutex> lock(postedMutex_);
        // The first call of that batch found no pipe to write to, and later calls of the same
        // batch write nothing.
        if (!posted_.empty()) wakeLoop();
    } else if (sigPipe_[0] >= 0) {
        backend_->watchFd(sigPipe_[0]);
    }
    // The signal pipe is left out because both branches above have already had it watched.
    for (auto &[fd, h] : fds_)
        if (fd != sigPipe_[0]) backend_->watchFd(fd);
    return true;
}

// Starts with strict off, where makeBackend lets the headless back end stand in for one that
// cannot start, because the callers need a back end to talk to.
Backend &Engine::backend() {
    if (!backend_) {
        std::string why;
        start(false, why);
    }
    return *backend_;
}

// The panels go first, while the back end is still there to be told. Discarding one also discards
// its children, so the loop begins again at the first panel left instead of keeping an iterator.
void Engine::shutdown() {
    while (!panels_.empty()) discardPanel(panels_.begin()->first);
    queue_.clear();
    held_.clear();
    if (backend_ && sigPipe_[0] >= 0) backend_->unwatchFd(sigPipe_[0]);
    backend_.reset();
    firstShown_ = 0;
    popupStack_.clear();
}

// ---------------------------------------------------------------------------
// Model

Panel *Engine::panel(int handle) {
    auto it = panels_.find(handle);
    return it == panels_.end() ? nullptr : it->second.get();
}

// Sets status to 0 when the control is found, else to the code for a bad panel or a bad control.
// Code that has just run a callback uses this to learn whether the control still exists.
Control *Engine::control(int panelHandle, int id, int &status) {
    Panel *p = panel(panelHandle);
    if (!p) {
        status = UIE_BadPanelHandle;
        return nullptr;
    }
    Control *c = p->control(id);
    status = c ? 0 : UIE_BadControlId;
    return c;
}

Panel &Engine::newPanel(int parent) {
    auto p = std::make_unique<Panel>();
    p->handle = nextPanel_++;
    p->parent = parent;
    Panel &ref = *p;
    panels_[ref.handle] = std::move(p);
    backend().panelCreated(ref);
    return ref;
}

void Engine::discardPanel(int handle) {
    Panel *p = panel(handle);
    if (!p) return;
    // Gathered before any is discarded, because each nested call erases from panels_ and would
    // upset a loop over it.
    std::vector<int> children;
    for (auto &[h, q] : panels_)
        if (q->parent == handle) children.push_back(h);
    for (int h : children) discardPanel(h);
    popupStack_.erase(std::remove(popupStack_.begin(), popupStack_.end(), handle), popupStack_.end());
    // Every control goes, so the lists are emptied once, not a control at a
    // time (which took time growing with the square of their number).
    for (int id : std::vector<int>(p->order)) {
        Control *c = p->control(id);
        if (!c) continue;
        timers_.erase({p->handle, id});
        if (backend_) backend_->controlDiscarded(*p, *c);
    }
    p->activeControl = 0;
    p->order.clear();
    p->controls.clear();
    if (backend_) backend_->panelDiscarded(*p);
    panels_.erase(handle);
}

// The id must be new to the panel: a repeated one would replace the control in the map but stand
// twice in the order.
Control &Engine::newControl(Panel &p, int id, int style) {
    auto c = std::make_unique<Control>();
    c->id = id;
    c->style = style;
    c->kind = kindOfStyle(style);
    Control &ref = *c;
    p.controls[id] = std::move(c);
    p.order.push_back(id);
    // Stays above the ids added here: adding 40 when the next is 12 moves it to 41, while adding 5
    // leaves it at 12.
    if (p.nextControlId <= id) p.nextControlId = id + 1;
    return ref;
}

// The back end is told while the control still exists; erasing it from the map frees it, so that
// comes last.
void Engine::discardControl(Panel &p, int id) {
    Control *c = p.control(id);
    if (!c) return;
    timers_.erase({p.handle, id});
    if (backend_) backend_->controlDiscarded(p, *c);
    p.order.erase(std::remove(p.order.begin(), p.order.end(), id), p.order.end());
    if (p.activeControl == id) p.activeControl = 0;
    p.controls.erase(id);
}

// ---------------------------------------------------------------------------
// Display

void Engine::showPanel(Panel &p) {
    p.visible = true;
    // Remembers the first top-level panel shown, which gets EVENT_CLOSE when a signal ends the
    // program.
    if (!firstShown_ && p.parent == 0) firstShown_ = p.handle;
    backend().panelShown(p, isPopupPanel(p.handle));
}

void Engine::hidePanel(Panel &p) {
    p.visible = false;
    backend().panelHidden(p);
}

// Taking the handle out before adding it moves a panel already installed to the top instead of
// listing it twice. The operator reaches only the top one.
void Engine::installPopup(Panel &p) {
    popupStack_.erase(std::remove(popupStack_.begin(), popupStack_.end(), p.handle), popupStack_.end());
    popupStack_.push_back(p.handle);
    p.visible = true;
    backend().panelShown(p, true);
}

int Engine::removePopup(bool all) {
    if (popupStack_.empty()) return UIE_NotAllowed;
    do {
        // The handle leaves the stack before the panel is hidden, so isPopupPanel already answers
        // no when the back end hears of it.
        int h = popupStack_.back();
        popupStack_.pop_back();
        if (Panel *p = panel(h)) hidePanel(*p);
    } while (all && !popupStack_.empty());
    return 0;
}

bool Engine::isPopupPanel(int handle) const {
    return std::find(popupStack_.begin(), popupStack_.end(), handle) != popupStack_.end();
}

// ---------------------------------------------------------------------------
// Events

void Engine::fireCtrl(int panelHandle, int id, int event, int d1, int d2) {
    int status;
    Control *c = control(panelHandle, id, status);
    if (!c || !c->callback) return;
    // Copied out first, because the callback may discard the control and leave c dangling.
    CtrlCallbackPtr fn = c->callback;
    void *data = c->callbackData;
    CallbackScope scope;
    fn(panelHandle, id, event, data, d1, d2);
}

void Engine::firePanel(int panelHandle, int event, int d1, int d2) {
    Panel *p = panel(panelHandle);
    if (!p || !p->callback) return;
    PanelCallbackPtr fn = p->callback;
    void *data = p->callbackData;
    CallbackScope scope;
    fn(panelHandle, event, data, d1, d2);
}

void Engine::postOperatorResize(int panelHandle, int width, int height, Refused refused) {
    postOperatorPanel(panelHandle, [this, panelHandle, width, height](Panel &p) {
        // A panel without a positive minWidth takes no size from the operator. Otherwise each side
        // is raised to its minimum, so 200 asked with a minimum of 300 gives 300, and an unchanged
        // size fires no event.
        if (p.minWidth <= 0) return;
        int w = std::max(width, p.minWidth), h = std::max(height, p.minHeight);
        if (w == p.width && h == p.height) return;
        p.width = w;
        p.height = h;
        backend().panelChanged(p);
        firePanel(panelHandle, EVENT_PANEL_SIZE);
    }, std::move(refused));
}

// An open message popup shuts off every panel, and an installed panel shuts off all but itself. A
// null control asks about the panel alone.
bool Engine::operatorMayReach(Panel &p, Control *c) const {
    if (!p.visible) return false;
    if (!openPopups_.empty()) return false;
    if (!popupStack_.empty() && popupStack_.back() != p.handle) return false;
    if (c && (c->dimmed || !c->visible)) return false;
    return true;
}

void Engine::postOperator(int panelHandle, int id, std::function<void(Control &)> act,
                          Refused refused) {
    // Looked up and checked when the call runs, since calls queued ahead of it may discard, dim or
    // hide the control. If it cannot be reached, refused runs in place of act.
    post([this, panelHandle, id, act = std::move(act), refused = std::move(refused)] {
        int status;
        Control *c = control(panelHandle, id, status);
        Panel *p = panel(panelHandle);
        if (!c || !p || !operatorMayReach(*p, c)) {
            if (refused) refused();
            return;
        }
        act(*c);
    });
}

void Engine::postOperatorPanel(int panelHandle, std::function<void(Panel &)> act, Refused refused) {
    post([this, panelHandle, act = std::move(act), refused = std::move(refused)] {
        Panel *p = panel(panelHandle);
        if (!p || !operatorMayReach(*p, nullptr)) {
            if (refused) refused();
            return;
        }
        act(*p);
    });
}

void Engine::postOperatorClick(int panelHandle, int id, Refused refused) {
    postOperator(panelHandle, id, [this, panelHandle, id](Control &c) {
        // Kept aside because the click callback may discard the control, and c with it.
        Kind kind = c.kind;
        fireCtrl(panelHandle, id, EVENT_LEFT_CLICK);
        int st;
        Control *again = control(panelHandle, id, st);  // the callback may discard it
        if (!again) return;
        if (kind == Kind::Button) {
            fireCtrl(panelHandle, id, EVENT_COMMIT);
        } else if (kind == Kind::CheckBox) {
            // Any nonzero value turns to 0 and zero to 1, then goes back to the control's own data
            // type.
            again->value = Value::ofInt(again->value.as(VAL_INTEGER).i ? 0 : 1).as(again->dataType);
            if (Panel *p = panel(panelHandle)) backend().controlChanged(*p, *again, ChangeValue);
            fireCtrl(panelHandle, id, EVENT_VAL_CHANGED);
            fireCtrl(panelHandle, id, EVENT_COMMIT);
        }
    }, std::move(refused));
}

void Engine::postOperatorValue(int panelHandle, int id, Value v, bool byIndex, Refused refused) {
    // refused is copied in here and also passed on below: here it answers a value that does not
    // fit, there a control out of reach. One post runs it at most once.
    auto act = [this, panelHandle, id, v = std::move(v), byIndex, refused](Control &c) {
        if (!operatorCanSetValue(c.kind)) {
            if (refused) refused();
            return;
        }
        if (hasItems(c.kind)) {
            // Stays -1 when nothing matches. The search by value does not stop at a match, so with
            // equal items at 1 and 4 it picks 4.
            int idx = -1;
            if (byIndex) idx = static_cast<int>(v.i);
            else
                for (size_t i = 0; i < c.items.size(); ++i)
                    if (c.items[i].value == v.as(c.dataType)) idx = static_cast<int>(i);
            if (idx < 0 || idx >= static_cast<int>(c.items.size())) {
                if (refused) refused();
                return;
            }
            c.index = idx;
        } else {
            // A text box takes a string whatever its data type says.
            c.value = v.as(c.kind == Kind::TextBox ? VAL_STRING : c.dataType);
        }
        if (Panel *p = panel(panelHandle)) backend().controlChanged(*p, c, ChangeValue);
        fireCtrl(panelHandle, id, EVENT_VAL_CHANGED);
        fireCtrl(panelHandle, id, EVENT_COMMIT);
    };
    postOperator(panelHandle, id, std::move(act), std::move(refused));
}

// Neither locks nor wakes the loop, so it is for the loop's own thread.
void Engine::post(std::function<void()> fn) { queue_.push_back(std::move(fn)); }

// ---------------------------------------------------------------------------
// Loop

int Engine::run() {
    static bool handlersInstalled = false;
    if (!handlersInstalled) {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        handlersInstalled = true;
    }
    // iterate uses backend_ directly, so one must exist before the loop begins.
    backend();
    quitting_ = false;
    while (!quitting_) iterate(true);
    // Cleared so that a run nested in a callback ends alone and the outer one goes on. runUntil
    // leaves the flag set, so quitting during a popup also ends the run around it.
    quitting_ = false;
    return quitCode_;
}

void Engine::quit(int code) {
    quitCode_ = code;
    quitting_ = true;
}

void Engine::runUntil(const std::function<bool()> &done) {
    while (!done() && !quitting_) iterate(true);
}

void Engine::processPending() {
    backend();
    // Bounded, so that a zero-interval timer cannot hold the caller here.
    for (int i = 0; i < 10000; ++i) {
        // A signal is left for the main loop, since handling it here would fire the close event
        // and quit in the middle of the caller's work.
        if (pendingSignal_) break;
        if (!iterate(false)) break;
    }
}

// Returns false only when told not to block and nothing was found to do.
bool Engine::iterate(bool block) {
    if (pendingSignal_) {
        pendingSignal_ = 0;
        if (firstShown_) firePanel(firstShown_, EVENT_CLOSE);
        quit(0);
        return true;
    }
    if (!queue_.empty()) {
        // Taken off the queue before it runs, because it may start a nested loop that takes from
        // the same queue.
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        fn();
        return true;
    }
    if (fireDueTimers()) return true;
    // Also when the loop has not woken for them yet (posted before it ran).
    if (anyPosted_) takePosted();
    if (!drained_.empty()) {
        std::vector<std::function<void()>> calls;
        calls.swap(drained_);
        for (auto &fn : calls) {
            CallbackScope scope;
            fn();
        }
        return true;
    }
    // Collect whatever the descriptors have before deciding to idle (a
    // signal read there is handled at once, not at the next wake-up).
    backend_->wait(0);
    // What the descriptors brought: events, or calls another thread posted.
    if (!queue_.empty() || !drained_.empty() || anyPosted_ || pendingSignal_) return true;
    if (!block) return false;
    if (!idle_.empty()) {
        auto fn = std::move(idle_.front());
        idle_.erase(idle_.begin());
        fn();
        return true;
    }
    // A timeout of -1 waits without limit. On the real clock a timer due at 5.0 with the time at
    // 4.2 gives 0.8, and a late one gives 0. The manual clock does not move while waiting, so
    // there only a timer already due cuts the wait.
    double due = nextTimerDue();
    double timeout = -1;
    if (due >= 0) timeout = manualClock_ ? -1 : std::max(0.0, due - now());
    if (manualClock_ && due >= 0 && due <= now()) timeout = 0;
    backend_->wait(timeout);
    return true;
}

void Engine::delay(double seconds) {
    // Written this way round so that a NaN returns here too.
    if (!(seconds > 0)) return;
    if (manualClock_) {
        advanceClock(seconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// ---------------------------------------------------------------------------
// Descriptors

void Engine::watch(int fd, std::function<void()> handler) {
    fds_[fd] = std::move(handler);
    if (backend_) backend_->watchFd(fd);
}

void Engine::unwatch(int fd) {
    fds_.erase(fd);
    if (backend_) backend_->unwatchFd(fd);
}

void Engine::fdReady(int fd) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) return;
    it->second();
}

void Engine::popupOnScreen() { runPopupHook(); }

// ---------------------------------------------------------------------------
// Clock and timers

double Engine::now() const { return manualClock_ ? manualNow_ : monotonicSeconds() - origin_; }

// Keeps now() from jumping at the switch. Going back to the real clock with the manual time at 12
// and the monotonic clock at 100 sets the origin to 88, so now() goes on from 12.
void Engine::useManualClock(bool on) {
    if (on == manualClock_) return;
    double t = now();
    manualClock_ = on;
    if (on) manualNow_ = t;
    else origin_ = monotonicSeconds() - t;
}

void Engine::advanceClock(double seconds) {
    if (manualClock_ && seconds > 0) manualNow_ += seconds;
}

// Must follow a change to enabled or interval. An enabled timer starts a full interval from now,
// even if it was already running.
void Engine::timerChanged(Panel &p, Control &c) {
    if (c.kind != Kind::Timer) return;
    if (c.enabled) {
        c.nextDue = now() + std::max(c.interval, kMinInterval);
        c.lastTick = now();
        timers_.insert({p.handle, c.id});
    } else {
        timers_.erase({p.handle, c.id});
    }
}

double Engine::nextTimerDue() const {
    double best = -1;
    // During a hold no timer counts as due. Otherwise an overdue one would give a zero timeout
    // again and again, and the loop would spin without firing it.
    if (holding_) return best;
    for (auto [ph, id] : timers_) {
        auto it = panels_.find(ph);
        if (it == panels_.end()) continue;
        Control *c = it->second->control(id);
        if (!c || !c->enabled) continue;
        if (best < 0 || c->nextDue < best) best = c->nextDue;
    }
    return best;
}

bool Engine::fireDueTimers() {
    if (holding_) return false;  // they tick once the hold ends, late as they are
    double t = now();
    std::vector<std::pair<double, std::pair<int, int>>> due;
    for (auto [ph, id] : timers_) {
        auto it = panels_.find(ph);
        if (it == panels_.end()) continue;
        Control *c = it->second->control(id);
        if (c && c->enabled && c->nextDue <= t) due.push_back({c->nextDue, {ph, id}});
    }
    if (due.empty()) return false;
    std::sort(due.begin(), due.end());
    for (auto &[when, key] : due) {
        int status;
        // Looked up again, because an earlier tick in this batch may have discarded or disabled
        // the timer.
        Control *c = control(key.first, key.second, status);
        if (!c || !c->enabled) continue;
        double interval = std::max(c->interval, kMinInterval);
        // Keep the rhythm; when more than a period late, start a new one.
        c->nextDue += interval;
        // With an interval of 1 and a due time of 5.0, firing at 5.3 sets 6.0, but firing at 7.5
        // sets 8.5, so missed ticks are not made up.
        if (c->nextDue <= t) c->nextDue = t + interval;
        c->lastTick = t;
        // The due time has already moved on, so a loop run inside the callback does not repeat
        // this tick.
        fireCtrl(key.first, key.second, EVENT_TIMER_TICK);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Popups

int Engine::popup(PopupKind kind, const std::string &title, const std::string &text) {
    // Lives in this call while openPopups_ points to it, so it must leave that list before the
    // return. The log holds a copy, which gets the answer at the end.
    Popup p;
    p.serial = ++popupSerial_;
    p.kind = kind;
    p.title = title;
    p.text = text;
    popupLog.push_back(p);
    // Raised from a callback, a popup holds back timers and whenNotHeld calls until the outermost
    // callback returns, not just until it is answered.
    if (callbackDepth_ > 0) holding_ = true;
    if (popupLog.size() > kMaxPopupLog) {
        popupLog.pop_front();
        ++popupLogDropped;
    }
    openPopups_.push_back(&p);
    backend().popupOpened(p);
    runUntil([&] { return p.answered; });
    if (!p.answered) p.answer = 0;  // the loop is ending
    openPopups_.erase(std::remove(openPopups_.begin(), openPopups_.end(), &p), openPopups_.end());
    if (backend_) backend_->popupClosed(p);
    for (auto it = popupLog.rbegin(); it != popupLog.rend(); ++it)
        if (it->serial == p.serial) {
            // Found by serial from the newest end; popups opened meanwhile may have pushed the
            // entry out of the log, and then nothing is marked.
            it->answered = true;
            it->answer = p.answer;
            break;
        }
    return p.answer;
}

Popup *Engine::openPopup() { return openPopups_.empty() ? nullptr : openPopups_.back(); }

// Answers the newest open popup, or does nothing without one. The popup's own loop sees the mark
// at its next check.
void Engine::answerPopup(int answer) {
    if (Popup *p = openPopup()) {
        p->answer = answer;
        p->answered = true;
    }
}

bool Engine::onLoopThread() const { return loopThread_ == std::this_thread::get_id(); }

void Engine::postFromAnyThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(postedMutex_);
    posted_.push_back(std::move(fn));
    // One wake-up for a batch: the loop takes every call posted by then.
    if (posted_.size() == 1) {
        // Set before the wake-up byte is written, so a loop about to wait can see the call without
        // reading the pipe.
        anyPosted_ = true;
        wakeLoop();
    }
}

void Engine::takePosted() {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        // Swapping keeps the lock short. The calls run later from iterate without it, so they may
        // post again without a deadlock.
        calls.swap(posted_);
        anyPosted_ = false;
    }
    for (auto &fn : calls) drained_.push_back(std::move(fn));
}

// Only records the signal for iterate. Zero would read as no signal, so it becomes SIGTERM.
void Engine::signalArrived(int sig) { pendingSignal_ = sig ? sig : SIGTERM; }

// ---------------------------------------------------------------------------
// Callbacks and what waits for them

Engine::CallbackScope::CallbackScope() { ++Engine::get().callbackDepth_; }

Engine::CallbackScope::~CallbackScope() {
    Engine &e = Engine::get();
    // Only the outermost scope ends a hold, even when an inner callback's popup began it.
    if (--e.callbackDepth_ > 0 || !e.holding_) return;
    e.holding_ = false;
    // Ahead of what was posted meanwhile: it came first.
    e.queue_.insert(e.queue_.begin(), std::make_move_iterator(e.held_.begin()),
                    std::make_move_iterator(e.held_.end()));
    e.held_.clear();
}

// Outside a hold this is an ordinary post; during one the call waits in held_ until the last
// CallbackScope ends.
void Engine::whenNotHeld(std::function<void()> fn) {
    if (holding_) held_.push_back(std::move(fn));
    else post(std::move(fn));
}

}  // namespace rte
