// A UI Automation client in a process of its own, as a screen reader is: finds the top-level
// window titled by its argument and writes the window's tree, one element a line, indented by
// depth:
//   <control type> "<name>"[ password][ enabled][ focused]
// It uses UI Automation's node functions, which Wine implements across processes (its
// IUIAutomation object is not there yet). Exit status 0 when the window was found and walked.
#include "logic/platform/win/windows_api.h"
// windows.h first: the COM headers depend on its declarations.
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <oleauto.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <cstdio>
#include <string>

#include "logic/platform/win/wide.h"

namespace client {

struct Condition {
    int type;  // ConditionType_True
};

struct CacheRequest {
    Condition* view_condition;
    int scope;  // TreeScope_Element
    PROPERTYID* properties;
    int property_count;
    PATTERNID* patterns;
    int pattern_count;
    int element_mode;  // AutomationElementMode_Full
};

}  // namespace client

// Not from uiautomationcoreapi.h, which C++ cannot include (a parameter there is named `new`).
DECLARE_HANDLE(HUIANODE);

extern "C" {
HRESULT WINAPI UiaNodeFromHandle(HWND hwnd, HUIANODE* node);
HRESULT WINAPI UiaGetPropertyValue(HUIANODE node, PROPERTYID property, VARIANT* value);
HRESULT WINAPI UiaNavigate(HUIANODE node, int direction, client::Condition* condition,
                           client::CacheRequest* request, SAFEARRAY** data, BSTR* structure);
HRESULT WINAPI UiaHUiaNodeFromVariant(VARIANT* value, HUIANODE* node);
BOOL WINAPI UiaNodeRelease(HUIANODE node);
}

namespace client {
namespace {

const char* type_name(int type) {
    switch (type) {
        case 50000:
            return "button";
        case 50002:
            return "check box";
        case 50003:
            return "combo box";
        case 50004:
            return "edit";
        case 50005:
            return "hyperlink";
        case 50007:
            return "list item";
        case 50017:
            return "status bar";
        case 50018:
            return "tab";
        case 50019:
            return "tab item";
        case 50020:
            return "text";
        case 50026:
            return "group";
        case 50032:
            return "window";
        case 50033:
            return "pane";
        default:
            return "other";
    }
}

VARIANT property(HUIANODE node, PROPERTYID id) {
    VARIANT value;
    ::VariantInit(&value);
    if (FAILED(UiaGetPropertyValue(node, id, &value))) ::VariantInit(&value);
    return value;
}

bool flag(HUIANODE node, PROPERTYID id) {
    VARIANT value = property(node, id);
    const bool on = value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE;
    ::VariantClear(&value);
    return on;
}

std::string text(HUIANODE node, PROPERTYID id) {
    VARIANT value = property(node, id);
    std::string read;
    if (value.vt == VT_BSTR && value.bstrVal != nullptr) {
        read = kavri::platform::win::utf8_from_wide(value.bstrVal);
    }
    ::VariantClear(&value);
    return read;
}

int number(HUIANODE node, PROPERTYID id) {
    VARIANT value = property(node, id);
    const int read = value.vt == VT_I4 ? value.lVal : 0;
    ::VariantClear(&value);
    return read;
}

// The node one step away (NavigateDirection), or null.
HUIANODE step(HUIANODE from, int direction) {
    Condition any{0};
    CacheRequest request{&any, 1, nullptr, 0, nullptr, 0, 1};
    SAFEARRAY* data = nullptr;
    BSTR structure = nullptr;
    if (FAILED(UiaNavigate(from, direction, &any, &request, &data, &structure))) return nullptr;
    ::SysFreeString(structure);
    if (data == nullptr) return nullptr;
    HUIANODE node = nullptr;
    VARIANT element;
    ::VariantInit(&element);
    LONG at[2] = {0, 0};
    if (SUCCEEDED(::SafeArrayGetElement(data, at, &element))) {
        if (FAILED(UiaHUiaNodeFromVariant(&element, &node))) node = nullptr;
        // Whether the node takes the variant's reference is not documented: the variant is
        // dropped without a release (at worst a leak in this short run).
        if (node != nullptr) ::VariantInit(&element);
    }
    ::VariantClear(&element);
    ::SafeArrayDestroy(data);
    return node;
}

void write(HUIANODE node, int depth) {
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += type_name(number(node, UIA_ControlTypePropertyId));
    line += " \"" + text(node, UIA_NamePropertyId) + "\"";
    if (flag(node, UIA_IsPasswordPropertyId)) line += " password";
    if (flag(node, UIA_IsEnabledPropertyId)) line += " enabled";
    if (flag(node, UIA_HasKeyboardFocusPropertyId)) line += " focused";
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Deep enough for the program's tree, bounded against a cycle.
    if (depth >= 12) return;
    for (HUIANODE child = step(node, NavigateDirection_FirstChild); child != nullptr;) {
        write(child, depth + 1);
        HUIANODE next = step(child, NavigateDirection_NextSibling);
        UiaNodeRelease(child);
        child = next;
    }
}

}  // namespace
}  // namespace client

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kavri_uia_client WINDOW_TITLE\n", stderr);
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    if (FAILED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const HWND window =
        ::FindWindowW(nullptr, kavri::platform::win::wide_from_utf8(argv[1]).c_str());
    if (window == nullptr) {
        std::fputs("no such window\n", stderr);
        return 1;
    }
    HUIANODE root = nullptr;
    if (FAILED(UiaNodeFromHandle(window, &root)) || root == nullptr) {
        std::fputs("the window has no UI Automation node\n", stderr);
        return 1;
    }
    client::write(root, 0);
    UiaNodeRelease(root);
    std::fflush(stdout);
    ::CoUninitialize();
    return 0;
}
