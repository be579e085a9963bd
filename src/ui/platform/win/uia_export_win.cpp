/*
 * Presents a tree of user interface nodes to Windows UI Automation clients such as screen readers.
 * publish takes a new tree with its events, and UiaElement objects, made on demand by node id,
 * answer client calls by looking their node up again in the current tree. Client actions travel
 * the other way, as requests to a sink, so the element methods leave the tree as it is. One
 * recursive lock guards the shared state; news for clients is gathered under it and raised after
 * it is let go. The last part passes that news to the system and keeps certain interfaces
 * registered under Wine.
 */
#include "ui/platform/win/uia_export_win.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "logic/platform/win/wide.h"

namespace kavri::platform::win {

using a11y::Node;
using a11y::Role;
namespace uia = win::uia;

namespace {

// The length is passed along, so text with embedded nulls survives and empty text still gives an
// allocated string of length zero. A null result therefore means that memory ran out. The caller
// owns the string.
BSTR bstr(std::string_view utf8) {
    const std::wstring wide = wide_from_utf8(utf8);
    return ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The VARIANT owns the new string, and copying the struct does not copy the string. Just one
// holder may clear it: the client for a value returned by GetPropertyValue, publish for one
// carried in a notice.
VARIANT text_variant(std::string_view utf8) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr(utf8);
    return v;
}

// True in a VARIANT is -1 in a 16-bit field, so the value is mapped explicitly; storing a C++ true
// directly would put 1 there.
VARIANT bool_variant(bool value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT int_variant(int value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// The switch has no default, so a compiler that warns about unhandled enum values can point at a
// role added later. Until such a role gets a case, it is reported as a pane by the return at the
// end.
int control_type(const Node& node) {
    switch (node.role) {
        case Role::Dialog:
            return uia::kWindow;
        case Role::PageTabList:
            return uia::kTab;
        case Role::PageTab:
            return uia::kTabItem;
        case Role::Panel:
            // The page is the window's pane; a card within it is a group.
            return node.parent < 0 ? uia::kPane : uia::kGroup;
        case Role::Label:
            return uia::kText;
        case Role::Text:
        case Role::Password:
            return uia::kEdit;
        case Role::Button:
            return uia::kButton;
        case Role::CheckBox:
            return uia::kCheckBox;
        case Role::ComboBox:
            return uia::kComboBox;
        case Role::ListItem:
            return uia::kListItem;
        case Role::Link:
            return uia::kHyperlink;
        case Role::StatusBar:
            return uia::kStatusBar;
    }
    return uia::kPane;
}

// The one table of which role offers which pattern. QueryInterface and GetPatternProvider both
// consult it, so the two ways of reaching a pattern agree, and collect uses it to decide whether a
// value change is worth telling. A combo box, for example, has Value, ExpandCollapse and
// Selection, but not Invoke.
bool has_pattern(Role role, PATTERNID pattern) {
    switch (pattern) {
        case UIA_InvokePatternId:
            return role == Role::Button || role == Role::Link || role == Role::PageTab;
        case UIA_ValuePatternId:
            return role == Role::Text || role == Role::Password || role == Role::ComboBox;
        case UIA_TogglePatternId:
            return role == Role::CheckBox;
        case UIA_ExpandCollapsePatternId:
            return role == Role::ComboBox;
        case UIA_SelectionPatternId:
            return role == Role::ComboBox || role == Role::PageTabList;
        case UIA_SelectionItemPatternId:
            return role == Role::ListItem || role == Role::PageTab;
        default:
            return false;
    }
}

// What the Value pattern shows: a field's text, the combo box's choice; never a password.
std::string shown_value(const Node& node) {
    return node.role == Role::Password ? std::string() : node.value;
}

// The id is two numbers: a marker, then the node id as a signed int. Ids above the int range turn
// negative without clashing, so 0xFFFFFFFE becomes -2. GetRuntimeId and the structure notices
// share this function, which lets a client match an added or removed child with an element it
// holds.
std::vector<int> runtime_id_of(ImGuiID id) {
    return {uia::kAppendRuntimeId, static_cast<int>(id)};
}

// Children of the node at `index` (-1: the top level), in reading order.
std::vector<const Node*> children_of(const a11y::Tree& tree, int index) {
    // With parents {-1, 0, 0, -1}, index -1 gives nodes 0 and 3, and index 0 gives nodes 1 and 2.
    // The pointers lead into the tree itself, so they hold only until the tree is replaced; use
    // them under the lock.
    std::vector<const Node*> children;
    for (const Node& node : tree.nodes) {
        if (node.parent == index) children.push_back(&node);
    }
    return children;
}

}  // namespace

// One element: the window (the fragment root) or a node of the tree, by its id.
class UiaElement final : public IRawElementProviderSimple,
                         public IRawElementProviderFragment,
                         public IRawElementProviderFragmentRoot,
                         public uia::IInvokeProvider,
                         public uia::IValueProvider,
                         public uia::IToggleProvider,
                         public uia::IExpandCollapseProvider,
                         public uia::ISelectionProvider,
                         public uia::ISelectionItemProvider {
  public:
    // The threading choice is copied because get_ProviderOptions must still answer after
    // disconnect has cleared owner_.
    UiaElement(UiaExport* owner, ImGuiID id, bool is_root)
        : owner_(owner), id_(id), is_root_(is_root), com_threading_(owner->com_threading()) {}
    // Clients hold this very object by address and count references on it, so a copy would have no
    // meaning.
    UiaElement(const UiaElement&) = delete;
    UiaElement& operator=(const UiaElement&) = delete;

    // The export has let go of the element: from now on it is not available.
    void disconnect() { owner_ = nullptr; }
    // Lends the interface pointer used for events and notices, without adding a reference.
    IRawElementProviderSimple* simple() { return this; }

    // -- IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // IUnknown is answered with the same pointer each time, since COM compares those pointers
        // to tell whether two interfaces belong to one object. A cast straight to IUnknown would
        // not compile either: the class inherits it once through each interface.
        if (iid == IID_IUnknown || iid == IID_IRawElementProviderSimple) {
            *out = static_cast<IRawElementProviderSimple*>(this);
        } else if (iid == IID_IRawElementProviderFragment) {
            *out = static_cast<IRawElementProviderFragment*>(this);
        } else if (iid == IID_IRawElementProviderFragmentRoot && is_root_) {
            *out = static_cast<IRawElementProviderFragmentRoot*>(this);
        } else {
            *out = pattern(iid);
        }
        // Also the answer for a pattern the node's role lacks, for the fragment root interface on
        // an ordinary node, and for pattern interfaces once the node is gone.
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Counting needs no lock because the counter is atomic. A client may therefore let go of an
    // element on its own thread while a publication is under way.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local variable, as the member can no longer be read once the
        // object has deleted itself.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // -- IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override {
        const std::lock_guard lock(uia_lock());
        if (options == nullptr) return E_POINTER;
        *options =
            static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider |
                                         (com_threading_ ? ProviderOptions_UseComThreading : 0));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID id, IUnknown** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        const Node* node = live_node();
        // The root is available yet has no node, so it passes this test and is then answered as
        // having no patterns. S_OK with a null pointer is how UI Automation is told that a pattern
        // is not supported.
        if (!available()) return uia::kElementNotAvailable;
        if (node == nullptr || !has_pattern(node->role, id)) return S_OK;
        *out = static_cast<IUnknown*>(pattern_for(id));
        if (*out != nullptr) AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        ::VariantInit(out);
        // From here the VARIANT is empty, and a property not filled in below stays so. UI
        // Automation reads an empty value as not supported and uses its own default.
        if (!available()) return uia::kElementNotAvailable;
        // The root stands for the window and has no node, so it must be dealt with before
        // live_node is dereferenced below.
        if (is_root_) {
            if (id == UIA_ControlTypePropertyId) *out = int_variant(uia::kWindow);
            if (id == UIA_NamePropertyId) *out = text_variant(owner_->name());
            if (id == UIA_IsEnabledPropertyId) *out = bool_variant(true);
            return S_OK;
        }
        // Not null here: available() has just found the node, and the lock keeps the tree from
        // being replaced in between.
        const Node& node = *live_node();
        switch (id) {
            case UIA_NamePropertyId:
                *out = text_variant(node.name);
                break;
            case UIA_ControlTypePropertyId:
                *out = int_variant(control_type(node));
                break;
            case UIA_AutomationIdPropertyId: {
                // Eight hex digits and the terminating null need 9 of the 16 characters. An id of
                // 0x1A2B gives "00001a2b", padded so that the length is the same for all ids.
                char text[16];
                std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(node.id));
                *out = text_variant(text);
                break;
            }
            // The tree keeps its focused node while the window is in the background, so both
            // conditions are needed; otherwise a client would see keyboard focus in a window that
            // does not have it.
            case UIA_HasKeyboardFocusPropertyId:
                *out = bool_variant(node.has(a11y::Focused) && owner_->window_focused());
                break;
            case UIA_IsKeyboardFocusablePropertyId:
                *out = bool_variant(node.has(a11y::Focusable));
                break;
            case UIA_IsEnabledPropertyId:
                *out = bool_variant(node.has(a11y::Enabled));
                break;
            case UIA_IsPasswordPropertyId:
                *out = bool_variant(node.role == Role::Password);
                break;
            case UIA_IsOffscreenPropertyId:
                *out = bool_variant(!node.has(a11y::Showing));
                break;
            case UIA_HelpTextPropertyId:
                if (!node.description.empty()) *out = text_variant(node.description);
                break;
            case UIA_LabeledByPropertyId:
                if (UiaElement* label =
                        node.labelled_by != 0 ? owner_->element_of(node.labelled_by) : nullptr) {
                    // The VARIANT carries a reference of its own, which the client drops when it
                    // clears the value. element_of only lends its pointer, so without the AddRef
                    // that release would use up the export's reference.
                    out->vt = VT_UNKNOWN;
                    out->punkVal = static_cast<IRawElementProviderSimple*>(label);
                    label->AddRef();
                }
                break;
            case uia::kLiveSettingProperty:
                if (node.role == Role::StatusBar) *out = int_variant(uia::kLivePolite);
                break;
            case uia::kIsDialogProperty:
                if (node.role == Role::Dialog) *out = bool_variant(true);
                break;
            default:
                break;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The window's own provider (its handle, process, title bar) under the root.
        if (is_root_ && owner_ != nullptr && owner_->window() != nullptr) {
            return ::UiaHostProviderFromHwnd(owner_->window(), out);
        }
        return S_OK;
    }

    // -- IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                       IRawElementProviderFragment** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!available()) return uia::kElementNotAvailable;
        const a11y::Tree* tree = owner_->tree();
        // Only the root can get here without a tree, because a node's element is unavailable when
        // there is none to look it up in.
        if (tree == nullptr) return S_OK;
        // -1 is also the parent index of top-level nodes, so the same child search serves the root
        // and the nodes. For a node the index is valid, as available() has found its id in this
        // tree.
        const int index = is_root_ ? -1 : tree->index_of(id_);
        const Node* target = nullptr;
        if (direction == NavigateDirection_FirstChild || direction == NavigateDirection_LastChild) {
            const auto children = children_of(*tree, index);
            if (!children.empty()) {
                target =
                    direction == NavigateDirection_FirstChild ? children.front() : children.back();
            }
        } else if (!is_root_) {
            const Node& node = tree->nodes[static_cast<std::size_t>(index)];
            if (direction == NavigateDirection_Parent) {
                // A top-level node has no parent in the tree; the window's element is the parent
                // that clients see.
                if (node.parent < 0) return hand_out(&owner_->root_element(), out);
                target = &tree->nodes[static_cast<std::size_t>(node.parent)];
            } else {
                const auto siblings = children_of(*tree, node.parent);
                // The search compares addresses, not contents. It works because children_of
                // returns pointers into the same nodes vector that node refers to, so the node is
                // found among its own siblings.
                const auto at = std::ranges::find(siblings, &node);
                if (direction == NavigateDirection_NextSibling && at + 1 < siblings.end()) {
                    target = *(at + 1);
                }
                if (direction == NavigateDirection_PreviousSibling && at != siblings.begin()) {
                    target = *(at - 1);
                }
            }
        }
        // No target means that nothing lies in that direction, which is reported as S_OK with a
        // null pointer. element_of makes the neighbour's element on the first visit, so elements
        // come into being as a client walks the tree.
        return target != nullptr ? hand_out(owner_->element_of(target->id), out) : S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!available()) return uia::kElementNotAvailable;
        // The root's comes from its window.
        if (is_root_) return S_OK;
        const std::vector<int> id = runtime_id_of(id_);
        // One-dimensional, with lower bound 0, so the loop index serves as the array index.
        // Ownership passes to the client through out.
        SAFEARRAY* array = ::SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(id.size()));
        if (array == nullptr) return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(id.size()); ++i) {
            int value = id[static_cast<std::size_t>(i)];
            ::SafeArrayPutElement(array, &i, &value);
        }
        *out = array;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = UiaRect{0, 0, 0, 0};
        if (!available()) return uia::kElementNotAvailable;
        // Node rectangles are relative to the window's client area, while clients expect screen
        // coordinates. With the client area at (100, 50), a node at (20, 30) sized 200 by 40 is
        // reported at (120, 80) with its size unchanged.
        const POINT origin = owner_->origin();
        if (is_root_) {
            // The left and top of a client rectangle are zero, so right and bottom are its width
            // and height. Without a window all four stay zero.
            RECT client{0, 0, 0, 0};
            if (owner_->window() != nullptr) ::GetClientRect(owner_->window(), &client);
            *out = UiaRect{static_cast<double>(origin.x), static_cast<double>(origin.y),
                           static_cast<double>(client.right), static_cast<double>(client.bottom)};
            return S_OK;
        }
        const a11y::Rect& rect = live_node()->rect;
        *out = UiaRect{origin.x + static_cast<double>(rect.x),
                       origin.y + static_cast<double>(rect.y), rect.width, rect.height};
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetFocus() override {
        const std::lock_guard lock(uia_lock());
        if (!available()) return uia::kElementNotAvailable;
        // The window itself has nothing to focus within the tree, so the call succeeds and asks
        // for nothing.
        if (is_root_) return S_OK;
        const Node& node = *live_node();
        if (!node.has(a11y::Focusable)) return uia::kInvalidOperation;
        // S_OK says that the request was passed on, not that the focus has moved. A client sees
        // the result once a later tree is published.
        owner_->request(a11y::RequestKind::Focus, id_);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!available()) return uia::kElementNotAvailable;
        UiaElement& root = owner_->root_element();
        // The caller receives a counted reference, while root_element() only lends the object.
        root.AddRef();
        *out = &root;
        return S_OK;
    }

    // -- IRawElementProviderFragmentRoot (the window)
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                       IRawElementProviderFragment** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!available()) return uia::kElementNotAvailable;
        const a11y::Tree* tree = owner_->tree();
        const POINT origin = owner_->origin();
        // Turns the screen point into client coordinates, the reverse of get_BoundingRectangle.
        // With the origin at (100, 50), the point (125, 90) becomes (25, 40).
        const double wx = x - origin.x;
        const double wy = y - origin.y;
        // The last node in reading order under the point is the innermost one.
        if (tree != nullptr) {
            for (auto node = tree->nodes.rbegin(); node != tree->nodes.rend(); ++node) {
                const a11y::Rect& r = node->rect;
                // The right and bottom edges are left out, so two nodes that touch do not both
                // claim the border: x 10 with width 100 covers 10 up to, but not including, 110.
                // Hidden nodes are skipped so that they cannot cover visible ones.
                if (node->has(a11y::Showing) && wx >= r.x && wx < r.x + r.width && wy >= r.y &&
                    wy < r.y + r.height) {
                    return hand_out(owner_->element_of(node->id), out);
                }
            }
        }
        // A point over no visible node still gets the window's element and not an empty answer.
        return hand_out(this, out);
    }

    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!available()) return uia::kElementNotAvailable;
        const a11y::Tree* tree = owner_->tree();
        // This is the tree's own focus, whether or not the window is active; GetPropertyValue is
        // where window focus is taken into account.
        const Node* focus = tree != nullptr ? tree->focus() : nullptr;
        return focus != nullptr ? hand_out(owner_->element_of(focus->id), out) : S_OK;
    }

    // -- Invoke: buttons, the link, page tabs.
    HRESULT STDMETHODCALLTYPE Invoke() override { return press(); }

    // -- Value: fields, the combo box's choice (read only). A password's text is never given.
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override {
        const std::lock_guard lock(uia_lock());
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        // Disabled is tested before editable so that a disabled field reports the more specific
        // error. The root has no node and has already been turned away above.
        if (!node->has(a11y::Enabled)) return uia::kElementNotEnabled;
        if (!node->has(a11y::Editable)) return uia::kInvalidOperation;
        // A null string is taken as empty text and so clears the field. The text is converted to
        // UTF-8 here, as the rest of the program keeps it.
        owner_->request(a11y::RequestKind::SetText, id_,
                        utf8_from_wide(value != nullptr ? value : L""));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        *out = bstr(shown_value(*node));
        // An empty value still allocates a string, so null can only mean that the allocation
        // failed.
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        *out = node->has(a11y::Editable) ? FALSE : TRUE;
        return S_OK;
    }

    // -- Toggle: the check box.
    HRESULT STDMETHODCALLTYPE Toggle() override { return press(); }
    HRESULT STDMETHODCALLTYPE get_ToggleState(uia::ToggleState* out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        *out = node->has(a11y::Checked) ? uia::ToggleState_On : uia::ToggleState_Off;
        return S_OK;
    }

    // -- ExpandCollapse: the combo box opens when pressed and closes when a choice is pressed.
    HRESULT STDMETHODCALLTYPE Expand() override {
        const std::lock_guard lock(uia_lock());
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        // An open list is left alone, because pressing the box again is not the same as asking for
        // it to be open. press takes the lock a second time on this thread, which is one reason
        // the lock is recursive.
        return node->has(a11y::Expanded) ? S_OK : press();
    }
    HRESULT STDMETHODCALLTYPE Collapse() override {
        const std::lock_guard lock(uia_lock());
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        if (!node->has(a11y::Expanded)) return S_OK;
        if (!node->has(a11y::Enabled)) return uia::kElementNotEnabled;
        // Choosing the current choice again closes the list and changes nothing.
        const Node* chosen = selected_child();
        // With no chosen entry there is nothing that can be pressed without changing the value, so
        // the call is refused.
        if (chosen == nullptr) return uia::kInvalidOperation;
        owner_->request(a11y::RequestKind::Press, chosen->id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(uia::ExpandCollapseState* out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        *out = node->has(a11y::Expanded) ? uia::ExpandCollapseState_Expanded
                                         : uia::ExpandCollapseState_Collapsed;
        return S_OK;
    }

    // -- Selection: the combo box's choices, the page tabs; one is always chosen.
    HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Must come before selected_child, which uses the owner and its tree without checking
        // them.
        if (live_node() == nullptr) return uia::kElementNotAvailable;
        const Node* chosen = selected_child();
        UiaElement* element = chosen != nullptr ? owner_->element_of(chosen->id) : nullptr;
        // When nothing is chosen the client gets an empty array, not a null pointer, so it can
        // read the length without a special case.
        SAFEARRAY* array = ::SafeArrayCreateVector(VT_UNKNOWN, 0, element != nullptr ? 1 : 0);
        if (array == nullptr) return E_OUTOFMEMORY;
        if (element != nullptr) {
            LONG at = 0;
            // SafeArrayPutElement takes its own reference.
            ::SafeArrayPutElement(
                array, &at,
                static_cast<IUnknown*>(static_cast<IRawElementProviderSimple*>(element)));
        }
        *out = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* out) override {
        if (out == nullptr) return E_POINTER;
        *out = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* out) override {
        if (out == nullptr) return E_POINTER;
        *out = TRUE;
        return S_OK;
    }

    // -- SelectionItem: a choice of the combo box, a page tab.
    HRESULT STDMETHODCALLTYPE Select() override {
        const std::lock_guard lock(uia_lock());
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        // Selecting is the same as pressing the entry or tab. press repeats the node check and
        // also turns down a disabled one.
        return press();
    }
    HRESULT STDMETHODCALLTYPE AddToSelection() override {
        const std::lock_guard lock(uia_lock());
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        // One choice at a time: only the chosen one can be added.
        return node->has(a11y::Selected) ? S_OK : uia::kInvalidOperation;
    }
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override {
        const std::lock_guard lock(uia_lock());
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        // A choice is always made: the chosen one cannot be removed.
        return node->has(a11y::Selected) ? uia::kInvalidOperation : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        *out = node->has(a11y::Selected) ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** out) override {
        const std::lock_guard lock(uia_lock());
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        // A top-level node has no container in the tree. For other nodes the direct parent is
        // given whatever its role is, so entries and tabs must be direct children of the node that
        // offers the Selection pattern.
        if (node->parent < 0) return S_OK;
        const Node& parent = owner_->tree()->nodes[static_cast<std::size_t>(node->parent)];
        UiaElement* container = owner_->element_of(parent.id);
        if (container == nullptr) return S_OK;
        container->AddRef();
        *out = container;
        return S_OK;
    }

  private:
    // Private, so that code outside the class cannot delete an element or put one on the stack.
    // Its life ends in Release, when the last reference goes.
    ~UiaElement() = default;

    // False after disconnect, and for a node whose id is missing from the current tree. The root
    // needs only its owner, so it stays available before the first tree arrives.
    bool available() const { return owner_ != nullptr && (is_root_ || live_node() != nullptr); }

    // The element's node in the tree last published; null once it is gone (or for the root).
    const Node* live_node() const {
        // The node is looked up by id on each call and not remembered, because a publication can
        // replace the tree and leave old pointers dangling. The result may be used only while the
        // lock is held.
        if (owner_ == nullptr || is_root_ || owner_->tree() == nullptr) return nullptr;
        return owner_->tree()->find(id_);
    }

    // Call only after live_node has returned a node: that proves the owner, the tree and the id's
    // index. If several children were marked selected, the first in reading order would be taken.
    const Node* selected_child() const {
        const a11y::Tree* tree = owner_->tree();
        const int index = tree->index_of(id_);
        for (const Node* child : children_of(*tree, index)) {
            if (child->has(a11y::Selected)) return child;
        }
        return nullptr;
    }

    // Shared by Invoke, Toggle, Select and Expand. It only queues the wish with the request sink;
    // the new state becomes visible to clients through a later publication.
    HRESULT press() {
        const std::lock_guard lock(uia_lock());
        const Node* node = live_node();
        if (node == nullptr) return uia::kElementNotAvailable;
        if (!node->has(a11y::Enabled)) return uia::kElementNotEnabled;
        owner_->request(a11y::RequestKind::Press, id_);
        return S_OK;
    }

    // The AddRef pays for the pointer the client receives. For a null element out is left
    // untouched, so callers must have set it to null beforehand, as they all do.
    static HRESULT hand_out(UiaElement* element, IRawElementProviderFragment** out) {
        if (element == nullptr) return S_OK;
        element->AddRef();
        *out = element;
        return S_OK;
    }

    // Takes no reference; QueryInterface adds it once for whichever interface is found. The root
    // has no node and therefore gives null for all patterns.
    void* pattern(REFIID iid) {
        const Node* node = live_node();
        if (node == nullptr) return nullptr;
        const auto offer = [&](PATTERNID id) -> void* {
            return has_pattern(node->role, id) ? pattern_for(id) : nullptr;
        };
        if (iid == uia::IID_IInvokeProvider) return offer(UIA_InvokePatternId);
        if (iid == uia::IID_IValueProvider) return offer(UIA_ValuePatternId);
        if (iid == uia::IID_IToggleProvider) return offer(UIA_TogglePatternId);
        if (iid == uia::IID_IExpandCollapseProvider) return offer(UIA_ExpandCollapsePatternId);
        if (iid == uia::IID_ISelectionProvider) return offer(UIA_SelectionPatternId);
        if (iid == uia::IID_ISelectionItemProvider) return offer(UIA_SelectionItemPatternId);
        return nullptr;
    }

    // The interface of a pattern, as the IUnknown a client asks for.
    IUnknown* pattern_for(PATTERNID id) {
        // Each cast picks the base whose method table belongs to that pattern. Returning another
        // base as IUnknown would make the client call the wrong methods, since the caller uses the
        // address as the pattern's interface. No reference is added here.
        switch (id) {
            case UIA_InvokePatternId:
                return static_cast<uia::IInvokeProvider*>(this);
            case UIA_ValuePatternId:
                return static_cast<uia::IValueProvider*>(this);
            case UIA_TogglePatternId:
                return static_cast<uia::IToggleProvider*>(this);
            case UIA_ExpandCollapsePatternId:
                return static_cast<uia::IExpandCollapseProvider*>(this);
            case UIA_SelectionPatternId:
                return static_cast<uia::ISelectionProvider*>(this);
            case UIA_SelectionItemPatternId:
                return static_cast<uia::ISelectionItemProvider*>(this);
            default:
                return nullptr;
        }
    }

    // Null once the export has dropped the element. It is read and cleared under the lock, and a
    // client may keep the element long after that, so each use needs a check first.
    UiaExport* owner_;
    ImGuiID id_;
    bool is_root_;
    bool com_threading_;
    // Starts at one: the reference of the export that makes the element, given back in forget or
    // in the export's destructor.
    std::atomic<ULONG> references_{1};
};

// -- The export.

std::recursive_mutex& uia_lock() {
    // Made on first use and shared by all exports in the process. It must be recursive, since
    // element methods call others that lock again, such as Expand and Select calling press.
    static std::recursive_mutex lock;
    return lock;
}

// Something to tell UI Automation, told once the lock is let go (Windows may call back in).
struct UiaExport::Notice {
    enum class Kind : std::uint8_t { Event, Property, Structure, Disconnect, Release };
    // The struct frees nothing by itself. publish must go through the whole list, clear the value
    // of a property notice and release the element, or both would leak.
    Kind kind;
    IRawElementProviderSimple* element;  // a reference of its own
    int id = 0;                          // the event or the property
    VARIANT after{};
    std::vector<int> runtime_id;
};

// The sink is kept by reference and is still called from the destructor, so it must outlive the
// export. The root's constructor asks this half-built object for com_threading(), which is why
// com_threading_ must be initialised first; that order follows the members' declarations, not this
// list.
UiaExport::UiaExport(HWND window, std::string name, RequestSink request, UiaEventSink& events,
                     bool com_threading)
    : window_(window),
      name_(std::move(name)),
      request_(std::move(request)),
      events_(events),
      com_threading_(com_threading),
      root_(new UiaElement(this, 0, true)) {}

// Works in two steps. Under the lock the elements are cut off from the export, so a client call
// arriving later finds no owner; then, with the lock free, UI Automation is told and the
// references are dropped.
UiaExport::~UiaExport() {
    std::vector<UiaElement*> gone;
    bool tell = false;
    {
        const std::lock_guard lock(uia_lock());
        for (auto& [id, element] : elements_) {
            element->disconnect();
            gone.push_back(element);
        }
        elements_.clear();
        root_->disconnect();
        gone.push_back(root_);
        tell = connected_;
    }
    // Disconnecting comes before Release so that the pointer handed over is still alive. An
    // element that a client still holds outlives the export and answers as not available.
    for (UiaElement* element : gone) {
        if (tell) events_.disconnect(element->simple());
        element->Release();
    }
}

// Only records the state and tells nobody. It affects later reads of the focus property and what
// collect tells about focus.
void UiaExport::set_window_focus(bool focused) {
    const std::lock_guard lock(uia_lock());
    window_focused_ = focused;
}

// Up to this call publish stores only a pointer to the newest tree, which saves a copy per
// publication while no client is there. The tree last published must still exist now, as it is
// copied here. Further calls do nothing.
void UiaExport::set_connected() {
    const std::lock_guard lock(uia_lock());
    if (connected_) return;
    if (latest_ != nullptr) shown_ = *latest_;
    connected_ = true;
}

bool UiaExport::connected() const {
    const std::lock_guard lock(uia_lock());
    return connected_;
}

// Lends the pointer without a reference. No lock is taken, because the root is made in the
// constructor and kept until the destructor.
IRawElementProviderSimple* UiaExport::root() {
    return root_->simple();
}

IRawElementProviderSimple* UiaExport::element(ImGuiID id) {
    const std::lock_guard lock(uia_lock());
    UiaElement* found = element_of(id);
    return found != nullptr ? found->simple() : nullptr;
}

// Keeps one object per node id, so a client asking twice gets the same element. The pointer is
// lent: a caller that passes it on must AddRef, and must hold the lock. Null means that the id has
// no element and no node in the current tree.
UiaElement* UiaExport::element_of(ImGuiID id) {
    if (const auto found = elements_.find(id); found != elements_.end()) return found->second;
    if (tree() == nullptr || tree()->find(id) == nullptr) return nullptr;
    // Being listed in elements_ also marks the node as one a client may know, which collect uses
    // to choose what to tell.
    auto* made = new UiaElement(this, id, false);
    elements_.emplace(id, made);
    return made;
}

// The screen position of the client area's top left corner, asked for afresh so that it follows a
// moved window. Without a window it is (0, 0).
POINT UiaExport::origin() const {
    POINT origin{0, 0};
    if (window_ != nullptr) ::ClientToScreen(window_, &origin);
    return origin;
}

// The element methods call this with the lock held, so the sink runs under it. It should hand the
// request over and return, and must not wait for a thread that needs the lock. An empty sink drops
// requests.
void UiaExport::request(a11y::RequestKind kind, ImGuiID id, std::string text) {
    if (request_) request_({kind, id, std::move(text)});
}

// A removed node's element: not available from now on, and let go.
void UiaExport::forget(ImGuiID id, ImGuiID parent, bool tell, std::vector<Notice>& notices) {
    // Works from the element list alone, as the node is already missing from the new tree. A node
    // that never had an element needs no clean-up and no notice.
    const auto found = elements_.find(id);
    if (found == elements_.end()) return;
    UiaElement* element = found->second;
    elements_.erase(found);
    element->disconnect();
    // The removal is reported on the parent, since the child can no longer be asked. Parent 0
    // stands for the window. A parent that has no element, or was itself removed earlier in the
    // same list, gives no structure notice, and the child is then only let go.
    if (tell) {
        UiaElement* container = parent == 0 ? root_ : nullptr;
        if (const auto at = elements_.find(parent); parent != 0 && at != elements_.end()) {
            container = at->second;
        }
        if (container != nullptr) {
            // The container stays in use by the export, so the notice needs a reference of its
            // own. The removed element's notice below takes over the export's reference and so
            // adds none.
            container->AddRef();
            notices.push_back({Notice::Kind::Structure,
                               container->simple(),
                               uia::StructureChangeType_ChildRemoved,
                               {},
                               runtime_id_of(id)});
        }
    }
    // The export's reference goes with the notice.
    notices.push_back({connected_ ? Notice::Kind::Disconnect : Notice::Kind::Release,
                       element->simple(),
                       0,
                       {},
                       {}});
}

void UiaExport::publish(const a11y::Tree& tree, const std::vector<a11y::Event>& events) {
    std::vector<Notice> notices;
    {
        const std::lock_guard lock(uia_lock());
        // Only the address is kept, so the caller's tree must stay alive until the next
        // publication; set_connected may still copy from it.
        latest_ = &tree;
        // The copy is replaced under the lock, so a reader holding it sees a whole tree, old or
        // new. This must come before collect, which looks the events' nodes up in the new tree.
        if (connected_) shown_ = tree;
        collect(events, notices);
    }
    for (Notice& notice : notices) {
        switch (notice.kind) {
            case Notice::Kind::Event:
                events_.automation_event(notice.element, notice.id);
                break;
            case Notice::Kind::Property: {
                // The previous value is not recorded, so clients are given an empty one and must
                // rely on the new value.
                VARIANT before;
                ::VariantInit(&before);
                events_.property_changed(notice.element, notice.id, before, notice.after);
                ::VariantClear(&notice.after);
                break;
            }
            case Notice::Kind::Structure:
                events_.structure_changed(notice.element, notice.id, std::move(notice.runtime_id));
                break;
            case Notice::Kind::Disconnect:
                events_.disconnect(notice.element);
                break;
            case Notice::Kind::Release:
                break;
        }
        // Gives back the reference each notice holds, whatever its kind. For a removed element
        // this is the export's last hold, and the object goes away unless a client still has it.
        notice.element->Release();
    }
}

// Turns tree changes into notices, keeping the order of the events. It runs under the lock and
// calls no UI Automation event function itself, apart from asking whether anyone listens.
void UiaExport::collect(const std::vector<a11y::Event>& events, std::vector<Notice>& notices) {
    const a11y::Tree& tree = *this->tree();
    // Nothing is told before a client has asked for the window, nor when none listens.
    const bool tell = connected_ && events_.listening();
    std::vector<ImGuiID> values_told;
    const auto known = [&](ImGuiID id) -> UiaElement* {
        const auto found = elements_.find(id);
        return found != elements_.end() ? found->second : nullptr;
    };
    // The returned reference points into the vector and is good only until the next notice is
    // added, so callers use it at once.
    const auto notice = [&](Notice::Kind kind, UiaElement* element, int id) -> Notice& {
        element->AddRef();
        notices.push_back({kind, element->simple(), id, {}, {}});
        return notices.back();
    };
    // The VARIANT is copied bitwise, so any string in it now belongs to the notice, and publish
    // clears it after telling.
    const auto changed = [&](UiaElement* element, int property, VARIANT after) {
        notice(Notice::Kind::Property, element, property).after = after;
    };
    for (const a11y::Event& event : events) {
        if (event.kind == a11y::EventKind::ChildRemoved) {
            // Done even when nobody is told: the element must leave the list and be disconnected
            // in any case, or elements of vanished nodes would pile up.
            forget(event.node, event.parent, tell, notices);
            continue;
        }
        if (!tell) continue;
        const Node* node = tree.find(event.node);
        // A node may have been added or changed and be missing from the final tree; nothing can be
        // said about it then.
        if (node == nullptr) continue;
        if (event.kind == a11y::EventKind::FocusChanged) {
            if (window_focused_) {
                // Uses element_of and not known: the focus may land on a node no client has
                // visited, and its element is then made for the event.
                notice(Notice::Kind::Event, element_of(event.node),
                       uia::kAutomationFocusChangedEvent);
            }
            continue;
        }
        if (event.kind == a11y::EventKind::ChildAdded) {
            // Told only under a parent a client may know already.
            UiaElement* parent = event.parent == 0 ? root_ : known(event.parent);
            if (parent != nullptr) {
                notice(Notice::Kind::Structure, element_of(event.node),
                       uia::StructureChangeType_ChildAdded)
                    .runtime_id = runtime_id_of(event.node);
            }
            continue;
        }
        // The rest only for elements a client has been given.
        UiaElement* element = known(event.node);
        // A client that never received the element holds no stale value, and will read the current
        // one when it first asks.
        if (element == nullptr) continue;
        switch (event.kind) {
            case a11y::EventKind::NameChanged:
                changed(element, UIA_NamePropertyId, text_variant(node->name));
                // The status line's new sentence is read out as it comes.
                if (node->role == Role::StatusBar) {
                    notice(Notice::Kind::Event, element, uia::kLiveRegionChangedEvent);
                }
                break;
            case a11y::EventKind::DescriptionChanged:
                changed(element, UIA_HelpTextPropertyId, text_variant(node->description));
                break;
            case a11y::EventKind::ValueChanged:
            case a11y::EventKind::TextInserted:
            case a11y::EventKind::TextDeleted:
                // One change per publication, whatever the edit was; a password's without text.
                if (!has_pattern(node->role, UIA_ValuePatternId) ||
                    std::ranges::find(values_told, event.node) != values_told.end()) {
                    break;
                }
                // Replacing a word may arrive as a deletion, an insertion and a value change. The
                // first of them sends the node's final value, and the other two find the id here
                // and are skipped.
                values_told.push_back(event.node);
                changed(element, UIA_ValueValuePropertyId, text_variant(shown_value(*node)));
                break;
            case a11y::EventKind::StateChanged:
                switch (event.state) {
                    case a11y::Enabled:
                        changed(element, UIA_IsEnabledPropertyId, bool_variant(event.on));
                        break;
                    case a11y::Showing:
                        // Showing and off-screen are opposites, so the flag is inverted, as in
                        // GetPropertyValue.
                        changed(element, UIA_IsOffscreenPropertyId, bool_variant(!event.on));
                        break;
                    case a11y::Focused:
                        // Combined with the window's focus to agree with what GetPropertyValue
                        // answers for the same property.
                        changed(element, UIA_HasKeyboardFocusPropertyId,
                                bool_variant(event.on && window_focused_));
                        break;
                    case a11y::Checked:
                        // The toggle state belongs to the Toggle pattern, which only check boxes
                        // offer, so other roles are not reported.
                        if (node->role == Role::CheckBox) {
                            changed(
                                element, uia::kToggleStateProperty,
                                int_variant(event.on ? uia::ToggleState_On : uia::ToggleState_Off));
                        }
                        break;
                    case a11y::Expanded:
                        changed(element, uia::kExpandCollapseStateProperty,
                                int_variant(event.on ? uia::ExpandCollapseState_Expanded
                                                     : uia::ExpandCollapseState_Collapsed));
                        break;
                    case a11y::Selected:
                        changed(element, uia::kSelectionItemIsSelectedProperty,
                                bool_variant(event.on));
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
}

// -- UI Automation's own functions.

namespace {

// Passes notices straight to the system functions. It stands behind the UiaEventSink interface, so
// an export can be given another sink instead.
class CoreEvents final : public UiaEventSink {
  public:
    bool listening() override { return ::UiaClientsAreListening() != FALSE; }
    void automation_event(IRawElementProviderSimple* element, int event) override {
        ::UiaRaiseAutomationEvent(element, event);
    }
    void property_changed(IRawElementProviderSimple* element, int property, const VARIANT& before,
                          const VARIANT& after) override {
        ::UiaRaiseAutomationPropertyChangedEvent(element, property, before, after);
    }
    // The runtime id is taken by value because the system function wants a pointer to non-const
    // numbers, which a const reference could not give.
    void structure_changed(IRawElementProviderSimple* element, int change,
                           std::vector<int> runtime_id) override {
        if (!structure_events_) return;
        ::UiaRaiseStructureChangedEvent(element, change, runtime_id.data(),
                                        static_cast<int>(runtime_id.size()));
    }
    // Makes UI Automation drop its own references to the provider, so that a removed element is
    // not kept alive by them.
    void disconnect(IRawElementProviderSimple* element) override {
        ::UiaDisconnectProvider(element);
    }

  private:
    // Wine's UI Automation has this function as a stub that ends the calling process.
    bool structure_events_ = !running_under_wine();
};

}  // namespace

namespace {

// An element no client ever reaches. It asks for COM threading, so Wine puts the provider object
// it wraps it in into COM's global interface table, where it stays while the element's node lives.
class HeldElement final : public IRawElementProviderSimple {
  public:
    // Offers only the two interfaces it implements and takes no lock, as the element has no state
    // apart from its counter.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IRawElementProviderSimple) return E_NOINTERFACE;
        *out = static_cast<IRawElementProviderSimple*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override {
        if (options == nullptr) return E_POINTER;
        *options = static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider |
                                                ProviderOptions_UseComThreading);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID, VARIANT* out) override {
        if (out == nullptr) return E_POINTER;
        ::VariantInit(out);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return S_OK;
    }

  private:
    ~HeldElement() = default;
    std::atomic<ULONG> references_{1};
};

// The interface Wine hands its nodes out through, from its own interface definitions.
constexpr IID kWineNodeInterface = {
    0xbccb6799, 0xd831, 0x4057, {0xbd, 0x50, 0x64, 0x25, 0x82, 0x3f, 0xf1, 0xa3}};

}  // namespace

void hold_wine_uia_interfaces() {
    // Set before the attempt, so the work is tried once per process and a failure is not repeated.
    // On Windows itself the function returns here and does nothing.
    static bool held = false;
    if (held || !running_under_wine()) return;
    held = true;
    // The provider interface: the node made for the element holds one (see HeldElement).
    auto* element = new HeldElement;
    HUIANODE node = nullptr;
    const HRESULT made = ::UiaNodeFromProvider(element, &node);
    // Drops the reference from new. On success the node holds its own and keeps the element alive;
    // on failure this is the last one and the element is deleted.
    element->Release();
    if (FAILED(made) || node == nullptr) return;
    // The node interface: the node itself, put into the global interface table too.
    IGlobalInterfaceTable* table = nullptr;
    // Needs COM initialised on the calling thread. If the table cannot be had, the node is still
    // kept and only this second registration is left out.
    if (SUCCEEDED(::CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGlobalInterfaceTable,
                                     reinterpret_cast<void**>(&table)))) {
        DWORD cookie = 0;
        // The node handle is treated as a COM object, which holds for Wine's nodes; the early
        // return above keeps other systems from reaching this cast. The cookie is the key for
        // undoing the registration and is dropped on purpose.
        table->RegisterInterfaceInGlobal(reinterpret_cast<IUnknown*>(node), kWineNodeInterface,
                                         &cookie);
        table->Release();
    }
    // Neither is ever let go: letting go is the unregistration that must not happen.
}

bool running_under_wine() {
    // Wine's ntdll exports this function and Windows' does not. That library is loaded in every
    // Windows process, so the module handle needs no loading or freeing. The answer cannot change
    // while the program runs and is looked up once.
    static const bool wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// One sink for the whole process, made on first use. Being static, it stays valid for exports that
// call it from their destructors during the normal run of the program.
UiaEventSink& uia_core_events() {
    static CoreEvents events;
    return events;
}

}  // namespace kavri::platform::win
