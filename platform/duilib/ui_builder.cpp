/*
 * Turns skin XML into trees of controls. CControlFactory is a process-wide table from lower-cased
 * element names to creation functions, filled with the library's classes on first use.
 * CDialogBuilder::Create loads the XML from text or from a resource file and lets a root Window
 * element configure the paint manager through ApplyWindowElement. Parse then walks the elements
 * recursively: it creates each control through CreateByName, applies the manager's default
 * attributes and then the element's own, and adds the control to its parent container. A nesting
 * depth limit stops the walk at every level and deletes the controls being built.
 */
#include "platform/duilib/ui_builder.h"

#include <QString>
#include <pugixml.hpp>

#include "platform/duilib/ui_container.h"
#include "platform/duilib/ui_edit.h"
#include "platform/duilib/ui_list.h"
#include "platform/duilib/ui_manager.h"
#include "platform/duilib/ui_render.h"
#include "platform/os/codepage.h"

namespace DuiLib {
namespace {

// Converts pugixml's UTF-8 names and values to wide strings; null becomes empty.
CDuiString W(const char* utf8) { return os::Utf8ToWide(utf8 != nullptr ? utf8 : ""); }

// Each instantiation for a control class gives a plain function pointer that fits CreateClass.
template <class T>
CControlUI* Make()
{
    return new T;
}

} // namespace

// ---- CControlFactory ----

CControlFactory::CControlFactory()
{
    // RegistControl stores names lower-cased, so skin elements match whatever their letter case.
    RegistControl(L"Control", &Make<CControlUI>);
    RegistControl(L"Container", &Make<CContainerUI>);
    RegistControl(L"VerticalLayout", &Make<CVerticalLayoutUI>);
    RegistControl(L"HorizontalLayout", &Make<CHorizontalLayoutUI>);
    RegistControl(L"TabLayout", &Make<CTabLayoutUI>);
    RegistControl(L"Label", &Make<CLabelUI>);
    RegistControl(L"Text", &Make<CTextUI>);
    RegistControl(L"Button", &Make<CButtonUI>);
    RegistControl(L"Option", &Make<COptionUI>);
    RegistControl(L"Edit", &Make<CEditUI>);
    RegistControl(L"RichEdit", &Make<CRichEditUI>);
    RegistControl(L"List", &Make<CListUI>);
    RegistControl(L"ListLabelElement", &Make<CListLabelElementUI>);
    RegistControl(L"ListContainerElement", &Make<CListContainerElementUI>);
    RegistControl(L"Combo", &Make<CComboUI>);
}

CControlFactory* CControlFactory::GetInstance()
{
    // Built on the first call, so the built-in classes are registered before any lookup.
    static CControlFactory factory;
    return &factory;
}

void CControlFactory::RegistControl(const CDuiString& className, CreateClass creator)
{
    // An empty name is ignored. A null creator removes the name, so a later CreateControl for it
    // returns null.
    if (className.empty())
        return;
    if (creator == nullptr)
        m_creators.erase(ToLowerName(className));
    else
        m_creators[ToLowerName(className)] = creator;
}

CControlUI* CControlFactory::CreateControl(const CDuiString& className) const
{
    const auto it = m_creators.find(ToLowerName(className));
    // Each hit calls the creation function and so returns a new control.
    return it != m_creators.end() ? it->second() : nullptr;
}

// ---- CDialogBuilder ----

CControlUI* CDialogBuilder::CreateByName(const CDuiString& name) const
{
    // A callback that returns null for a name passes it on to the next source.
    if (m_pCallback != nullptr)
        if (CControlUI* control = m_pCallback->CreateControl(name))
            return control;
    if (m_pManager != nullptr) {
        IDialogBuilderCallback* window = m_pManager->GetBuilderCallback();
        // Skips the window's callback when it is the same object as m_pCallback, which has already
        // declined the name.
        if (window != nullptr && window != m_pCallback)
            if (CControlUI* control = window->CreateControl(name))
                return control;
    }
    return CControlFactory::GetInstance()->CreateControl(name);
}

void CDialogBuilder::ApplyWindowElement(const pugi::xml_node& window)
{
    if (m_pManager == nullptr)
        return;
    // Every attribute of the Window element goes to the manager as a window attribute.
    for (const pugi::xml_attribute& attr : window.attributes())
        m_pManager->SetWindowAttribute(W(attr.name()), W(attr.value()));
    for (const pugi::xml_node& child : window.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const CDuiString name = W(child.name());
        if (EqualsNoCase(name, L"Font")) {
            const pugi::xml_attribute id = child.attribute("id");
            const pugi::xml_attribute size = child.attribute("size");
            // A Font without an id gets -1 and one without a size gets 12. Missing bold,
            // underline, italic or default attributes read as false.
            m_pManager->AddFont(id ? ParseInt(W(id.value())) : -1, W(child.attribute("name").value()),
                                size ? ParseInt(W(size.value())) : 12, child.attribute("bold").as_bool(),
                                child.attribute("underline").as_bool(), child.attribute("italic").as_bool(),
                                child.attribute("default").as_bool());
        } else if (EqualsNoCase(name, L"Default")) {
            // Stores per-class default attribute lists, which Parse applies to each control of
            // that class before the control's own attributes.
            m_pManager->AddDefaultAttributeList(W(child.attribute("name").value()),
                                                W(child.attribute("value").value()));
        }
    }
}

CControlUI* CDialogBuilder::Parse(const pugi::xml_node& node, CControlUI* parent, int depth)
{
    CControlUI* first = nullptr;
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const CDuiString className = W(child.name());
        // Font and Default are window settings handled by ApplyWindowElement, never controls.
        if (EqualsNoCase(className, L"Font") || EqualsNoCase(className, L"Default"))
            continue;
        // Checked only once an element that could be a control is seen, so an empty container at
        // the limit does not trip it. The flag makes every level above return as well.
        if (depth > kMaxSkinDepth) {
            m_bTooDeep = true;
            return nullptr;
        }
        CControlUI* control = CreateByName(className);
        // An unknown name drops the element together with all its children, because Parse does not
        // descend into it.
        if (control == nullptr)
            continue;
        if (m_pManager != nullptr) {
            // Defaults are applied first, so an attribute written on the element overrides the
            // same one in the default list.
            const CDuiString defaults = m_pManager->GetDefaultAttributeList(className);
            if (!defaults.empty())
                control->ApplyAttributeList(defaults);
        }
        for (const pugi::xml_attribute& attr : child.attributes())
            control->SetAttribute(W(attr.name()), W(attr.value()));
        if (auto* container = dynamic_cast<CContainerUI*>(control))
            Parse(child, container, depth + 1);
        // Set by the recursive call when a descendant nests too deep.
        if (m_bTooDeep) {
            delete control;
            if (parent == nullptr)
                delete first; // a root of our own; under a parent the built items are its
            return nullptr;
        }

        if (parent != nullptr) {
            auto* container = dynamic_cast<CContainerUI*>(parent);
            // A parent that is not a container, or that refuses the control, leaves the control
            // with no owner, so it is deleted.
            if (container == nullptr || !container->Add(control)) {
                delete control;
                continue;
            }
        } else if (first != nullptr) {
            // Only one root control; a second one at the top has no place.
            delete control;
            continue;
        }
        // Under a parent this is the first child added; at the top it is the single root control.
        if (first == nullptr)
            first = control;
    }
    return first;
}

CControlUI* CDialogBuilder::Create(const CDuiString& xml, const CDuiString& type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent)
{
    (void)type;
    m_pCallback = callback;
    m_pManager = manager;
    m_bTooDeep = false;
    pugi::xml_document doc;
    pugi::xml_parse_result result;
    // Text beginning with '<' is the XML itself and is converted to UTF-8 for pugixml; anything
    // else names a resource file.
    if (!xml.empty() && xml.front() == L'<') {
        result = doc.load_string(os::WideToUtf8(xml).c_str());
    } else {
        const std::string path = CPaintManagerUI::ResolveResource(xml);
        // A resource name that cannot be resolved ends the build with null before anything is
        // parsed.
        if (path.empty())
            return nullptr;
        result = doc.load_file(path.c_str());
    }
    if (!result)
        return nullptr;
    pugi::xml_node root = doc.document_element();
    const bool window = EqualsNoCase(W(root.name()), L"Window");
    if (window)
        ApplyWindowElement(root);
    // With a Window root the controls are its children. Otherwise the document's children are
    // parsed, so the root element itself becomes the root control at level 1.
    CControlUI* built = Parse(window ? root : doc, parent, 1);
    if (m_bTooDeep) {
        // Only the first 200 characters go to the log, because xml may be the whole text of a
        // skin.
        const CDuiString shown = xml.size() > 200 ? xml.substr(0, 200) : xml;
        qWarning("skinned-UI library: the skin \"%s\" nests controls deeper than %d levels; refused",
                 qPrintable(QString::fromStdWString(shown)), kMaxSkinDepth);
    }
    return built;
}

} // namespace DuiLib
