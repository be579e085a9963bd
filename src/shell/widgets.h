#pragma once

#include <imgui.h>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "shell/status.h"

namespace kavri {

// Fonts of the text roles, loaded once by the window set-up (or the test harness).
struct Fonts {
    ImFont* body = nullptr;          // 18, regular: body and button text
    ImFont* body_bold = nullptr;     // 18, bold: strong labels and buttons
    ImFont* body_italic = nullptr;   // 18, italic
    ImFont* small = nullptr;         // 16, regular
    ImFont* small_bold = nullptr;    // 16, bold: card titles
    ImFont* heading = nullptr;       // 28, regular
    ImFont* heading_bold = nullptr;  // 28, bold: page headers
    ImFont* monospace = nullptr;     // 17
};

// Loads the embedded fonts into the current context's atlas and returns them; `body` becomes the
// default font.
const Fonts& load_fonts();
// The fonts loaded by load_fonts().
const Fonts& fonts();

// Installs the program's palette, widget-state colours and text sizes into the current context.
void install_style();

// ImVec4 has no constexpr constructor in this ImGui version, so the colours are plain constants.
inline ImVec4 rgb(int r, int g, int b) {
    return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                  static_cast<float>(b) / 255.0f, 1.0f);
}

// Colours shared by both pages.
inline const ImVec4 kBrandBlue = rgb(62, 58, 148);
inline const ImVec4 kNearWhite = rgb(253, 253, 253);
inline const ImVec4 kWhite = rgb(255, 255, 255);
inline const ImVec4 kBlack = rgb(0, 0, 0);
inline const ImVec4 kLavender = rgb(211, 211, 239);
inline const ImVec4 kHyperlinkBlue = rgb(27, 123, 205);
inline const ImVec4 kErrorRed = rgb(180, 40, 40);
inline const ImVec4 kSuccessGreen = rgb(15, 110, 55);

// The frame of a card: square corners, no shadow, the same inner margin on every side.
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

// The 220-point label cell of a form grid row; the text is drawn strong (bold, black).
LabelResponse add_form_label(const char* text);

// The page's status line; draws nothing and takes no space for an empty text.
void render_status(const StatusMessage& status);

// The content of a validation-rules card (the caller wraps it with show_card).
void render_validation_rules(std::span<const char* const> lines);

extern const std::array<const char*, 5> kCsrRuleLines;
extern const std::array<const char*, 5> kKeystoreRuleLines;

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

// A button with its own fill, 1-point black outline and text colour; returns true when clicked.
bool colored_button(const char* label, ImVec4 fill, ImVec4 text, ImFont* font, ImVec2 size,
                    bool enabled = true);

// A masked single-line field for a password. The string grows without leaving its old buffer
// behind uncleaned.
void password_field(const char* id, std::string& value, float width);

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

// The pages, drawn inside the central scroll area. Each page draws its whole stack itself (gaps,
// header card, form cards, status line, result card, validation-rules card) with the helpers above;
// update() only draws the panels and calls the page of the current mode.
void show_csr_panel(KavriCsrApp& app);
void show_keystore_panel(KavriCsrApp& app);

}  // namespace kavri
