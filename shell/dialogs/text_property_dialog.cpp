/*
 * Edits a CLayerText in place. InitWindow looks up the controls, snapshots the object into
 * m_savedText and sets the colour button and combos from it. After that, colour picks and combo
 * selections write straight into the object, closing copies the snapshot back, and OK reads every
 * control into the object. Every handler that touches the object runs only when one was given.
 */
#include "shell/dialogs/text_property_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"

using namespace DuiLib;

namespace {

// Forces full alpha: 0x00336699 becomes 0xFF336699.
ARGB Opaque(ARGB color) { return static_cast<ARGB>(ArgbValue(color) | 0xFF000000u); }

// Eight lower-case hex digits, alpha first: 0xFF336699 gives "#ff336699".
std::wstring ColorAttribute(ARGB color)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"#%08x", ArgbValue(color));
    return text;
}

// Selects, without a notification, the combo's entry showing text, when there is one.
void SelectEntry(CComboUI* combo, const std::wstring& text)
{
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) {
        if (combo->GetItemAt(i)->GetText() == text) {
            combo->SelectItem(i);
            return;
        }
    }
}

} // namespace

// strtol stops at the first non-digit, and large values are capped at 0xFFFF. So "24pt" gives 24,
// "70000" gives 65535, and "-5" and "abc" give 0.
unsigned ParseFontSize(const std::wstring& text)
{
    const std::string narrow = os::WideToAnsi(text);
    const long value = std::strtol(narrow.c_str(), nullptr, 10);
    return value > 0 ? static_cast<unsigned>(std::min<long>(value, 0xFFFF)) : 0u;
}

CDuiTextPropertyDialog::CDuiTextPropertyDialog(const CDuiString& skinFile, CLayerText* text)
    : CDuiFrameWindow(skinFile), m_pText(text)
{
}

CDuiTextPropertyDialog::~CDuiTextPropertyDialog() = default;

void CDuiTextPropertyDialog::InitWindow()
{
    m_pContentEdit = FindControlAs<CEditUI>(L"text_content_edit");
    m_pColorButton = FindControlAs<CButtonUI>(L"font_color_button");
    m_pCloseBtn = m_PaintManager.FindControl(L"closebtn");
    m_pOkBtn = m_PaintManager.FindControl(L"ok_btn");
    m_pFamilyCombo = FindControlAs<CComboUI>(L"font_family_combo");
    m_pSizeCombo = FindControlAs<CComboUI>(L"font_size_combo");
    m_pBoldOption = FindControlAs<COptionUI>(L"bold_option");
    m_pItalicOption = FindControlAs<COptionUI>(L"italic_option");
    m_pUnderlineOption = FindControlAs<COptionUI>(L"underline_option");
    if (m_pText == nullptr)
        return;
    // The snapshot is taken before any control can change the object, so closing restores exactly
    // this state.
    m_savedText = *m_pText;
    if (m_pColorButton != nullptr)
        m_pColorButton->SetAttribute(L"bkcolor", ColorAttribute(Opaque(m_pText->color)));
    SelectEntry(m_pFamilyCombo, m_pText->fontFamily);
    SelectEntry(m_pSizeCombo, std::to_wstring(m_pText->fontSize));
    if (m_pContentEdit != nullptr)
        m_pContentEdit->SetFocus();
}

void CDuiTextPropertyDialog::Notify(TNotifyUI& msg)
{
    if (m_pText != nullptr && IsClick(msg)) {
        if (SenderIs(msg, L"font_color_button")) {
            ChooseColor();
            return;
        }
        if (SenderIs(msg, L"closebtn")) {
            *m_pText = m_savedText;
            Close(IDCANCEL);
            return;
        }
        if (SenderIs(msg, L"ok_btn")) {
            Confirm();
            return;
        }
    }
    if (m_pText != nullptr && EqualsNoCase(msg.sType, DUI_MSGTYPE_ITEMSELECT) && msg.pSender != nullptr) {
        if (msg.pSender == m_pFamilyCombo) {
            m_pText->fontFamily = m_pFamilyCombo->GetText();
            return;
        }
        if (msg.pSender == m_pSizeCombo) {
            // Uses the same parsing as OK, so the live size matches the one that is saved.
            m_pText->fontSize = ParseFontSize(m_pSizeCombo->GetText());
            return;
        }
    }
    CDuiFrameWindow::Notify(msg);
}

void CDuiTextPropertyDialog::ChooseColor()
{
    COLORREF chosen = 0;
    if (!ui::GetDialogService().ChooseColor(GetHWND(), 0, &chosen))
        return;
    // The chosen colour is made fully opaque, and the button and the object both get it at once.
    const ARGB color = MakeARGB(255, GetRValue(chosen), GetGValue(chosen), GetBValue(chosen));
    if (m_pColorButton != nullptr)
        m_pColorButton->SetAttribute(L"bkcolor", ColorAttribute(color));
    m_pText->color = color;
}

void CDuiTextPropertyDialog::Confirm()
{
    if (m_pContentEdit != nullptr) {
        std::wstring text = m_pContentEdit->GetText();
        // Each carriage return becomes a line feed, so "a\r\nb" is stored as "a\n\nb".
        std::replace(text.begin(), text.end(), L'\r', L'\n');
        m_pText->text = text;
    }
    if (m_pColorButton != nullptr)
        m_pText->color = Opaque(m_pColorButton->GetBkColor());
    if (m_pSizeCombo != nullptr)
        m_pText->fontSize = ParseFontSize(m_pSizeCombo->GetText());
    if (m_pFamilyCombo != nullptr)
        m_pText->fontFamily = m_pFamilyCombo->GetText();
    if (m_pBoldOption != nullptr && m_pBoldOption->IsSelected())
        m_pText->bold = 1;
    if (m_pItalicOption != nullptr && m_pItalicOption->IsSelected())
        m_pText->italic = 1;
    if (m_pUnderlineOption != nullptr && m_pUnderlineOption->IsSelected())
        m_pText->underline = 1;
    Close(IDOK);
}
