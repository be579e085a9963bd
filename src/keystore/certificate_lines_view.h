#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavri {

// One line per certificate of a field's text, under the field: neutral, or red when expired or
// not yet valid.
void render_certificate_lines(std::string_view pem_text);

// The red line under the CA field when the three certificates do not form a chain.
void render_chain_line(std::string_view signed_text, std::string_view ca_text);

// The red lines naming the files that the last drop or load refused.
void render_file_notes(const std::vector<std::string>& notes);

}  // namespace kavri
