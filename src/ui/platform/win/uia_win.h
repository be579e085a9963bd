#pragma once

// What MinGW-w64's UI Automation headers leave out: the control pattern provider interfaces, the
// control type and event ids, the ids of the patterns' properties, and the functions of
// uiautomationcore.dll (its uiautomationcoreapi.h names a parameter `new` and so cannot be
// included from C++). Declared here as the Windows SDK declares them (same IIDs, same method
// order); the functions come from the import library made from cmake/windows/uiautomationcore.def.

#include "logic/platform/win/windows_api.h"
// windows.h first: the COM headers depend on its declarations.
#include <objbase.h>
#include <oleauto.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

// A UI Automation node, as uiautomationcoreapi.h declares it.
DECLARE_HANDLE(HUIANODE);

extern "C" {
// Windows' own prototypes; the structure change type is passed as its int value.
LRESULT WINAPI UiaReturnRawElementProvider(HWND hwnd, WPARAM wparam, LPARAM lparam,
                                           IRawElementProviderSimple* provider);
HRESULT WINAPI UiaHostProviderFromHwnd(HWND hwnd, IRawElementProviderSimple** provider);
HRESULT WINAPI UiaRaiseAutomationEvent(IRawElementProviderSimple* provider, EVENTID id);
HRESULT WINAPI UiaRaiseAutomationPropertyChangedEvent(IRawElementProviderSimple* provider,
                                                      PROPERTYID id, VARIANT old_value,
                                                      VARIANT new_value);
BOOL WINAPI UiaClientsAreListening(void);
HRESULT WINAPI UiaDisconnectProvider(IRawElementProviderSimple* provider);
HRESULT WINAPI UiaRaiseStructureChangedEvent(IRawElementProviderSimple* provider, int change,
                                             int* runtime_id, int runtime_id_length);
HRESULT WINAPI UiaNodeFromProvider(IRawElementProviderSimple* provider, HUIANODE* node);
BOOL WINAPI UiaNodeRelease(HUIANODE node);
}

namespace kavri::platform::win::uia {

// WM_GETOBJECT's object id for UI Automation, and the first part of a runtime id made by a
// provider.
inline constexpr LONG kRootObjectId = -25;
inline constexpr int kAppendRuntimeId = 3;

// Errors.
inline constexpr HRESULT kElementNotEnabled = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509);

// Control types.
inline constexpr int kButton = 50000;
inline constexpr int kCheckBox = 50002;
inline constexpr int kComboBox = 50003;
inline constexpr int kEdit = 50004;
inline constexpr int kHyperlink = 50005;
inline constexpr int kListItem = 50007;
inline constexpr int kStatusBar = 50017;
inline constexpr int kTab = 50018;
inline constexpr int kTabItem = 50019;
inline constexpr int kText = 50020;
inline constexpr int kGroup = 50026;
inline constexpr int kWindow = 50032;
inline constexpr int kPane = 50033;

// Events.
inline constexpr int kAutomationFocusChangedEvent = 20005;
inline constexpr int kLiveRegionChangedEvent = 20024;

// Properties of the patterns and newer ones (the header lists the element's up to 30068).
inline constexpr int kExpandCollapseStateProperty = 30070;
inline constexpr int kSelectionItemIsSelectedProperty = 30079;
inline constexpr int kToggleStateProperty = 30086;
inline constexpr int kLiveSettingProperty = 30135;
inline constexpr int kIsDialogProperty = 30174;

inline constexpr int kLivePolite = 1;

enum ToggleState { ToggleState_Off = 0, ToggleState_On = 1, ToggleState_Indeterminate = 2 };
enum ExpandCollapseState {
    ExpandCollapseState_Collapsed = 0,
    ExpandCollapseState_Expanded = 1,
    ExpandCollapseState_PartiallyExpanded = 2,
    ExpandCollapseState_LeafNode = 3,
};
enum StructureChangeType {
    StructureChangeType_ChildAdded = 0,
    StructureChangeType_ChildRemoved = 1,
    StructureChangeType_ChildrenInvalidated = 2,
};

// {54fcb24b-e18e-47a2-b4d3-eccbe77599a2}
inline constexpr IID IID_IInvokeProvider = {
    0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
struct IInvokeProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

// {c7935180-6fb3-4201-b174-7df73adbf64a}
inline constexpr IID IID_IValueProvider = {
    0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
struct IValueProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) = 0;
};

// {56d00bd0-c4f4-433c-a836-1a52a57e0892}
inline constexpr IID IID_IToggleProvider = {
    0x56d00bd0, 0xc4f4, 0x433c, {0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92}};
struct IToggleProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState* state) = 0;
};

// {d847d3a5-cab0-4a98-8c32-ecb45c59ad24}
inline constexpr IID IID_IExpandCollapseProvider = {
    0xd847d3a5, 0xcab0, 0x4a98, {0x8c, 0x32, 0xec, 0xb4, 0x5c, 0x59, 0xad, 0x24}};
struct IExpandCollapseProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Expand() = 0;
    virtual HRESULT STDMETHODCALLTYPE Collapse() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(ExpandCollapseState* state) = 0;
};

// {fb8b03af-3bdf-48d4-bd36-1a65793be168}
inline constexpr IID IID_ISelectionProvider = {
    0xfb8b03af, 0x3bdf, 0x48d4, {0xbd, 0x36, 0x1a, 0x65, 0x79, 0x3b, 0xe1, 0x68}};
struct ISelectionProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** selection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* multiple) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* required) = 0;
};

// {2acad808-b2d4-452d-a407-91ff1ad167b2}
inline constexpr IID IID_ISelectionItemProvider = {
    0x2acad808, 0xb2d4, 0x452d, {0xa4, 0x07, 0x91, 0xff, 0x1a, 0xd1, 0x67, 0xb2}};
struct ISelectionItemProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* selected) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_SelectionContainer(IRawElementProviderSimple** container) = 0;
};

}  // namespace kavri::platform::win::uia
