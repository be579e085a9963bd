#pragma once

// Headless GUI harness: runs the real KavriCsrApp::update() on an ImGui context that has no window
// (900 x 880 points, the program's fonts and style), feeds input through ImGuiIO and records what
// each frame drew. The test program is linked with --wrap around ImGui::ItemAdd (every widget's id,
// window and rectangle), ImDrawList::AddText (every drawn string with its colour and font size) and
// ImGui::RenderFrame (every widget fill), so widgets are found by their label as the page passes
// it.
//
//   Harness h;                                   // app = KavriCsrApp::new_app(), nothing drawn yet
//   h.frame();                                   // one frame; h.frames(n) for more
//   h.accept_terms();                            // clicks "I agree" and settles
//   h.click("Create keystore");                  // scrolls into view, hovers, presses, releases
//   h.type_into("##organization", "ACME AB");    // clicks the field, End, types (appends)
//   h.replace_text("##organization", "ACME AB"); // clicks the field, Ctrl+A, types
//   h.paste_into("##organization", "ACME AB");   // clicks the field, Ctrl+A, pastes with Ctrl+V
//                                                // (h.clipboard: what Ctrl+V and Ctrl+C see)
//   h.press(ImGuiKey_Enter); h.press(ImGuiKey_A, Harness::kCtrl);
//   h.hover("Organisation Name (O) *");          // then h.text("Legal company name, ...")
//   h.item("Browse...") / h.visible("Browse...") / h.item_rect("Browse...")
//   h.text("Validation rules")                   // exact string drawn in the last frame, or null
//   h.text_containing("Warning: ")               // first drawn string containing the part
//   h.texts()                                    // every string of the last frame, in draw order
//   h.frame_fill("Generate Key and CSR")         // fill colour of the widget's frame, if drawn
//   Harness::u32(kErrorRed) == h.text("...")->color
//   h.app                                        // the state, read and write it freely
//   h.custom_frame = [&] { render_status(s); }   // draw this in a plain window instead of update()
//   h.close_requested(); h.opened_urls; h.folder_to_pick / h.file_to_pick (fake native dialogs,
//   installed for the harness's lifetime; h.folder_dialog_starts / h.file_dialog_starts record
//   the start folders they were opened with).
//   h.files_to_pick (the several-files dialog; empty: cancelled), h.copied_texts, h.shown_files
//   (fake clipboard and file manager, recorded; h.clipboard_fails / h.file_manager_fails make
//   them fail).
//
// Only what the toolkit really drew is recorded: a text label scrolled out of its window's clip
// rectangle draws nothing (its item is still recorded, with added == false). Use a taller display
// size, or click/hover a widget near it (which scrolls it into view), before looking for such text.
//
// Labels are matched within the window where the widget was drawn ("##organization" matches
// InputText("##organization", ...) in any window); pass a part of the window's name to narrow
// the search when a label appears in several windows. One Harness may exist at a time.

#include <imgui.h>
#include <imgui_internal.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/platform/desktop.h"
#include "ui/platform/services.h"
#include "ui/shell/app.h"

namespace kavri::testing {

// One widget as registered with ImGui::ItemAdd during a frame.
struct RecordedItem {
    ImGuiID id = 0;
    ImGuiID seed = 0;  // the window's id stack top, so that a label can be hashed
    ImRect rect;
    ImRect clip;  // the window's clip rectangle at the time
    std::string window;
    bool added = false;  // false when the toolkit clipped the item away
    bool disabled = false;
};

// One string drawn by the frame.
struct DrawnText {
    std::string text;
    ImU32 color = 0;
    ImVec2 pos;
    float font_size = 0.0f;
    const ImFont* font = nullptr;
    ImVec4 clip;
    std::string window;
    bool wrapped = false;  // drawn with a wrap width
};

// One widget frame fill (buttons, selectables, fields).
struct DrawnFrame {
    ImRect rect;
    ImU32 fill = 0;
    std::string window;
};

class Harness {
  public:
    static constexpr int kCtrl = 1;
    static constexpr int kShift = 2;

    // `scale` is the UI scale (pixels per point): 1, or 2 for the scaled layout.
    explicit Harness(KavriCsrApp initial = KavriCsrApp::new_app(),
                     ImVec2 display_size = ImVec2(900.0f, 880.0f), float scale = 1.0f);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void frame();
    void frames(int count);
    void set_display_size(ImVec2 size);

    // Input. Each returns false (and adds a test failure) when the widget is not there.
    bool click(std::string_view label, std::string_view window = {});
    bool hover(std::string_view label, std::string_view window = {});
    bool type_into(std::string_view label, std::string_view text, std::string_view window = {});
    bool replace_text(std::string_view label, std::string_view text, std::string_view window = {});
    bool paste_into(std::string_view label, std::string_view text, std::string_view window = {});
    void type(std::string_view text);
    void press(ImGuiKey key, int modifiers = 0);
    void mouse_move(ImVec2 pos);
    void scroll_wheel(float lines);
    void accept_terms();

    // What the last frame drew.
    const RecordedItem* item(std::string_view label, std::string_view window = {}) const;
    bool visible(std::string_view label, std::string_view window = {}) const;
    std::optional<ImRect> item_rect(std::string_view label, std::string_view window = {}) const;
    const std::vector<RecordedItem>& items() const { return last_items_; }
    const DrawnText* text(std::string_view exact) const;
    const DrawnText* text_containing(std::string_view part) const;
    const std::vector<DrawnText>& texts() const { return last_texts_; }
    std::optional<ImU32> frame_fill(std::string_view label, std::string_view window = {}) const;
    bool any_window_named(std::string_view part) const;

    bool close_requested() const { return close_requested_; }
    static ImU32 u32(const ImVec4& color) { return ImGui::ColorConvertFloat4ToU32(color); }

    KavriCsrApp app;
    std::string clipboard;
    // When set, each frame draws this inside a plain window covering the display instead of
    // running app.update(): for testing one widget function on its own.
    std::function<void()> custom_frame;
    std::vector<std::string> opened_urls;
    std::optional<std::filesystem::path> folder_to_pick;
    std::optional<std::filesystem::path> file_to_pick;
    std::vector<std::filesystem::path> folder_dialog_starts;
    std::vector<std::filesystem::path> file_dialog_starts;
    std::vector<std::filesystem::path> files_to_pick;
    std::vector<std::filesystem::path> files_dialog_starts;
    std::vector<std::string> copied_texts;
    std::vector<std::filesystem::path> shown_files;
    bool clipboard_fails = false;
    bool file_manager_fails = false;
    // The clock the pages read: the harness's start unless a test sets it.
    std::time_t now = std::time(nullptr);

    // Filled by the --wrap hooks while a frame runs.
    std::vector<RecordedItem> current_items_;
    std::vector<DrawnText> current_texts_;
    std::vector<DrawnFrame> current_frames_;

  private:
    void draw_one_frame(bool first_pass);
    const RecordedItem* require(std::string_view label, std::string_view window);
    const RecordedItem* bring_into_view(std::string_view label, std::string_view window);

    ImGuiContext* context_ = nullptr;
    platform::ScopedServices services_;
    platform::ScopedDesktop desktop_;
    bool close_requested_ = false;
    std::vector<RecordedItem> last_items_;
    std::vector<DrawnText> last_texts_;
    std::vector<DrawnFrame> last_frames_;
};

}  // namespace kavri::testing
