#pragma once

// The accessibility tree: what a screen reader sees of the window. The widget layer adds a node for
// each item it draws, in reading order; once a frame is shown, its tree is published and compared
// with the one shown before, and the differences become events for the platform's exporter.
// Requests from a screen reader (press, set a field's text, move the focus) are queued and taken up
// at the start of the next frame, like input; while a blocking action keeps a frame from finishing
// they wait.

#include <imgui.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kavri::a11y {

enum class Role : std::uint8_t {
    Dialog,       // the terms window
    PageTabList,  // the menu bar
    PageTab,      // one of its entries
    Panel,        // the page, a card
    Label,        // static text
    Text,         // a text field (multi-line ones carry the state)
    Password,     // a masked field: its length only, never its text
    Button,
    CheckBox,
    ComboBox,
    ListItem,  // a choice of a combo box
    Link,
    StatusBar,
};

const char* role_name(Role role);

enum State : std::uint32_t {
    Enabled = 1u << 0,
    Focusable = 1u << 1,
    Focused = 1u << 2,
    Editable = 1u << 3,
    Checked = 1u << 4,
    Selected = 1u << 5,
    Expanded = 1u << 6,
    MultiLine = 1u << 7,
    Showing = 1u << 8,  // inside its window's visible area
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const Rect&) const = default;
};

struct Node {
    ImGuiID id = 0;
    int parent = -1;  // index in the tree, -1 for the top level
    Role role = Role::Label;
    std::string name;
    std::string description;  // the hover text
    // A field's text, the current choice of a combo box, the selected page; never a password.
    std::string value;
    std::uint32_t states = 0;
    Rect rect;  // in the window's pixels
    // Text fields: the length of the text, the caret and the selection, in code points; the caret
    // and selection are -1 while the field is not being edited.
    int text_length = 0;
    int caret = -1;
    int selection_start = -1;
    int selection_end = -1;
    ImGuiID labelled_by = 0;

    bool has(std::uint32_t state) const { return (states & state) != 0; }
};

struct Tree {
    std::vector<Node> nodes;  // in reading order, every parent before its children

    const Node* find(ImGuiID id) const;
    int index_of(ImGuiID id) const;
    // The node with the Focused state, if any.
    const Node* focus() const;
    // The first node of `role` named `name`.
    const Node* named(std::string_view name, std::optional<Role> role = std::nullopt) const;
};

enum class EventKind : std::uint8_t {
    ChildAdded,    // node added under parent
    ChildRemoved,  // node (of the previous tree) removed from under parent
    NameChanged,
    DescriptionChanged,
    ValueChanged,
    StateChanged,  // `state` turned `on` or off
    TextInserted,  // `length` code points at `offset`: `text` (empty for a password)
    TextDeleted,   // the same, of the removed text
    CaretMoved,    // to `offset`
    FocusChanged,  // the node has the focus now
};

struct Event {
    EventKind kind = EventKind::ChildAdded;
    ImGuiID node = 0;
    ImGuiID parent = 0;  // for ChildAdded / ChildRemoved
    std::uint32_t state = 0;
    bool on = false;
    int offset = 0;
    int length = 0;
    std::string text;
    bool operator==(const Event&) const = default;
};

enum class RequestKind : std::uint8_t {
    Press,    // buttons, the check box, page tabs, the link, combo choices; the combo opens
    SetText,  // text fields
    Focus,
};

struct Request {
    RequestKind kind = RequestKind::Press;
    ImGuiID node = 0;
    std::string text;
};

// The tree of the frame being drawn, the one last shown, and the requests in between. One for the
// program, like the toolkit's context.
class Accessibility {
  public:
    // Before ImGui::NewFrame. The first pass of a frame takes up the queued requests (unless a
    // blocking action runs) and reads the Tab ring's keys from `io`; a pass drawn again unseen
    // keeps them.
    void begin_frame(ImGuiIO& io, bool first_pass);
    // After the frame is shown: the tree becomes the published one and the differences events.
    void publish();

    const Tree& published() const { return published_; }
    const Tree& current() const { return current_; }
    // The events of the publications since the last call, kept while `keep_events` is set.
    std::vector<Event> take_events();
    bool keep_events = false;
    // Called after each publication with its events (the platform exporter).
    std::function<void(const Tree&, const std::vector<Event>&)> on_publish;

    // Forgets the trees, events, requests and held keys (a new context).
    void reset();

    void queue(Request request);
    bool requests_pending() const { return !queued_.empty(); }

    // -- Used by the widget layer while drawing.
    // Containers: nodes added until the matching pop are the container's children.
    void push(Role role, std::string_view name, ImGuiID id);
    void push(Node node);
    void pop();
    // Adds a node under the current container, its rectangle and id those of the last item drawn
    // (or the given id); returns its index.
    int add(Node node);
    // A label whose text names the next control (a form row's label cell, a label above a field).
    void label_next(std::string_view text, std::string_view hover_text);
    // The name and hover text that label_next left for a control, taken once.
    void take_label(Node& node);
    // Requests of this frame for `id`, each taken once.
    bool take_press(ImGuiID id);
    std::optional<std::string> take_text(ImGuiID id);
    bool take_focus(ImGuiID id);
    // Whether a frame is being built (outside of frames, widgets add nothing).
    bool building() const { return building_; }

  private:
    // The first request of this frame of `kind` for `id`, taken out.
    std::optional<Request> take(ImGuiID id, RequestKind kind);
    void diff(const Tree& before, const Tree& after);
    // The Tab ring and the keys acting on the focus: Tab, Shift+Tab, Space, Return, and the
    // arrows on a combo box; the keys it takes are hidden from the toolkit.
    void ring_keys(ImGuiIO& io);

    Tree current_;
    Tree published_;
    // Where each node's id is in the two trees.
    std::unordered_map<ImGuiID, int> current_ids_;
    std::unordered_map<ImGuiID, int> published_ids_;
    std::vector<int> stack_;
    std::optional<Node> pending_label_;
    std::deque<Request> queued_;
    std::vector<Request> active_;
    std::vector<Event> events_;
    bool building_ = false;
    bool published_once_ = false;
    // Keys that the ring has taken while held, so that each press is seen once.
    bool tab_down_ = false;
    bool press_down_ = false;
    bool up_down_ = false;
    bool down_down_ = false;
};

Accessibility& accessibility();

// The number of code points of UTF-8 text.
int code_points(std::string_view text);

}  // namespace kavri::a11y
