#pragma once
// Building control trees from skin XML, and the factory of control classes.
#include <map>

#include "platform/duilib/ui_control.h"

namespace pugi {
class xml_node;
}

namespace DuiLib {

class CPaintManagerUI;

// Creates controls for element names the library does not know.
class IDialogBuilderCallback {
public:
    virtual CControlUI* CreateControl(const CDuiString& className) = 0;

protected:
    ~IDialogBuilderCallback() = default;
};

// The process-wide table of control classes by element name (names compare without regard to
// letter case). The library's own classes are registered from the start; the program adds its
// custom controls with RegistControl.
class CControlFactory {
public:
    using CreateClass = CControlUI* (*)();

    static CControlFactory* GetInstance();
    // Registers (or replaces) the creation function of an element name.
    void RegistControl(const CDuiString& className, CreateClass creator);
    // A new control of that class, or null for an unknown name.
    CControlUI* CreateControl(const CDuiString& className) const;

private:
    CControlFactory();
    std::map<CDuiString, CreateClass> m_creators; // key: lower-case name
};

// How deeply controls may nest in one skin; real skins stay far below it.
constexpr int kMaxSkinDepth = 256;

class CDialogBuilder {
public:
    // Builds the control tree of a skin: xml is a file name in the resource folder (or XML text
    // starting with '<'). A root "Window" element sets the window attributes, fonts and default
    // attributes of manager and holds the root control; any other root element is the root
    // control itself. Element classes are looked up in this order: callback, the manager's
    // window (CPaintManagerUI::GetBuilderCallback, when it is another object), the control
    // factory. Unknown elements are skipped with their contents. The tree is not initialised;
    // adding it to a container or attaching it to the manager does that. Null when the file is
    // missing or not well-formed, when controls nest deeper than kMaxSkinDepth levels (logged),
    // or when no control was built.
    CControlUI* Create(const CDuiString& xml, const CDuiString& type = CDuiString(),
                       IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                       CControlUI* parent = nullptr);

private:
    CControlUI* CreateByName(const CDuiString& name) const;
    // Builds the controls of node's children under parent; depth is the level they are on.
    CControlUI* Parse(const pugi::xml_node& node, CControlUI* parent, int depth);
    void ApplyWindowElement(const pugi::xml_node& window);

    IDialogBuilderCallback* m_pCallback = nullptr;
    CPaintManagerUI* m_pManager = nullptr;
    bool m_bTooDeep = false;
};

} // namespace DuiLib
