// Passwords leave as few copies in memory as the toolkit allows: their strings are wiped before
// a buffer is given up, and so is the toolkit's own copy of a field's text once it is not edited.
#include <imgui.h>
#include <imgui_internal.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include <malloc.h>  // malloc_usable_size (glibc), _msize (Windows)

#include "ui/shell/app.h"
#include "ui/shell/scale.h"
#include "ui/shell/widgets.h"

namespace kavri {
namespace {

// The toolkit's allocations are plain malloc blocks whose size the C library knows, so this free
// fits blocks from the default allocator too.
void* wiping_alloc(std::size_t size, void*) {
    return std::malloc(size);
}

void wiping_free(void* block, void*) {
    if (block == nullptr) return;
#ifdef _WIN32
    OPENSSL_cleanse(block, _msize(block));
#else
    OPENSSL_cleanse(block, malloc_usable_size(block));
#endif
    std::free(block);
}

// Grows a password string to hold `size` bytes without leaving the old buffer behind uncleaned.
void grow_wiping(std::string& text, std::size_t size) {
    if (size <= text.capacity()) {
        text.resize(size);
        return;
    }
    std::string larger;
    larger.reserve(std::max(size, 2 * text.capacity()));
    larger.assign(text);
    larger.resize(size);
    wipe_string(text);
    text.swap(larger);
}

int resize_password(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto& text = *static_cast<std::string*>(data->UserData);
        grow_wiping(text, static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text.data();
    }
    return 0;
}

template <class T>
void wipe_from(ImVector<T>& vector, int first) {
    first = std::max(first, 0);
    if (vector.Data == nullptr || first >= vector.Capacity) return;
    OPENSSL_cleanse(vector.Data + first,
                    sizeof(T) * static_cast<std::size_t>(vector.Capacity - first));
}

}  // namespace

void wipe_string(std::string& text) {
    // Resizing to the capacity never reallocates and makes every byte of the buffer the string's.
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void wipe_passwords(KavriCsrApp& app) {
    wipe_string(app.csr_form.password);
    wipe_string(app.csr_form.confirm_password);
    wipe_string(app.keystore_password);
}

void use_wiping_allocator() {
    ImGui::SetAllocatorFunctions(wiping_alloc, wiping_free, nullptr);
}

void set_password(std::string& value, std::string_view text) {
    wipe_string(value);
    grow_wiping(value, text.size());
    std::copy(text.begin(), text.end(), value.begin());
}

void password_field(const char* id, std::string& value, float width_points) {
    const ImGuiID item = ImGui::GetID(id);
    bool focus = false;
    take_text_requests(item, value, true, focus);
    ImGui::SetNextItemWidth(fitted_width(width_points));
    ImGui::InputText(id, value.data(), value.capacity() + 1,
                     ImGuiInputTextFlags_Password | ImGuiInputTextFlags_CallbackResize,
                     resize_password, &value);
    text_node(item, value, true, false, focus);
}

void wipe_idle_text_edit_memory() {
    ImGuiContext& g = *GImGui;
    // Characters typed in earlier frames; the ones of this frame still wait to be read.
    wipe_from(g.IO.InputQueueCharacters, g.IO.InputQueueCharacters.Size);

    ImGuiInputTextState& state = g.InputTextState;
    if (state.ID == 0) return;  // nothing held since the last wipe
    if (state.ID != g.ActiveId && state.Stb.single_line) {
        // The field has lost the keyboard: its copy of the text, the text it started from and the
        // undo history go. The toolkit would otherwise keep them until another field is edited.
        // (A multi-line field keeps its state while its scroll bar is dragged; it holds pasted
        // certificates, no secret.)
        wipe_from(state.TextW, 0);
        wipe_from(state.TextA, 0);
        wipe_from(state.InitialTextA, 0);
        OPENSSL_cleanse(&state.Stb, sizeof state.Stb);
        state.ID = 0;
        state.CurLenW = 0;
        state.CurLenA = 0;
        state.TextAIsValid = false;
        return;
    }
    if (state.ID == g.ActiveId && g.ActiveIdIsJustActivated) {
        // A field that has just taken over the buffers from another: whatever lies beyond its own
        // text is what the other field left there.
        wipe_from(state.TextW, state.CurLenW + 1);
        wipe_from(state.TextA, state.TextAIsValid ? state.CurLenA + 1 : 0);
        wipe_from(state.InitialTextA, state.InitialTextA.Size);
        auto& undo = state.Stb.undostate;
        if (undo.undo_char_point < undo.redo_char_point) {
            OPENSSL_cleanse(
                undo.undo_char + undo.undo_char_point,
                sizeof undo.undo_char[0] *
                    static_cast<std::size_t>(undo.redo_char_point - undo.undo_char_point));
        }
    }
}

}  // namespace kavri
