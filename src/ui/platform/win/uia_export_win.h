#pragma once

// The accessibility tree (ui/shell/accessibility.h) as UI Automation providers: the window is the
// fragment root, each node of the published tree an element, made when a client first reaches it
// and kept while its node exists. What an element answers is read from the tree last published;
// once its node is gone it answers UIA_E_ELEMENTNOTAVAILABLE. What a client asks for (press, new
// text, focus) becomes a request, taken up at the next frame's start.
//
// UI Automation calls the elements on the main thread when they ask for COM threading, as they do
// on Windows. Under Wine that deadlocks (its provider thread waits for the main thread while the
// main thread waits for it), so there they ask for none and are called on Wine's threads: the
// export keeps its own copy of the tree once a client has come, and one lock guards it and the
// elements.

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/platform/win/uia_win.h"
#include "ui/shell/accessibility.h"

namespace kavri::platform::win {

class UiaElement;

// The lock of every export and element.
std::recursive_mutex& uia_lock();

// Where the export's notifications go: UI Automation in the program, a recorder in tests.
class UiaEventSink {
  public:
    virtual ~UiaEventSink() = default;
    virtual bool listening() = 0;
    virtual void automation_event(IRawElementProviderSimple* element, int event) = 0;
    virtual void property_changed(IRawElementProviderSimple* element, int property,
                                  const VARIANT& before, const VARIANT& after) = 0;
    virtual void structure_changed(IRawElementProviderSimple* element, int change,
                                   std::vector<int> runtime_id) = 0;
    // The element is gone for good: UI Automation lets go of it.
    virtual void disconnect(IRawElementProviderSimple* element) = 0;
};

// UI Automation's own functions.
UiaEventSink& uia_core_events();

// Whether the program runs under Wine, whose UI Automation differs (see above).
bool running_under_wine();

// Under Wine, a client's calls reach this process through Wine's RPC runtime, one interface of
// its UI Automation registered there while any object of that interface is handed out. When a
// client lets go of the last one just after a call on that interface, the unregistration can wait
// forever for the call to end (Wine 8 loses the wake-up when the call ends at the same moment),
// holding COM's lock of registrations, so that every later client hangs and the window stops
// answering at its next request. Holding one object of each such interface for the program's life
// keeps them registered, so none is ever unregistered. Called on the main thread, with COM set up
// there, before the window first hands out its root; later calls do nothing.
void hold_wine_uia_interfaces();

class UiaExport {
  public:
    using RequestSink = std::function<void(a11y::Request)>;

    // `window` may be null (no screen position, no host provider). `name` names the window.
    // `request` may be called on any thread (see above).
    UiaExport(HWND window, std::string name, RequestSink request, UiaEventSink& events,
              bool com_threading = true);
    ~UiaExport();
    UiaExport(const UiaExport&) = delete;
    UiaExport& operator=(const UiaExport&) = delete;

    // The tree now shown and how it changed. Until a client has come the elements read it where it
    // is (the caller keeps it until the next publication), from then on a copy.
    void publish(const a11y::Tree& tree, const std::vector<a11y::Event>& events);
    void set_window_focus(bool focused);
    // A client has asked the window for its root: from then on changes are told.
    void set_connected();
    bool connected() const;

    // The window's element (borrowed).
    IRawElementProviderSimple* root();
    // A node's element (borrowed), made on first ask; null for an id the tree does not hold.
    IRawElementProviderSimple* element(ImGuiID id);

    // -- For the elements, under the lock.
    UiaElement& root_element() { return *root_; }
    UiaElement* element_of(ImGuiID id);
    const a11y::Tree* tree() const { return connected_ ? &shown_ : latest_; }
    bool com_threading() const { return com_threading_; }
    HWND window() const { return window_; }
    bool window_focused() const { return window_focused_; }
    const std::string& name() const { return name_; }
    // Where the window's client area starts on the screen.
    POINT origin() const;
    void request(a11y::RequestKind kind, ImGuiID id, std::string text = {});

  private:
    struct Notice;
    void collect(const std::vector<a11y::Event>& events, std::vector<Notice>& notices);
    void forget(ImGuiID id, ImGuiID parent, bool tell, std::vector<Notice>& notices);

    HWND window_;
    std::string name_;
    RequestSink request_;
    UiaEventSink& events_;
    bool com_threading_;
    const a11y::Tree* latest_ = nullptr;
    a11y::Tree shown_;
    UiaElement* root_;
    std::unordered_map<ImGuiID, UiaElement*> elements_;
    bool window_focused_ = false;
    bool connected_ = false;
};

}  // namespace kavri::platform::win
