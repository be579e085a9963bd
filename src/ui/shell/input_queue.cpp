/*
 * Queues window input and turns it into the toolkit's key, button, wheel and text state, one batch
 * per frame. The event methods end in `push`, which appends to `events_` or, while discarding,
 * first asks `kept_while_discarding`. `apply` then takes events from the front until one conflicts
 * with what the batch already holds, and copies the resulting state into `io`. `keys_` and
 * `buttons_` cover applied events only, so `push` and `keep_held` replay the queue over them to
 * learn what will be down.
 */
#include "ui/shell/input_queue.h"

#include <GLFW/glfw3.h>

#include <cfloat>

namespace kavri {
namespace {

// GLFW reports a key it has no code for as -1. Codes index the bitsets without a range check, so
// they have to pass this test before they are queued.
bool valid_key(int key) {
    return key >= 0 && static_cast<std::size_t>(key) < InputQueue::kKeyCount;
}

// GLFW numbers up to eight buttons; 5 to 7 fail here and are dropped.
bool valid_button(int button) {
    return button >= 0 && static_cast<std::size_t>(button) < InputQueue::kButtonCount;
}

// Keys whose order relative to typed characters changes what a text field does: the modifiers
// under which the toolkit ignores characters (Ctrl, Alt, Super) and the keys that edit or leave a
// field. Letters, Shift and Space only come along with the characters they type.
bool orders_with_text(int key) {
    switch (key) {
        case GLFW_KEY_LEFT_CONTROL:
        case GLFW_KEY_RIGHT_CONTROL:
        case GLFW_KEY_LEFT_ALT:
        case GLFW_KEY_RIGHT_ALT:
        case GLFW_KEY_LEFT_SUPER:
        case GLFW_KEY_RIGHT_SUPER:
        case GLFW_KEY_TAB:
        case GLFW_KEY_LEFT:
        case GLFW_KEY_RIGHT:
        case GLFW_KEY_UP:
        case GLFW_KEY_DOWN:
        case GLFW_KEY_PAGE_UP:
        case GLFW_KEY_PAGE_DOWN:
        case GLFW_KEY_HOME:
        case GLFW_KEY_END:
        case GLFW_KEY_INSERT:
        case GLFW_KEY_DELETE:
        case GLFW_KEY_BACKSPACE:
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
        case GLFW_KEY_ESCAPE:
            return true;
        default:
            return false;
    }
}

// Shift counts here but not in `orders_with_text`: a change of Shift waits behind a key press, not
// behind typed characters as such.
bool is_modifier(int key) {
    switch (key) {
        case GLFW_KEY_LEFT_CONTROL:
        case GLFW_KEY_RIGHT_CONTROL:
        case GLFW_KEY_LEFT_SHIFT:
        case GLFW_KEY_RIGHT_SHIFT:
        case GLFW_KEY_LEFT_ALT:
        case GLFW_KEY_RIGHT_ALT:
        case GLFW_KEY_LEFT_SUPER:
        case GLFW_KEY_RIGHT_SUPER:
            return true;
        default:
            return false;
    }
}

}  // namespace

void InputQueue::key(int key, bool down) {
    if (valid_key(key)) push({.kind = Kind::Key, .code = key, .down = down});
}

void InputQueue::character(unsigned int codepoint) {
    push({.kind = Kind::Char, .codepoint = codepoint});
}

void InputQueue::mouse_button(int button, bool down) {
    if (valid_button(button)) push({.kind = Kind::Button, .code = button, .down = down});
}

void InputQueue::mouse_move(float x, float y) {
    push({.kind = Kind::Move, .x = x, .y = y});
}

void InputQueue::scroll(float dx, float dy) {
    push({.kind = Kind::Scroll, .x = dx, .y = dy});
}

// The sets are rebuilt for each event and thrown away; the queue itself remembers a release that
// was let through, so a second release of the same key is dropped.
void InputQueue::push(const Event& event) {
    if (discarding_) {
        std::bitset<kKeyCount> keys = queued_keys();
        std::bitset<kButtonCount> buttons = queued_buttons();
        if (!kept_while_discarding(event, keys, buttons)) return;
    }
    events_.push_back(event);
}

// Later events overwrite earlier ones: a key that is down in `keys_` but has its release queued
// comes out as up.
std::bitset<InputQueue::kKeyCount> InputQueue::queued_keys() const {
    std::bitset<kKeyCount> keys = keys_;
    for (const Event& event : events_) {
        if (event.kind == Kind::Key) keys[static_cast<std::size_t>(event.code)] = event.down;
    }
    return keys;
}

std::bitset<InputQueue::kButtonCount> InputQueue::queued_buttons() const {
    std::bitset<kButtonCount> buttons = buttons_;
    for (const Event& event : events_) {
        if (event.kind == Kind::Button) buttons[static_cast<std::size_t>(event.code)] = event.down;
    }
    return buttons;
}

// Keeping a release also clears its bit in the caller's set, so a caller that filters several
// events must pass the same sets throughout.
bool InputQueue::kept_while_discarding(const Event& event, std::bitset<kKeyCount>& keys,
                                       std::bitset<kButtonCount>& buttons) const {
    switch (event.kind) {
        case Kind::Move:
            return true;
        case Kind::Char:
        case Kind::Scroll:
            return false;
        case Kind::Key: {
            const auto index = static_cast<std::size_t>(event.code);
            if (event.down || !keys[index]) return false;
            keys[index] = false;
            return true;
        }
        case Kind::Button: {
            const auto index = static_cast<std::size_t>(event.code);
            if (event.down || !buttons[index]) return false;
            buttons[index] = false;
            return true;
        }
    }
    return false;
}

// Starts from the applied state, not from `queued_keys`, because presses dropped here must not
// count as down. For a held key with release, press, release queued, only the first release stays;
// for a key that is up, a queued press and release both go.
void InputQueue::discard_pending() {
    std::bitset<kKeyCount> keys = keys_;
    std::bitset<kButtonCount> buttons = buttons_;
    std::deque<Event> kept;
    for (const Event& event : events_) {
        if (kept_while_discarding(event, keys, buttons)) kept.push_back(event);
    }
    events_ = std::move(kept);
}

// Appends to `events_` directly, since `push` would drop a press while discarding is on. What the
// queue already leaves down is skipped, and held keys other than modifiers stay up.
void InputQueue::keep_held(const std::bitset<kKeyCount>& keys,
                           const std::bitset<kButtonCount>& buttons) {
    const std::bitset<kKeyCount> queued = queued_keys();
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        if (keys[key] && !queued[key] && is_modifier(static_cast<int>(key))) {
            events_.push_back({.kind = Kind::Key, .code = static_cast<int>(key), .down = true});
        }
    }
    const std::bitset<kButtonCount> queued_down = queued_buttons();
    for (std::size_t button = 0; button < kButtonCount; ++button) {
        if (buttons[button] && !queued_down[button]) {
            events_.push_back({.kind = Kind::Button,
                               .code = static_cast<int>(button),
                               .down = true,
                               .held = true});
        }
    }
}

// For example, move to A, press, move to B, release takes two frames: the first stops at the
// second move with the button down at A, the next moves to B and releases.
bool InputQueue::apply(ImGuiIO& io) {
    std::bitset<kKeyCount> keys_changed;
    std::bitset<kButtonCount> buttons_changed;
    bool text_key_changed = false;
    bool key_pressed = false;  // other than a modifier
    bool text_typed = false;
    bool wheeled = false;
    // Noted before the loop drains the queue; a frame that starts with none leaves `io.MousePos`
    // alone.
    const bool had_events = !events_.empty();

    while (!events_.empty()) {
        const Event& event = events_.front();
        bool take = true;
        switch (event.kind) {
            case Kind::Move:
                // The pointer moves on only after this frame's clicks happened where it was.
                take = buttons_changed.none() && !wheeled;
                if (take) pointer_ = ImVec2(event.x, event.y);
                break;
            case Kind::Button: {
                const auto index = static_cast<std::size_t>(event.code);
                // An event that repeats the applied state is popped without counting as a change,
                // so it does not end the batch.
                if (buttons_[index] == event.down) break;
                // Only this button's own earlier change blocks it, so two different buttons can
                // change in one frame.
                take = !buttons_changed[index] && !wheeled;
                if (take) {
                    buttons_[index] = event.down;
                    held_buttons_[index] = event.down && event.held;
                    buttons_changed.set(index);
                }
                break;
            }
            case Kind::Key: {
                const auto index = static_cast<std::size_t>(event.code);
                if (keys_[index] == event.down) break;
                // Ctrl down, C down, C up, Ctrl up makes two batches: both presses, then both
                // releases, as C may not change twice in one frame. Ctrl may join the second
                // because only presses set `key_pressed`.
                const bool text_order = orders_with_text(event.code);
                const bool modifier = is_modifier(event.code);
                // A key is seen with the modifiers it was pressed under: a modifier that changes
                // after a press waits for the next frame.
                take = !keys_changed[index] && !(text_order && text_typed) &&
                       !(modifier && key_pressed) && buttons_changed.none();
                if (take) {
                    keys_[index] = event.down;
                    keys_changed.set(index);
                    text_key_changed = text_key_changed || text_order;
                    key_pressed = key_pressed || (event.down && !modifier);
                }
                break;
            }
            case Kind::Char:
                // Several characters fit in one frame, but one typed after Backspace, say, waits
                // until that key change has been shown.
                take = !text_key_changed && buttons_changed.none();
                if (take) {
                    io.AddInputCharacter(event.codepoint);
                    text_typed = true;
                }
                break;
            case Kind::Scroll:
                take = buttons_changed.none();
                if (take) {
                    // Steps in one batch add up; `wheeled` then holds back moves and button
                    // changes, so the scrolling happens where the pointer is now.
                    io.MouseWheelH += event.x;
                    io.MouseWheel += event.y;
                    wheeled = true;
                }
                break;
        }
        // The event stays at the front and nothing behind it may overtake it, even if it would fit
        // this frame.
        if (!take) break;
        events_.pop_front();
    }

    for (std::size_t key = 0; key < kKeyCount; ++key) io.KeysDown[key] = keys_[key];
    // Either side is enough: releasing one Ctrl while the other is down keeps the modifier on.
    io.KeyCtrl = keys_[GLFW_KEY_LEFT_CONTROL] || keys_[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = keys_[GLFW_KEY_LEFT_SHIFT] || keys_[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = keys_[GLFW_KEY_LEFT_ALT] || keys_[GLFW_KEY_RIGHT_ALT];
#ifdef _WIN32
    // As the toolkit's GLFW backend does: the Windows key never acts as a modifier there.
    io.KeySuper = false;
#else
    io.KeySuper = keys_[GLFW_KEY_LEFT_SUPER] || keys_[GLFW_KEY_RIGHT_SUPER];
#endif
    for (std::size_t button = 0; button < kButtonCount; ++button) {
        io.MouseDown[button] = buttons_[button];
        // The toolkit takes a button that is down and was not down before for a click; one held
        // over from a blocking action has a duration already.
        if (held_buttons_[button] && io.MouseDownDuration[button] < 0.0f) {
            // Only a negative duration is replaced, so the time counted in later frames is not
            // reset.
            io.MouseDownDuration[button] = 0.0f;
        }
    }
    // The window reports no position while the pointer is elsewhere; that stands.
    if (had_events && pointer_ && io.MousePos.x > -FLT_MAX / 2.0f) io.MousePos = *pointer_;
    return !events_.empty();
}

}  // namespace kavri
