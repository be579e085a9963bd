#pragma once

#include <string>

namespace kavri {

// The documentation page linked from the terms window.
std::string terms_documentation_url();

// The "Before You Continue" window, drawn every frame until the terms are accepted. "I agree" sets
// the flag; "I decline" asks for the main window to close.
void render_terms_window(bool& terms_accepted);

}  // namespace kavri
