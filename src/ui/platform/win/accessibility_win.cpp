// The accessibility tree for Windows' screen readers, through UI Automation: the window answers
// WM_GETOBJECT with the export's fragment root (ui/platform/win/uia_export_win.h). Nothing of UI
// Automation is loaded before a client asks (uiautomationcore.dll is loaded on first use), and
// nothing is told before then either. COM is set up for the program's life on the main thread,
// apartment-threaded, so that UI Automation calls the providers on that thread, between frames or
// inside a blocking call's message loop; what a client asks for is only queued there and the
// frame loop woken. (Under Wine the calls come on Wine's own threads: their requests wait in a
// list of their own until the main thread wakes.)
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/platform/accessibility_export.h"
#include "ui/platform/win/uia_export_win.h"
#include "ui/shell/accessibility.h"

namespace kavri::platform {
namespace {

constexpr const char* kName = "Kavri CSR Assistant";

struct Export {
    GLFWwindow* window = nullptr;
    HWND hwnd = nullptr;
    WNDPROC toolkit_procedure = nullptr;
    std::function<void()> wake;
    std::unique_ptr<win::UiaExport> uia;
    DWORD main_thread = 0;
    bool com_started = false;
    bool focused = false;
};

Export& state() {
    static Export current;
    return current;
}

// Requests made on another thread than the main one, for the main thread to queue.
std::mutex& arrived_lock() {
    static std::mutex lock;
    return lock;
}
std::vector<a11y::Request>& arrived() {
    static std::vector<a11y::Request> requests;
    return requests;
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Export& current = state();
    if (message == WM_GETOBJECT && current.uia != nullptr &&
        static_cast<LONG>(static_cast<DWORD>(lparam)) == win::uia::kRootObjectId) {
        current.uia->set_connected();
        win::hold_wine_uia_interfaces();
        return ::UiaReturnRawElementProvider(hwnd, wparam, lparam, current.uia->root());
    }
    return ::CallWindowProcW(current.toolkit_procedure, hwnd, message, wparam, lparam);
}

void on_publish(const a11y::Tree& tree, const std::vector<a11y::Event>& events) {
    Export& current = state();
    if (current.uia == nullptr) return;
    // The window may have had the keyboard since it showed, before any focus callback was set.
    current.focused = glfwGetWindowAttrib(current.window, GLFW_FOCUSED) == GLFW_TRUE;
    current.uia->set_window_focus(current.focused);
    current.uia->publish(tree, events);
}

void request(a11y::Request request) {
    Export& current = state();
    if (::GetCurrentThreadId() == current.main_thread) {
        a11y::accessibility().queue(std::move(request));
        if (current.wake) current.wake();
    } else {
        const std::lock_guard lock(arrived_lock());
        arrived().push_back(std::move(request));
    }
    // The wait for events ends too, wherever it is.
    glfwPostEmptyEvent();
}

void take_arrived_requests() {
    std::vector<a11y::Request> taken;
    {
        const std::lock_guard lock(arrived_lock());
        taken.swap(arrived());
    }
    for (a11y::Request& request : taken) a11y::accessibility().queue(std::move(request));
    if (!taken.empty() && state().wake) state().wake();
}

}  // namespace

bool start_accessibility_export(GLFWwindow* window, std::function<void()> wake) {
    Export& current = state();
    if (current.uia != nullptr) return true;
    const HWND hwnd = glfwGetWin32Window(window);
    if (hwnd == nullptr) return false;
    // Another mode already set up on this thread works too; only a successful start is undone.
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return false;
    current.com_started = SUCCEEDED(com);
    current.window = window;
    current.hwnd = hwnd;
    current.wake = std::move(wake);
    current.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE;
    current.main_thread = ::GetCurrentThreadId();
    current.uia = std::make_unique<win::UiaExport>(hwnd, kName, request, win::uia_core_events(),
                                                   !win::running_under_wine());
    current.uia->set_window_focus(current.focused);
    current.toolkit_procedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window_procedure)));
    a11y::accessibility().on_publish = on_publish;
    return true;
}

void stop_accessibility_export() {
    Export& current = state();
    a11y::accessibility().on_publish = nullptr;
    if (current.uia == nullptr) return;
    const bool connected = current.uia->connected();
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(current.hwnd, GWLP_WNDPROC)) ==
        &window_procedure) {
        ::SetWindowLongPtrW(current.hwnd, GWLP_WNDPROC,
                            reinterpret_cast<LONG_PTR>(current.toolkit_procedure));
    }
    if (connected) {
        // The window has no providers any more; clients let go of the ones they hold.
        ::UiaReturnRawElementProvider(current.hwnd, 0, 0, nullptr);
    }
    current.uia.reset();
    if (connected) {
        // Windows 8 and later (not in Wine's UI Automation): every provider let go at once.
        using DisconnectAll = HRESULT(WINAPI*)();
        if (const HMODULE core = ::GetModuleHandleW(L"uiautomationcore.dll")) {
            if (const auto disconnect_all = reinterpret_cast<DisconnectAll>(
                    reinterpret_cast<void*>(::GetProcAddress(core, "UiaDisconnectAllProviders")))) {
                disconnect_all();
            }
        }
    }
    if (current.com_started) ::CoUninitialize();
    current = Export{};
    const std::lock_guard lock(arrived_lock());
    arrived().clear();
}

bool accessibility_export_running() {
    return state().uia != nullptr;
}

void adopt_native_dialog(void*) {}

void release_native_dialog(void*) {}

void accessibility_window_focus(bool focused) {
    Export& current = state();
    current.focused = focused;
    if (current.uia != nullptr) current.uia->set_window_focus(focused);
}

void wait_for_events() {
    // UI Automation's calls come as window messages to this thread: GLFW's wait sees them.
    glfwWaitEvents();
    take_arrived_requests();
}

}  // namespace kavri::platform
