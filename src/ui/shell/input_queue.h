#pragma once

#include <imgui.h>

#include <bitset>
#include <cstddef>
#include <deque>
#include <optional>

namespace kavri {

// Input in the order the window delivered it, handed to the toolkit frame by frame.
//
// The toolkit samples keys and mouse buttons once per frame, so input that arrives faster than
// frames are drawn would be seen wrongly: a key pressed and released between two frames never
// down, a click where the pointer went afterwards, characters typed just before Ctrl went down
// ignored as if typed with Ctrl. Each frame therefore takes the longest run of queued events that
// it can show consistently and leaves the rest to the next frames ("trickling"): a frame changes a
// key or button at most once, a key is seen with the modifiers it was pressed under, a click
// happens where the pointer was when it was made, and characters do not share a frame with a
// change of a modifier or an editing key on the other side of them.
//
// While an action blocks the window (key generation, keystore creation, a native dialog), nothing
// the user does is meant for the page as it will be afterwards; `set_discarding` and
// `discard_pending` drop such input: presses, clicks, characters and wheel steps. Releases of keys
// and buttons that the toolkit sees held still pass, so that nothing stays stuck, and so do pointer
// moves. What is still held when the action ends stays held (`keep_held`): a modifier pressed
// meanwhile acts on the next key, and a button counts as down without having been clicked.
class InputQueue {
  public:
    // The toolkit's key array size; keys are the window's key codes (GLFW's), its indices.
    static constexpr std::size_t kKeyCount = 512;
    static constexpr std::size_t kButtonCount = 5;

    void key(int key, bool down);
    void character(unsigned int codepoint);
    void mouse_button(int button, bool down);
    void mouse_move(float x, float y);
    void scroll(float dx, float dy);

    // Writes one consistent batch into `io`, before ImGui::NewFrame. Keys, modifiers and buttons
    // are written whole from the queue's state; the pointer position only while moves pass
    // through the queue (otherwise the window's own reading stands). Returns true when events
    // remain for the following frames.
    bool apply(ImGuiIO& io);
    bool empty() const { return events_.empty(); }

    void set_discarding(bool on) { discarding_ = on; }
    bool discarding() const { return discarding_; }
    void discard_pending();
    // After discarding, with the window's own view of what is held: modifiers (Ctrl, Shift, Alt,
    // Super) and mouse buttons that are down but whose press was dropped are down again from the
    // next frame. A button comes back as held, not pressed, so no click starts there.
    void keep_held(const std::bitset<kKeyCount>& keys, const std::bitset<kButtonCount>& buttons);

  private:
    enum class Kind { Key, Char, Button, Move, Scroll };
    struct Event {
        Kind kind;
        int code = 0;  // key or button
        bool down = false;
        unsigned int codepoint = 0;
        float x = 0.0f;
        float y = 0.0f;
        bool held = false;  // a button down since before a blocking action ended: no click
    };

    void push(const Event& event);
    // Whether `event` survives discarding, given what is down after the events kept so far.
    bool kept_while_discarding(const Event& event, std::bitset<kKeyCount>& keys,
                               std::bitset<kButtonCount>& buttons) const;
    std::bitset<kKeyCount> queued_keys() const;
    std::bitset<kButtonCount> queued_buttons() const;

    std::deque<Event> events_;
    std::bitset<kKeyCount> keys_;  // as the toolkit sees them
    std::bitset<kButtonCount> buttons_;
    std::bitset<kButtonCount> held_buttons_;  // down without a press the toolkit saw
    std::optional<ImVec2> pointer_;
    bool discarding_ = false;
};

}  // namespace kavri
