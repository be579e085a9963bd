#pragma once

#include <cstdint>
#include <string>

namespace kavri {

struct KavriCsrApp;

// The two result cards that offer the actions below.
enum class ResultCard : std::uint8_t { Request, Keystore };
enum class ResultAction : std::uint8_t { CopyRequest, OpenFolder, CopyPath };

// What the last result-card action said, shown beside its buttons until the next click anywhere.
struct ResultActionNote {
    ResultCard card = ResultCard::Request;
    ResultAction action = ResultAction::CopyPath;
    std::string text;
    bool failed = false;
};

inline constexpr const char* kCopiedNote = "Copied.";
inline constexpr const char* kClipboardFailedNote = "Could not copy to the clipboard.";
inline constexpr const char* kOpenFolderFailedNote = "Could not open the folder.";

// "Copy request": the request file's text, read now, to the clipboard.
void copy_request(KavriCsrApp& app);
// "Open folder": the file manager on the folder of the card's file, the file selected.
void open_result_folder(KavriCsrApp& app, ResultCard card);
// "Copy path": the card's file path, as shown, to the clipboard.
void copy_result_path(KavriCsrApp& app, ResultCard card);

// Called every frame: a click anywhere ends the note. No timer: the window stays idle.
void forget_result_action_note_on_click(KavriCsrApp& app);

// The row of buttons at the end of a result card, with the note beside them.
void render_result_actions(KavriCsrApp& app, ResultCard card);

}  // namespace kavri
