#pragma once

namespace kavri::platform {

// Starts GTK on first use, keeping the program's locale; false when it cannot start (no display).
bool gtk_ready();

// Handles the GTK events still queued, so that a closed dialog really disappears.
void drain_gtk_events();

}  // namespace kavri::platform
