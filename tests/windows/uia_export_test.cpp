// The UI Automation providers, called directly in this process: what a screen reader on Windows
// reads of each control, how it walks the tree, what its patterns do, and what is told when the
// tree changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "logic/platform/win/wide.h"
#include "ui/platform/win/com.h"
#include "ui/platform/win/uia_export_win.h"

namespace kavri::testing {
namespace {

using a11y::Node;
using a11y::Request;
using a11y::RequestKind;
using a11y::Role;
using platform::win::ComPtr;
using platform::win::UiaExport;
namespace uia = platform::win::uia;

// The states of an ordinary usable control. Nodes that should read as disabled, unfocusable or
// off-screen spell out their states instead and leave the matching bit out.
constexpr std::uint32_t kShownControl = a11y::Enabled | a11y::Focusable | a11y::Showing;

// Ids as the widget layer makes them: hashes, so any 32-bit value.
enum : ImGuiID {
    kPage = 0x1001,
    kNameLabel = 0x1002,
    kNameField = 0x1003,
    kPassword = 0x1004,
    kGenerate = 0x1005,
    kSave = 0x1006,
    kAgree = 0x1007,
    kKeySize = 0x1008,
    kBits2048 = 0x1009,
    kBits4096 = 0x100a,
    kLink = 0x100b,
    kStatus = 0x100c,
    kTabs = 0x0f00,
    kRequestTab = 0x0f01,
    // Has its top bit set, so it turns negative when it travels as a signed int in a runtime id.
    // The walking test casts it back to check that no bit is lost.
    kKeystoreTab = 0xf0000f02,
};

// The parent is an index into the tree's node list, not an id, and -1 puts the node directly under
// the window. Without a rectangle the node has an empty one, so a point lookup should not land on
// it.
Node node(ImGuiID id, int parent, Role role, std::string name, std::uint32_t states,
          a11y::Rect rect = {}) {
    Node n;
    n.id = id;
    n.parent = parent;
    n.role = role;
    n.name = std::move(name);
    n.states = states;
    n.rect = rect;
    return n;
}

// A page like the request page, with one of each control.
a11y::Tree page_tree() {
    // Parents are given as literal positions, so the order of the pushes matters: the tab list is
    // 0, the page is 3 and the combo box is 10. A node inserted earlier shifts these, and the
    // literals below must move with it.
    a11y::Tree tree;
    auto& n = tree.nodes;
    n.push_back(node(kTabs, -1, Role::PageTabList, "Pages", a11y::Enabled | a11y::Showing));
    n.push_back(node(kRequestTab, 0, Role::PageTab, "Request", kShownControl | a11y::Selected));
    n.push_back(node(kKeystoreTab, 0, Role::PageTab, "Keystore", kShownControl));
    n.push_back(
        node(kPage, -1, Role::Panel, "Request", a11y::Enabled | a11y::Showing, {0, 30, 800, 570}));
    n.push_back(node(kNameLabel, 3, Role::Label, "Common name", a11y::Enabled | a11y::Showing,
                     {10, 40, 100, 20}));
    Node field = node(kNameField, 3, Role::Text, "Common name",
                      kShownControl | a11y::Editable | a11y::Focused, {120, 40, 300, 20});
    field.value = "example.org";
    // Matches the value: "example.org" has 11 characters.
    field.text_length = 11;
    // Unlike the parent, the label is named by its id, so it stays right when positions shift.
    field.labelled_by = kNameLabel;
    field.description = "The name the request is for";
    n.push_back(field);
    Node password = node(kPassword, 3, Role::Password, "Password", kShownControl | a11y::Editable);
    password.text_length = 7;
    // The tree never carries a password's text; the export must not depend on that.
    password.value = "hunter2";
    n.push_back(password);
    n.push_back(node(kGenerate, 3, Role::Button, "Generate", kShownControl, {10, 100, 200, 30}));
    // Lacks the Enabled bit but keeps Focusable: the one disabled control, used to check that
    // Invoke is refused and that the two states are read apart.
    n.push_back(node(kSave, 3, Role::Button, "Save", a11y::Focusable | a11y::Showing));
    n.push_back(node(kAgree, 3, Role::CheckBox, "I agree", kShownControl | a11y::Checked));
    Node combo = node(kKeySize, 3, Role::ComboBox, "Key size", kShownControl);
    combo.value = "2048 bits";
    n.push_back(combo);
    // Both choices hang under the combo box at position 10 and lack the Showing bit, as in a
    // closed list. The selected one is what the selection pattern reports and what Collapse
    // presses.
    n.push_back(node(kBits2048, 10, Role::ListItem, "2048 bits",
                     a11y::Enabled | a11y::Focusable | a11y::Selected));
    n.push_back(node(kBits4096, 10, Role::ListItem, "4096 bits", a11y::Enabled | a11y::Focusable));
    n.push_back(node(kLink, 3, Role::Link, "Documentation", kShownControl));
    // Without the Showing bit, so that the off-screen property has a node for which it reads true.
    n.push_back(node(kStatus, 3, Role::StatusBar, "Ready", a11y::Enabled));
    return tree;
}

// The tree without the nodes `ids` (leaves), its parents' indices kept right.
a11y::Tree without(const a11y::Tree& tree, const std::vector<ImGuiID>& ids) {
    a11y::Tree kept;
    // Maps each old position to its new one, with -1 for a dropped node. Dropping kSave at 8 moves
    // the combo box from 10 to 9, so the parent of its two choices becomes 9 as well.
    std::vector<int> moved(tree.nodes.size(), -1);
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        if (std::ranges::find(ids, tree.nodes[i].id) != ids.end()) continue;
        moved[i] = static_cast<int>(kept.nodes.size());
        Node copy = tree.nodes[i];
        // Reads an entry filled in earlier in this loop, so a parent must come before its children
        // in the list. Dropping a node that has children would leave them with parent -1, directly
        // under the window, hence leaves only.
        if (copy.parent >= 0) copy.parent = moved[static_cast<std::size_t>(copy.parent)];
        kept.nodes.push_back(copy);
    }
    return kept;
}

// The id must be in the tree, as the position is used without a check. The reference is good until
// the node list grows or is replaced, so use it at once, as the tests do.
Node& in(a11y::Tree& tree, ImGuiID id) {
    return tree.nodes[static_cast<std::size_t>(tree.index_of(id))];
}

// Builds an event by hand, because publish is given the events along with the tree and the tests
// choose both. The parent is passed for children added or removed and stays 0 otherwise.
a11y::Event change(a11y::EventKind kind, ImGuiID id, ImGuiID parent = 0) {
    a11y::Event event;
    event.kind = kind;
    event.node = id;
    event.parent = parent;
    return event;
}

// The state is the single bit that changed and `on` its new value. The tree passed to publish must
// already show the same change.
a11y::Event state_change(ImGuiID id, std::uint32_t state, bool on) {
    a11y::Event event = change(a11y::EventKind::StateChanged, id);
    event.state = state;
    event.on = on;
    return event;
}

// What the export told UI Automation, one line each.
struct Told {
    std::string what;
    // Compared by address, so an expected line names the very object that was told about. No
    // reference is held, and the pointer is not to be called through.
    IRawElementProviderSimple* element;
    bool operator==(const Told&) const = default;
};

// Strings come back in quotes so that an empty string, read as two quotes, differs from a VARIANT
// without a value, read as the word empty. A null BSTR is a valid empty string and reads the same
// as one.
std::string text_of(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
            return "empty";
        case VT_BSTR:
            return "\"" + platform::win::utf8_from_wide(v.bstrVal != nullptr ? v.bstrVal : L"") +
                   "\"";
        case VT_BOOL:
            return v.boolVal != VARIANT_FALSE ? "true" : "false";
        case VT_I4:
            return std::to_string(v.lVal);
        default:
            return "type " + std::to_string(v.vt);
    }
}

// GoogleTest finds this by argument lookup and uses it in failure messages, which then show the
// text and address in place of raw bytes.
void PrintTo(const Told& told, std::ostream* out) {
    *out << "{" << told.what << ", " << told.element << "}";
}

// Stands in for UI Automation on the receiving end: each call the export makes becomes one line,
// in call order, so that a test can compare the whole sequence at once.
class Recorder final : public platform::win::UiaEventSink {
  public:
    bool listening() override { return listening_; }
    void automation_event(IRawElementProviderSimple* element, int event) override {
        told.push_back({"event " + std::to_string(event), element});
    }
    // Keeps just the new value; the old one is left unnamed because no test compares it.
    void property_changed(IRawElementProviderSimple* element, int property, const VARIANT&,
                          const VARIANT& after) override {
        told.push_back({"property " + std::to_string(property) + " " + text_of(after), element});
    }
    void structure_changed(IRawElementProviderSimple* element, int change,
                           std::vector<int> runtime_id) override {
        std::string what = "structure " + std::to_string(change);
        // The runtime id follows the change number part by part: change 0 with the parts 3 and
        // 8192 gives "structure 0 3 8192".
        for (const int part : runtime_id) what += " " + std::to_string(part);
        told.push_back({what, element});
    }
    void disconnect(IRawElementProviderSimple* element) override {
        told.push_back({"disconnect", element});
    }

    // Starts as true, and a test clears it to play a system where no client listens for events.
    bool listening_ = true;
    std::vector<Told> told;
};

// Gives each test a fresh export over page_tree(), with the window focused and no events told. The
// helpers wrap the COM calls, check that they return S_OK and turn results into values that are
// easy to compare.
class UiaExportTest : public ::testing::Test {
  protected:
    UiaExportTest() : tree_(page_tree()) {
        // The focused control reports keyboard focus while the window has it too, so the window
        // gets it before the tests read anything.
        exported_.set_window_focus(true);
        exported_.publish(tree_, {});
    }

    // Hands out a borrowed pointer. A test that goes on using an element after its node or the
    // export has gone must call AddRef first.
    IRawElementProviderSimple* element(ImGuiID id) {
        IRawElementProviderSimple* found = exported_.element(id);
        EXPECT_NE(found, nullptr) << std::hex << id;
        return found;
    }

    template <class Interface>
    ComPtr<Interface> as(IUnknown* object, const IID& iid) {
        // QueryInterface adds a reference for the caller, and the ComPtr takes charge of it.
        void* out = nullptr;
        EXPECT_EQ(object->QueryInterface(iid, &out), S_OK);
        return ComPtr<Interface>(static_cast<Interface*>(out));
    }

    template <class Pattern>
    ComPtr<Pattern> pattern(ImGuiID id, PATTERNID pattern_id) {
        // The pointer is cast straight to the pattern's interface without another QueryInterface,
        // so the template argument must be the interface that belongs to pattern_id. A wrong pair
        // would compile and call through the wrong function table.
        IUnknown* out = nullptr;
        EXPECT_EQ(element(id)->GetPatternProvider(pattern_id, &out), S_OK);
        EXPECT_NE(out, nullptr) << "no pattern " << pattern_id << " on " << std::hex << id;
        return ComPtr<Pattern>(static_cast<Pattern*>(out));
    }

    std::string property(IRawElementProviderSimple* of, PROPERTYID id) {
        VARIANT v;
        EXPECT_EQ(of->GetPropertyValue(id, &v), S_OK);
        // The text is copied out first, since clearing the VARIANT frees its string or releases
        // its object.
        std::string text = text_of(v);
        ::VariantClear(&v);
        return text;
    }

    ComPtr<IRawElementProviderFragment> fragment(IRawElementProviderSimple* of) {
        return as<IRawElementProviderFragment>(of, IID_IRawElementProviderFragment);
    }

    // The element a step away, as the plain provider (null for none).
    IRawElementProviderSimple* step(IRawElementProviderSimple* from, NavigateDirection direction) {
        IRawElementProviderFragment* to = nullptr;
        // Having no neighbour in that direction is not an error: the call returns S_OK with a null
        // pointer, which ends the sibling loop in the walking test.
        EXPECT_EQ(fragment(from)->Navigate(direction, &to), S_OK);
        if (to == nullptr) return nullptr;
        const ComPtr<IRawElementProviderFragment> held(to);
        const ComPtr<IRawElementProviderSimple> simple =
            as<IRawElementProviderSimple>(to, IID_IRawElementProviderSimple);
        // The references taken here end with the function. Callers use the result for comparing or
        // for the next step while the node is in the tree, relying on the export to keep its one
        // object per node.
        return simple.get();
    }

    // Declared before the export, like the two members below, because members are destroyed in
    // reverse order: the export works with all three and must go first. Tests edit this tree in
    // place and the patterns read the edit without a new publish.
    a11y::Tree tree_;
    std::vector<Request> requests_;
    Recorder recorder_;
    UiaExport exported_{nullptr, "Window title",
                        [this](Request request) { requests_.push_back(std::move(request)); },
                        recorder_};
};

// Gives the form in which text_of shows a string, for comparing with property().
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

TEST_F(UiaExportTest, EachControlIsReadWithItsTypeNameAndStates) {
    struct Row {
        ImGuiID id;
        int control_type;
        const char* name;
        bool password;
        bool enabled;
        bool focus;
        bool focusable;
    };
    // A password is an edit control told apart by its flag, and a disabled button can still be
    // focusable. The tab list, page, label and status bar take no focus.
    const Row rows[] = {
        {kTabs, uia::kTab, "Pages", false, true, false, false},
        {kRequestTab, uia::kTabItem, "Request", false, true, false, true},
        {kPage, uia::kPane, "Request", false, true, false, false},
        {kNameLabel, uia::kText, "Common name", false, true, false, false},
        {kNameField, uia::kEdit, "Common name", false, true, true, true},
        {kPassword, uia::kEdit, "Password", true, true, false, true},
        {kGenerate, uia::kButton, "Generate", false, true, false, true},
        {kSave, uia::kButton, "Save", false, false, false, true},
        {kAgree, uia::kCheckBox, "I agree", false, true, false, true},
        {kKeySize, uia::kComboBox, "Key size", false, true, false, true},
        {kBits4096, uia::kListItem, "4096 bits", false, true, false, true},
        {kLink, uia::kHyperlink, "Documentation", false, true, false, true},
        {kStatus, uia::kStatusBar, "Ready", false, true, false, false},
    };
    // Collected in row order, so the first entry belongs to kTabs. That check has to come before
    // the sort further down.
    std::vector<std::string> automation_ids;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IRawElementProviderSimple* e = element(row.id);
        EXPECT_EQ(property(e, UIA_ControlTypePropertyId), std::to_string(row.control_type));
        EXPECT_EQ(property(e, UIA_NamePropertyId), quoted(row.name));
        EXPECT_EQ(property(e, UIA_IsPasswordPropertyId), row.password ? "true" : "false");
        EXPECT_EQ(property(e, UIA_IsEnabledPropertyId), row.enabled ? "true" : "false");
        EXPECT_EQ(property(e, UIA_HasKeyboardFocusPropertyId), row.focus ? "true" : "false");
        EXPECT_EQ(property(e, UIA_IsKeyboardFocusablePropertyId), row.focusable ? "true" : "false");
        automation_ids.push_back(property(e, UIA_AutomationIdPropertyId));
        ProviderOptions options{};
        EXPECT_EQ(e->get_ProviderOptions(&options), S_OK);
        // With UseComThreading, UI Automation follows COM's threading rules, so a provider made in
        // a single-threaded apartment is called on that apartment's thread.
        EXPECT_EQ(options, ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
    }
    // Stable and distinct: the id's hex digits.
    EXPECT_EQ(automation_ids[0], "\"00000f00\"");
    // adjacent_find compares neighbours only, so equal ids must be brought together first.
    std::ranges::sort(automation_ids);
    EXPECT_EQ(std::ranges::adjacent_find(automation_ids), automation_ids.end());

    EXPECT_EQ(property(element(kNameField), UIA_HelpTextPropertyId),
              "\"The name the request is for\"");
    // A polite live region lets a screen reader speak a changed status without cutting off what it
    // is saying.
    EXPECT_EQ(property(element(kStatus), uia::kLiveSettingProperty),
              std::to_string(uia::kLivePolite));
    EXPECT_EQ(property(element(kStatus), UIA_IsOffscreenPropertyId), "true");
    EXPECT_EQ(property(exported_.root(), UIA_ControlTypePropertyId), std::to_string(uia::kWindow));
    EXPECT_EQ(property(exported_.root(), UIA_NamePropertyId), "\"Window title\"");

    VARIANT label;
    ASSERT_EQ(element(kNameField)->GetPropertyValue(UIA_LabeledByPropertyId, &label), S_OK);
    // The label comes as an object, not as its text. The assertion stops the test before punkVal
    // is read from a VARIANT of another type.
    ASSERT_EQ(label.vt, VT_UNKNOWN);
    EXPECT_EQ(as<IRawElementProviderSimple>(label.punkVal, IID_IRawElementProviderSimple).get(),
              element(kNameLabel));
    ::VariantClear(&label);

    // The focused control has the keyboard only while the window has it.
    exported_.set_window_focus(false);
    EXPECT_EQ(property(element(kNameField), UIA_HasKeyboardFocusPropertyId), "false");
}

TEST_F(UiaExportTest, TheTreeIsWalkedInReadingOrder) {
    IRawElementProviderSimple* root = exported_.root();
    EXPECT_EQ(step(root, NavigateDirection_FirstChild), element(kTabs));
    // The root's children are the nodes with parent -1, so its last child is the page, although
    // the status bar stands last in the list.
    EXPECT_EQ(step(root, NavigateDirection_LastChild), element(kPage));
    EXPECT_EQ(step(root, NavigateDirection_Parent), nullptr);

    std::vector<IRawElementProviderSimple*> walked;
    // Nine of the fifteen nodes are children of the page. The two choices are missing because they
    // belong to the combo box, whose next sibling is therefore the link. The disabled button and
    // the off-screen status bar are still visited.
    for (auto* e = step(element(kPage), NavigateDirection_FirstChild); e != nullptr;
         e = step(e, NavigateDirection_NextSibling)) {
        walked.push_back(e);
    }
    const std::vector<IRawElementProviderSimple*> expected{
        element(kNameLabel), element(kNameField), element(kPassword),
        element(kGenerate),  element(kSave),      element(kAgree),
        element(kKeySize),   element(kLink),      element(kStatus)};
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(step(element(kNameLabel), NavigateDirection_PreviousSibling), nullptr);
    EXPECT_EQ(step(element(kStatus), NavigateDirection_PreviousSibling), element(kLink));
    EXPECT_EQ(step(element(kPage), NavigateDirection_Parent), root);
    EXPECT_EQ(step(element(kBits4096), NavigateDirection_Parent), element(kKeySize));
    EXPECT_EQ(step(element(kKeySize), NavigateDirection_LastChild), element(kBits4096));
    EXPECT_EQ(step(element(kGenerate), NavigateDirection_FirstChild), nullptr);
    // One object per node, the same on every visit.
    EXPECT_EQ(element(kGenerate), exported_.element(kGenerate));

    IRawElementProviderFragmentRoot* fragment_root = nullptr;
    ASSERT_EQ(fragment(element(kGenerate))->get_FragmentRoot(&fragment_root), S_OK);
    const ComPtr<IRawElementProviderFragmentRoot> held_root(fragment_root);
    EXPECT_EQ(as<IRawElementProviderSimple>(fragment_root, IID_IRawElementProviderSimple).get(),
              root);

    SAFEARRAY* runtime_id = nullptr;
    ASSERT_EQ(fragment(element(kKeystoreTab))->GetRuntimeId(&runtime_id), S_OK);
    ASSERT_NE(runtime_id, nullptr);
    int parts[2] = {};
    for (LONG i = 0; i < 2; ++i) ::SafeArrayGetElement(runtime_id, &i, &parts[i]);
    EXPECT_EQ(parts[0], uia::kAppendRuntimeId);
    // The second part is the node's id carried as a signed int; the cast brings back the original
    // 32 bits.
    EXPECT_EQ(static_cast<ImGuiID>(parts[1]), kKeystoreTab);
    ::SafeArrayDestroy(runtime_id);

    UiaRect rect{};
    ASSERT_EQ(fragment(element(kGenerate))->get_BoundingRectangle(&rect), S_OK);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.width, 200);
    EXPECT_EQ(rect.height, 30);

    const auto root_fragment =
        as<IRawElementProviderFragmentRoot>(root, IID_IRawElementProviderFragmentRoot);
    // Looks up the element at a point and returns its plain provider for comparing, or null when
    // nothing is there.
    const auto from_point = [&](double x, double y) {
        IRawElementProviderFragment* found = nullptr;
        EXPECT_EQ(root_fragment->ElementProviderFromPoint(x, y, &found), S_OK);
        const ComPtr<IRawElementProviderFragment> held(found);
        return found != nullptr
                   ? as<IRawElementProviderSimple>(found, IID_IRawElementProviderSimple).get()
                   : nullptr;
    };
    // The innermost: the button, not the page around it.
    EXPECT_EQ(from_point(50, 110), element(kGenerate));
    // The page spans 0 to 800 across and 30 to 600 down, and no control with a rectangle of its
    // own covers this point.
    EXPECT_EQ(from_point(700, 500), element(kPage));
    IRawElementProviderFragment* focus = nullptr;
    ASSERT_EQ(root_fragment->GetFocus(&focus), S_OK);
    const ComPtr<IRawElementProviderFragment> held_focus(focus);
    EXPECT_EQ(as<IRawElementProviderSimple>(focus, IID_IRawElementProviderSimple).get(),
              element(kNameField));
    // Only the root is a fragment root.
    void* not_root = nullptr;
    EXPECT_EQ(element(kPage)->QueryInterface(IID_IRawElementProviderFragmentRoot, &not_root),
              E_NOINTERFACE);
}

TEST_F(UiaExportTest, EachControlOffersItsPatterns) {
    const PATTERNID all[] = {UIA_InvokePatternId,    UIA_ValuePatternId,
                             UIA_TogglePatternId,    UIA_ExpandCollapsePatternId,
                             UIA_SelectionPatternId, UIA_SelectionItemPatternId};
    struct Row {
        ImGuiID id;
        std::vector<PATTERNID> offered;
    };
    const Row rows[] = {
        {kGenerate, {UIA_InvokePatternId}},
        {kLink, {UIA_InvokePatternId}},
        {kRequestTab, {UIA_InvokePatternId, UIA_SelectionItemPatternId}},
        {kTabs, {UIA_SelectionPatternId}},
        {kNameField, {UIA_ValuePatternId}},
        {kPassword, {UIA_ValuePatternId}},
        {kAgree, {UIA_TogglePatternId}},
        {kKeySize, {UIA_ValuePatternId, UIA_ExpandCollapsePatternId, UIA_SelectionPatternId}},
        {kBits2048, {UIA_SelectionItemPatternId}},
        {kNameLabel, {}},
        {kStatus, {}},
    };
    // Tries each of the six patterns on each of the eleven rows, so a pattern offered by mistake
    // fails as surely as a missing one. An unsupported pattern is S_OK with a null pointer, not an
    // error.
    for (const Row& row : rows) {
        for (const PATTERNID id : all) {
            IUnknown* found = nullptr;
            EXPECT_EQ(element(row.id)->GetPatternProvider(id, &found), S_OK);
            const ComPtr<IUnknown> held(found);
            EXPECT_EQ(found != nullptr, std::ranges::find(row.offered, id) != row.offered.end())
                << std::hex << row.id << std::dec << " pattern " << id;
        }
    }
}

// A successful call means that the request was handed to the callback, not that the control has
// changed. Toggling, selecting and expanding all arrive as a press on the node.
TEST_F(UiaExportTest, PatternsQueueRequestsForTheNextFrame) {
    EXPECT_EQ(pattern<uia::IInvokeProvider>(kGenerate, UIA_InvokePatternId)->Invoke(), S_OK);
    EXPECT_EQ(pattern<uia::IInvokeProvider>(kKeystoreTab, UIA_InvokePatternId)->Invoke(), S_OK);
    EXPECT_EQ(pattern<uia::IToggleProvider>(kAgree, UIA_TogglePatternId)->Toggle(), S_OK);
    EXPECT_EQ(pattern<uia::IValueProvider>(kNameField, UIA_ValuePatternId)
                  ->SetValue(L"caf\u00e9.example"),
              S_OK);
    EXPECT_EQ(pattern<uia::IValueProvider>(kPassword, UIA_ValuePatternId)->SetValue(L"s3cret"),
              S_OK);
    EXPECT_EQ(fragment(element(kPassword))->SetFocus(), S_OK);
    EXPECT_EQ(pattern<uia::ISelectionItemProvider>(kBits4096, UIA_SelectionItemPatternId)->Select(),
              S_OK);
    EXPECT_EQ(
        pattern<uia::IExpandCollapseProvider>(kKeySize, UIA_ExpandCollapsePatternId)->Expand(),
        S_OK);
    // Refused: a disabled button, read-only text, focus on a label.
    EXPECT_EQ(pattern<uia::IInvokeProvider>(kSave, UIA_InvokePatternId)->Invoke(),
              uia::kElementNotEnabled);
    // The combo box offers the value pattern for reading, but it lacks the Editable state, so
    // setting text is refused.
    EXPECT_EQ(pattern<uia::IValueProvider>(kKeySize, UIA_ValuePatternId)->SetValue(L"1 bit"),
              uia::kInvalidOperation);
    EXPECT_EQ(fragment(element(kNameLabel))->SetFocus(), uia::kInvalidOperation);

    // Writes each request as kind, node id and text with blanks between. A request without text
    // ends in a blank, and line() below builds the same form.
    const auto kinds = [&] {
        std::vector<std::string> seen;
        for (const Request& r : requests_) {
            seen.push_back(std::to_string(static_cast<int>(r.kind)) + " " + std::to_string(r.node) +
                           " " + r.text);
        }
        return seen;
    };
    const auto line = [](RequestKind kind, ImGuiID id, std::string text = {}) {
        return std::to_string(static_cast<int>(kind)) + " " + std::to_string(id) + " " + text;
    };
    // Eleven calls were made and eight requests are expected: the three refused ones must leave
    // nothing behind. The wide text of the first SetValue arrives as UTF-8.
    EXPECT_EQ(kinds(), (std::vector<std::string>{
                           line(RequestKind::Press, kGenerate),
                           line(RequestKind::Press, kKeystoreTab),
                           line(RequestKind::Press, kAgree),
                           line(RequestKind::SetText, kNameField, "caf\xc3\xa9.example"),
                           line(RequestKind::SetText, kPassword, "s3cret"),
                           line(RequestKind::Focus, kPassword),
                           line(RequestKind::Press, kBits4096),
                           line(RequestKind::Press, kKeySize),
                       }));

    // The open list closes by choosing the current choice again.
    requests_.clear();
    // Opens the list in the tree itself, as the next frame would show it after the press.
    in(tree_, kKeySize).states |= a11y::Expanded;
    auto expand = pattern<uia::IExpandCollapseProvider>(kKeySize, UIA_ExpandCollapsePatternId);
    EXPECT_EQ(expand->Expand(), S_OK);
    EXPECT_EQ(expand->Collapse(), S_OK);
    // Expanding a list that is already open succeeds without a request, so the single press comes
    // from Collapse and goes to the selected choice, kBits2048.
    EXPECT_EQ(kinds(), std::vector<std::string>{line(RequestKind::Press, kBits2048)});
}

TEST_F(UiaExportTest, PatternsReadTheStateLastShown) {
    const auto value = [&](ImGuiID id) {
        BSTR text = nullptr;
        EXPECT_EQ(pattern<uia::IValueProvider>(id, UIA_ValuePatternId)->get_Value(&text), S_OK);
        // COM allows a null BSTR for an empty string, so it is read as one instead of being passed
        // to the conversion.
        std::string read = platform::win::utf8_from_wide(text != nullptr ? text : L"");
        ::SysFreeString(text);
        return read;
    };
    EXPECT_EQ(value(kNameField), "example.org");
    EXPECT_EQ(value(kKeySize), "2048 bits");
    // A password's text is never given, whatever the tree holds.
    EXPECT_EQ(value(kPassword), "");
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // check. The combo box check below gets the same effect from the FALSE left here.
    BOOL read_only = TRUE;
    EXPECT_EQ(
        pattern<uia::IValueProvider>(kPassword, UIA_ValuePatternId)->get_IsReadOnly(&read_only),
        S_OK);
    EXPECT_FALSE(read_only);
    EXPECT_EQ(
        pattern<uia::IValueProvider>(kKeySize, UIA_ValuePatternId)->get_IsReadOnly(&read_only),
        S_OK);
    EXPECT_TRUE(read_only);

    uia::ToggleState toggle = uia::ToggleState_Indeterminate;
    auto check = pattern<uia::IToggleProvider>(kAgree, UIA_TogglePatternId);
    EXPECT_EQ(check->get_ToggleState(&toggle), S_OK);
    EXPECT_EQ(toggle, uia::ToggleState_On);
    // The pattern object was fetched before this edit and must report the new state, which shows
    // that it reads the tree at each call and keeps no copy.
    in(tree_, kAgree).states &= ~a11y::Checked;
    EXPECT_EQ(check->get_ToggleState(&toggle), S_OK);
    EXPECT_EQ(toggle, uia::ToggleState_Off);

    uia::ExpandCollapseState expanded = uia::ExpandCollapseState_LeafNode;
    EXPECT_EQ(pattern<uia::IExpandCollapseProvider>(kKeySize, UIA_ExpandCollapsePatternId)
                  ->get_ExpandCollapseState(&expanded),
              S_OK);
    EXPECT_EQ(expanded, uia::ExpandCollapseState_Collapsed);

    SAFEARRAY* chosen = nullptr;
    ASSERT_EQ(
        pattern<uia::ISelectionProvider>(kKeySize, UIA_SelectionPatternId)->GetSelection(&chosen),
        S_OK);
    LONG last = -1;
    ::SafeArrayGetUBound(chosen, 1, &last);
    // An upper bound of 0 means exactly one element; an empty array would give -1.
    ASSERT_EQ(last, 0);
    IUnknown* first = nullptr;
    LONG at = 0;
    ::SafeArrayGetElement(chosen, &at, &first);
    // SafeArrayGetElement adds a reference to the object it copies out. This releases that one,
    // while destroying the array releases the array's own.
    const ComPtr<IUnknown> held(first);
    EXPECT_EQ(as<IRawElementProviderSimple>(first, IID_IRawElementProviderSimple).get(),
              element(kBits2048));
    ::SafeArrayDestroy(chosen);

    auto item = pattern<uia::ISelectionItemProvider>(kKeystoreTab, UIA_SelectionItemPatternId);
    BOOL selected = TRUE;
    EXPECT_EQ(item->get_IsSelected(&selected), S_OK);
    EXPECT_FALSE(selected);
    IRawElementProviderSimple* container = nullptr;
    EXPECT_EQ(item->get_SelectionContainer(&container), S_OK);
    const ComPtr<IRawElementProviderSimple> held_container(container);
    // The container is the tab's parent in the tree, and it is named even though this tab is not
    // the selected one.
    EXPECT_EQ(container, element(kTabs));
}

TEST_F(UiaExportTest, ARemovedNodesElementIsNoLongerAvailable) {
    // The client is connected but listens for no events: the removed element must still be
    // disconnected, while the structure change goes untold.
    recorder_.listening_ = false;
    exported_.set_connected();
    IRawElementProviderSimple* kept = element(kGenerate);
    IRawElementProviderSimple* gone = element(kSave);
    // Keeps the object alive after the export lets go of it, so that the calls below reach a real
    // object and can check its answer.
    gone->AddRef();
    const ComPtr<IRawElementProviderSimple> held(gone);

    // The tree is replaced before publish, because the event describes a change that the tree
    // already shows.
    tree_ = without(page_tree(), {kSave});
    exported_.publish(tree_, {change(a11y::EventKind::ChildRemoved, kSave, kPage)});

    VARIANT v;
    EXPECT_EQ(gone->GetPropertyValue(UIA_NamePropertyId, &v), uia::kElementNotAvailable);
    EXPECT_EQ(fragment(gone)->SetFocus(), uia::kElementNotAvailable);
    IRawElementProviderFragment* nowhere = nullptr;
    EXPECT_EQ(fragment(gone)->Navigate(NavigateDirection_Parent, &nowhere),
              uia::kElementNotAvailable);
    EXPECT_EQ(exported_.element(kSave), nullptr);
    // Let go of, without a word to clients that do not listen.
    EXPECT_EQ(recorder_.told, (std::vector<Told>{{"disconnect", gone}}));
    // A node that stays keeps its element.
    EXPECT_EQ(exported_.element(kGenerate), kept);
    // With kSave gone, the button's next sibling is the check box that used to follow kSave.
    EXPECT_EQ(step(kept, NavigateDirection_NextSibling), element(kAgree));

    // The node back (the page shown again) is a new element; the old one stays gone.
    tree_ = page_tree();
    exported_.publish(tree_, {change(a11y::EventKind::ChildAdded, kSave, kPage)});
    // The old object is still held here, so its address cannot have been reused and the comparison
    // does prove that a new one was made.
    EXPECT_NE(element(kSave), gone);
    EXPECT_EQ(gone->GetPropertyValue(UIA_NamePropertyId, &v), uia::kElementNotAvailable);
}

TEST_F(UiaExportTest, ChangesAreToldOnceAClientHasAsked) {
    // These are fetched before the change, both to have the elements exist as for a client that
    // has read them and to name them in the expected lines.
    IRawElementProviderSimple* status = element(kStatus);
    IRawElementProviderSimple* agree = element(kAgree);
    IRawElementProviderSimple* password = element(kPassword);
    IRawElementProviderSimple* combo = element(kKeySize);
    // A client has seen the page, and the button that goes.
    element(kPage);
    element(kSave);

    tree_ = without(page_tree(), {kSave});
    in(tree_, kStatus).name = "Done";
    in(tree_, kAgree).states &= ~a11y::Checked;
    in(tree_, kPassword).text_length = 6;
    in(tree_, kKeySize).value = "4096 bits";
    in(tree_, kNameField).states &= ~a11y::Focused;
    in(tree_, kPassword).states |= a11y::Focused;
    constexpr ImGuiID kCard = 0x2000;
    // Added at the end, where it shifts no other node's position. The parent index is looked up in
    // the shortened tree, not taken from the old one.
    tree_.nodes.push_back(node(kCard, tree_.index_of(kPage), Role::Panel, "Result", 0));
    using K = a11y::EventKind;
    // Each event matches an edit made above, and their order sets the order of the expected lines.
    const std::vector<a11y::Event> events{
        change(K::NameChanged, kStatus),       state_change(kAgree, a11y::Checked, false),
        change(K::TextDeleted, kPassword),     change(K::TextInserted, kPassword),
        change(K::ValueChanged, kKeySize),     change(K::ChildAdded, kCard, kPage),
        change(K::ChildRemoved, kSave, kPage), state_change(kPassword, a11y::Focused, true),
        change(K::FocusChanged, kPassword),
    };

    // Before a client has asked for the window nothing is told, but the removed node is let go.
    exported_.publish(tree_, events);
    // Not even a disconnect is told at this stage, unlike in the removal test, where a client was
    // connected.
    EXPECT_EQ(recorder_.told, std::vector<Told>{});
    EXPECT_EQ(exported_.element(kSave), nullptr);

    exported_.set_connected();
    exported_.publish(tree_, events);
    const std::string id = std::to_string(static_cast<int>(kCard));
    // Nine events give eight lines. The status name yields two, a property change and a live
    // region event; the password's deletion and insertion merge into one; and kSave yields none,
    // its element being gone since the first publish.
    const std::vector<Told> expected{
        {"property 30005 \"Done\"", status},
        {"event " + std::to_string(uia::kLiveRegionChangedEvent), status},
        {"property " + std::to_string(uia::kToggleStateProperty) + " 0", agree},
        // One value change for the edit, and a password's without its text.
        {"property 30045 \"\"", password},
        {"property 30045 \"4096 bits\"", combo},
        {"structure 0 3 " + id, exported_.element(kCard)},
        {"property 30008 true", password},
        {"event 20005", password},
    };
    EXPECT_EQ(recorder_.told, expected);
}

TEST_F(UiaExportTest, ElementsOutliveTheExportUnavailable) {
    IRawElementProviderSimple* root = nullptr;
    IRawElementProviderSimple* button = nullptr;
    {
        // Declared before the export, which holds on to it and is destroyed first at the end of
        // this block.
        Recorder recorder;
        UiaExport exported(nullptr, "Window", {}, recorder);
        exported.publish(tree_, {});
        root = exported.root();
        button = exported.element(kGenerate);
        // The extra references carry both objects past the end of the block. The fixture's tree
        // lives on, so the answers below come from the loss of the export, not of the tree.
        root->AddRef();
        button->AddRef();
    }
    const ComPtr<IRawElementProviderSimple> held_root(root);
    const ComPtr<IRawElementProviderSimple> held_button(button);
    VARIANT v;
    EXPECT_EQ(root->GetPropertyValue(UIA_NamePropertyId, &v), uia::kElementNotAvailable);
    IUnknown* invoke = nullptr;
    EXPECT_EQ(button->GetPatternProvider(UIA_InvokePatternId, &invoke), uia::kElementNotAvailable);
    // A failed request must also leave the out pointer null, so that a caller has nothing to
    // release or call.
    EXPECT_EQ(invoke, nullptr);
}

}  // namespace
}  // namespace kavri::testing
