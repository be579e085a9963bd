/*
 * Draws the page on which a certificate request is filled in and generated, anew in each frame.
 * Edits go straight into app.csr_form through references, and a button's action runs at the point
 * where the button is drawn. show_csr_panel therefore draws the form cards before the status and
 * the result, which read what the action has just left in app. The key-size box also reports
 * itself and its choices to the accessibility layer by hand.
 */
#include "ui/csr/csr_page.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "logic/csr/csr_form.h"
#include "logic/csr/generation.h"
#include "logic/platform/paths.h"
#include "ui/csr/csr_actions.h"
#include "ui/platform/services.h"
#include "ui/shell/app.h"
#include "ui/shell/blocking_action.h"
#include "ui/shell/widgets.h"

namespace kavri {
namespace {

const ImVec4 kDisabledGrey = rgb(102, 100, 105);

// Display text only: a change to the form's validation or to kKeySizes needs one here too. The em
// dash is spelt as UTF-8 bytes, and no hex digit may follow such an escape directly, as it would
// be read as part of it.
constexpr std::array<const char*, 5> kCsrRuleLines{
    "1. O, organisationIdentifier (OID 2.5.4.97), and C are mandatory.",
    "2. C must be exactly two uppercase letters.",
    "3. O and OU cannot contain: < > ~ ! @ # $ % ^ * / \\ ( ) ? . , &  \xE2\x80\x94  CN is "
    "optional "
    "and unrestricted.",
    "4. Defaults to 4096-bit RSA; 2048 and 3072 also accepted.",
    "5. Private key is AES-256 encrypted when a password is supplied (min. 8 chars).",
};

struct KeySizeChoice {
    std::uint32_t bits;
    // Hashed into the choice's id as well as shown, so no two labels may be equal.
    const char* label;
};
constexpr std::array<KeySizeChoice, 3> kKeySizes{{
    {2048, "2048 bits"},
    {3072, "3072 bits"},
    {4096, "4096 bits"},
}};

void card_title(const char* text, ImVec4 color) {
    text_in(text, color, fonts().small_bold);
}

// A field of the desired width, narrower when the row lacks room for it and `trailing`
// pixels.
void text_field(const char* id, std::string& value, float width, ImGuiInputTextFlags flags = 0,
                float trailing = 0.0f) {
    // Applies to the next widget only, so nothing may be drawn between this and input_field.
    ImGui::SetNextItemWidth(fitted_width(width, trailing));
    input_field(id, value, flags);
}

const char* key_size_label(std::uint32_t bits) {
    const auto* found = std::ranges::find(kKeySizes, bits, &KeySizeChoice::bits);
    return found != kKeySizes.end() ? found->label : nullptr;
}

// Draws the combo box and mirrors it as a ComboBox node with one ListItem per choice. The nodes
// are reported whether the list is open or closed, but the ImGui rows exist only while it is open.
void key_size_combo(std::uint32_t& key_size) {
    // A size the list does not offer still shows as "{n} bits".
    const char* known = key_size_label(key_size);
    const std::string preview =
        known != nullptr ? std::string(known) : std::to_string(key_size) + " bits";
    ImGui::SetNextItemWidth(fitted_width(180.0f));
    // A screen reader opens the list by pressing the box, and chooses by pressing a choice, which
    // it finds under the box whether the list is open or not.
    const ImGuiID id = ImGui::GetID("##key_size");
    // BeginCombo derives its popup's id in this same way; with another id the press below would
    // open a popup that the box never draws.
    const ImGuiID popup = ImHashStr("##ComboPopup", 0, id);
    if (a11y::accessibility().take_press(id) && !ImGui::IsPopupOpen(popup, 0)) {
        // Done before BeginCombo, which looks for the open popup, so that the list appears in this
        // same frame.
        ImGui::OpenPopupEx(popup, 0);
    }
    const bool open = ImGui::BeginCombo("##key_size", preview.c_str());
    // BeginCombo also returns false when the box is clipped away, so the popup itself is asked
    // too.
    const bool expanded = open || ImGui::IsPopupOpen(popup, 0);
    std::uint32_t states = a11y::Enabled | a11y::Focusable | (expanded ? a11y::Expanded : 0u);
    a11y::Node box;
    box.id = id;
    box.role = a11y::Role::ComboBox;
    box.value = preview;
    box.states = states;
    const ImGuiContext& g = *GImGui;
    // While the list is open, the last item and the current window are the popup's, so the box's
    // place and focus are read only when it is closed.
    if (!open) {
        take_control_focus(id);
        const ImRect& rect = g.LastItemData.Rect;
        box.rect = {rect.Min.x, rect.Min.y, rect.GetWidth(), rect.GetHeight()};
        if (rect.Overlaps(g.CurrentWindow->ClipRect)) box.states |= a11y::Showing;
        if (g.NavId == id && (g.ActiveId == 0 || g.ActiveId == id)) box.states |= a11y::Focused;
    }
    a11y::accessibility().take_label(box);
    a11y::accessibility().push(std::move(box));
    // The choices' ids are the same whether the list is open or not.
    if (open) ImGui::PushOverrideID(id);
    for (const KeySizeChoice& choice : kKeySizes) {
        const bool selected = choice.bits == key_size;
        // Equals the id Selectable makes in the open list, where PushOverrideID has made the
        // combo's id the seed.
        bool chosen = a11y::accessibility().take_press(ImHashStr(choice.label, 0, id));
        // Selectable stands first in the || because a press already taken would otherwise skip the
        // call and leave the row undrawn.
        if (open) chosen = ImGui::Selectable(choice.label, selected) || chosen;
        a11y::Node item;
        item.id = ImHashStr(choice.label, 0, id);
        item.role = a11y::Role::ListItem;
        item.name = choice.label;
        item.states = a11y::Enabled | a11y::Focusable | (selected ? a11y::Selected : 0u);
        if (open) {
            const ImRect& rect = g.LastItemData.Rect;
            item.rect = {rect.Min.x, rect.Min.y, rect.GetWidth(), rect.GetHeight()};
            item.states |= a11y::Showing;
            if (g.NavId == g.LastItemData.ID) item.states |= a11y::Focused;
        }
        a11y::accessibility().add(std::move(item));
        if (chosen) {
            key_size = choice.bits;
            // A click on a Selectable closes the popup by itself; a choice made by an
            // accessibility press needs this call.
            if (open) ImGui::CloseCurrentPopup();
        }
    }
    a11y::accessibility().pop();
    if (!open) return;
    // The id was pushed on the popup window's stack, so it is popped before EndCombo, which may
    // follow only a BeginCombo that returned true.
    ImGui::PopID();
    ImGui::EndCombo();
}

void header_content() {
    text_in("Kavri eID CSR Assistant", kWhite, fonts().heading_bold);
    text_in(
        "Generate a Kavri-compatible RSA private key and CSR without requiring OpenSSL or any "
        "other software installed on the your machine.",
        kNearWhite, fonts().body);
    add_space(2.0f);
    text_in("Designed around Kavri certificate specifications for a faster onboarding flow.",
            kLavender, fonts().body);
}

void request_details_content(CsrForm& form) {
    card_title("Certificate Request Details", kBrandBlue);
    add_space(6.0f);

    grid_label("Common Name (CN)", "Example: Document signing service");
    text_field("##common_name", form.common_name, 560.0f);
    grid_row_gap();
    grid_label("Organisational Unit (OU)", "Example: Production");
    text_field("##organizational_unit", form.organizational_unit, 560.0f);
    grid_row_gap();
    grid_label("Organisation Name (O) *", "Legal company name, for example ACME AB");
    text_field("##organization", form.organization, 560.0f);
    grid_row_gap();
    grid_label("Organisation Identifier *", "Encoded as OID 2.5.4.97, for example 559123-4567");
    text_field("##organization_identifier", form.organization_identifier, 560.0f);
    grid_row_gap();
    grid_label("Country (C) *", "Two-letter ISO code, for example SE");
    text_field("##country", form.country, 80.0f);
    grid_row_gap();
    grid_label("Key Size", "4096 is recommended for this tool");
    key_size_combo(form.key_size);

    add_space(4.0f);
    text_in("* Mandatory fields \xE2\x80\x94 hover a label for examples", kBrandBlue,
            fonts().body_italic);
}

void browse_output_folder(CsrForm& form) {
    const auto& pick_folder = platform::services().pick_folder;
    if (!pick_folder) return;
    // Lives until the function returns, so it spans the whole time the picker is open.
    const BlockingAction dialog(BlockingKind::Dialog);
    const std::string_view text = platform::dialog_start_text(form.output_dir);
    const std::filesystem::path start =
        text.empty() ? std::filesystem::path{} : platform::path_from_text(text);
    // A picker that returns nothing leaves the folder in the form as it was.
    if (const auto picked = pick_folder(start)) form.output_dir = platform::display_path(*picked);
}

// Returns true when "Generate Key and CSR" ran.
bool action_buttons(KavriCsrApp& app) {
    const char* generate_label = "Generate Key and CSR";
    ImFont* button_font = fonts().body_bold;
    ImGui::PushFont(button_font);
    // Measured with the bold font pushed, as the button is drawn in it. The button is 220 points
    // wide or, where the label and its padding need more, as wide as they are.
    const float label_width =
        ImGui::CalcTextSize(generate_label).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::PopFont();

    const bool enabled = app.csr_form.can_generate();
    const bool generate =
        colored_button(generate_label, enabled ? kBrandBlue : kDisabledGrey, kWhite, button_font,
                       ImVec2(std::max(pt(220.0f), label_width), pt(38.0f)), enabled);
    if (generate) generate_key_and_csr(app);
    ImGui::SameLine();
    if (colored_button("Reset Form", kNearWhite, kBrandBlue, button_font,
                       pt(ImVec2(140.0f, 38.0f)))) {
        // The fields above are already drawn, so they show the reset form in the next frame; the
        // status and result are drawn later and change in this one.
        reset_form(app);
    }
    // Reports the click, not success: a failed generation returns true as well.
    return generate;
}

// Returns true when the generation ran.
bool key_protection_content(KavriCsrApp& app) {
    CsrForm& form = app.csr_form;
    card_title("Key Protection and Output", kBrandBlue);
    add_space(6.0f);

    checkbox("Password-protect private key", form.encrypt_private_key);
    ImGui::SameLine();
    trailing_note("Enabled by default");

    // The passwords stay in the form while their rows are hidden.
    if (form.encrypt_private_key) {
        grid_label("Password");
        password_field("##password", form.password, 560.0f);
        grid_row_gap();
        grid_label("Confirm Password");
        password_field("##confirm_password", form.confirm_password, 560.0f);
        grid_row_gap();
    }

    grid_label("Output Folder");
    text_field("##output_dir", form.output_dir, 440.0f, 0, button_width("Browse..."));
    ImGui::SameLine();
    if (button("Browse...")) browse_output_folder(form);
    grid_row_gap();

    grid_label("File Name Prefix");
    // Runs in each frame before the field is drawn, so that the field shows the prefix as this
    // call leaves it.
    form.apply_automatic_prefix();
    const char* note = "Files saved as <prefix>.key and <prefix>.csr";
    // In a narrow window the note wraps beside the field, keeping at least its longest word.
    const float note_width = std::min(
        ImGui::CalcTextSize(note).x,
        std::max(ImGui::CalcTextSize("<prefix>.key").x, 0.5f * ImGui::GetContentRegionAvail().x));
    // With a note 330 pixels wide and 500 available, the note is left max("<prefix>.key", 250), so
    // 250 pixels if that word is shorter, and the field takes up to 300 points of the rest.
    ImGui::SetNextItemWidth(fitted_width(300.0f, note_width));
    if (input_field("##file_prefix", form.file_prefix)) form.prefix_edited = true;
    ImGui::SameLine();
    trailing_note(note);

    add_space(10.0f);
    return action_buttons(app);
}

void result_content(KavriCsrApp& app, const GenerationResult& result) {
    const ImVec4 color = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    text_in("Generated Files", color, fonts().small_bold);
    // The joined string is a temporary that lasts until text_in returns.
    text_in(("Private key: " + platform::display_path(result.key_path)).c_str(), color,
            ImGui::GetFont());
    text_in(("CSR: " + platform::display_path(result.csr_path)).c_str(), color, ImGui::GetFont());
    text_in(("Subject DN: " + result.subject).c_str(), color, ImGui::GetFont());
    text_in("Next step: send the CSR file to Kavri eID partner support.", color, ImGui::GetFont());
    render_result_actions(app, ResultCard::Request);
}

}  // namespace

void show_csr_panel(KavriCsrApp& app) {
    add_space(6.0f);
    show_card("csr_header", kHeaderCardStyle, [] { header_content(); });
    add_space(10.0f);
    show_card("csr_details", kFormCardStyle, [&] { request_details_content(app.csr_form); });
    add_space(10.0f);
    bool generated = false;
    show_card("csr_output", kFormCardStyle, [&] { generated = key_protection_content(app); });
    add_space(8.0f);
    // The actions above have already run, so the outcome of a click shows in its own frame.
    const float outcome_top = ImGui::GetCursorScreenPos().y;
    render_status(app.csr_status);
    if (app.last_generation) {
        add_space(8.0f);
        show_card("csr_result", kResultCardStyle,
                  [&] { result_content(app, *app.last_generation); });
    }
    if (generated) reveal_outcome(outcome_top);
    add_space(10.0f);
    show_card("csr_rules", kFormCardStyle, [] { render_validation_rules(kCsrRuleLines); });
    add_space(2.0f);
}

void visit_csr_page_texts(const KavriCsrApp& app, const TextVisitor& visit) {
    const CsrForm& form = app.csr_form;
    for (const std::string* text :
         {&form.common_name, &form.organizational_unit, &form.organization,
          &form.organization_identifier, &form.country, &form.output_dir, &form.file_prefix,
          &app.csr_status.text}) {
        visit(*text);
    }
    if (const auto& result = app.last_generation) {
        // This path string is a temporary that ends with the call, so the visitor must not keep a
        // view of it.
        visit(platform::display_path(result->key_path));
        visit(platform::display_path(result->csr_path));
        visit(result->subject);
    }
}

}  // namespace kavri
