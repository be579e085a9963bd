#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace kavri {

struct KavriCsrApp;

// Certificates and a key file taken in from files: the fields they belong to change, and each
// refused file leaves a note under the signed certificate field.
void take_in_files(KavriCsrApp& app, std::span<const std::filesystem::path> files);

// Files dropped on the window since the last frame; only the keystore page takes them, elsewhere
// they change nothing.
void take_in_dropped_files(KavriCsrApp& app);

// Where "Load certificates from file..." opens: the folder of the key path field's file, where the
// certificates usually arrive beside the key, else (no path, or a bare file name) the folder that
// new keys are offered, the user's Documents.
std::filesystem::path certificate_dialog_start(std::string_view key_path);

// "Load certificates from file...": the native dialog for several files.
void load_certificates_from_file(KavriCsrApp& app);

// A certificate field was edited by hand: the notes about refused files are answered, and the
// lines under the fields follow the new text.
void certificate_field_edited(KavriCsrApp& app);

// Brings the lines under the certificate fields up to date with the fields' texts and the clock;
// reads the certificates again only when a text or the minute changed.
void refresh_certificate_summary(KavriCsrApp& app);

}  // namespace kavri
