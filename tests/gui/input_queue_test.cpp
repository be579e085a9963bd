#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <bitset>
#include <string>
#include <utility>
#include <vector>

#include "ui/shell/blocking_action.h"
#include "ui/shell/input_queue.h"

namespace kavri {
namespace {

// What one frame saw.
struct Seen {
    std::u32string typed;
    bool ctrl = false;
    bool shift = false;
    std::vector<int> keys;  // down
    bool button = false;
    bool clicked = false;  // the toolkit's reading: down now and not down before
    ImVec2 pointer;
    float wheel = 0.0f;
    bool more = false;
};

class InputQueueTest : public ::testing::Test {
  protected:
    InputQueueTest() : context_(ImGui::CreateContext()) {}
    ~InputQueueTest() override { ImGui::DestroyContext(context_); }

    // One frame: the window's own pointer reading, then the queue's batch.
    Seen frame(ImVec2 window_pointer = ImVec2(1.0f, 1.0f)) {
        ImGuiIO& io = ImGui::GetIO();
        io.InputQueueCharacters.resize(0);
        io.MouseWheel = 0.0f;
        io.MousePos = window_pointer;
        Seen seen;
        seen.more = queue.apply(io);
        for (const ImWchar c : io.InputQueueCharacters) seen.typed += static_cast<char32_t>(c);
        seen.ctrl = io.KeyCtrl;
        seen.shift = io.KeyShift;
        for (int key = 0; key < 512; ++key) {
            if (io.KeysDown[key]) seen.keys.push_back(key);
        }
        seen.button = io.MouseDown[0];
        // What the toolkit's new frame makes of the buttons, as it does it.
        seen.clicked = io.MouseDown[0] && io.MouseDownDuration[0] < 0.0f;
        for (int b = 0; b < 5; ++b) {
            io.MouseDownDuration[b] =
                io.MouseDown[b] ? std::max(io.MouseDownDuration[b], 0.0f) + 0.016f : -1.0f;
        }
        seen.pointer = io.MousePos;
        seen.wheel = io.MouseWheel;
        return seen;
    }

    void tap(int key) {
        queue.key(key, true);
        queue.key(key, false);
    }

    InputQueue queue;

  private:
    ImGuiContext* context_;
};

TEST_F(InputQueueTest, ChordWithinOneFrameIsSeenDownForOneFrameWithItsModifier) {
    queue.key(GLFW_KEY_LEFT_CONTROL, true);
    tap(GLFW_KEY_A);
    queue.key(GLFW_KEY_LEFT_CONTROL, false);

    Seen seen = frame();
    EXPECT_TRUE(seen.ctrl);
    EXPECT_EQ(seen.keys, (std::vector<int>{GLFW_KEY_A, GLFW_KEY_LEFT_CONTROL}));
    EXPECT_TRUE(seen.more);
    seen = frame();
    EXPECT_FALSE(seen.ctrl);
    EXPECT_TRUE(seen.keys.empty());
    EXPECT_FALSE(seen.more);

    // Held across frames; released and pressed again at once, it is seen up for a frame and then
    // stays down; keys the window does not know are ignored.
    queue.key(GLFW_KEY_ENTER, true);
    EXPECT_EQ(frame().keys, std::vector<int>{GLFW_KEY_ENTER});
    EXPECT_EQ(frame().keys, std::vector<int>{GLFW_KEY_ENTER});
    queue.key(GLFW_KEY_ENTER, false);
    queue.key(GLFW_KEY_ENTER, true);
    queue.key(GLFW_KEY_UNKNOWN, true);
    EXPECT_TRUE(frame().keys.empty());
    EXPECT_EQ(frame().keys, std::vector<int>{GLFW_KEY_ENTER});
    queue.key(GLFW_KEY_ENTER, false);
    EXPECT_TRUE(frame().keys.empty());
    EXPECT_TRUE(queue.empty());
}

TEST_F(InputQueueTest, KeysAreSeenWithTheModifiersTheyWerePressedUnder) {
    // Ctrl+A then Ctrl+C as xdotool sends them: Ctrl goes up and down again around each key.
    queue.key(GLFW_KEY_LEFT_CONTROL, true);
    EXPECT_TRUE(frame().ctrl);
    queue.key(GLFW_KEY_A, true);
    queue.key(GLFW_KEY_LEFT_CONTROL, false);
    queue.key(GLFW_KEY_A, false);
    queue.key(GLFW_KEY_LEFT_CONTROL, true);
    queue.key(GLFW_KEY_C, true);
    queue.key(GLFW_KEY_LEFT_CONTROL, false);
    queue.key(GLFW_KEY_C, false);

    std::vector<std::vector<int>> with_ctrl;
    for (int i = 0; i < 8 && !queue.empty(); ++i) {
        const Seen seen = frame();
        if (seen.ctrl) with_ctrl.push_back(seen.keys);
    }
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(with_ctrl, (std::vector<std::vector<int>>{{GLFW_KEY_A, GLFW_KEY_LEFT_CONTROL},
                                                        {GLFW_KEY_C, GLFW_KEY_LEFT_CONTROL}}));
}

TEST_F(InputQueueTest, CharactersKeepTheirOrderWithModifiersAndEditingKeys) {
    // "ab" typed, then Ctrl+A: the characters must not arrive while Ctrl is seen down, which
    // would make a text field ignore them.
    queue.character(U'a');
    queue.character(U'b');
    queue.key(GLFW_KEY_LEFT_CONTROL, true);
    tap(GLFW_KEY_A);
    queue.key(GLFW_KEY_LEFT_CONTROL, false);
    // Backspace, then "ö".
    tap(GLFW_KEY_BACKSPACE);
    queue.character(U'ö');

    struct Expected {
        std::u32string typed;
        bool ctrl;
        std::vector<int> keys;
    };
    const std::vector<Expected> frames{
        {U"ab", false, {}},
        {U"", true, {GLFW_KEY_A, GLFW_KEY_LEFT_CONTROL}},
        {U"", false, {GLFW_KEY_BACKSPACE}},
        {U"", false, {}},
        {U"ö", false, {}},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Seen seen = frame();
        EXPECT_EQ(seen.typed, frames[i].typed);
        EXPECT_EQ(seen.ctrl, frames[i].ctrl);
        EXPECT_EQ(seen.keys, frames[i].keys);
    }
    EXPECT_TRUE(queue.empty());

    // Typing as a keyboard does, Shift and letter keys around the characters: a character a
    // frame, the capital with Shift seen down.
    queue.key(GLFW_KEY_LEFT_SHIFT, true);
    queue.key(GLFW_KEY_A, true);
    queue.character(U'Å');
    queue.key(GLFW_KEY_A, false);
    queue.key(GLFW_KEY_LEFT_SHIFT, false);
    queue.key(GLFW_KEY_S, true);
    queue.character(U's');
    queue.key(GLFW_KEY_S, false);
    queue.key(GLFW_KEY_SPACE, true);
    queue.character(U' ');
    queue.key(GLFW_KEY_SPACE, false);
    const std::vector<std::pair<std::u32string, bool>> typed{
        {U"Å", true}, {U"s", false}, {U" ", false}, {U"", false}};
    for (const auto& [text, shift] : typed) {
        const Seen seen = frame();
        EXPECT_EQ(seen.typed, text);
        EXPECT_EQ(seen.shift, shift);
    }
    EXPECT_TRUE(queue.empty());
}

TEST_F(InputQueueTest, ClickHappensWhereThePointerWasAndTheWheelAfterIt) {
    queue.mouse_move(100.0f, 50.0f);
    queue.mouse_button(0, true);
    queue.mouse_button(0, false);
    queue.mouse_move(300.0f, 200.0f);
    queue.scroll(0.0f, -1.0f);

    Seen seen = frame();
    EXPECT_TRUE(seen.button);
    EXPECT_EQ(seen.pointer.x, 100.0f);
    EXPECT_EQ(seen.pointer.y, 50.0f);
    seen = frame();
    EXPECT_FALSE(seen.button);
    EXPECT_EQ(seen.pointer.x, 100.0f);
    seen = frame();
    EXPECT_EQ(seen.pointer.x, 300.0f);
    EXPECT_EQ(seen.wheel, -1.0f);
    EXPECT_FALSE(seen.more);

    // With nothing queued the window's own reading stands, and so does "no pointer here".
    EXPECT_EQ(frame(ImVec2(7.0f, 8.0f)).pointer.x, 7.0f);
    queue.mouse_move(5.0f, 5.0f);
    EXPECT_EQ(frame(ImVec2(-FLT_MAX, -FLT_MAX)).pointer.x, -FLT_MAX);
}

TEST_F(InputQueueTest, DiscardingDropsIntentButReleasesWhatIsHeld) {
    // Shift held and a click in progress when the action starts.
    queue.key(GLFW_KEY_LEFT_SHIFT, true);
    queue.mouse_button(0, true);
    frame();
    // Queued before the action began but not yet seen: a second click and a character.
    queue.mouse_button(0, false);
    queue.mouse_button(0, true);
    queue.mouse_button(0, false);
    queue.character(U'x');
    queue.set_discarding(true);
    // Arriving during the action: clicks, keys, characters, the wheel and a move.
    queue.mouse_button(1, true);
    queue.mouse_button(1, false);
    tap(GLFW_KEY_ENTER);
    queue.character(U'y');
    queue.scroll(0.0f, 3.0f);
    queue.key(GLFW_KEY_LEFT_SHIFT, false);
    queue.key(GLFW_KEY_LEFT_SHIFT, false);
    queue.mouse_move(40.0f, 30.0f);
    queue.discard_pending();
    queue.set_discarding(false);

    // Left: the release of the first click, then Shift's release and the move.
    Seen seen = frame();
    EXPECT_FALSE(seen.button);
    EXPECT_TRUE(seen.shift);
    EXPECT_TRUE(seen.typed.empty());
    EXPECT_EQ(seen.wheel, 0.0f);
    EXPECT_TRUE(seen.more);
    seen = frame();
    EXPECT_FALSE(seen.shift);
    EXPECT_EQ(seen.pointer.x, 40.0f);
    EXPECT_TRUE(seen.keys.empty());
    EXPECT_TRUE(seen.typed.empty());
    EXPECT_FALSE(seen.more);
    EXPECT_FALSE(ImGui::GetIO().MouseDown[1]);

    // Afterwards input counts again.
    queue.character(U'z');
    EXPECT_EQ(frame().typed, U"z");
}

// Pressed while an action blocked the window and still held when it ends: modifiers act on the
// next key (Ctrl+V right after a long action), a mouse button is down without a click; what was
// released meanwhile, and keys that are no modifiers, are not brought back.
TEST_F(InputQueueTest, ModifiersAndButtonsStillHeldAfterAnActionStayDown) {
    queue.set_discarding(true);
    queue.key(GLFW_KEY_LEFT_CONTROL, true);
    queue.key(GLFW_KEY_RIGHT_SHIFT, true);
    tap(GLFW_KEY_LEFT_ALT);
    queue.key(GLFW_KEY_A, true);
    queue.mouse_button(0, true);
    queue.discard_pending();
    // The window's view: Ctrl, Shift, A and the left button are still down.
    std::bitset<InputQueue::kKeyCount> keys;
    keys.set(GLFW_KEY_LEFT_CONTROL).set(GLFW_KEY_RIGHT_SHIFT).set(GLFW_KEY_A);
    std::bitset<InputQueue::kButtonCount> buttons;
    buttons.set(0);
    queue.keep_held(keys, buttons);
    queue.set_discarding(false);
    queue.key(GLFW_KEY_V, true);

    Seen seen = frame();
    EXPECT_TRUE(seen.ctrl);
    EXPECT_TRUE(seen.shift);
    EXPECT_EQ(seen.keys, (std::vector<int>{GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_SHIFT}));
    EXPECT_TRUE(seen.button);
    EXPECT_FALSE(seen.clicked);
    seen = frame();
    EXPECT_TRUE(seen.ctrl);
    EXPECT_EQ(seen.keys,
              (std::vector<int>{GLFW_KEY_V, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_SHIFT}));
    EXPECT_TRUE(seen.button);
    EXPECT_FALSE(seen.clicked);

    // Released and pressed again, the button clicks as usual.
    queue.mouse_button(0, false);
    EXPECT_FALSE(frame().button);
    queue.mouse_button(0, true);
    seen = frame();
    EXPECT_TRUE(seen.button);
    EXPECT_TRUE(seen.clicked);
}

TEST(BlockingActionTest, HandlersRunOnceAroundTheOutermostScope) {
    std::vector<std::string> calls;
    set_blocking_handlers({
        .begin =
            [&](BlockingKind kind) {
                calls.push_back(kind == BlockingKind::Work ? "begin work" : "begin dialog");
            },
        .end = [&] { calls.push_back("end"); },
    });
    {
        const BlockingAction outer(BlockingKind::Dialog);
        const BlockingAction inner(BlockingKind::Work);
        EXPECT_EQ(calls, std::vector<std::string>{"begin dialog"});
    }
    { const BlockingAction work(BlockingKind::Work); }
    set_blocking_handlers({});
    { const BlockingAction unhandled(BlockingKind::Work); }
    EXPECT_EQ(calls, (std::vector<std::string>{"begin dialog", "end", "begin work", "end"}));
}

}  // namespace
}  // namespace kavri
