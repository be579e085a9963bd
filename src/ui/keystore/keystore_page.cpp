/*
 * Draws the keystore page and runs its actions in the same pass. show_keystore_panel refreshes the
 * certificate lines, draws the form, then the status, the result and the rules; the form edits the
 * app state in place, and its buttons act as soon as they are drawn, so whatever is drawn after
 * them sees the new state. visit_keystore_page_texts is the other entry: it reports the page's
 * variable texts to a visitor without drawing, and has to be kept in step with what the page
 * shows.
 */
#include "ui/keystore/keystore_page.h"

#include <imgui.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "logic/keystore/keystore.h"
#include "logic/platform/paths.h"
#include "ui/keystore/certificate_intake_actions.h"
#include "ui/keystore/certificate_lines_view.h"
#include "ui/keystore/keystore_actions.h"
#include "ui/platform/services.h"
#include "ui/shell/app.h"
#include "ui/shell/blocking_action.h"
#include "ui/shell/widgets.h"

namespace kavri {
namespace {

constexpr std::array<const char*, 5> kKeystoreRuleLines{
    "1. The signed certificate field must contain exactly 1 PEM certificate.",
    "2. The signed certificate must match the selected private key.",
    "3. The root CA and intermediate certificate field must contain exactly 2 PEM certificates.",
    "4. The .pfx file is saved next to the private key using the same password.",
    "5. If the target file name already exists, the app adds -2, -3, and so on.",
};

// A strong label above a field, with its explanation as hover text.
void strong_label(const char* text, const char* hover_text) {
    ImGui::PushFont(fonts().body_bold);
    ImGui::PushStyleColor(ImGuiCol_Text, kBlack);
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    label_next(text, hover_text);
    // The hover test asks about the last item submitted, which has to be the label text; a widget
    // added in between would take over the hover area.
    if (ImGui::IsItemHovered()) kavri::hover_text(hover_text);
}

// A full-width multi-line field of `rows` text lines that shows `hint` while it is empty; true
// when the text was edited in this frame.
bool pem_field(const char* id, std::string& value, int rows, const char* hint) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The frame's padding is added above and below the rows: 8 rows of 16 units with a padding of
    // 3 make 8 * 16 + 2 * 3 = 134.
    const float height =
        ImGui::GetTextLineHeight() * static_cast<float>(rows) + 2.0f * style.FramePadding.y;
    // A width of -FLT_MIN stretches the field to the right edge of the content region.
    const bool edited = multiline_field(id, value, ImVec2(-FLT_MIN, height));
    if (!value.empty()) return edited;
    // The hint is painted over the field just drawn and is never part of `value`, so it cannot be
    // taken for a certificate. The item rectangle still belongs to the field because no other item
    // has been submitted since.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 at(min.x + style.FramePadding.x, min.y + style.FramePadding.y);
    // Cuts the hint at the field's edges; the wrap width of 0 below means that a long hint is not
    // wrapped.
    const ImVec4 clip(min.x, min.y, max.x, max.y);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at,
                                        ImGui::GetColorU32(ImGuiCol_TextDisabled), hint, nullptr,
                                        0.0f, &clip);
    return edited;
}

// Asked every frame so that the warning follows the file system as the path is edited.
bool names_missing_key_file(const std::string& key_path) {
    const std::string_view text = platform::path_field_text(key_path);
    // An empty path is not reported as missing: the warning is for a path that leads nowhere, and
    // create_keystore has its own message for an empty field.
    if (text.empty()) return false;
    const std::filesystem::path path = platform::path_from_text(text);
    std::error_code error;
    // A path holding a NUL counts as missing before the file system is asked. The overload with an
    // error code returns false on failure and does not throw, so an unreadable path also counts as
    // missing, as does a folder.
    return platform::has_nul(path) || !std::filesystem::is_regular_file(path, error);
}

void browse_key_file(std::string& key_path) {
    const auto& pick_file = platform::services().pick_file;
    if (!pick_file) return;
    const BlockingAction dialog(BlockingKind::Dialog);
    std::filesystem::path start;
    // With no usable text `start` stays empty, and a bare file name also leaves it empty, because
    // it has no parent folder.
    if (const auto text = platform::dialog_start_text(key_path); !text.empty()) {
        start = platform::path_from_text(text).parent_path();
    }
    // A cancelled dialog returns nothing, and the typed path stays as it was.
    if (const auto picked = pick_file(start)) key_path = platform::display_path(*picked);
}

void header_content() {
    text_in("Create PKCS#12 Keystore", kWhite, fonts().heading_bold);
    text_in(
        "Generates keystore in PKCS#12 format by combining the private key you generated earlier, "
        "and certificates you received from Kavri's partner support.",
        kNearWhite, fonts().body);
}

// Returns true when "Create keystore" ran.
bool form_content(KavriCsrApp& app) {
    text_in("Private Key and Certificate Chain", kBrandBlue, fonts().small_bold);
    add_space(6.0f);

    grid_label("Private Key File *", "Select file where your private key is stored");
    ImGui::SetNextItemWidth(fitted_width(440.0f, button_width("Browse...")));
    input_field("##keystore_key_path", app.keystore_key_path);
    ImGui::SameLine();
    if (button("Browse...")) browse_key_file(app.keystore_key_path);
    grid_row_gap();
    grid_label("Private Key Password *",
               "Password used to protect the private key, it'll be also used as password for "
               "generated keystore");
    password_field("##keystore_password", app.keystore_password, 560.0f);

    // Tested after the path field so that an edit shows its effect in the same frame.
    if (names_missing_key_file(app.keystore_key_path)) {
        add_space(4.0f);
        text_in("Saved private key file was not found. Please browse to an existing key file.",
                kErrorRed, fonts().body_bold);
    }

    add_space(8.0f);
    strong_label("Signed Certificate *",
                 "PEM encoded certificate, a text beginning with -----BEGIN CERTIFICATE----- and "
                 "ending with -----END CERTIFICATE-----");
    add_space(4.0f);
    // Taken in before the lines below are drawn, so that they show an edit at once.
    if (pem_field("##signed_certificate_pem", app.signed_certificate_pem, 8,
                  "Paste the PEM-encoded signed certificate here.")) {
        certificate_field_edited(app);
    }
    render_signed_certificate_lines(app);
    add_space(8.0f);
    strong_label("Root CA and Intermediate Certificate *",
                 "Two PEM encoded certificates, each one beginning with -----BEGIN "
                 "CERTIFICATE----- and ending with -----END CERTIFICATE-----");
    add_space(4.0f);
    if (pem_field("##ca_certificates_pem", app.ca_certificates_pem, 10,
                  "Paste the PEM-encoded root and intermediate certificates here.")) {
        certificate_field_edited(app);
    }
    render_ca_certificate_lines(app);
    add_space(4.0f);
    text_in("* Mandatory fields \xE2\x80\x94 hover a label for examples", kBrandBlue,
            fonts().body_italic);
    add_space(10.0f);

    const bool create = colored_button("Create keystore", kBrandBlue, kWhite, fonts().body_bold,
                                       pt(ImVec2(180.0f, 38.0f)));
    // Runs after both the path and the certificate fields were drawn, so it works on the texts as
    // edited in this frame.
    if (create) create_keystore(app);
    ImGui::SameLine();
    if (button("Load certificates from file...", pt(ImVec2(0.0f, 38.0f)))) {
        // The certificate lines above are already drawn and loading does not refresh the summary,
        // so the lines for loaded certificates appear in the next frame, after the refresh at the
        // top of show_keystore_panel.
        load_certificates_from_file(app);
    }
    // True also when the attempt failed: the caller uses it to bring the outcome into view, and an
    // error needs to be seen as much as a success.
    return create;
}

void result_content(KavriCsrApp& app, const KeystoreResult& result) {
    const ImVec4 color = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    text_in("Created Keystore", color, fonts().small_bold);
    text_in(("Keystore: " + platform::display_path(result.keystore_path)).c_str(), color,
            ImGui::GetFont());
    text_in("The keystore uses the same password as the private key.", color, ImGui::GetFont());
    render_result_actions(app, ResultCard::Keystore);
}

}  // namespace

void show_keystore_panel(KavriCsrApp& app) {
    // Files taken in since the last frame, and the clock, may have changed the certificate lines.
    refresh_certificate_summary(app);
    add_space(6.0f);
    show_card("keystore_header", kHeaderCardStyle, [] { header_content(); });
    add_space(10.0f);
    bool created = false;
    show_card("keystore_form", kFormCardStyle, [&] { created = form_content(app); });
    add_space(8.0f);
    // The action above has already run, so the outcome of a click shows in its own frame.
    const float outcome_top = ImGui::GetCursorScreenPos().y;
    // The status is drawn whether or not there is a result, since a failed attempt leaves an error
    // here and no result card.
    render_status(app.keystore_status);
    if (app.keystore_result) {
        add_space(8.0f);
        show_card("keystore_result", kResultCardStyle,
                  [&] { result_content(app, *app.keystore_result); });
    }
    // Done only in the frame of the click, so that the user can scroll away afterwards. The
    // position was taken above the status and the result card, so both lie below it.
    if (created) reveal_outcome(outcome_top);
    add_space(10.0f);
    show_card("keystore_rules", kFormCardStyle,
              [] { render_validation_rules(kKeystoreRuleLines); });
    add_space(2.0f);
}

void visit_keystore_page_texts(const KavriCsrApp& app, const TextVisitor& visit) {
    // The raw field texts are visited, including the status, which may quote a path or name
    // outside the program's own texts. The password is left out on purpose of this list, as its
    // field is masked.
    for (const std::string* text : {&app.keystore_key_path, &app.signed_certificate_pem,
                                    &app.ca_certificates_pem, &app.keystore_status.text}) {
        visit(*text);
    }
    if (const auto& result = app.keystore_result) {
        // Visited in the form made by display_path, the same conversion that result_content uses
        // for the keystore's path, so the characters asked for are the ones drawn.
        visit(platform::display_path(result->keystore_path));
        visit(platform::display_path(result->key_path));
    }
    // The lines about dropped or loaded files and pasted certificates, which may carry any
    // script in file names and certificate names.
    const KeystorePageState& page = app.keystore_page;
    for (const std::string& note : page.certificate_file_notes) visit(note);
    const CertificateSummary& summary = page.certificate_summary;
    for (const auto* lines : {&summary.signed_lines, &summary.ca_lines}) {
        for (const CertificateLine& line : *lines) visit(line.text);
    }
    if (summary.chain_problem) visit(*summary.chain_problem);
}

}  // namespace kavri
