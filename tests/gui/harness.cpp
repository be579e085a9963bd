/*
 * Runs the program's immediate-mode interface without a window or renderer, feeds it input through
 * ImGuiIO and records what it draws. Wrapped toolkit functions at the end append each item, text
 * and frame to the current_ lists of the one active harness, which they reach through a global
 * pointer. When a pass ends those lists become the last_ lists, and every lookup reads these, so a
 * lookup needs a drawn frame first. Clicking, typing and scrolling draw frames themselves, which
 * replaces the lists and leaves earlier pointers into them dangling.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "ui/fonts/fonts.h"
#include "ui/shell/accessibility.h"
#include "ui/shell/style.h"
#include "ui/shell/window_close.h"

namespace kavri::testing {
namespace {

// The link-time hooks are free functions and find the harness only through this pointer. The
// constructor sets it and the destructor clears it; while it is null, nothing is recorded.
Harness* g_active = nullptr;

std::string current_window_name() {
    const ImGuiWindow* window = GImGui != nullptr ? GImGui->CurrentWindow : nullptr;
    return window != nullptr && window->Name != nullptr ? std::string(window->Name) : std::string();
}

// The toolkit's implicit "Debug" window is begun every frame and hidden when unused; what it
// draws never reaches the screen.
bool recording() {
    return g_active != nullptr && GImGui != nullptr && GImGui->CurrentWindow != nullptr &&
           !GImGui->CurrentWindow->IsFallbackWindow;
}

// All harness contexts of one scale share an atlas, so the fonts are loaded once per test program.
ImFontAtlas& shared_atlas(float scale) {
    // Static, so the atlases outlive the contexts that borrow them. Glyphs baked for one scale
    // have the wrong size at the other, hence two.
    static ImFontAtlas atlas;
    static ImFontAtlas doubled;
    return scale == 1.0f ? atlas : doubled;
}

// An empty part matches every window. A substring is enough because the toolkit builds a child
// window's name from its parent's name plus a suffix.
bool window_matches(const std::string& name, std::string_view part) {
    return part.empty() || name.find(part) != std::string::npos;
}

// Allows half a pixel for rounding: with an outer edge at 100, an inner edge at 99.6 still counts
// as inside and one at 99.4 does not.
bool inside(const ImRect& outer, const ImRect& inner) {
    return inner.Min.x >= outer.Min.x - 0.5f && inner.Min.y >= outer.Min.y - 0.5f &&
           inner.Max.x <= outer.Max.x + 0.5f && inner.Max.y <= outer.Max.y + 0.5f;
}

// Aims at the part that shows, not at the whole item. A widget from y 80 to 120 clipped at 100
// gives 90; its plain centre, 100, would lie right on the clip edge.
ImVec2 visible_center(const RecordedItem& item) {
    ImRect shown = item.rect;
    shown.ClipWith(item.clip);
    return shown.GetCenter();
}

}  // namespace

Harness::Harness(KavriCsrApp initial, ImVec2 display_size, float scale)
    : app(std::move(initial)),
      services_(platform::Services{
          .pick_folder =
              [this](const std::filesystem::path& start) {
                  folder_dialog_starts.push_back(start);
                  return folder_to_pick;
              },
          .pick_file =
              [this](const std::filesystem::path& start) {
                  file_dialog_starts.push_back(start);
                  return file_to_pick;
              },
          .open_url = [this](const std::string& url) { opened_urls.push_back(url); },
          .now = [this] { return now; },
      }),
      desktop_(platform::Desktop{
          .pick_files =
              [this](const std::filesystem::path& start) {
                  files_dialog_starts.push_back(start);
                  return files_to_pick;
              },
          .copy_text = [this](const std::string& text) -> Result<void> {
              // The failure is decided before anything is stored, so a refused copy leaves
              // copied_texts unchanged.
              if (clipboard_fails) return fail("clipboard refused");
              copied_texts.push_back(text);
              return {};
          },
          .show_in_folder = [this](const std::filesystem::path& file) -> Result<void> {
              if (file_manager_fails) return fail("no file manager");
              shown_files.push_back(file);
              return {};
          },
      }) {
    if (g_active != nullptr) ADD_FAILURE() << "only one Harness may exist at a time";
    g_active = this;
    // shared_atlas() knows only these two scales; 1.5, for example, would end up in the atlas
    // meant for 2.
    if (scale != 1.0f && scale != 2.0f) ADD_FAILURE() << "the harness draws at scale 1 or 2";
    context_ = create_ui_context(&shared_atlas(scale), scale);
    a11y::accessibility().reset();
    a11y::accessibility().keep_events = true;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display_size;
    // A fixed step makes interface time depend on the number of frames drawn and not on the
    // machine: 60 frames are one second.
    io.DeltaTime = 1.0f / 60.0f;
    // Maps each key to its own enum value, which lets press() index KeysDown directly with an
    // ImGuiKey.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    // The clipboard callbacks are plain function pointers and cannot capture, so the harness
    // reaches them through this field.
    io.ClipboardUserData = this;
    io.GetClipboardTextFn = [](void* self) {
        return static_cast<const char*>(static_cast<Harness*>(self)->clipboard.c_str());
    };
    io.SetClipboardTextFn = [](void* self, const char* text) {
        static_cast<Harness*>(self)->clipboard = text;
    };
    set_close_request_handler([this] { close_requested_ = true; });
}

Harness::~Harness() {
    // The handler captures this and must be gone before the harness is.
    set_close_request_handler({});
    ImGui::DestroyContext(context_);
    g_active = nullptr;
}

void Harness::frame() {
    ImGui::SetCurrentContext(context_);
    // No renderer: the atlas gets the program's glyphs on demand and a placeholder texture.
    if (prepare_fonts(app)) release_atlas_pixels(*ImGui::GetIO().Fonts);
    // As in the window, a frame that brought text without glyphs is built again with them.
    draw_one_frame(true);
    // True here means that the pass just drawn asked for glyphs the atlas lacked, so its text was
    // measured without them. The second pass replaces the recorded lists, and tests see only the
    // corrected layout.
    if (prepare_fonts(app)) {
        release_atlas_pixels(*ImGui::GetIO().Fonts);
        draw_one_frame(false);
    }
    // Published once per frame, after the final pass, even when the interface was built twice.
    a11y::accessibility().publish();
    ImGui::GetIO().MouseWheel = 0.0f;
}

// One complete toolkit frame. The lists are emptied before NewFrame because the hooks fill them
// from there until Render returns.
void Harness::draw_one_frame(bool first_pass) {
    current_items_.clear();
    current_texts_.clear();
    current_frames_.clear();
    a11y::accessibility().begin_frame(ImGui::GetIO(), first_pass);
    ImGui::NewFrame();
    // A test's own drawing code takes the place of the whole program, in a bare window that covers
    // the viewport.
    if (custom_frame) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->Pos);
        ImGui::SetNextWindowSize(viewport->Size);
        ImGui::Begin("##custom_frame", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        custom_frame();
        ImGui::End();
    } else {
        app.update();
    }
    ImGui::Render();
    // Handed over only after Render, so a lookup made while drawing still sees the previous pass.
    last_items_ = std::move(current_items_);
    last_texts_ = std::move(current_texts_);
    last_frames_ = std::move(current_frames_);
}

void Harness::frames(int count) {
    for (int i = 0; i < count; ++i) frame();
}

void Harness::set_display_size(ImVec2 size) {
    ImGui::GetIO().DisplaySize = size;
}

// A widget's id is the hash of its label seeded with the top of the window's id stack. Each item
// was recorded with its seed, so hashing the label with that seed finds it without knowing the
// enclosing ids. The label must be the full one from the widget code, including any "##" part. The
// first match in drawing order wins.
const RecordedItem* Harness::item(std::string_view label, std::string_view window) const {
    const std::string text(label);
    for (const RecordedItem& recorded : last_items_) {
        // Items with id 0, such as plain text, cannot be found by label.
        if (recorded.id == 0 || !window_matches(recorded.window, window)) continue;
        if (ImHashStr(text.c_str(), 0, recorded.seed) == recorded.id) return &recorded;
    }
    return nullptr;
}

bool Harness::visible(std::string_view label, std::string_view window) const {
    const RecordedItem* found = item(label, window);
    // The toolkit can accept an active item that lies outside the clip area, so the rectangle is
    // tested as well. Partly visible is enough.
    return found != nullptr && found->added && found->rect.Overlaps(found->clip);
}

// Also gives the rectangle of an item that is clipped away; empty means it was not submitted at
// all.
std::optional<ImRect> Harness::item_rect(std::string_view label, std::string_view window) const {
    const RecordedItem* found = item(label, window);
    if (found == nullptr) return std::nullopt;
    return found->rect;
}

// The failure does not stop the test, so callers still have to handle null.
const RecordedItem* Harness::require(std::string_view label, std::string_view window) {
    const RecordedItem* found = item(label, window);
    if (found == nullptr) ADD_FAILURE() << "no widget labelled \"" << label << "\" was drawn";
    return found;
}

// Scrolls the nearest scrolling window so that the item lies inside its clip rectangle.
const RecordedItem* Harness::bring_into_view(std::string_view label, std::string_view window) {
    const RecordedItem* found = require(label, window);
    if (found == nullptr) return nullptr;
    // Anything short of fully inside triggers scrolling. The check after scrolling accepts an
    // overlap, since an item taller than its window can never fit.
    if (found->added && inside(found->clip, found->rect)) return found;
    for (ImGuiWindow* scrolling = ImGui::FindWindowByName(found->window.c_str());
         scrolling != nullptr; scrolling = scrolling->ParentWindow) {
        // A window with nothing to scroll is skipped in favour of its parent.
        if (scrolling->ScrollMax.y <= 0.0f) continue;
        // Brings the item's centre to the window's centre: item at 500, window at 300, shift 200,
        // so a scroll of 40 becomes 240. The toolkit limits the result to the scroll range.
        const float shift = found->rect.GetCenter().y - scrolling->InnerClipRect.GetCenter().y;
        ImGui::SetScrollY(scrolling, scrolling->Scroll.y + shift);
        break;
    }
    // The new scroll position takes effect when the window is next begun. These frames also
    // replace last_items_, so the item has to be looked up again.
    frames(2);
    found = require(label, window);
    if (found != nullptr && !(found->added && found->rect.Overlaps(found->clip))) {
        ADD_FAILURE() << "widget \"" << label << "\" cannot be scrolled into view";
        return nullptr;
    }
    return found;
}

bool Harness::hover(std::string_view label, std::string_view window) {
    const RecordedItem* found = bring_into_view(label, window);
    if (found == nullptr) return false;
    mouse_move(visible_center(*found));
    return true;
}

// True means that the press and release were sent, not that the widget reacted; a disabled one can
// still be clicked here.
bool Harness::click(std::string_view label, std::string_view window) {
    const RecordedItem* found = bring_into_view(label, window);
    if (found == nullptr) return false;
    ImGuiIO& io = ImGui::GetIO();
    // Layout can still move by a frame (a scroll bar appearing re-wraps text): follow the widget
    // until it stays put under the pointer.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ImVec2 target = visible_center(*found);
        // The first attempt has to move the pointer. Later ones end the loop as soon as the target
        // equals the pointer position.
        if (attempt > 0 && target.x == io.MousePos.x && target.y == io.MousePos.y) break;
        io.MousePos = target;
        frame();
        found = require(label, window);
        if (found == nullptr) return false;
    }
    // The toolkit detects clicks by comparing button states between frames, so press and release
    // each need a frame of their own.
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    return true;
}

bool Harness::type_into(std::string_view label, std::string_view text, std::string_view window) {
    if (!click(label, window)) return false;
    // The click puts the cursor wherever the pointer hit; Ctrl+End moves it behind the existing
    // text, so typing appends.
    press(ImGuiKey_End, kCtrl);
    type(text);
    return true;
}

bool Harness::replace_text(std::string_view label, std::string_view text, std::string_view window) {
    if (!click(label, window)) return false;
    press(ImGuiKey_A, kCtrl);
    // Typing replaces the selection, but empty text types nothing, so the selection is deleted
    // explicitly.
    if (text.empty()) {
        press(ImGuiKey_Delete);
    } else {
        type(text);
    }
    return true;
}

bool Harness::paste_into(std::string_view label, std::string_view text, std::string_view window) {
    if (!click(label, window)) return false;
    // The paste reads this string through the clipboard callback, and the text stays there
    // afterwards.
    clipboard = std::string(text);
    press(ImGuiKey_A, kCtrl);
    press(ImGuiKey_V, kCtrl);
    return true;
}

void Harness::type(std::string_view text) {
    // A string_view need not end in a zero byte, which the call below relies on.
    const std::string copy(text);
    ImGui::GetIO().AddInputCharactersUTF8(copy.c_str());
    frame();
}

// The key is down for one frame and up for the next, so pressing it twice gives two separate
// presses. Modifiers stay held through both frames.
void Harness::press(ImGuiKey key, int modifiers) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = (modifiers & kCtrl) != 0;
    io.KeyShift = (modifiers & kShift) != 0;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = false;
    frame();
    io.KeyCtrl = false;
    io.KeyShift = false;
}

void Harness::mouse_move(ImVec2 pos) {
    ImGui::GetIO().MousePos = pos;
    frames(2);
}

// The wheel acts on the window under the pointer, so move the mouse there first. Positive values
// scroll up.
void Harness::scroll_wheel(float lines) {
    ImGui::GetIO().MouseWheel = lines;
    frame();
}

void Harness::accept_terms() {
    // Before the first frame there are no recorded items for click() to find.
    if (last_items_.empty()) frames(2);
    click("I agree");
    frames(2);
}

// Compares with the whole string of one draw call. A wrapped paragraph drawn in one call is a
// single entry, and the hidden "##" part of a label is not included.
const DrawnText* Harness::text(std::string_view exact) const {
    const auto found = std::ranges::find(last_texts_, exact, &DrawnText::text);
    return found != last_texts_.end() ? &*found : nullptr;
}

const DrawnText* Harness::text_containing(std::string_view part) const {
    for (const DrawnText& drawn : last_texts_) {
        if (drawn.text.find(part) != std::string::npos) return &drawn;
    }
    return nullptr;
}

// Goes from the label to the item's centre, then to the first frame drawn in the same window that
// covers this point. Empty if the item is missing or has no frame behind it.
std::optional<ImU32> Harness::frame_fill(std::string_view label, std::string_view window) const {
    const RecordedItem* found = item(label, window);
    if (found == nullptr) return std::nullopt;
    const ImVec2 center = found->rect.GetCenter();
    for (const DrawnFrame& drawn : last_frames_) {
        if (drawn.window == found->window && drawn.rect.Contains(center)) return drawn.fill;
    }
    return std::nullopt;
}

// Knows windows only through their items, so a window that submitted none is not found.
bool Harness::any_window_named(std::string_view part) const {
    return std::ranges::any_of(last_items_, [&](const RecordedItem& recorded) {
        return recorded.window.find(part) != std::string::npos;
    });
}

}  // namespace kavri::testing

using kavri::testing::g_active;
using kavri::testing::recording;

// Link-time hooks (-Wl,--wrap=...): each records what the widget code asked for, then does it.
extern "C" {

bool __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* nav_bb,
                                              ImGuiItemFlags extra_flags);
// The linker sends calls to the mangled name here and keeps the original under __real_. That name
// encodes the parameter types, so a changed toolkit signature needs new names here.
bool __wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* nav_bb,
                                              ImGuiItemFlags extra_flags) {
    // The original runs first because its result is part of the record; it is returned unchanged.
    const bool added = __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(bb, id, nav_bb, extra_flags);
    if (recording()) {
        const ImGuiContext& g = *GImGui;
        const ImGuiWindow* window = g.CurrentWindow;
        kavri::testing::RecordedItem recorded;
        recorded.id = id;
        // The seed has to be taken now, while the id stack is as it was for this widget; item()
        // needs it to recompute the id.
        recorded.seed = window->IDStack.back();
        recorded.rect = bb;
        recorded.clip = window->ClipRect;
        recorded.window = kavri::testing::current_window_name();
        recorded.added = added;
        // An item can be disabled by an enclosing scope or by its own flags.
        recorded.disabled = ((g.CurrentItemFlags | extra_flags) & ImGuiItemFlags_Disabled) != 0;
        g_active->current_items_.push_back(std::move(recorded));
    }
    return added;
}

void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
    ImDrawList* self, const ImFont* font, float font_size, const ImVec2& pos, ImU32 col,
    const char* text_begin, const char* text_end, float wrap_width, const ImVec4* cpu_fine_clip);
void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
    ImDrawList* self, const ImFont* font, float font_size, const ImVec2& pos, ImU32 col,
    const char* text_begin, const char* text_end, float wrap_width, const ImVec4* cpu_fine_clip) {
    if (recording() && text_begin != nullptr) {
        kavri::testing::DrawnText drawn;
        drawn.text =
            text_end != nullptr ? std::string(text_begin, text_end) : std::string(text_begin);
        drawn.color = col;
        drawn.pos = pos;
        // A null font and a size of 0 stand for the draw list's current ones; they are resolved
        // here so the record holds real values.
        drawn.font = font != nullptr ? font : self->_Data->Font;
        drawn.font_size = font_size > 0.0f ? font_size : self->_Data->FontSize;
        drawn.clip = cpu_fine_clip != nullptr ? *cpu_fine_clip : self->_CmdHeader.ClipRect;
        drawn.window = kavri::testing::current_window_name();
        drawn.wrapped = wrap_width > 0.0f;
        g_active->current_texts_.push_back(std::move(drawn));
    }
    __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
        self, font, font_size, pos, col, text_begin, text_end, wrap_width, cpu_fine_clip);
}

void __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* self, const ImVec2& pos, ImU32 col,
                                                     const char* text_begin, const char* text_end);
void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* self, const ImVec2& pos, ImU32 col,
                                                     const char* text_begin, const char* text_end) {
    // The short form forwards to the full one inside the library, which is not wrapped there.
    __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
        self, nullptr, 0.0f, pos, col, text_begin, text_end, 0.0f, nullptr);
}

void __real__ZN5ImGui11RenderFrameE6ImVec2S0_jbf(ImVec2 p_min, ImVec2 p_max, ImU32 fill_col,
                                                 bool border, float rounding);
void __wrap__ZN5ImGui11RenderFrameE6ImVec2S0_jbf(ImVec2 p_min, ImVec2 p_max, ImU32 fill_col,
                                                 bool border, float rounding) {
    if (recording()) {
        // Stores the fill as requested, before drawing; frame_fill() later finds it by window and
        // position.
        g_active->current_frames_.push_back(
            {ImRect(p_min, p_max), fill_col, kavri::testing::current_window_name()});
    }
    __real__ZN5ImGui11RenderFrameE6ImVec2S0_jbf(p_min, p_max, fill_col, border, rounding);
}

}  // extern "C"
