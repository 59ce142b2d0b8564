/*
 * Implements text entry by keeping a Qt editor widget, created on the window's paint widget, in
 * step with the control. Text lives both in m_sText and in the editor. SetText pushes text into
 * the editor under the m_bSyncing guard, and the editor's textChanged signal copies typing back
 * through OnEditorTextChanged. EnsureEditor is called from DoInit, SetFocus and SyncNativeWidget,
 * so the editor appears once a manager with a paint widget exists. ApplyEditorLook copies the
 * current settings onto it. After each layout SyncNativeWidget places, masks and shows or hides
 * the editor. CRichEditUI only switches the editor to a multi-line one.
 */
#include "platform/duilib/ui_edit.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/duilib/ui_manager.h"

namespace DuiLib {

CEditUI::CEditUI()
{
    // Defaults: one vertically centred line, with 4 units of text padding to the left and right
    // and 3 above and below.
    m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    m_rcTextPadding = MakeRect(4, 3, 4, 3);
}

CEditUI::~CEditUI()
{
    // QPointer becomes null once the host widget has already destroyed the editor, and in that
    // case nothing is deleted here.
    if (m_editor != nullptr)
        delete m_editor.data();
}

LPCTSTR CEditUI::GetClass() const { return L"EditUI"; }

void* CEditUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"Edit"))
        return this;
    return CLabelUI::GetInterface(name);
}

// A disabled edit reports no flags, so it is neither a tab stop nor a cursor owner.
UINT CEditUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

void CEditUI::SetText(const CDuiString& text)
{
    CDuiString value = text;
    // Only single-line edits are cut. With maxchar 5, "abcdefg" is stored as "abcde", and 0 or
    // less means no cut.
    if (!IsMultiLine() && m_iMaxChar > 0 && static_cast<int>(value.size()) > m_iMaxChar)
        value.resize(static_cast<size_t>(m_iMaxChar));
    m_sText = value;
    if (m_editor != nullptr && !m_bSyncing) {
        // Setting the editor's text raises textChanged. The guard makes OnEditorTextChanged ignore
        // that echo, so the stored value is not overwritten with itself.
        m_bSyncing = true;
        const QString q = QString::fromStdWString(value);
        if (auto* line = qobject_cast<QLineEdit*>(m_editor))
            line->setText(q);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_editor))
            plain->setPlainText(q);
        m_bSyncing = false;
    }
    // Unlike the base SetText there is no unchanged-value check, so every call repaints.
    Invalidate();
}

void CEditUI::SetTextColor(ARGB color)
{
    CLabelUI::SetTextColor(color);
    ApplyEditorLook();
}

void CEditUI::SetFont(int index)
{
    CLabelUI::SetFont(index);
    ApplyEditorLook();
}

void CEditUI::SetTextStyle(UINT style)
{
    CLabelUI::SetTextStyle(style);
    ApplyEditorLook();
}

void CEditUI::SetTextPadding(RECT rc)
{
    CLabelUI::SetTextPadding(rc);
    // A relayout is requested instead of a plain repaint, because SyncNativeWidget rebuilds the
    // editor's rectangle from the padding after layout.
    NeedUpdate(); // the editor covers the text area
}

void CEditUI::SetEnabled(bool enable)
{
    CLabelUI::SetEnabled(enable);
    if (m_editor != nullptr)
        m_editor->setEnabled(enable);
}

void CEditUI::SetFocus()
{
    CControlUI::SetFocus();
    // The base call records focus with the manager first; then the editor is created if the window
    // now allows it, and given keyboard focus.
    EnsureEditor();
    if (m_editor != nullptr)
        m_editor->setFocus(Qt::OtherFocusReason);
}

void CEditUI::SetReadOnly(bool readOnly)
{
    m_bReadOnly = readOnly;
    ApplyEditorLook();
}

void CEditUI::SetPasswordMode(bool password)
{
    m_bPassword = password;
    ApplyEditorLook();
}

void CEditUI::SetMaxChar(int maxChar)
{
    m_iMaxChar = maxChar;
    ApplyEditorLook();
}

void CEditUI::SetTipValue(const CDuiString& tip)
{
    m_sTipValue = tip;
    ApplyEditorLook();
}

void CEditUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"readonly"))
        SetReadOnly(ParseBool(value));
    else if (EqualsNoCase(name, L"password"))
        SetPasswordMode(ParseBool(value));
    else if (EqualsNoCase(name, L"maxchar"))
        SetMaxChar(ParseInt(value));
    else if (EqualsNoCase(name, L"tipvalue"))
        SetTipValue(value);
    else
        CLabelUI::SetAttribute(name, value);
}

void CEditUI::DoInit() { EnsureEditor(); }

void CEditUI::PaintText(QPainter& painter)
{
    // The editor draws the text; without one (no window yet) the text is painted as a label.
    if (m_editor == nullptr)
        CLabelUI::PaintText(painter);
}

void CEditUI::EnsureEditor()
{
    // Without a manager or its paint widget this does nothing. Later callers retry, so the editor
    // is built lazily once the window exists.
    if (m_editor != nullptr || m_pManager == nullptr || m_pManager->GetPaintWidget() == nullptr)
        return;
    QWidget* host = m_pManager->GetPaintWidget();
    if (IsMultiLine()) {
        auto* plain = new QPlainTextEdit(host);
        plain->setFrameShape(QFrame::NoFrame);
        plain->setPlainText(QString::fromStdWString(m_sText));
        // The editor is the connection's context object, so the connection ends when the editor is
        // destroyed and the lambda never runs after that.
        QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [this] { OnEditorTextChanged(); });
        m_editor = plain;
    } else {
        auto* line = new QLineEdit(host);
        line->setFrame(false);
        line->setText(QString::fromStdWString(m_sText));
        QObject::connect(line, &QLineEdit::textChanged, line, [this] { OnEditorTextChanged(); });
        m_editor = line;
    }
    m_editor->setAttribute(Qt::WA_InputMethodEnabled, true);
    // The editor starts hidden until SyncNativeWidget has given it a rectangle inside the visible
    // area.
    m_editor->hide();
    ApplyEditorLook();
}

void CEditUI::ApplyEditorLook()
{
    if (m_editor == nullptr)
        return;
    m_editor->setEnabled(IsEnabled());
    m_editor->setFont(GetFontOrDefault());
    m_editor->setStyleSheet(QStringLiteral("background: transparent; border: none; "
                                           "selection-background-color: #1E90FF;"));
    // Colours through the palette, set after the style sheet so that it keeps them.
    const QColor text = ToQColor(m_dwTextColor);
    QColor placeholder = text;
    // The placeholder is the text colour at half opacity: an alpha of 255 becomes 127.
    placeholder.setAlpha(text.alpha() / 2);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    m_editor->setPalette(palette);
    const QString tip = QString::fromStdWString(m_sTipValue);
    if (auto* line = qobject_cast<QLineEdit*>(m_editor)) {
        line->setReadOnly(m_bReadOnly);
        line->setEchoMode(m_bPassword ? QLineEdit::Password : QLineEdit::Normal);
        // A max char of 0 or less is passed as a cap of 32767 instead of no limit.
        line->setMaxLength(m_iMaxChar > 0 ? m_iMaxChar : 32767);
        line->setPlaceholderText(tip);
        Qt::Alignment align = Qt::AlignVCenter;
        // Centre takes precedence over right when both flags are set. Vertical alignment is always
        // centred, whatever the style.
        align |= (m_uTextStyle & DT_CENTER)  ? Qt::AlignHCenter
                 : (m_uTextStyle & DT_RIGHT) ? Qt::AlignRight
                                             : Qt::AlignLeft;
        line->setAlignment(align);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_editor)) {
        // A multi-line editor takes only read-only and placeholder settings. Password mode, length
        // cap and alignment apply to single-line editors only.
        plain->setReadOnly(m_bReadOnly);
        plain->setPlaceholderText(tip);
    }
}

void CEditUI::OnEditorTextChanged()
{
    if (m_bSyncing || m_editor == nullptr)
        return;
    // No repaint follows, because the visible text is drawn by the editor itself.
    if (auto* line = qobject_cast<QLineEdit*>(m_editor))
        m_sText = line->text().toStdWString();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_editor))
        m_sText = plain->toPlainText().toStdWString();
}

void CEditUI::SyncNativeWidget(const QRect& visibleArea)
{
    EnsureEditor();
    if (m_editor == nullptr)
        return;
    const int b = m_nBorderSize;
    const RECT& pad = m_rcTextPadding;
    // Each side is inset by its padding plus the border width. For an item 200 by 30 with padding
    // 4,3,4,3 and border 1, the editor box is 190 by 22.
    const RECT inset = MakeRect(SatAdd(pad.left, b), SatAdd(pad.top, b), SatAdd(pad.right, b), SatAdd(pad.bottom, b));
    const QRect box = ToQRect(DeflateRect(m_rcItem, inset));
    const QRect shown = box.intersected(visibleArea);
    if (shown.isEmpty()) {
        m_editor->hide();
        return;
    }
    // Geometry is set only when it changes, which avoids moving the widget again on every layout.
    if (m_editor->geometry() != box)
        m_editor->setGeometry(box);
    // The part outside the containers (a row scrolled half out of its list) is cut away.
    if (shown == box)
        m_editor->clearMask();
    else
        m_editor->setMask(QRegion(shown.translated(-box.topLeft())));
    m_editor->show();
}

// Word wrapping replaces the single-line, vertically centred style, and IsMultiLine makes
// EnsureEditor build a plain multi-line editor.
CRichEditUI::CRichEditUI() { m_uTextStyle = DT_WORDBREAK; }

LPCTSTR CRichEditUI::GetClass() const { return L"RichEditUI"; }

void* CRichEditUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"RichEdit"))
        return this;
    return CEditUI::GetInterface(name);
}

} // namespace DuiLib
