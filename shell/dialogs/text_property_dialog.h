#pragma once
// The text dialog: edits the content and style of a text caption. Colour, family and size are
// written into the text object as they are chosen, so the canvas could show them at once;
// the colour button and the combos start from the object's colour, family and size;
// closing restores the object as it was when the window was made and ends with 2, OK writes
// the content and style and ends with 1. The text object belongs to the caller. UI thread only.
#include "scene/layer_sources.h"
#include "shell/dialogs/dui_frame_window.h"

class CDuiTextPropertyDialog : public CDuiFrameWindow {
public:
    CDuiTextPropertyDialog(const DuiLib::CDuiString& skinFile, CLayerText* text);
    ~CDuiTextPropertyDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    void ChooseColor();
    void Confirm();

    CLayerText* m_pText;
    CLayerText m_savedText;
    DuiLib::CEditUI* m_pContentEdit = nullptr;
    DuiLib::CButtonUI* m_pColorButton = nullptr;
    DuiLib::CControlUI* m_pCloseBtn = nullptr;
    DuiLib::CControlUI* m_pOkBtn = nullptr;
    DuiLib::CComboUI* m_pFamilyCombo = nullptr;
    DuiLib::CComboUI* m_pSizeCombo = nullptr;
    DuiLib::COptionUI* m_pBoldOption = nullptr;
    DuiLib::COptionUI* m_pItalicOption = nullptr;
    DuiLib::COptionUI* m_pUnderlineOption = nullptr;
};

// The font size a text gives: its leading digits (with an optional sign) after narrowing it to
// the ANSI code page; 0 when there are none or the value is negative.
unsigned ParseFontSize(const std::wstring& text);
