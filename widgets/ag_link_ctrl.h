#pragma once
// A static text that behaves like a hyperlink: hover colour, hand cursor, and a synchronous
// click notification to its parent window.
#include <QWidget>
#include <string>

#include "platform/ui/colors.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "widgets/mouse_tracking.h"

// Sent (not posted) to the parent when the link is clicked: wParam = the link control,
// lParam = 0.
constexpr UINT WM_LINKCTRL_CLICKED = WM_USER + 1001;

class CAGLinkCtrl : public MouseTracking<QWidget> {
    Q_OBJECT
public:
    explicit CAGLinkCtrl(QWidget* parent = nullptr);
    ~CAGLinkCtrl() override;

    void SetWindowText(const std::wstring& text);
    std::wstring GetWindowText() const { return text_; }
    bool IsHovered() const { return hover_; }
    // Up to two images drawn at the top-left corner: 0 when not hovered, 1 when hovered.
    CImageList& Images() { return images_; }

    // The control's painting into dc over its client rectangle.
    void Paint(CDC& dc);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void OnMouseMove() override;
    void OnMouseLeave() override;
    virtual void OnClicked();

private:
    std::wstring text_;
    COLORREF textColor_ = RGB(55, 165, 255);
    COLORREF hoverColor_ = RGB(4, 128, 227);
    COLORREF backColor_ = RGB(255, 255, 255);
    bool hover_ = false;
    CFont font_;
    CImageList images_;
    int indent_ = 0;
};
