/*
 * Draws the lines under the two certificate fields from the summary and notes held in the app
 * state. Nothing is computed here, so the lines are as fresh as the last refresh of the summary.
 */
#include "ui/keystore/certificate_lines_view.h"

#include <imgui.h>

#include <span>

#include "logic/keystore/certificate_summary.h"
#include "ui/shell/app.h"
#include "ui/shell/widgets.h"

namespace kavri {
namespace {

void draw_lines(std::span<const CertificateLine> lines) {
    for (const CertificateLine& line : lines) {
        // Without a warning the line takes the style's current text colour, so it follows what the
        // caller pushed.
        text_in(line.text.c_str(),
                line.warning ? kErrorRed : ImGui::GetStyleColorVec4(ImGuiCol_Text), fonts().body);
    }
}

}  // namespace

void render_signed_certificate_lines(const KavriCsrApp& app) {
    draw_lines(app.keystore_page.certificate_summary.signed_lines);
    for (const std::string& note : app.keystore_page.certificate_file_notes) {
        text_in(note.c_str(), kErrorRed, fonts().body);
    }
}

void render_ca_certificate_lines(const KavriCsrApp& app) {
    const CertificateSummary& summary = app.keystore_page.certificate_summary;
    draw_lines(summary.ca_lines);
    if (summary.chain_problem) text_in(summary.chain_problem->c_str(), kErrorRed, fonts().body);
}

}  // namespace kavri
