// Where a typed password may stay behind in memory: the old buffer of a growing password string,
// the string after "Reset Form" and on leaving, and the toolkit's edit buffers once the field has
// lost the keyboard.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <malloc.h>  // malloc_usable_size (glibc), _msize (Windows)

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "temp_dir.h"
#include "ui/shell/widgets.h"

namespace {

// One heap block to look into when it is freed: whether it was, and whether it still held the
// watched text then.
struct BlockWatch {
    const void* block = nullptr;
    std::string_view text;
    bool freed = false;
    bool held_text = false;
};
BlockWatch* g_watch = nullptr;

bool holds(const char* data, std::size_t size, std::string_view text) {
    return std::search(data, data + size, text.begin(), text.end()) != data + size;
}

void look_before_free(void* block) noexcept {
    if (g_watch == nullptr || block == nullptr || block != g_watch->block) return;
    g_watch->freed = true;
#ifdef _WIN32
    const std::size_t size = _msize(block);
#else
    const std::size_t size = malloc_usable_size(block);
#endif
    g_watch->held_text = holds(static_cast<const char*>(block), size, g_watch->text);
}

}  // namespace

// The test program's allocation functions: plain malloc and free, with a look at the watched block
// before it goes back.
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    look_before_free(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    look_before_free(block);
    std::free(block);
}

namespace kavri::testing {
namespace {

// Watches the current heap buffer of a string until the object goes away.
class ScopedWatch {
  public:
    ScopedWatch(const std::string& owner, std::string_view text) {
        watch_.block = owner.data();
        watch_.text = text;
        g_watch = &watch_;
    }
    ~ScopedWatch() { g_watch = nullptr; }
    ScopedWatch(const ScopedWatch&) = delete;
    ScopedWatch& operator=(const ScopedWatch&) = delete;
    const BlockWatch& result() const { return watch_; }

  private:
    BlockWatch watch_;
};

bool string_buffer_holds(const std::string& s, std::string_view text) {
    return holds(s.data(), s.capacity(), text);
}

template <class T>
bool vector_holds(const ImVector<T>& v, const std::vector<T>& text) {
    if (v.Data == nullptr) return false;
    return std::search(v.Data, v.Data + v.Capacity, text.begin(), text.end()) !=
           v.Data + v.Capacity;
}

// Every copy of the text the toolkit may keep for a text field, as UTF-8 and as wide characters.
std::vector<std::string> edit_buffers_holding(std::string_view text) {
    const ImGuiContext& g = *GImGui;
    const ImGuiInputTextState& state = g.InputTextState;
    const std::vector<char> narrow(text.begin(), text.end());
    const std::vector<ImWchar> wide(text.begin(), text.end());  // ASCII only
    std::vector<std::string> found;
    if (vector_holds(state.TextW, wide)) found.emplace_back("TextW");
    if (vector_holds(state.TextA, narrow)) found.emplace_back("TextA");
    if (vector_holds(state.InitialTextA, narrow)) found.emplace_back("InitialTextA");
    const auto& undo = state.Stb.undostate.undo_char;
    if (std::search(std::begin(undo), std::end(undo), wide.begin(), wide.end()) != std::end(undo)) {
        found.emplace_back("undo");
    }
    if (vector_holds(g.IO.InputQueueCharacters, wide)) found.emplace_back("input queue");
    return found;
}

class PasswordMemory : public ::testing::Test {
  protected:
    void SetUp() override { h.accept_terms(); }

    ScopedHome home;
    Harness h;
};

// A password string that outgrows its buffer gives the old buffer back wiped.
TEST_F(PasswordMemory, GrowingPasswordLeavesNoUnwipedBuffer) {
    const std::string first = "Sq7#wipe-growing-1";  // past the string's inline buffer
    const std::string more(80, 'm');
    for (const bool keystore : {false, true}) {
        SCOPED_TRACE(keystore ? "keystore password" : "request password");
        if (keystore) {
            ASSERT_TRUE(h.click("Create keystore", "##top_panel"));
        }
        const char* field = keystore ? "##keystore_password" : "##password";
        std::string& password = keystore ? h.app.keystore_password : h.app.csr_form.password;
        ASSERT_TRUE(h.type_into(field, first));
        ASSERT_EQ(password, first);
        {
            const ScopedWatch watch(password, "wipe-growing");
            ASSERT_TRUE(h.type_into(field, more));
            ASSERT_TRUE(watch.result().freed) << "the string kept its buffer";
            EXPECT_FALSE(watch.result().held_text);
        }
        EXPECT_EQ(password, first + more);
    }
}

// "Reset Form" and leaving the program leave no password bytes in the strings' buffers, whether
// the buffer is given back or kept for the new value.
TEST_F(PasswordMemory, ResetFormAndLeavingWipeThePasswords) {
    // The text looked for leaves out the first characters, which a reused buffer overwrites.
    const std::string password = "Sq7#wipe-reset-form-password";
    const std::string_view looked_for = "reset-form-password";
    ASSERT_TRUE(h.type_into("##password", password));
    ASSERT_TRUE(h.type_into("##confirm_password", password));
    {
        const ScopedWatch watch(h.app.csr_form.password, looked_for);
        ASSERT_TRUE(h.click("Reset Form"));
        EXPECT_EQ(h.app.csr_form.password, "");
        if (watch.result().freed) {
            EXPECT_FALSE(watch.result().held_text);
        } else {
            EXPECT_FALSE(string_buffer_holds(h.app.csr_form.password, looked_for));
        }
    }

    h.app.csr_form.password = password;
    h.app.csr_form.confirm_password = password;
    h.app.keystore_password = password;
    wipe_passwords(h.app);
    for (const std::string* s :
         {&h.app.csr_form.password, &h.app.csr_form.confirm_password, &h.app.keystore_password}) {
        EXPECT_EQ(*s, "");
        EXPECT_FALSE(string_buffer_holds(*s, looked_for));
    }
}

// Once a password field has lost the keyboard (to another field, by Tab, to the menu), no copy of
// the password is left in the toolkit's edit buffers, its undo history or its input queue.
TEST_F(PasswordMemory, EditBuffersAreWipedWhenTheFieldLosesTheKeyboard) {
    // The text looked for leaves out the first characters, which another field's text overwrites.
    const std::string secret = "Sq7#wipe-edit-buffers";
    const std::string looked_for = "edit-buffers";
    struct Case {
        const char* name;
        const char* page;
        const char* field;
        const char* other_field;
        void (*leave)(Harness&);
    };
    const Case cases[] = {
        {"click into another field", "Generate CSR", "##password", "##common_name",
         [](Harness& hh) { ASSERT_TRUE(hh.click("##organization")); }},
        {"click into the confirmation field", "Generate CSR", "##password", "##common_name",
         [](Harness& hh) { ASSERT_TRUE(hh.click("##confirm_password")); }},
        {"Tab to the next field", "Generate CSR", "##password", "##common_name",
         [](Harness& hh) { hh.press(ImGuiKey_Tab); }},
        {"switch to the other page", "Create keystore", "##keystore_password",
         "##keystore_key_path",
         [](Harness& hh) { ASSERT_TRUE(hh.click("Generate CSR", "##top_panel")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(h.click(c.page, "##top_panel"));
        // Two editing sessions, the second starting from the first one's text, with a deletion
        // that goes to the undo history.
        ASSERT_TRUE(h.replace_text(c.field, secret + "-session-one"));
        ASSERT_TRUE(h.click(c.other_field));
        ASSERT_TRUE(h.type_into(c.field, "-two"));
        h.press(ImGuiKey_Backspace);
        ASSERT_FALSE(edit_buffers_holding(looked_for).empty()) << "the field is not being edited";

        c.leave(h);
        h.frames(2);
        EXPECT_EQ(edit_buffers_holding(looked_for), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kavri::testing
