/*
 * Runs the application in a harness frame by frame and compares what it offers a screen reader
 * with what each test expects. The harness clicks, types and presses keys, the frames publish a
 * tree, and the small helpers read that tree by name or as plain rows. Requests go the other way:
 * a test queues one with a node's id, runs frames and then looks at the form or the tree. Tree,
 * request queue and collected events sit behind one shared accessibility() object, so a test that
 * wants just the events of its own steps must drain the earlier ones first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "ui/shell/accessibility.h"

namespace kavri::testing {
namespace {

using a11y::accessibility;
using a11y::Event;
using a11y::EventKind;
using a11y::Node;
using a11y::Request;
using a11y::RequestKind;
using a11y::Role;

constexpr std::uint32_t kEnabled = a11y::Enabled;
constexpr std::uint32_t kFocusable = a11y::Focusable;
// An ordinary control that can be used now. A disabled one loses Enabled but keeps Focusable, so
// its row holds kFocusable alone.
constexpr std::uint32_t kControl = kEnabled | kFocusable;
constexpr std::uint32_t kField = kControl | a11y::Editable;

// What a screen reader reads of one control.
struct Row {
    Role role;
    std::string name;
    std::string value;
    std::uint32_t states;  // of Enabled, Focusable, Editable, Checked, Selected, MultiLine
    // Lets EXPECT_EQ compare whole vectors of rows, so that a missing, extra or misplaced control
    // fails a test just as a wrong name does.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails; without
// it a mismatch would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << "{" << a11y::role_name(row.role) << ", \"" << row.name << "\", \"" << row.value
         << "\", " << row.states << "}";
}

}  // namespace
}  // namespace kavri::testing

namespace kavri::a11y {
// Has to stand in the namespace of Event, as argument-dependent lookup would not find it among the
// tests. The node id is not printed, so two events that differ just in their node look alike in a
// failure message.
void PrintTo(const Event& event, std::ostream* out) {
    *out << "{kind " << static_cast<int>(event.kind) << ", state " << event.state << " " << event.on
         << ", offset " << event.offset << ", length " << event.length << ", \"" << event.text
         << "\"}";
}
}  // namespace kavri::a11y

namespace kavri::testing {
namespace {

// Asked anew on each call instead of being kept by the tests, so that a check made after a frame
// reads what is published by then.
const a11y::Tree& tree() {
    return accessibility().published();
}

// Every control of the published tree, in reading order, without its passing states.
std::vector<Row> controls() {
    constexpr std::uint32_t kCompared = a11y::Enabled | a11y::Focusable | a11y::Editable |
                                        a11y::Checked | a11y::Selected | a11y::MultiLine;
    std::vector<Row> rows;
    for (const Node& node : tree().nodes) {
        // Labels, the dialog and the status line drop out here. A disabled button stays, since it
        // is still marked Focusable.
        if (!node.has(a11y::Focusable)) continue;
        rows.push_back({node.role, node.name, node.value, node.states & kCompared});
    }
    return rows;
}

// The control named `name` (its label has the name too).
const Node& node_named(std::string_view name) {
    const auto& nodes = tree().nodes;
    // The first match in tree order wins. On the keystore page "Create keystore" is the name of
    // both a tab and a button, and the tab comes first.
    const auto at = std::ranges::find_if(
        nodes, [&](const Node& node) { return node.name == name && node.role != Role::Label; });
    const Node* found = at != nodes.end() ? &*at : nullptr;
    if (found == nullptr) {
        ADD_FAILURE() << "no node named " << name;
        static const Node none;
        return none;
    }
    return *found;
}

std::string focus_name() {
    // No focus at all is told apart from a focused control without a name, which would give an
    // empty string.
    const Node* focus = tree().focus();
    return focus != nullptr ? focus->name : std::string("(none)");
}

TEST(AccessibilityTreeTest, EveryControlOfTheTermsAndBothPagesHasItsRoleNameValueAndStates) {
    Harness h;
    h.frames(2);
    // The dialog is the root of the tree while the terms are shown, and its name is the title that
    // is read out.
    EXPECT_EQ(tree().nodes.front().role, Role::Dialog);
    EXPECT_EQ(tree().nodes.front().name, "Before You Continue");
    EXPECT_EQ(controls(), (std::vector<Row>{
                              {Role::Link, "REST API Documentation - Certificates", "", kControl},
                              {Role::Button, "I agree", "", kControl},
                              {Role::Button, "I decline", "", kControl},
                          }));
    // The focus does not start at the first control in reading order: the link comes before this
    // button.
    EXPECT_EQ(focus_name(), "I agree");

    h.accept_terms();
    // A fixed folder lets the Output Folder row below be written out in full.
    h.app.csr_form.output_dir = "/tmp/out";
    h.frames(2);
    const std::vector<Row> tabs_on_request{
        {Role::PageTab, "Generate CSR", "", kControl | a11y::Selected},
        {Role::PageTab, "Create keystore", "", kControl},
    };
    // The tabs come before the fields of either page, so the expected rows start with them and the
    // page's own controls are appended.
    std::vector<Row> request = tabs_on_request;
    // The choices of Key Size have rows although the combo box has not been opened. Selected on
    // "4096 bits" agrees with the value of the combo box itself.
    request.insert(request.end(), {
                                      {Role::Text, "Common Name (CN)", "", kField},
                                      {Role::Text, "Organisational Unit (OU)", "", kField},
                                      {Role::Text, "Organisation Name (O) *", "", kField},
                                      {Role::Text, "Organisation Identifier *", "", kField},
                                      {Role::Text, "Country (C) *", "SE", kField},
                                      {Role::ComboBox, "Key Size", "4096 bits", kControl},
                                      {Role::ListItem, "2048 bits", "", kControl},
                                      {Role::ListItem, "3072 bits", "", kControl},
                                      {Role::ListItem, "4096 bits", "", kControl | a11y::Selected},
                                      {Role::CheckBox, "Password-protect private key", "",
                                       kControl | a11y::Checked},
                                      {Role::Password, "Password", "", kField},
                                      {Role::Password, "Confirm Password", "", kField},
                                      {Role::Text, "Output Folder", "/tmp/out", kField},
                                      {Role::Button, "Browse...", "", kControl},
                                      {Role::Text, "File Name Prefix", "", kField},
                                      // Disabled until the mandatory fields are filled.
                                      {Role::Button, "Generate Key and CSR", "", kFocusable},
                                      {Role::Button, "Reset Form", "", kControl},
                                  });
    EXPECT_EQ(controls(), request);
    EXPECT_EQ(node_named("Common Name (CN)").description, "Example: Document signing service");
    EXPECT_EQ(node_named("Key Size").role, Role::ComboBox);
    // A field points at its label by id, which is looked up in the same tree. Both carry the same
    // text, which is why node_named passes over labels.
    const Node* label = tree().find(node_named("Country (C) *").labelled_by);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->role, Role::Label);
    EXPECT_EQ(label->name, "Country (C) *");
    // Found by role, because an empty status line has no name to search for.
    const Node* status = nullptr;
    for (const Node& node : tree().nodes) {
        if (node.role == Role::StatusBar) status = &node;
    }
    ASSERT_NE(status, nullptr) << "the status line is in the tree while empty";
    EXPECT_EQ(status->name, "");

    h.click("Create keystore");
    h.frames(2);
    // The key path is taken from the application, so the row holds whatever the form starts with.
    // The two certificate fields differ from the other text fields by MultiLine.
    std::vector<Row> keystore{
        {Role::PageTab, "Generate CSR", "", kControl},
        {Role::PageTab, "Create keystore", "", kControl | a11y::Selected},
        {Role::Text, "Private Key File *", h.app.keystore_key_path, kField},
        {Role::Button, "Browse...", "", kControl},
        {Role::Password, "Private Key Password *", "", kField},
        {Role::Text, "Signed Certificate *", "", kField | a11y::MultiLine},
        {Role::Text, "Root CA and Intermediate Certificate *", "", kField | a11y::MultiLine},
        {Role::Button, "Create keystore", "", kControl},
        {Role::Button, "Load certificates from file...", "", kControl},
    };
    EXPECT_EQ(controls(), keystore);
    // rfind with position 0 can match at the very start only, so this tests the beginning of the
    // description and leaves its remainder open.
    EXPECT_EQ(node_named("Signed Certificate *").description.rfind("PEM encoded certificate", 0),
              0u);
}

TEST(AccessibilityTreeTest, EveryInteractiveItemTheToolkitRegisteredHasANode) {
    Harness h;
    // An item and its node share one id, so the toolkit's own record of a frame can be checked
    // against the tree without a list of names.
    const auto check = [&](const char* where) {
        SCOPED_TRACE(where);
        int checked = 0;
        for (const RecordedItem& item : h.items()) {
            // Windows (the page's scroll area, popups) register themselves as items too.
            if (item.id == 0 || ImGui::FindWindowByID(item.id) != nullptr) continue;
            ++checked;
            EXPECT_NE(tree().find(item.id), nullptr)
                << "item " << item.id << " in " << item.window << " has no node";
        }
        // Keeps the check from passing on an empty page: at least three items must have been
        // compared, and the terms alone have a link and two buttons.
        EXPECT_GT(checked, 2);
    };
    h.frames(2);
    check("terms");
    h.accept_terms();
    // An empty result is enough to have the result card drawn, which adds its widgets to the items
    // compared.
    h.app.last_generation = GenerationResult{};
    h.frames(2);
    check("request page with its result");
    // The harness addresses widgets by toolkit label, here "##key_size", while the tree calls the
    // same control "Key Size".
    h.click("##key_size");
    h.frames(2);
    check("request page with the key sizes open");
    // Closes the list before the tab is clicked, since a click outside an open popup is spent on
    // closing it.
    h.press(ImGuiKey_Escape);
    h.click("Create keystore");
    h.app.keystore_result = KeystoreResult{};
    h.frames(2);
    check("keystore page with its result");
}

TEST(AccessibilityTreeTest, APasswordShowsItsLengthButNeverItsText) {
    Harness h;
    h.accept_terms();
    const std::string secret = "s3cr\xC3\xA9t-pass";  // 11 code points, 12 bytes
    // One password is typed and the other is set by request, so that both ways into a masked field
    // are covered.
    h.type_into("##password", secret);
    accessibility().queue({RequestKind::SetText, node_named("Confirm Password").id, secret});
    h.frames(2);
    EXPECT_EQ(h.app.csr_form.confirm_password.c_str(), secret);
    for (const char* name : {"Password", "Confirm Password"}) {
        SCOPED_TRACE(name);
        const Node& field = node_named(name);
        EXPECT_EQ(field.role, Role::Password);
        // The length counts code points, so the two-byte letter counts once and 12 bytes give 11.
        EXPECT_EQ(field.text_length, 11);
        EXPECT_EQ(field.value, "");
    }
    // Searching for the first four characters also finds a text that was cut off or changed
    // further on.
    const auto holds_secret = [&](const std::string& text) {
        return text.find("s3cr") != std::string::npos;
    };
    for (const Node& node : tree().nodes) {
        EXPECT_FALSE(holds_secret(node.name) || holds_secret(node.value) ||
                     holds_secret(node.description))
            << node.name;
    }
    // The test has drained no events before this, so the sum covers both fields: 11 code points
    // typed and 11 set make 22.
    int inserted = 0;
    for (const Event& event : accessibility().take_events()) {
        EXPECT_FALSE(holds_secret(event.text));
        if (event.kind == EventKind::TextInserted) inserted += event.length;
    }
    EXPECT_EQ(inserted, 22) << "both fields' growth is told by length";
}

// The events a screen reader hears for one field while it is edited.
TEST(AccessibilityTreeTest, AScriptedEditIsToldAsFocusInsertionsCaretMovesAndDeletion) {
    Harness h;
    h.accept_terms();
    const ImGuiID field = node_named("Organisation Name (O) *").id;
    // Throws away what was told while the terms were accepted, so that the list below starts with
    // the click.
    accessibility().take_events();
    h.click("##organization");
    // The literal is split because a hexadecimal escape takes in every hex digit after it:
    // "\xA9ab" would be read as one escape, not as a byte and two letters.
    h.type(
        "\xC3\xA9"
        "ab");
    // The text has its accented letter at offset 0, "a" at 1 and "b" at 2, with the caret at 3.
    // The arrow moves the caret to 2, Backspace deletes the "a" at offset 1, and the caret ends at
    // 1.
    h.press(ImGuiKey_LeftArrow);
    h.press(ImGuiKey_Backspace);
    h.press(ImGuiKey_Tab);
    std::vector<Event> heard;
    for (Event& event : accessibility().take_events()) {
        // Tab also moves the focus to another control, whose events would otherwise mix with those
        // of this field.
        if (event.node == field) heard.push_back(std::move(event));
    }
    const auto focus = [&](bool on) {
        Event made;
        made.kind = EventKind::StateChanged;
        made.node = field;
        made.state = a11y::Focused;
        made.on = on;
        return made;
    };
    // Builds a text or caret event. A caret move carries its new position in offset and has length
    // 0.
    const auto text = [&](EventKind kind, int offset, int length, std::string inserted = {}) {
        Event made;
        made.kind = kind;
        made.node = field;
        made.offset = offset;
        made.length = length;
        made.text = std::move(inserted);
        return made;
    };
    Event focused;
    focused.kind = EventKind::FocusChanged;
    focused.node = field;
    // The order is part of what is checked: an insertion or deletion is told before the caret move
    // it causes, as the new caret position refers to the changed text.
    EXPECT_EQ(heard, (std::vector<Event>{
                         text(EventKind::CaretMoved, 0, 0),
                         focus(true),
                         focused,
                         // The three characters arrive in one frame, counted in code points.
                         text(EventKind::TextInserted, 0, 3,
                              "\xC3\xA9"
                              "ab"),
                         text(EventKind::CaretMoved, 3, 0),
                         text(EventKind::CaretMoved, 2, 0),
                         text(EventKind::TextDeleted, 1, 1, "a"),
                         text(EventKind::CaretMoved, 1, 0),
                         focus(false),
                     }));
}

TEST(AccessibilityRequestTest, PressSetTextAndChoiceWorkTheControlsAtTheNextFrame) {
    Harness h;
    h.frames(2);
    accessibility().queue({RequestKind::Press, node_named("I agree").id, {}});
    EXPECT_FALSE(h.app.terms_accepted) << "a request waits for the next frame";
    h.frame();
    EXPECT_TRUE(h.app.terms_accepted);
    h.frames(2);

    // Three requests wait in the queue together and are all carried out within the two frames. The
    // key size is pressed without opening the combo box first.
    accessibility().queue({RequestKind::SetText, node_named("Common Name (CN)").id, "Reader"});
    accessibility().queue({RequestKind::Press, node_named("2048 bits").id, {}});
    accessibility().queue({RequestKind::Press, node_named("Password-protect private key").id, {}});
    h.frames(2);
    EXPECT_EQ(h.app.csr_form.common_name, "Reader");
    EXPECT_EQ(h.app.csr_form.key_size, 2048u);
    EXPECT_FALSE(h.app.csr_form.encrypt_private_key);
    EXPECT_EQ(node_named("Common Name (CN)").value, "Reader");
    EXPECT_EQ(node_named("Key Size").value, "2048 bits");
    // Asks the tree directly, because node_named would record a failure for a name that is rightly
    // absent.
    EXPECT_EQ(tree().named("Password"), nullptr) << "hidden rows leave the tree";

    // A text set while the field is being edited replaces the edit.
    h.click("##organization");
    h.type("typed");
    accessibility().queue({RequestKind::SetText, node_named("Organisation Name (O) *").id, "Set"});
    h.frames(2);
    EXPECT_EQ(h.app.csr_form.organization, "Set");

    // Focus moves the keyboard without pressing anything; the typing that follows goes to this
    // field without a click.
    accessibility().queue({RequestKind::Focus, node_named("Country (C) *").id, {}});
    h.frames(2);
    EXPECT_EQ(focus_name(), "Country (C) *");
    h.type("SE");
    EXPECT_EQ(h.app.csr_form.country, "SE");

    accessibility().queue({RequestKind::Press, node_named("Create keystore").id, {}});
    h.frames(2);
    EXPECT_EQ(h.app.mode, AppMode::CreateKeystore);
}

// Tab reaches every control in reading order and Shift+Tab goes back; Space and Return press the
// focused control, the arrows choose in the combo box.
TEST(TabRingTest, TabVisitsEveryControlInReadingOrderAndTheKeysActOnTheFocus) {
    Harness h;
    h.frames(2);
    std::vector<std::string> visited;
    for (int i = 0; i < 3; ++i) {
        h.press(ImGuiKey_Tab);
        visited.push_back(focus_name());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"I decline",
                                                 "REST API Documentation - "
                                                 "Certificates",
                                                 "I agree"}));
    h.press(ImGuiKey_Tab, Harness::kShift);
    EXPECT_EQ(focus_name(), "REST API Documentation - Certificates");
    // The harness records the address in opened_urls, where the test can count it.
    h.press(ImGuiKey_Enter);
    EXPECT_EQ(h.opened_urls.size(), 1u);
    h.press(ImGuiKey_Tab);
    h.press(ImGuiKey_Space);
    ASSERT_TRUE(h.app.terms_accepted);
    h.frames(2);

    EXPECT_EQ(focus_name(), "Generate CSR") << "the menu bar has the keys after the terms";
    visited.clear();
    // Together with "Generate CSR", where the focus starts, the 14 stops make a ring of 15. The
    // key sizes are not stops of their own, although the tree marks them Focusable.
    for (int i = 0; i < 14; ++i) {
        h.press(ImGuiKey_Tab);
        visited.push_back(focus_name());
    }
    EXPECT_EQ(visited,
              (std::vector<std::string>{
                  "Create keystore", "Common Name (CN)", "Organisational Unit (OU)",
                  "Organisation Name (O) *", "Organisation Identifier *", "Country (C) *",
                  "Key Size", "Password-protect private key", "Password", "Confirm Password",
                  "Output Folder", "Browse...", "File Name Prefix", "Reset Form"}))
        << "the disabled Generate button is passed over";
    h.press(ImGuiKey_Tab);
    EXPECT_EQ(focus_name(), "Generate CSR") << "the ring closes";
    // Two steps back from "Generate CSR" pass "Reset Form" and reach the prefix field.
    h.press(ImGuiKey_Tab, Harness::kShift);
    h.press(ImGuiKey_Tab, Harness::kShift);
    EXPECT_EQ(focus_name(), "File Name Prefix");
    h.type("typed");
    EXPECT_EQ(h.app.csr_form.file_prefix, "typed");

    // Six steps back from the prefix: Browse, Output Folder, both passwords, the check box and
    // then Key Size. The assertion stops the test here, since the arrows would otherwise act on
    // some other control.
    for (int i = 0; i < 6; ++i) h.press(ImGuiKey_Tab, Harness::kShift);
    ASSERT_EQ(focus_name(), "Key Size");
    h.press(ImGuiKey_UpArrow);
    EXPECT_EQ(h.app.csr_form.key_size, 3072u);
    // The choices run 2048, 3072, 4096. The first press goes from 3072 to 2048, and the second
    // finds no smaller choice and must not wrap round to 4096.
    h.press(ImGuiKey_UpArrow);
    h.press(ImGuiKey_UpArrow);
    EXPECT_EQ(h.app.csr_form.key_size, 2048u) << "the first choice stays";
    EXPECT_EQ(focus_name(), "Key Size");
    // The check box follows Key Size in the ring. It starts ticked, so one Space clears it, and
    // the focus stays on it.
    h.press(ImGuiKey_Tab);
    h.press(ImGuiKey_Space);
    EXPECT_FALSE(h.app.csr_form.encrypt_private_key);
    EXPECT_EQ(focus_name(), "Password-protect private key");
}

}  // namespace
}  // namespace kavri::testing
