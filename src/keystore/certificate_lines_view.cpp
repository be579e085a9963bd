/*
 * Draws the text lines under the keystore page's fields with ImGui. Each function works out its
 * lines afresh from its arguments on every call and keeps no state, so it must be called within a
 * frame.
 */
#include "keystore/certificate_lines_view.h"

#include <imgui.h>

#include <ctime>

#include "keystore/certificate_summary.h"
#include "shell/widgets.h"

namespace kavri {

void render_certificate_lines(std::string_view pem_text) {
    for (const CertificateLine& line : certificate_lines(pem_text, std::time(nullptr))) {
        text_in(line.text.c_str(),
                line.warning ? kErrorRed : ImGui::GetStyleColorVec4(ImGuiCol_Text), fonts().body);
    }
}

void render_chain_line(std::string_view signed_text, std::string_view ca_text) {
    // An empty result means there is nothing to report, and no line is drawn.
    if (const auto problem = chain_problem(signed_text, ca_text)) {
        text_in(problem->c_str(), kErrorRed, fonts().body);
    }
}

void render_file_notes(const std::vector<std::string>& notes) {
    for (const std::string& note : notes) text_in(note.c_str(), kErrorRed, fonts().body);
}

}  // namespace kavri
