#pragma once
// Text entry: a real Qt editor (so input methods work) placed over the control's rectangle of
// the window. CEditUI edits one line, CRichEditUI several.
#include <QPointer>

#include "platform/duilib/ui_button.h"

#include <QWidget>

namespace DuiLib {

class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    UINT GetControlFlags() const override;

    // Text, colours, font, alignment and padding set after the editor exists reach it at once.
    void SetText(const CDuiString& text) override;
    void SetTextColor(ARGB color) override;
    void SetFont(int index) override;
    void SetTextStyle(UINT style) override;
    void SetTextPadding(RECT rc) override;
    void SetEnabled(bool enable = true) override;
    void SetFocus() override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoInit() override;
    void PaintText(QPainter& painter) override;
    void SyncNativeWidget(const QRect& visibleArea) override;

    bool IsReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool readOnly);
    bool IsPasswordMode() const { return m_bPassword; }
    void SetPasswordMode(bool password);
    int GetMaxChar() const { return m_iMaxChar; }
    void SetMaxChar(int maxChar);
    CDuiString GetTipValue() const { return m_sTipValue; }
    void SetTipValue(const CDuiString& tip);

    // The editor widget (null before the window exists); for tests and input methods.
    QWidget* GetEditor() const { return m_editor; }

protected:
    virtual bool IsMultiLine() const { return false; }

private:
    void EnsureEditor();
    void ApplyEditorLook();
    void OnEditorTextChanged();

    QPointer<QWidget> m_editor;
    bool m_bReadOnly = false;
    bool m_bPassword = false;
    int m_iMaxChar = 255;
    CDuiString m_sTipValue;
    bool m_bSyncing = false;
};

class CRichEditUI : public CEditUI {
public:
    CRichEditUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

protected:
    bool IsMultiLine() const override { return true; }
};

} // namespace DuiLib
