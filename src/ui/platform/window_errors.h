#pragma once

namespace kavri::platform {

// Keeps the window alive when another program's window vanishes while the window system still
// has a message of ours on its way to it. A file manager that drags files over the window and is
// closed (or crashes) mid-drag leaves GLFW answering to a window that no longer exists; on X11 the
// server then reports BadWindow for that XSendEvent, and Xlib's default handler would end the
// program. Only that error is ignored; every other one goes to the handler installed before
// (which GTK, once it starts, puts its own in front of and hands errors of other connections
// back to). Call once, after the window system has been opened. Nothing to do on Windows.
void ignore_vanished_message_targets();

}  // namespace kavri::platform
