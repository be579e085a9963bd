#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "shell/key_taps.h"

namespace kavri {
namespace {

// Applies a key event the way the GLFW backend does, after the shell has seen it.
void key_event(KeyTaps& taps, ImGuiIO& io, int key, int action) {
    taps.on_key(key, action);
    io.KeysDown[key] = action != GLFW_RELEASE;
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
}

class KeyTapsTest : public ::testing::Test {
  protected:
    KeyTapsTest() : context_(ImGui::CreateContext()) {}
    ~KeyTapsTest() override { ImGui::DestroyContext(context_); }
    ImGuiIO& io() { return ImGui::GetIO(); }

  private:
    ImGuiContext* context_;
};

TEST_F(KeyTapsTest, TapWithinOneBatchIsSeenDownForOneFrameWithItsModifier) {
    KeyTaps taps;
    key_event(taps, io(), GLFW_KEY_LEFT_CONTROL, GLFW_PRESS);
    key_event(taps, io(), GLFW_KEY_V, GLFW_PRESS);
    key_event(taps, io(), GLFW_KEY_V, GLFW_RELEASE);
    key_event(taps, io(), GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE);

    taps.before_frame(io());
    EXPECT_TRUE(io().KeysDown[GLFW_KEY_V]);
    EXPECT_TRUE(io().KeyCtrl);
    EXPECT_TRUE(taps.after_frame(io()));
    EXPECT_FALSE(io().KeysDown[GLFW_KEY_V]);
    EXPECT_FALSE(io().KeyCtrl);

    // Nothing is held back any more.
    taps.before_frame(io());
    EXPECT_FALSE(io().KeysDown[GLFW_KEY_V]);
    EXPECT_FALSE(taps.after_frame(io()));
}

TEST_F(KeyTapsTest, KeysHeldAcrossFramesAndRepressedKeysAreLeftAlone) {
    KeyTaps taps;
    // Pressed in one batch, released in the next: the frame between saw it, nothing to do.
    key_event(taps, io(), GLFW_KEY_ENTER, GLFW_PRESS);
    taps.before_frame(io());
    EXPECT_FALSE(taps.after_frame(io()));
    key_event(taps, io(), GLFW_KEY_ENTER, GLFW_RELEASE);
    taps.before_frame(io());
    EXPECT_FALSE(io().KeysDown[GLFW_KEY_ENTER]);
    EXPECT_FALSE(taps.after_frame(io()));

    // Tapped and pressed again in one batch: down for real, and it stays down.
    key_event(taps, io(), GLFW_KEY_BACKSPACE, GLFW_PRESS);
    key_event(taps, io(), GLFW_KEY_BACKSPACE, GLFW_RELEASE);
    key_event(taps, io(), GLFW_KEY_BACKSPACE, GLFW_PRESS);
    taps.before_frame(io());
    EXPECT_FALSE(taps.after_frame(io()));
    EXPECT_TRUE(io().KeysDown[GLFW_KEY_BACKSPACE]);

    // Unknown keys are ignored.
    taps.on_key(GLFW_KEY_UNKNOWN, GLFW_PRESS);
    taps.on_key(GLFW_KEY_UNKNOWN, GLFW_RELEASE);
    taps.before_frame(io());
    EXPECT_FALSE(taps.after_frame(io()));
}

}  // namespace
}  // namespace kavri
