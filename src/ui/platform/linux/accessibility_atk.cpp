// The accessibility tree as ATK objects, exported over AT-SPI by the at-spi2-atk bridge.
//
// application (the root) -> frame (the window) -> the tree's top-level nodes -> their children.
// Objects are made for the nodes of the published tree as they appear and let go as they leave;
// what an object answers is read from the published tree by its node's id, so a screen reader
// always reads the frame last shown. What it asks for (press, new text, focus) is queued as a
// request and done at the next frame's start. The bridge talks over D-Bus on GLib's default main
// context, which the frame loop waits on as well as on the window system.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/platform/accessibility_export.h"
#include "ui/shell/accessibility.h"

namespace kavri::platform {
namespace {

using a11y::Node;
using a11y::Role;

// Answers screen readers from the published tree and tells them what changed in it. A call from
// the bridge lands in one of the ATK method tables below, where node_of looks up the object's node
// by id and the answer is built from it. A wish to change something goes through request, which
// queues it and wakes the frame loop. In the other direction on_publish turns the tree's events
// into ATK signals on the objects made so far. Both directions share the one Export in state(),
// which start_accessibility_export fills and stop_accessibility_export empties; wait_for_events
// runs the GLib context on which the bridge works.
constexpr const char* kName = "Kavri CSR Assistant";

// Holds one reference each on root, frame, the objects in the map and the adopted dialogs;
// stop_accessibility_export gives them back. The window is borrowed.
struct Export {
    GLFWwindow* window = nullptr;
    std::function<void()> wake;
    AtkObject* root = nullptr;
    AtkObject* frame = nullptr;
    // Filled on demand by object_for and emptied by forget, so a node that nobody has asked about
    // may have no entry.
    std::unordered_map<ImGuiID, AtkObject*> objects;
    std::vector<AtkObject*> dialogs;  // native dialogs while open
    // Whether the window has the keyboard. Kept up to date even while the export is not running,
    // so a focus reported before the start still counts after it.
    bool focused = false;
    // Set last in start_accessibility_export, once the bridge is up; stop_accessibility_export
    // reads it to know whether the bridge needs its cleanup.
    bool running = false;
};

Export& state() {
    static Export current;
    return current;
}

// -- The objects.

struct KavriAccessible {
    // Must stay the first member: GObject lays out a derived instance as its parent followed by
    // its own fields, and the casts between AtkObject and KavriAccessible rest on that.
    AtkObject parent;
    // Zero, from GObject's cleared allocation, until object_for sets it right after creating the
    // object.
    ImGuiID id;
};
struct KavriAccessibleClass {
    AtkObjectClass parent_class;
};

// Nodes found here belong to the tree; the functions below use such pointers within one call and
// keep ids for anything longer.
const a11y::Tree& tree() {
    return a11y::accessibility().published();
}

// Null once the node has left the tree, which a screen reader holding an old object can run into,
// so each caller checks. Takes a gpointer because the interface methods pass AtkText, AtkAction
// and the like, which in GObject are the same instance pointer as the AtkObject.
const Node* node_of(gpointer object) {
    return tree().find(reinterpret_cast<KavriAccessible*>(object)->id);
}

ImGuiID id_of(gpointer object) {
    return reinterpret_cast<KavriAccessible*>(object)->id;
}

// A caller that returns TRUE after this has queued the wish, not carried it out. The wake-up makes
// a sleeping loop run the frame that does; calling an empty std::function would throw, hence the
// test.
void request(a11y::RequestKind kind, ImGuiID id, std::string text = {}) {
    a11y::accessibility().queue({kind, id, std::move(text)});
    if (state().wake) state().wake();
}

// Has no default case, so a compiler that warns about unhandled enumerators points at a new Role
// missing here; at run time it would read as unknown.
AtkRole atk_role(Role role) {
    switch (role) {
        case Role::Dialog:
            return ATK_ROLE_DIALOG;
        case Role::PageTabList:
            return ATK_ROLE_PAGE_TAB_LIST;
        case Role::PageTab:
            return ATK_ROLE_PAGE_TAB;
        case Role::Panel:
            return ATK_ROLE_PANEL;
        case Role::Label:
            return ATK_ROLE_LABEL;
        case Role::Text:
            return ATK_ROLE_ENTRY;
        case Role::Password:
            return ATK_ROLE_PASSWORD_TEXT;
        case Role::Button:
            return ATK_ROLE_PUSH_BUTTON;
        case Role::CheckBox:
            return ATK_ROLE_CHECK_BOX;
        case Role::ComboBox:
            return ATK_ROLE_COMBO_BOX;
        case Role::ListItem:
            return ATK_ROLE_LIST_ITEM;
        case Role::Link:
            return ATK_ROLE_LINK;
        case Role::StatusBar:
            return ATK_ROLE_STATUSBAR;
    }
    return ATK_ROLE_UNKNOWN;
}

// The text an object shows: a field's text (a password as one asterisk per character, as drawn),
// else its name.
std::string shown_text(const Node& node) {
    // Built from the length alone, so the value of a password node is not read: a length of 5
    // gives "*****".
    if (node.role == Role::Password) {
        return std::string(static_cast<std::size_t>(node.text_length), '*');
    }
    if (node.role == Role::Text) return node.value;
    return node.name;
}

// Code points [start, end) of UTF-8 `text`; end -1 is the end.
std::string slice(const std::string& text, gint start, gint end) {
    // Offsets count characters, not bytes, as ATK's do. For "añb", start 1 and end 2 give "ñ",
    // which is two bytes long. The end is settled first and the start is then clamped to it, so a
    // start past the end gives an empty string: "abc" with 2 and 1 becomes 1 and 1.
    glong length = g_utf8_strlen(text.c_str(), -1);
    if (end < 0 || end > length) end = static_cast<gint>(length);
    start = std::clamp<gint>(start, 0, end);
    const char* from = g_utf8_offset_to_pointer(text.c_str(), start);
    const char* to = g_utf8_offset_to_pointer(text.c_str(), end);
    return std::string(from, to);
}

// Children of the node at `index` (-1: the top level).
std::vector<const Node*> children_of(int index) {
    // The order in the tree's node list is the order of the children. Child lookup, child counts
    // and the index in the parent all go through this function, which keeps them in agreement.
    std::vector<const Node*> children;
    for (const Node& node : tree().nodes) {
        if (node.parent == index) children.push_back(&node);
    }
    return children;
}

AtkObject* object_for(const Node& node);

const gchar* node_get_name(AtkObject* object) {
    const Node* node = node_of(object);
    if (node == nullptr) return "";
    // Kept until the next call, as ATK expects of a returned name.
    static std::string name;
    // One buffer serves all the node objects: asking a second object for its name overwrites the
    // text returned for the first, so a caller that needs both must copy.
    name = node->name;
    return name.c_str();
}

const gchar* node_get_description(AtkObject* object) {
    const Node* node = node_of(object);
    static std::string description;
    description = node != nullptr ? node->description : std::string();
    return description.c_str();
}

gint node_get_n_children(AtkObject* object) {
    const int index = tree().index_of(id_of(object));
    if (index < 0) return 0;
    return static_cast<gint>(children_of(index).size());
}

AtkObject* node_ref_child(AtkObject* object, gint i) {
    const int index = tree().index_of(id_of(object));
    if (index < 0) return nullptr;
    const auto children = children_of(index);
    if (i < 0 || static_cast<std::size_t>(i) >= children.size()) return nullptr;
    // The caller of ref_child owns the reference it gets. Without the extra one, its unref would
    // use up the map's reference and leave a dangling pointer in `objects`.
    return ATK_OBJECT(g_object_ref(object_for(*children[static_cast<std::size_t>(i)])));
}

gint node_get_index_in_parent(AtkObject* object) {
    const Node* node = node_of(object);
    if (node == nullptr) return -1;
    // A top-level node has parent -1, for which children_of gives the frame's children. Comparing
    // addresses works because the node and its siblings come from the same tree.
    const auto siblings = children_of(node->parent);
    const auto at = std::ranges::find(siblings, node);
    return at != siblings.end() ? static_cast<gint>(at - siblings.begin()) : -1;
}

AtkRole node_get_role(AtkObject* object) {
    const Node* node = node_of(object);
    return node != nullptr ? atk_role(node->role) : ATK_ROLE_UNKNOWN;
}

AtkStateSet* node_ref_state_set(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    const Node* node = node_of(object);
    if (node == nullptr) {
        // A screen reader may hold an object longer than its node exists; this state tells it to
        // drop the object.
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    if (node->has(a11y::Showing)) atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (node->has(a11y::Enabled)) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    if (node->has(a11y::Focusable)) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    // The tree can mark a node as focused while another program has the keyboard. Reporting it
    // then would place the focus in two windows at once; on_publish holds back focus changes by
    // the same test.
    if (node->has(a11y::Focused) && state().focused) {
        atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    }
    if (node->has(a11y::Editable)) atk_state_set_add_state(set, ATK_STATE_EDITABLE);
    if (node->has(a11y::Checked)) atk_state_set_add_state(set, ATK_STATE_CHECKED);
    if (node->has(a11y::Selected)) atk_state_set_add_state(set, ATK_STATE_SELECTED);
    if (node->role == Role::ComboBox) {
        atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
        if (node->has(a11y::Expanded)) atk_state_set_add_state(set, ATK_STATE_EXPANDED);
    }
    if (node->role == Role::ListItem || node->role == Role::PageTab) {
        atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
    }
    if (node->role == Role::Text || node->role == Role::Password) {
        atk_state_set_add_state(
            set, node->has(a11y::MultiLine) ? ATK_STATE_MULTI_LINE : ATK_STATE_SINGLE_LINE);
    }
    return set;
}

AtkRelationSet* node_ref_relation_set(AtkObject* object) {
    AtkRelationSet* set = atk_relation_set_new();
    const Node* node = node_of(object);
    // A labelled_by of 0 means no label. The set is returned empty in that case, and also when the
    // label's id is not in the published tree.
    if (node == nullptr || node->labelled_by == 0) return set;
    const Node* label = tree().find(node->labelled_by);
    if (label == nullptr) return set;
    AtkObject* target = object_for(*label);
    atk_relation_set_add_relation_by_type(set, ATK_RELATION_LABELLED_BY, target);
    return set;
}

// -- Component: where it is, and taking the focus.

void component_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                           AtkCoordType coords) {
    const Node* node = node_of(component);
    a11y::Rect rect;
    if (node != nullptr) rect = node->rect;
    int left = 0;
    int top = 0;
    // Node rectangles are relative to the window, so screen coordinates need the window's position
    // added: with the window at (100, 50), a node at (20, 30) answers (120, 80).
    if (coords == ATK_XY_SCREEN && state().window != nullptr) {
        glfwGetWindowPos(state().window, &left, &top);
    }
    *x = left + static_cast<gint>(rect.x);
    *y = top + static_cast<gint>(rect.y);
    *width = static_cast<gint>(rect.width);
    *height = static_cast<gint>(rect.height);
}

gboolean component_grab_focus(AtkComponent* component) {
    const Node* node = node_of(component);
    if (node == nullptr || !node->has(a11y::Focusable)) return FALSE;
    request(a11y::RequestKind::Focus, node->id);
    return TRUE;
}

void component_init(AtkComponentIface* iface) {
    iface->get_extents = component_get_extents;
    iface->grab_focus = component_grab_focus;
}

// -- Action: press (a field's action takes the focus into it).

gint action_get_n_actions(AtkAction* action) {
    const Node* node = node_of(action);
    // Listing the action depends on Focusable, doing it on Enabled: a control that can take the
    // focus but is disabled shows its action and refuses it in action_do_action.
    return node != nullptr && node->has(a11y::Focusable) ? 1 : 0;
}

gboolean action_do_action(AtkAction* action, gint i) {
    const Node* node = node_of(action);
    if (node == nullptr || i != 0 || !node->has(a11y::Enabled)) return FALSE;
    const bool field = node->role == Role::Text || node->role == Role::Password;
    request(field ? a11y::RequestKind::Focus : a11y::RequestKind::Press, node->id);
    return TRUE;
}

const gchar* action_get_name(AtkAction* action, gint i) {
    const Node* node = node_of(action);
    if (node == nullptr || i != 0) return nullptr;
    switch (node->role) {
        case Role::Text:
        case Role::Password:
            return "activate";
        case Role::CheckBox:
            return "toggle";
        case Role::ListItem:
        case Role::PageTab:
            return "select";
        // Of the roles that kind_of gives an Action interface, buttons, links and combo boxes end
        // up here.
        default:
            return "click";
    }
}

void action_init(AtkActionIface* iface) {
    iface->get_n_actions = action_get_n_actions;
    iface->do_action = action_do_action;
    iface->get_name = action_get_name;
}

// -- Text: a field's text (a password's length), a label's or the status line's words.

gchar* text_get_text(AtkText* text, gint start, gint end) {
    const Node* node = node_of(text);
    // The caller frees the result with g_free, so it gets a copy of its own; the temporary string
    // lives until g_strdup has made it.
    return g_strdup(node != nullptr ? slice(shown_text(*node), start, end).c_str() : "");
}

gint text_get_character_count(AtkText* text) {
    const Node* node = node_of(text);
    if (node == nullptr) return 0;
    // Counted in characters, to match the offsets that slice takes; a byte count would let a
    // reader run past the end of any text beyond ASCII.
    return static_cast<gint>(g_utf8_strlen(shown_text(*node).c_str(), -1));
}

gunichar text_get_character_at_offset(AtkText* text, gint offset) {
    const Node* node = node_of(text);
    if (node == nullptr) return 0;
    // An offset at the end of the text gives an empty slice and so 0: for "abc", offset 3 is cut
    // down to the range 3 to 3.
    const std::string one = slice(shown_text(*node), offset, offset + 1);
    return one.empty() ? 0 : g_utf8_get_char(one.c_str());
}

gint text_get_caret_offset(AtkText* text) {
    const Node* node = node_of(text);
    return node != nullptr ? std::max(node->caret, 0) : 0;
}

gint text_get_n_selections(AtkText* text) {
    const Node* node = node_of(text);
    // A negative selection_start means that nothing is selected; there is at most one selection.
    return node != nullptr && node->selection_start >= 0 ? 1 : 0;
}

gchar* text_get_selection(AtkText* text, gint i, gint* start, gint* end) {
    const Node* node = node_of(text);
    // The two offsets are written on this path too, since a caller may read them without looking
    // at the returned null.
    if (node == nullptr || i != 0 || node->selection_start < 0) {
        *start = *end = 0;
        return nullptr;
    }
    *start = node->selection_start;
    *end = node->selection_end;
    return g_strdup(slice(shown_text(*node), *start, *end).c_str());
}

gchar* text_get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity,
                                 gint* start, gint* end) {
    const Node* node = node_of(text);
    const std::string whole = node != nullptr ? shown_text(*node) : std::string();
    const gint length = static_cast<gint>(g_utf8_strlen(whole.c_str(), -1));
    // For "abc", offset 1 gives "b" with the range 1 to 2, and offset 3 an empty string with 3 to
    // 3. Other granularities get the whole text whatever the offset.
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        *start = std::clamp<gint>(offset, 0, length);
        *end = std::min<gint>(*start + 1, length);
    } else {
        // Words and sentences as whole lines: the fields and labels are short.
        *start = 0;
        *end = length;
    }
    return g_strdup(slice(whole, *start, *end).c_str());
}

void text_init(AtkTextIface* iface) {
    iface->get_text = text_get_text;
    iface->get_character_count = text_get_character_count;
    iface->get_character_at_offset = text_get_character_at_offset;
    iface->get_caret_offset = text_get_caret_offset;
    iface->get_n_selections = text_get_n_selections;
    iface->get_selection = text_get_selection;
    iface->get_string_at_offset = text_get_string_at_offset;
}

// -- EditableText: a new text for a field. A password is only ever replaced whole: its text is
// not known here.

void editable_set_text_contents(AtkEditableText* text, const gchar* contents) {
    const Node* node = node_of(text);
    if (node == nullptr || !node->has(a11y::Editable)) return;
    // Works for any editable node, passwords included, as it needs no knowledge of the old text.
    // Null contents clear the field.
    request(a11y::RequestKind::SetText, node->id, contents != nullptr ? contents : "");
}

void editable_insert_text(AtkEditableText* text, const gchar* inserted, gint length,
                          gint* position) {
    const Node* node = node_of(text);
    if (node == nullptr || node->role != Role::Text || inserted == nullptr) return;
    // The length counts bytes, while *position counts characters; a negative length means that the
    // text ends at its null character.
    const std::string piece = length < 0 ? std::string(inserted)
                                         : std::string(inserted, static_cast<std::size_t>(length));
    // The request replaces the field's text as a whole, so the new text is put together here.
    // Inserting "c" at position 2 of "abd" gives "ab" + "c" + "d", and *position moves on to 3,
    // behind the inserted text.
    const std::string before = slice(node->value, 0, *position);
    request(a11y::RequestKind::SetText, node->id,
            before + piece + slice(node->value, *position, -1));
    *position += static_cast<gint>(g_utf8_strlen(piece.c_str(), -1));
}

void editable_delete_text(AtkEditableText* text, gint start, gint end) {
    const Node* node = node_of(text);
    if (node == nullptr || node->role != Role::Text) return;
    // Keeps what lies before start and from end onwards: deleting 1 to 3 from "abcd" leaves "a" +
    // "d".
    request(a11y::RequestKind::SetText, node->id,
            slice(node->value, 0, start) + slice(node->value, end, -1));
}

void editable_init(AtkEditableTextIface* iface) {
    iface->set_text_contents = editable_set_text_contents;
    iface->insert_text = editable_insert_text;
    iface->delete_text = editable_delete_text;
}

// Runs for the base type, and the four types of type_of inherit the table. The parent is not
// overridden: ATK's own method returns what object_for stored with atk_object_set_parent.
void node_class_init(gpointer klass, gpointer) {
    auto* object_class = ATK_OBJECT_CLASS(klass);
    object_class->get_name = node_get_name;
    object_class->get_description = node_get_description;
    object_class->get_n_children = node_get_n_children;
    object_class->ref_child = node_ref_child;
    object_class->get_index_in_parent = node_get_index_in_parent;
    object_class->get_role = node_get_role;
    object_class->ref_state_set = node_ref_state_set;
    object_class->ref_relation_set = node_ref_relation_set;
}

template <class Iface>
GInterfaceInfo interface_info(void (*init)(Iface*)) {
    // The detour through void (*)() is the generic function type that GCC's cast warning accepts;
    // a direct cast between the two signatures would be reported.
    return {reinterpret_cast<GInterfaceInitFunc>(reinterpret_cast<void (*)()>(init)), nullptr,
            nullptr};
}

// The object types by what a node does: every one has a place (Component); controls are pressed
// (Action); fields, labels and the status line have text, fields editable text.
enum class Kind { Container, Control, Static, Field };

GType node_type() {
    // Type names must be unique within the process and static types cannot be unregistered, so the
    // registration is kept in a static and outlives a stop and a new start of the export.
    static const GType type = g_type_register_static_simple(
        ATK_TYPE_OBJECT, "KavriAccessible", sizeof(KavriAccessibleClass), node_class_init,
        sizeof(KavriAccessible), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

// Screen readers judge an object by the interfaces its type implements, so a label must not have
// Action nor a button Text. The first call registers all four types, whichever kind it asks for.
GType type_of(Kind kind) {
    static const auto make = [](const char* name, bool action, bool text, bool editable) {
        const GType type = g_type_register_static_simple(
            node_type(), name, sizeof(KavriAccessibleClass), nullptr, sizeof(KavriAccessible),
            nullptr, static_cast<GTypeFlags>(0));
        // A local is enough, because GLib copies the interface info. The interfaces are added
        // straight after registration, before an object of the type exists and its class is set
        // up.
        const GInterfaceInfo component = interface_info(component_init);
        g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
        if (action) {
            const GInterfaceInfo info = interface_info(action_init);
            g_type_add_interface_static(type, ATK_TYPE_ACTION, &info);
        }
        if (text) {
            const GInterfaceInfo info = interface_info(text_init);
            g_type_add_interface_static(type, ATK_TYPE_TEXT, &info);
        }
        if (editable) {
            const GInterfaceInfo info = interface_info(editable_init);
            g_type_add_interface_static(type, ATK_TYPE_EDITABLE_TEXT, &info);
        }
        return type;
    };
    static const GType container = make("KavriContainer", false, false, false);
    static const GType control = make("KavriControl", true, false, false);
    static const GType label = make("KavriStatic", false, true, false);
    static const GType field = make("KavriField", true, true, true);
    switch (kind) {
        case Kind::Container:
            return container;
        case Kind::Control:
            return control;
        case Kind::Static:
            return label;
        case Kind::Field:
            return field;
    }
    return container;
}

Kind kind_of(Role role) {
    switch (role) {
        case Role::Dialog:
        case Role::PageTabList:
        case Role::Panel:
            return Kind::Container;
        case Role::Label:
        case Role::StatusBar:
            return Kind::Static;
        case Role::Text:
        case Role::Password:
            return Kind::Field;
        // Tabs, buttons, check boxes, combo boxes, list items and links. A new Role not listed
        // above would become pressable as well.
        default:
            return Kind::Control;
    }
}

AtkObject* parent_object(const Node& node) {
    // Ends the climb that object_for and this function make together: the object of a button in a
    // top-level panel first causes the panel's object to be made, whose parent is the frame.
    if (node.parent < 0) return state().frame;
    return object_for(tree().nodes[static_cast<std::size_t>(node.parent)]);
}

// Returns the node's object, creating it on first use. The pointer is borrowed from the map, so
// code that hands it to a screen reader adds a reference. The type is fixed at creation from the
// role, so an id should keep to roles of one Kind while it stays in the tree.
AtkObject* object_for(const Node& node) {
    Export& current = state();
    if (const auto found = current.objects.find(node.id); found != current.objects.end()) {
        return found->second;
    }
    auto* object = static_cast<AtkObject*>(g_object_new(type_of(kind_of(node.role)), nullptr));
    reinterpret_cast<KavriAccessible*>(object)->id = node.id;
    atk_object_initialize(object, nullptr);
    atk_object_set_parent(object, parent_object(node));
    current.objects.emplace(node.id, object);
    return object;
}

// -- The application and the frame.

gint root_get_n_children(AtkObject*) {
    return 1 + static_cast<gint>(state().dialogs.size());
}

AtkObject* root_ref_child(AtkObject*, gint i) {
    const auto& dialogs = state().dialogs;
    if (i == 0) return ATK_OBJECT(g_object_ref(state().frame));
    // Dialogs start at index 1, behind the frame, which is why i may equal the number of dialogs:
    // with two open, i = 2 is the second one, dialogs[1].
    if (i < 0 || static_cast<std::size_t>(i) > dialogs.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(dialogs[static_cast<std::size_t>(i) - 1]));
}

void root_class_init(gpointer klass, gpointer) {
    auto* object_class = ATK_OBJECT_CLASS(klass);
    object_class->get_n_children = root_get_n_children;
    object_class->ref_child = root_ref_child;
}

gint frame_get_n_children(AtkObject*) {
    return static_cast<gint>(children_of(-1).size());
}

AtkObject* frame_ref_child(AtkObject*, gint i) {
    const auto children = children_of(-1);
    if (i < 0 || static_cast<std::size_t>(i) >= children.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(object_for(*children[static_cast<std::size_t>(i)])));
}

AtkStateSet* frame_ref_state_set(AtkObject*) {
    AtkStateSet* set = atk_state_set_new();
    for (const AtkStateType type : {ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_ENABLED,
                                    ATK_STATE_SENSITIVE, ATK_STATE_RESIZABLE}) {
        atk_state_set_add_state(set, type);
    }
    if (state().focused) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
    return set;
}

gint frame_get_index_in_parent(AtkObject*) {
    // Agrees with root_ref_child, which puts the frame before the dialogs.
    return 0;
}

void frame_get_extents(AtkComponent*, gint* x, gint* y, gint* width, gint* height,
                       AtkCoordType coords) {
    *x = *y = *width = *height = 0;
    if (state().window == nullptr) return;
    // For window coordinates the position stays 0, 0: the frame is the origin that the nodes'
    // rectangles are measured from.
    if (coords == ATK_XY_SCREEN) glfwGetWindowPos(state().window, x, y);
    glfwGetWindowSize(state().window, width, height);
}

void frame_component_init(AtkComponentIface* iface) {
    iface->get_extents = frame_get_extents;
}

void frame_class_init(gpointer klass, gpointer) {
    auto* object_class = ATK_OBJECT_CLASS(klass);
    object_class->get_n_children = frame_get_n_children;
    object_class->ref_child = frame_ref_child;
    object_class->ref_state_set = frame_ref_state_set;
    object_class->get_index_in_parent = frame_get_index_in_parent;
}

// The types add no fields, so ATK's own sizes are passed. Each call registers a type, so a caller
// keeps the result in a static.
GType plain_type(const char* name, GClassInitFunc init) {
    return g_type_register_static_simple(ATK_TYPE_OBJECT, name, sizeof(AtkObjectClass), init,
                                         sizeof(AtkObject), nullptr, static_cast<GTypeFlags>(0));
}

AtkObject* util_get_root() {
    return state().root;
}

const gchar* util_get_toolkit_name() {
    return "Dear ImGui";
}

const gchar* util_get_toolkit_version() {
    return "1.86";
}

// -- Events: the differences between the last two published trees.

AtkStateType atk_state(std::uint32_t state_bit) {
    switch (state_bit) {
        case a11y::Enabled:
            return ATK_STATE_ENABLED;
        case a11y::Focused:
            return ATK_STATE_FOCUSED;
        case a11y::Checked:
            return ATK_STATE_CHECKED;
        case a11y::Selected:
            return ATK_STATE_SELECTED;
        case a11y::Expanded:
            return ATK_STATE_EXPANDED;
        case a11y::Showing:
            return ATK_STATE_SHOWING;
        default:
            // State bits without a case, such as Editable or Focusable, come out as invalid, and
            // on_publish sends nothing for them.
            return ATK_STATE_INVALID;
    }
}

void forget(ImGuiID id) {
    Export& current = state();
    const auto found = current.objects.find(id);
    if (found == current.objects.end()) return;
    // Sent while the map's reference still keeps the object alive. Others may hold references of
    // their own, and node_of then finds no node for them.
    atk_object_notify_state_change(found->second, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(found->second);
    current.objects.erase(found);
}

void on_publish(const a11y::Tree& published, const std::vector<a11y::Event>& events) {
    Export& current = state();
    // Objects of removed nodes are let go after the loop, because a later event may still need one
    // as its parent, for example when a panel and then its button are removed.
    std::vector<ImGuiID> removed;
    for (const a11y::Event& event : events) {
        const Node* node = published.find(event.node);
        switch (event.kind) {
            case a11y::EventKind::ChildAdded: {
                // Told only under a parent a screen reader may know already.
                if (node == nullptr) break;
                AtkObject* parent = parent_object(*node);
                if (node->parent >= 0 && !current.objects.contains(event.parent)) break;
                AtkObject* child = object_for(*node);
                g_signal_emit_by_name(parent, "children-changed::add",
                                      static_cast<guint>(atk_object_get_index_in_parent(child)),
                                      child);
                break;
            }
            case a11y::EventKind::ChildRemoved: {
                const auto found = current.objects.find(event.node);
                if (found == current.objects.end()) break;
                // Parent id 0 stands for the top level, so the frame is told. A parent without an
                // object has not been handed out, and no signal is sent for it.
                AtkObject* parent = event.parent == 0 ? current.frame
                                                      : (current.objects.contains(event.parent)
                                                             ? current.objects[event.parent]
                                                             : nullptr);
                if (parent != nullptr) {
                    g_signal_emit_by_name(parent, "children-changed::remove", 0u, found->second);
                }
                removed.push_back(event.node);
                break;
            }
            default:
                break;
        }
        // The changes below need both a living node and an object. Nobody can be listening to a
        // node whose object was not made, so its events are dropped.
        if (node == nullptr) continue;
        const auto found = current.objects.find(event.node);
        if (found == current.objects.end()) continue;
        AtkObject* object = found->second;
        switch (event.kind) {
            case a11y::EventKind::NameChanged:
                // The status line's new sentence is announced as its new name.
                g_object_notify(G_OBJECT(object), "accessible-name");
                break;
            case a11y::EventKind::DescriptionChanged:
                g_object_notify(G_OBJECT(object), "accessible-description");
                break;
            case a11y::EventKind::ValueChanged:
                g_signal_emit_by_name(object, "visible-data-changed");
                break;
            case a11y::EventKind::StateChanged: {
                const AtkStateType type = atk_state(event.state);
                if (type == ATK_STATE_FOCUSED && !current.focused) break;
                if (type != ATK_STATE_INVALID) {
                    atk_object_notify_state_change(object, type, event.on ? TRUE : FALSE);
                }
                break;
            }
            case a11y::EventKind::TextInserted:
            case a11y::EventKind::TextDeleted: {
                // A password's characters go out as the asterisks it shows.
                const std::string text =
                    node->role == Role::Password
                        ? std::string(static_cast<std::size_t>(event.length), '*')
                        : event.text;
                g_signal_emit_by_name(object,
                                      event.kind == a11y::EventKind::TextInserted
                                          ? "text-insert::system"
                                          : "text-remove::system",
                                      event.offset, event.length, text.c_str());
                break;
            }
            case a11y::EventKind::CaretMoved:
                g_signal_emit_by_name(object, "text-caret-moved", event.offset);
                break;
            default:
                break;
        }
    }
    for (const ImGuiID id : removed) forget(id);
}

}  // namespace

bool start_accessibility_export(GLFWwindow* window, std::function<void()> wake) {
    Export& current = state();
    // A second start keeps the first window and wake function.
    if (current.running) return true;
    if (const char* off = std::getenv("NO_AT_BRIDGE");
        off != nullptr && std::strcmp(off, "1") == 0) {
        return false;
    }
    current.window = window;
    current.wake = std::move(wake);
    static const GType root_type = plain_type("KavriApplication", root_class_init);
    static const GType frame_type = [] {
        const GType type = plain_type("KavriFrame", frame_class_init);
        const GInterfaceInfo component = interface_info(frame_component_init);
        g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
        // Has no methods to fill in; the interface is added for its signals, among them the
        // "activate" and "deactivate" that accessibility_window_focus emits.
        const GInterfaceInfo window_info{nullptr, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_WINDOW, &window_info);
        return type;
    }();
    current.root = static_cast<AtkObject*>(g_object_new(root_type, nullptr));
    atk_object_initialize(current.root, nullptr);
    atk_object_set_role(current.root, ATK_ROLE_APPLICATION);
    atk_object_set_name(current.root, kName);
    current.frame = static_cast<AtkObject*>(g_object_new(frame_type, nullptr));
    atk_object_initialize(current.frame, nullptr);
    atk_object_set_role(current.frame, ATK_ROLE_FRAME);
    atk_object_set_name(current.frame, kName);
    atk_object_set_parent(current.frame, current.root);

    // ATK asks this class for the program's root object, so the functions must be in place, and
    // the root and frame made, before the bridge starts. The class reference is kept, so the class
    // stays loaded with them.
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = util_get_root;
    util->get_toolkit_name = util_get_toolkit_name;
    util->get_toolkit_version = util_get_toolkit_version;
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        // Releases the root and frame made above; `running` is still false, so the bridge's
        // cleanup is skipped.
        stop_accessibility_export();
        return false;
    }
    a11y::accessibility().on_publish = on_publish;
    current.running = true;
    return true;
}

void stop_accessibility_export() {
    Export& current = state();
    // Unhooked first, so that no publish sends signals on objects being released. The bridge is
    // shut down next, while the objects still exist, and the references go last. The final reset
    // allows another start.
    a11y::accessibility().on_publish = nullptr;
    if (current.running) atk_bridge_adaptor_cleanup();
    for (auto& [id, object] : current.objects) g_object_unref(object);
    for (AtkObject* dialog : current.dialogs) g_object_unref(dialog);
    current.objects.clear();
    if (current.frame != nullptr) g_object_unref(current.frame);
    if (current.root != nullptr) g_object_unref(current.root);
    current = Export{};
}

bool accessibility_export_running() {
    return state().running;
}

void adopt_native_dialog(void* accessible) {
    Export& current = state();
    if (!current.running || accessible == nullptr) return;
    // Keeps the dialog's object alive until release_native_dialog, even if GTK drops its own
    // reference earlier.
    auto* object = ATK_OBJECT(g_object_ref(accessible));
    atk_object_set_parent(object, current.root);
    current.dialogs.push_back(object);
    // The size after the push is the new child's index, as the frame takes index 0: the first
    // dialog is announced at 1.
    g_signal_emit_by_name(current.root, "children-changed::add",
                          static_cast<guint>(current.dialogs.size()), object);
}

void release_native_dialog(void* accessible) {
    Export& current = state();
    const auto found = std::ranges::find(current.dialogs, static_cast<AtkObject*>(accessible));
    // The dialog was not adopted, for instance because the export was not running when it opened.
    if (found == current.dialogs.end()) return;
    // Worked out before the erase, while the position is known: the second dialog gives 1 + 1 = 2.
    // The signal follows the erase, so a reader asking back finds the new list, and our reference
    // goes after it.
    const auto index = static_cast<guint>(found - current.dialogs.begin()) + 1u;
    AtkObject* object = *found;
    current.dialogs.erase(found);
    g_signal_emit_by_name(current.root, "children-changed::remove", index, object);
    g_object_unref(object);
}

void accessibility_window_focus(bool focused) {
    Export& current = state();
    if (current.focused == focused) return;
    // Stored before the test for `running`, so the state is right if the export starts later. A
    // repeated report has already returned above and sends no second signal.
    current.focused = focused;
    if (!current.running) return;
    atk_object_notify_state_change(current.frame, ATK_STATE_ACTIVE, focused ? TRUE : FALSE);
    g_signal_emit_by_name(current.frame, focused ? "activate" : "deactivate");
}

// Runs one round of GLib's main loop by hand (prepare, query, poll, check, dispatch) with the X
// connection added to the poll, then lets GLFW handle its events. Waiting in glfwWaitEvents alone
// would leave a screen reader's calls unanswered until the window got an event.
void wait_for_events() {
    if (!state().running) {
        glfwWaitEvents();
        return;
    }
    // GLib's sources (the bridge's D-Bus connection) and the X connection, polled together.
    GMainContext* context = g_main_context_default();
    // Fails when another thread owns the context; the steps below may be taken by its owner alone,
    // so the wait then covers just the window system.
    if (g_main_context_acquire(context) == FALSE) {
        glfwWaitEvents();
        return;
    }
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(8);
    gint timeout = -1;
    gint count = 0;
    // The query returns how many descriptors it needs, which can exceed the room given: if 11 are
    // needed and 8 fit, the vector grows to 11 and the second query fills it. The timeout comes
    // back as 0 when a source is ready already, else as the wait in milliseconds or -1 for no
    // limit.
    while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                         static_cast<gint>(fds.size()))) >
           static_cast<gint>(fds.size())) {
        fds.resize(static_cast<std::size_t>(count));
    }
    fds.resize(static_cast<std::size_t>(count));
    Display* display = glfwGetX11Display();
    if (display != nullptr) {
        // Added last, so that it can be popped again before g_main_context_check, which expects
        // the descriptors that the query returned. QueuedAfterFlush below also sends Xlib's
        // buffered requests, which might otherwise sit unsent during the sleep.
        fds.push_back({ConnectionNumber(display), G_IO_IN, 0});
        // Events that Xlib has read already would not wake the poll.
        if (XEventsQueued(display, QueuedAfterFlush) > 0) timeout = 0;
    }
    g_poll(fds.data(), static_cast<guint>(fds.size()), timeout);
    if (display != nullptr) fds.pop_back();
    if (g_main_context_check(context, priority, fds.data(), static_cast<gint>(fds.size())) ==
        TRUE) {
        // The bridge's pending calls run here, and with them the ATK methods above, on the thread
        // that called wait_for_events.
        g_main_context_dispatch(context);
    }
    g_main_context_release(context);
    // Does not block, so it is called whichever side ended the poll.
    glfwPollEvents();
}

}  // namespace kavri::platform
