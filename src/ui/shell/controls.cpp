// The controls of the pages: each draws the toolkit's widget, adds its node to the accessibility
// tree and takes up what a screen reader asked of it in this frame.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cstring>

#include "ui/shell/accessibility.h"
#include "ui/shell/widgets.h"

namespace kavri {
namespace {

using a11y::accessibility;
using a11y::Node;
using a11y::Role;

bool item_showing() {
    const ImGuiContext& g = *GImGui;
    return g.LastItemData.Rect.Overlaps(g.CurrentWindow->ClipRect);
}

a11y::Rect item_rect() {
    const ImRect& rect = GImGui->LastItemData.Rect;
    return {rect.Min.x, rect.Min.y, rect.GetWidth(), rect.GetHeight()};
}

// Whether the control `id` has the focus: the field being edited, else the item the keys act on.
bool has_focus(ImGuiID id, bool text_field) {
    const ImGuiContext& g = *GImGui;
    if (text_field) return g.ActiveId == id;
    return g.NavId == id && g.NavWindow != nullptr && (g.ActiveId == 0 || g.ActiveId == id);
}

// A focus request for a text field starts editing it as keyboard navigation would; taken before
// the field is drawn. True when the field was asked for.
bool take_text_focus(ImGuiID id) {
    if (!accessibility().take_focus(id)) return false;
    GImGui->NavActivateInputId = id;
    return true;
}

}  // namespace

void take_control_focus(ImGuiID id) {
    if (!accessibility().take_focus(id)) return;
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (g.ActiveId != 0 && g.ActiveId != id) ImGui::ClearActiveID();
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(id, window);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    ImGui::ScrollToItem(ImGuiScrollFlags_KeepVisibleEdgeY);
}

namespace {

// A node for the last item drawn.
Node item_node(Role role, const char* name, std::uint32_t states) {
    Node node;
    node.id = GImGui->LastItemData.ID;
    node.role = role;
    if (name != nullptr) {
        const char* end = ImGui::FindRenderedTextEnd(name);
        node.name.assign(name, end);
    }
    node.states = states | (item_showing() ? a11y::Showing : 0u);
    node.rect = item_rect();
    return node;
}

constexpr std::uint32_t kControl = a11y::Enabled | a11y::Focusable;

}  // namespace

// Reads the press request (taken once) and adds the node of a button just drawn.
bool button_pressed(const char* label, bool clicked, bool enabled, Role role) {
    const ImGuiID id = GImGui->LastItemData.ID;
    take_control_focus(id);
    const bool requested = accessibility().take_press(id);
    Node node = item_node(role, label, a11y::Focusable | (enabled ? a11y::Enabled : 0u));
    if (has_focus(id, false)) node.states |= a11y::Focused;
    accessibility().add(std::move(node));
    return clicked || (requested && enabled);
}

bool button(const char* label, ImVec2 size) {
    const bool clicked = ImGui::Button(label, size);
    return button_pressed(label, clicked, true, Role::Button);
}

bool checkbox(const char* label, bool& value) {
    bool changed = ImGui::Checkbox(label, &value);
    const ImGuiID id = GImGui->LastItemData.ID;
    take_control_focus(id);
    if (accessibility().take_press(id)) {
        value = !value;
        changed = true;
    }
    Node node = item_node(Role::CheckBox, label, kControl | (value ? a11y::Checked : 0u));
    if (has_focus(id, false)) node.states |= a11y::Focused;
    accessibility().add(std::move(node));
    return changed;
}

bool page_tab(const char* label, bool selected, ImVec2 size) {
    const bool clicked = ImGui::Selectable(label, selected, 0, size);
    const ImGuiID id = GImGui->LastItemData.ID;
    take_control_focus(id);
    const bool requested = accessibility().take_press(id);
    Node node = item_node(Role::PageTab, label, kControl | (selected ? a11y::Selected : 0u));
    if (has_focus(id, false)) node.states |= a11y::Focused;
    accessibility().add(std::move(node));
    return clicked || requested;
}

void text_node(ImGuiID id, const std::string& value, bool password, bool multiline,
               bool focus_requested) {
    const ImGuiContext& g = *GImGui;
    if (focus_requested) ImGui::ScrollToItem(ImGuiScrollFlags_KeepVisibleEdgeY);
    Node node = item_node(password ? Role::Password : Role::Text, nullptr,
                          kControl | a11y::Editable | (multiline ? a11y::MultiLine : 0u));
    node.id = id;
    accessibility().take_label(node);
    // A password's buffer is longer than its text: the text ends at the terminator.
    const std::string_view text(value.c_str(), std::strlen(value.c_str()));
    node.text_length = a11y::code_points(text);
    if (!password) node.value = std::string(text);
    if (has_focus(id, true)) {
        node.states |= a11y::Focused;
        const ImGuiInputTextState& state = g.InputTextState;
        if (state.ID == id) {
            node.caret = state.Stb.cursor;
            if (state.Stb.select_start != state.Stb.select_end) {
                node.selection_start = std::min(state.Stb.select_start, state.Stb.select_end);
                node.selection_end = std::max(state.Stb.select_start, state.Stb.select_end);
            }
        }
    }
    accessibility().add(std::move(node));
}

// Before a field is drawn: a new text from a screen reader replaces the field's (and ends an edit
// in progress, whose copy of the text would otherwise be written back); a focus request starts
// editing it (`focused`). Returns true when the text was replaced.
bool take_text_requests(ImGuiID id, std::string& value, bool password, bool& focused) {
    bool replaced = false;
    if (auto text = accessibility().take_text(id)) {
        if (GImGui->ActiveId == id) ImGui::ClearActiveID();
        if (password) {
            set_password(value, *text);
            wipe_string(*text);
        } else {
            value = std::move(*text);
        }
        replaced = true;
    }
    focused = take_text_focus(id);
    return replaced;
}

bool input_field(const char* id, std::string& value, ImGuiInputTextFlags flags) {
    const ImGuiID item = ImGui::GetID(id);
    bool focus = false;
    const bool replaced = take_text_requests(item, value, false, focus);
    const bool edited = ImGui::InputText(id, &value, flags);
    text_node(item, value, false, false, focus);
    return edited || replaced;
}

bool multiline_field(const char* id, std::string& value, ImVec2 size) {
    const ImGuiID item = ImGui::GetID(id);
    bool focus = false;
    const bool replaced = take_text_requests(item, value, false, focus);
    const bool edited = ImGui::InputTextMultiline(id, &value, size);
    text_node(item, value, false, true, focus);
    return edited || replaced;
}

void label_text(const char* text) {
    a11y::Node node;
    node.role = Role::Label;
    node.name = text;
    node.id = ImGui::GetID(text);
    node.states = a11y::Enabled | (item_showing() ? a11y::Showing : 0u);
    node.rect = item_rect();
    accessibility().add(std::move(node));
}

void label_next(const char* text, const char* hover) {
    accessibility().label_next(text, hover != nullptr ? hover : "");
}

}  // namespace kavri
