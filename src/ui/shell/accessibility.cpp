/*
 * Builds a tree of accessible nodes while each frame is drawn, compares it with the tree of the
 * frame before, and turns key presses and outside requests into requests that controls pick up by
 * node id. begin_frame empties the tree under construction and makes the queued requests active;
 * the drawing code then adds nodes through push, add and label_next and asks for requests through
 * the take functions. publish settles the focus, lets diff record the changes as events, swaps the
 * two trees and hands the result to on_publish. Nodes are accepted only between begin_frame and
 * publish. Requests queued later than a frame's start wait for the next one, and parents are
 * indices into the same tree's node list.
 */
#include "ui/shell/accessibility.h"

#include <imgui_internal.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kavri::a11y {
namespace {

// Request texts may be passwords: wiped before they go.
void wipe_request(Request& request) {
    // Growing to the full capacity brings in bytes left behind by an earlier, longer text without
    // reallocating; OPENSSL_cleanse is used because a plain memset before the string is dropped
    // could be optimised away.
    request.text.resize(request.text.capacity());
    OPENSSL_cleanse(request.text.data(), request.text.size());
    request.text.clear();
}

// Fields of these roles get text and caret events in diff and keep Space and Return while they are
// edited.
bool is_text_field(Role role) {
    return role == Role::Text || role == Role::Password;
}

// Decides whether ring_keys takes Space and Return from the toolkit for the focused node. A role
// not listed here leaves those keys with the toolkit.
bool is_pressable(Role role) {
    switch (role) {
        case Role::PageTab:
        case Role::Button:
        case Role::CheckBox:
        case Role::ComboBox:
        case Role::ListItem:
        case Role::Link:
            return true;
        default:
            return false;
    }
}

// Whether byte `at` of `text` continues a code point begun before it.
bool continues(std::string_view text, std::size_t at) {
    // UTF-8 continuation bytes have the form 10xxxxxx. The end of the text counts as a boundary,
    // so a cut there is left alone.
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u;
}

// Whether key `key` of the toolkit's key map went down in this frame; the key is hidden from the
// toolkit while `take` holds.
bool took_press(ImGuiIO& io, ImGuiKey key, bool& was_down, bool take) {
    const int index = io.KeyMap[key];
    if (index < 0 || index >= IM_ARRAYSIZE(io.KeysDown)) return false;
    const bool down = io.KeysDown[index];
    const bool pressed = down && !was_down;
    // The real state is noted before the key is hidden, and even when `take` does not hold, so a
    // key already held when `take` begins to hold does not count as a new press.
    was_down = down;
    if (take && down) io.KeysDown[index] = false;
    return pressed && take;
}

Event event(EventKind kind, ImGuiID node) {
    Event made;
    made.kind = kind;
    made.node = node;
    return made;
}

Event child_event(EventKind kind, ImGuiID node, ImGuiID parent) {
    Event made = event(kind, node);
    made.parent = parent;
    return made;
}

// Offset and length count code points, while `text` holds the UTF-8 bytes concerned; it stays
// empty for passwords.
Event text_event(EventKind kind, ImGuiID node, int offset, int length, std::string text = {}) {
    Event made = event(kind, node);
    made.offset = offset;
    made.length = length;
    made.text = std::move(text);
    return made;
}

Event state_event(ImGuiID node, std::uint32_t state, bool on) {
    Event made = event(EventKind::StateChanged, node);
    made.state = state;
    made.on = on;
    return made;
}

}  // namespace

// Without a default case the compiler can warn when a role is added but not named here; the final
// return covers values outside the enumeration.
const char* role_name(Role role) {
    switch (role) {
        case Role::Dialog:
            return "dialog";
        case Role::PageTabList:
            return "page tab list";
        case Role::PageTab:
            return "page tab";
        case Role::Panel:
            return "panel";
        case Role::Label:
            return "label";
        case Role::Text:
            return "text";
        case Role::Password:
            return "password text";
        case Role::Button:
            return "push button";
        case Role::CheckBox:
            return "check box";
        case Role::ComboBox:
            return "combo box";
        case Role::ListItem:
            return "list item";
        case Role::Link:
            return "link";
        case Role::StatusBar:
            return "status bar";
    }
    return "unknown";
}

// Counts the bytes that begin a code point: "é" is the two bytes C3 A9, and only C3 is counted,
// giving 1.
int code_points(std::string_view text) {
    return static_cast<int>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

// The pointer leads into `nodes`, so it holds only until that list changes. Null when no node has
// the id.
const Node* Tree::find(ImGuiID id) const {
    const int index = index_of(id);
    return index >= 0 ? &nodes[static_cast<std::size_t>(index)] : nullptr;
}

int Tree::index_of(ImGuiID id) const {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// Returns the first focused node. In a published tree there is at most one, since publish clears
// the mark on the others.
const Node* Tree::focus() const {
    const auto found = std::ranges::find_if(nodes, [](const Node& n) { return n.has(Focused); });
    return found != nodes.end() ? &*found : nullptr;
}

const Node* Tree::named(std::string_view name, std::optional<Role> role) const {
    const auto found = std::ranges::find_if(
        nodes, [&](const Node& n) { return n.name == name && (!role || n.role == *role); });
    return found != nodes.end() ? &*found : nullptr;
}

Accessibility& accessibility() {
    static Accessibility instance;
    return instance;
}

// A further pass over the same frame only starts the tree again: keys are not read twice, and
// requests not taken in the earlier pass remain active.
void Accessibility::begin_frame(ImGuiIO& io, bool first_pass) {
    current_.nodes.clear();
    current_ids_.clear();
    stack_.clear();
    pending_label_.reset();
    building_ = true;
    if (!first_pass) return;
    // A request lives for one frame. Those no control took are wiped and dropped here instead of
    // acting later on.
    for (Request& request : active_) wipe_request(request);
    active_.clear();
    // Runs before the queue is emptied, so that a key press is answered in the frame that begins
    // now.
    ring_keys(io);
    while (!queued_.empty()) {
        active_.push_back(std::move(queued_.front()));
        queued_.pop_front();
    }
}

void Accessibility::ring_keys(ImGuiIO& io) {
    const ImGuiContext& g = *GImGui;
    // The tree being built was just emptied, so keys act on what the last published frame showed.
    const Node* focus = published_.focus();
    // Ctrl+Tab stays the toolkit's (from window to window).
    const bool tab = took_press(io, ImGuiKey_Tab, tab_down_, !io.KeyCtrl && !io.KeyAlt);
    if (tab) {
        std::vector<const Node*> ring;
        for (const Node& node : published_.nodes) {
            // List items are left out of the Tab order; inside a combo box they are reached with
            // Up and Down instead.
            if (node.has(Focusable) && node.has(Enabled) && node.role != Role::ListItem) {
                ring.push_back(&node);
            }
        }
        if (!ring.empty()) {
            const auto at = std::ranges::find(ring, focus);
            const std::ptrdiff_t size = std::ssize(ring);
            std::ptrdiff_t next = 0;
            // A field that keyboard navigation rests on without editing it (after Ctrl+Tab into
            // the page, or Return) is where Tab starts editing.
            const auto resting =
                std::ranges::find_if(ring, [&](const Node* node) { return node->id == g.NavId; });
            if (focus == nullptr && resting != ring.end() && !io.KeyShift) {
                next = resting - ring.begin();
            } else if (at == ring.end()) {
                // With no focused node in the ring, Tab starts at the first control and Shift+Tab
                // at the last.
                next = io.KeyShift ? size - 1 : 0;
            } else {
                // Going back adds size - 1 instead of subtracting 1, which keeps the remainder
                // from turning negative: with 4 controls, Shift+Tab from 0 gives (0 + 3) % 4 = 3,
                // and Tab from 3 gives (3 + 1) % 4 = 0.
                next = ((at - ring.begin()) + (io.KeyShift ? size - 1 : 1)) % size;
            }
            queued_.push_back({RequestKind::Focus, ring[static_cast<std::size_t>(next)]->id, {}});
        }
    }
    // Space and Return press the focused control; a field being edited keeps them.
    const bool editing = g.ActiveId != 0 && focus != nullptr && focus->id == g.ActiveId &&
                         is_text_field(focus->role);
    const bool pressable = focus != nullptr && is_pressable(focus->role) && !editing;
    // The three keys share one remembered state, each working on its own copy. While one of them
    // is held, pressing another does not press the control a second time.
    bool space_down = press_down_;
    const bool space = took_press(io, ImGuiKey_Space, space_down, pressable);
    bool enter_down = press_down_;
    const bool enter = took_press(io, ImGuiKey_Enter, enter_down, pressable);
    bool pad_down = press_down_;
    const bool pad_enter = took_press(io, ImGuiKey_KeyPadEnter, pad_down, pressable);
    press_down_ = space_down || enter_down || pad_down;
    if ((space || enter || pad_enter) && focus != nullptr) {
        queued_.push_back({RequestKind::Press, focus->id, {}});
    }
    // Up and Down on a combo box choose the previous or next choice.
    const bool combo = focus != nullptr && focus->role == Role::ComboBox;
    const bool up = took_press(io, ImGuiKey_UpArrow, up_down_, combo);
    const bool down = took_press(io, ImGuiKey_DownArrow, down_down_, combo);
    if (combo && (up || down)) {
        // The choices are the combo box's direct children, recognised by their parent index, in
        // the order they were added.
        const int combo_index = published_.index_of(focus->id);
        std::vector<const Node*> choices;
        std::ptrdiff_t selected = -1;
        for (const Node& node : published_.nodes) {
            if (node.parent != combo_index) continue;
            if (node.has(Selected)) selected = std::ssize(choices);
            choices.push_back(&node);
        }
        // Nothing wraps around: with three choices and the last selected, Down wants 2 + 1 = 3,
        // which is out of range, so no request is made. The same holds for Up on the first choice
        // and for a combo box with nothing selected. If both keys go down together, Down wins.
        const std::ptrdiff_t wanted = selected + (down ? 1 : -1);
        if (selected >= 0 && wanted >= 0 && wanted < std::ssize(choices)) {
            queued_.push_back(
                {RequestKind::Press, choices[static_cast<std::size_t>(wanted)]->id, {}});
        }
    }
}

void Accessibility::publish() {
    building_ = false;
    // A control that took the focus while the frame was drawn marks the one drawn before it
    // focused too: the later one has it.
    bool later = false;
    // Walking from the end keeps the mark on the last focused node and clears it on those before
    // it. diff relies on this to report a single focus.
    for (auto node = current_.nodes.rbegin(); node != current_.nodes.rend(); ++node) {
        if (!node->has(Focused)) continue;
        if (later) node->states &= ~static_cast<std::uint32_t>(Focused);
        later = true;
    }
    // Must come before the swaps, because diff looks nodes up in both id maps as they stand now.
    // The first tree has nothing to be compared with and raises no events.
    if (published_once_) diff(published_, current_);
    published_once_ = true;
    std::swap(published_, current_);
    std::swap(published_ids_, current_ids_);
    current_.nodes.clear();
    current_ids_.clear();
    if (on_publish) on_publish(published_, events_);
    // With `keep_events` set, events pile up over frames until take_events collects them.
    if (!keep_events) events_.clear();
}

std::vector<Event> Accessibility::take_events() {
    return std::exchange(events_, {});
}

// Both request lists are wiped first, since the assignment drops them together with their texts.
void Accessibility::reset() {
    for (Request& request : queued_) wipe_request(request);
    for (Request& request : active_) wipe_request(request);
    *this = Accessibility{};
}

// The request becomes active at the next first-pass begin_frame, after those already waiting.
void Accessibility::queue(Request request) {
    queued_.push_back(std::move(request));
}

// Opens a container covering the toolkit's current window. Nodes added before the matching pop
// become its children.
void Accessibility::push(Role role, std::string_view name, ImGuiID id) {
    Node node;
    node.id = id;
    node.role = role;
    node.name = std::string(name);
    node.states = Enabled | Showing;
    const ImRect rect = GImGui->CurrentWindow->Rect();
    node.rect = {rect.Min.x, rect.Min.y, rect.GetWidth(), rect.GetHeight()};
    push(std::move(node));
}

void Accessibility::push(Node node) {
    const int index = add(std::move(node));
    // A node refused outside a frame is not put on the stack, and pop does nothing there either,
    // so such a pair stays balanced.
    if (index >= 0) stack_.push_back(index);
}

void Accessibility::pop() {
    if (building_ && !stack_.empty()) stack_.pop_back();
}

int Accessibility::add(Node node) {
    if (!building_) return -1;
    // The parent was added earlier, so its index is always smaller than that of its children.
    node.parent = stack_.empty() ? -1 : stack_.back();
    // Two nodes with one id (the same text twice in a card) would be one to the exporter.
    while (node.id == 0 || current_ids_.contains(node.id)) {
        // A zero or taken id is hashed again until a free one comes up. The result depends only on
        // the ids added before it, so a frame that adds the same nodes in the same order gets the
        // same ids and diff sees no change. A node renamed this way no longer answers to the id
        // the caller passed.
        node.id = ImHashData(&node.id, sizeof node.id, node.id + 1u);
    }
    const int index = static_cast<int>(current_.nodes.size());
    current_ids_.emplace(node.id, index);
    current_.nodes.push_back(std::move(node));
    return index;
}

// Call right after drawing the label, since its rectangle is that of the toolkit's last item. The
// label waits for the next take_label; a second label before that replaces it.
void Accessibility::label_next(std::string_view text, std::string_view hover_text) {
    Node node;
    node.role = Role::Label;
    node.name = std::string(text);
    node.description = std::string(hover_text);
    node.id = ImGui::GetID(node.name.c_str());
    const ImGuiContext& g = *GImGui;
    const ImRect& rect = g.LastItemData.Rect;
    node.rect = {rect.Min.x, rect.Min.y, rect.GetWidth(), rect.GetHeight()};
    // A label scrolled out of its window's clip rectangle stays in the tree, but without Showing.
    node.states = Enabled | (rect.Overlaps(g.CurrentWindow->ClipRect) ? Showing : 0u);
    const int index = add(node);
    if (index < 0) return;
    // add may have changed the id to keep it unique, so the stored one is read back; otherwise
    // `labelled_by` could point to another node.
    node.id = current_.nodes[static_cast<std::size_t>(index)].id;
    pending_label_ = std::move(node);
}

// A name or description the control already has is kept. The label serves one control only and is
// then forgotten.
void Accessibility::take_label(Node& node) {
    if (!pending_label_) return;
    if (node.name.empty()) node.name = pending_label_->name;
    if (node.description.empty()) node.description = pending_label_->description;
    node.labelled_by = pending_label_->id;
    pending_label_.reset();
}

// Hands over the first matching request and removes it, so each is acted on once. A second one of
// the same kind needs another call in the same frame.
std::optional<Request> Accessibility::take(ImGuiID id, RequestKind kind) {
    const auto found = std::ranges::find_if(
        active_, [&](const Request& r) { return r.node == id && r.kind == kind; });
    if (found == active_.end()) return std::nullopt;
    Request request = std::move(*found);
    active_.erase(found);
    return request;
}

bool Accessibility::take_press(ImGuiID id) {
    return take(id, RequestKind::Press).has_value();
}

// The text moves to the caller, so the wipe in begin_frame no longer reaches it. An empty string
// is a real request to clear the field; no value means no request.
std::optional<std::string> Accessibility::take_text(ImGuiID id) {
    std::optional<Request> request = take(id, RequestKind::SetText);
    if (!request) return std::nullopt;
    return std::move(request->text);
}

bool Accessibility::take_focus(ImGuiID id) {
    return take(id, RequestKind::Focus).has_value();
}

// `before` and `after` must be the published and the current tree, because their nodes are looked
// up in the id maps of those two.
void Accessibility::diff(const Tree& before, const Tree& after) {
    const auto parent_id = [](const Tree& tree, const Node& node) {
        return node.parent >= 0 ? tree.nodes[static_cast<std::size_t>(node.parent)].id : 0u;
    };

    const Node* new_focus = nullptr;
    const Node* old_focus = before.focus();
    for (const Node& node : after.nodes) {
        if (node.has(Focused)) new_focus = &node;
        const auto found = published_ids_.find(node.id);
        // A new node is told by its addition alone, without events for its name, text or states.
        // Parents come before their children in the list, so their additions do too.
        if (found == published_ids_.end()) {
            events_.push_back(child_event(EventKind::ChildAdded, node.id, parent_id(after, node)));
            continue;
        }
        const Node& old = before.nodes[static_cast<std::size_t>(found->second)];
        if (old.name != node.name) events_.push_back(event(EventKind::NameChanged, node.id));
        if (old.description != node.description) {
            events_.push_back(event(EventKind::DescriptionChanged, node.id));
        }
        if (is_text_field(node.role)) {
            // The edit as one deletion and one insertion between the common start and end.
            const bool hidden = node.role == Role::Password;
            // A password replaced by another of the same length raises no text event.
            if (hidden ? old.text_length != node.text_length : old.value != node.value) {
                int start = 0;
                int old_end = old.text_length;
                int new_end = node.text_length;
                if (!hidden) {
                    const std::string_view a = old.value;
                    const std::string_view b = node.value;
                    std::size_t prefix = 0;
                    // Bytes are compared, then the common start is moved back to a code point
                    // boundary. "é" (C3 A9) changed to "è" (C3 A8) shares one byte, which would
                    // split the letter, so the prefix returns to 0.
                    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
                        ++prefix;
                    }
                    while (prefix > 0 && (continues(a, prefix) || continues(b, prefix))) --prefix;
                    std::size_t suffix = 0;
                    // The suffix may not reach into the prefix, or the lengths below would go
                    // negative. From "aa" to "aaa" the prefix is 2 and no bytes of the old text
                    // remain, so the suffix is 0 and one "a" is inserted at 2.
                    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
                           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
                        ++suffix;
                    }
                    // The common end must not begin inside a code point either, so it shrinks
                    // until both texts have a boundary there.
                    while (suffix > 0 &&
                           (continues(a, a.size() - suffix) || continues(b, b.size() - suffix))) {
                        --suffix;
                    }
                    // Byte positions become code point offsets. For "cat" to "cart" the prefix is
                    // 2 and the suffix 1, so start is 2, old_end 2 and new_end 3: nothing is
                    // deleted and "r" is inserted at 2.
                    start = code_points(a.substr(0, prefix));
                    old_end = code_points(a.substr(0, a.size() - suffix));
                    new_end = code_points(b.substr(0, b.size() - suffix));
                    // The deletion goes first, and both share one offset, so applying them in
                    // order yields the new text: "cat" to "cup" deletes "at" at 1, then inserts
                    // "up" at 1.
                    if (old_end > start) {
                        events_.push_back(
                            text_event(EventKind::TextDeleted, node.id, start, old_end - start,
                                       std::string(a.substr(prefix, a.size() - suffix - prefix))));
                    }
                    if (new_end > start) {
                        events_.push_back(
                            text_event(EventKind::TextInserted, node.id, start, new_end - start,
                                       std::string(b.substr(prefix, b.size() - suffix - prefix))));
                    }
                } else {
                    // A password's edits are told by their length alone, at the end.
                    const int common = std::min(old.text_length, node.text_length);
                    // Going from 5 to 8 characters is told as 3 inserted at 5, and from 8 to 5 as
                    // 3 deleted at 5, with no text in either event.
                    if (old.text_length > common) {
                        events_.push_back(text_event(EventKind::TextDeleted, node.id, common,
                                                     old.text_length - common));
                    }
                    if (node.text_length > common) {
                        events_.push_back(text_event(EventKind::TextInserted, node.id, common,
                                                     node.text_length - common));
                    }
                }
            }
            // A negative caret position is not reported.
            if (old.caret != node.caret && node.caret >= 0) {
                events_.push_back(text_event(EventKind::CaretMoved, node.id, node.caret, 0));
            }
        } else if (old.value != node.value) {
            events_.push_back(event(EventKind::ValueChanged, node.id));
        }
        // The exclusive or leaves the states that differ. Focused is masked out because focus is
        // told once, at the end.
        const std::uint32_t changed =
            (old.states ^ node.states) & ~static_cast<std::uint32_t>(Focused);
        // One event goes out for each changed bit. The test for zero ends the loop when the
        // highest bit is shifted out.
        for (std::uint32_t bit = 1; bit != 0 && bit <= changed; bit <<= 1) {
            if ((changed & bit) == 0) continue;
            events_.push_back(state_event(node.id, bit, (node.states & bit) != 0));
        }
    }
    // Removed nodes are absent from the new tree, so their parent's id comes from the old one.
    // That parent may be gone as well.
    for (const Node& node : before.nodes) {
        if (current_ids_.contains(node.id)) continue;
        events_.push_back(child_event(EventKind::ChildRemoved, node.id, parent_id(before, node)));
    }
    const ImGuiID old_focus_id = old_focus != nullptr ? old_focus->id : 0;
    const ImGuiID new_focus_id = new_focus != nullptr ? new_focus->id : 0;
    // Focus comes last, so a control that appears with the focus has already been announced. The
    // loss is told only if the old node still exists; a removed one was covered by its removal.
    if (new_focus_id != old_focus_id) {
        if (old_focus_id != 0 && current_ids_.contains(old_focus_id)) {
            events_.push_back(state_event(old_focus_id, Focused, false));
        }
        if (new_focus_id != 0) {
            events_.push_back(state_event(new_focus_id, Focused, true));
            events_.push_back(event(EventKind::FocusChanged, new_focus_id));
        }
    }
}

}  // namespace kavri::a11y
