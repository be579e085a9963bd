#include "ui/keystore/certificate_lines_view.h"

#include <imgui.h>

#include <span>

#include "logic/keystore/certificate_summary.h"
#include "ui/platform/services.h"
#include "ui/shell/app.h"
#include "ui/shell/widgets.h"

namespace kavri {
namespace {

// Each field has just been drawn, so an edit of this frame shows at once.
const CertificateSummary& up_to_date_summary(KavriCsrApp& app) {
    update_certificate_summary(app.certificate_summary, app.signed_certificate_pem,
                               app.ca_certificates_pem, platform::services().now());
    return app.certificate_summary;
}

void draw_lines(std::span<const CertificateLine> lines) {
    for (const CertificateLine& line : lines) {
        text_in(line.text.c_str(),
                line.warning ? kErrorRed : ImGui::GetStyleColorVec4(ImGuiCol_Text), fonts().body);
    }
}

}  // namespace

void render_signed_certificate_lines(KavriCsrApp& app) {
    draw_lines(up_to_date_summary(app).signed_lines);
    for (const std::string& note : app.certificate_file_notes) {
        text_in(note.c_str(), kErrorRed, fonts().body);
    }
}

void render_ca_certificate_lines(KavriCsrApp& app) {
    const CertificateSummary& summary = up_to_date_summary(app);
    draw_lines(summary.ca_lines);
    if (summary.chain_problem) text_in(summary.chain_problem->c_str(), kErrorRed, fonts().body);
}

}  // namespace kavri
