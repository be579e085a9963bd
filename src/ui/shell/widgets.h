#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "ui/shell/accessibility.h"
#include "ui/shell/scale.h"
#include "ui/shell/status.h"
#include "ui/shell/style.h"

namespace kavri {

// The frame of a card: square corners, no shadow, the same inner margin on every side. Sizes here
// and in the functions below are in points (see ui/shell/scale.h).
struct CardStyle {
    ImVec4 fill;
    std::optional<ImVec4> outline;  // 1 point wide when present
    float inner_margin;
};
inline const CardStyle kHeaderCardStyle{rgb(62, 58, 148), rgb(27, 123, 205), 14.0f};
inline const CardStyle kFormCardStyle{rgb(238, 239, 254), std::nullopt, 12.0f};
inline const CardStyle kResultCardStyle{rgb(244, 248, 255), rgb(27, 123, 205), 12.0f};

// Draws one card at the current position: indented 12 points on both sides, spanning the row.
// `id` must be unique within the page.
void show_card(const char* id, const CardStyle& style, const std::function<void()>& content);

// Adds vertical space in points, on top of the normal item spacing.
void add_space(float points);

// The response of a form label: whether the pointer rests on the label text itself.
struct LabelResponse {
    bool hovered = false;
};

// The 220-point label cell of a form grid row; the text is drawn strong (bold, black). It names the
// next control, with `hover` as its description.
LabelResponse add_form_label(const char* text, const char* hover = nullptr);

// The page's status line; draws nothing and takes no space for an empty text.
void render_status(const StatusMessage& status);

// The content of a validation-rules card (the caller wraps it with show_card).
void render_validation_rules(std::span<const char* const> lines);

// Wrapped text in the given colour and font.
void text_in(const char* text, ImVec4 color, ImFont* font);

// Form grids: a label cell, the column gap, the field; rows 12 points apart whatever the
// toolkit's normal item spacing is.
inline constexpr float kGridColumnGap = 10.0f;
inline constexpr float kGridRowGap = 12.0f;
// The label cell of a grid row with an optional hover text, then the gap before the field.
void grid_label(const char* text, const char* hover_text = nullptr);
// Ends a grid row so that the next one starts 12 points below it.
void grid_row_gap();

// The width of a field on a form row: `desired` points when the row has room for it and for
// `trailing` pixels after it (a button or note, with the spacing before it), otherwise what is
// left, so that the trailing widget stays in view in a narrow window.
float fitted_width(float desired, float trailing = 0.0f);
// The width of the widest line a button with `label` needs, in the current font.
float button_width(const char* label);
// Text after a field on the same row that wraps in the space left to it.
void trailing_note(const char* text);

// A hover text, wrapped at a comfortable reading width.
void hover_text(const char* text);

// After an action: when the outcome that starts at `top` (screen y; the status line) and ends
// with the last item drawn is not in view, scrolls the page from the next frame on so that its top
// is, with as much of the rest below it as fits.
void reveal_outcome(float top);

// A button with its own fill, 1-point black outline and text colour; returns true when clicked.
// `size` is in pixels (pt() of the points).
bool colored_button(const char* label, ImVec4 fill, ImVec4 text, ImFont* font, ImVec2 size,
                    bool enabled = true);

// Controls that a screen reader sees and works: each draws the toolkit's widget, adds its node to
// the accessibility tree (named by the label left by grid_label or label_next, if any) and takes up
// the requests for it of this frame. Each returns true when clicked, pressed, toggled or edited.
bool button(const char* label, ImVec2 size = ImVec2(0.0f, 0.0f));
bool checkbox(const char* label, bool& value);
bool page_tab(const char* label, bool selected, ImVec2 size);
bool input_field(const char* id, std::string& value, ImGuiInputTextFlags flags = 0);
bool multiline_field(const char* id, std::string& value, ImVec2 size);
// The node of a static text just drawn.
void label_text(const char* text);
// A label text just drawn that names the next control; `hover` is its hover text, if any.
void label_next(const char* text, const char* hover = nullptr);
// After a button-like item `label` was drawn (`clicked`): its node, and whether a screen reader
// pressed it.
bool button_pressed(const char* label, bool clicked, bool enabled, a11y::Role role);
// After a control other than a text field is drawn: a focus request moves the keys to it.
void take_control_focus(ImGuiID id);
// For fields of other shapes: the requests before the field is drawn, the node after it.
bool take_text_requests(ImGuiID id, std::string& value, bool password, bool& focus_requested);
void text_node(ImGuiID id, const std::string& value, bool password, bool multiline,
               bool focus_requested);
// Replaces a password with `text` without leaving the old one in memory.
void set_password(std::string& value, std::string_view text);

// A masked single-line field for a password. The string grows without leaving its old buffer
// behind uncleaned.
void password_field(const char* id, std::string& value, float width_points);

// Wipes the toolkit's copy of a field's text once the field has lost the keyboard, and what a
// field that just took over the edit buffers finds there from another; once per frame.
void wipe_idle_text_edit_memory();

// Makes the toolkit wipe every block it frees (edit buffers grown while typing, among others).
// Call before the context is created.
void use_wiping_allocator();

// Overwrites the whole buffer of the string, then empties it.
void wipe_string(std::string& text);

struct KavriCsrApp;
// Wipes the three password strings of the state (on leaving, and before they are replaced).
void wipe_passwords(KavriCsrApp& app);

}  // namespace kavri
