/*
 * Implements a hyperlink-style text control. Mouse tracking sets a hover flag, and at paint time
 * that flag picks both the text colour and the image index. Painting goes through a buffered CDC.
 * A left-button release inside the control sends the click message to the parent window. Hover is
 * cleared when the mouse leaves and when the link is clicked.
 */
#include "widgets/ag_link_ctrl.h"

#include <QMouseEvent>

#include "widgets/ui_font.h"

CAGLinkCtrl::CAGLinkCtrl(QWidget* parent) : MouseTracking(parent)
{
    CreateUIFont(&font_, 12, 500);
    setCursor(Qt::PointingHandCursor);
}

CAGLinkCtrl::~CAGLinkCtrl()
{
    images_.DeleteImageList();
    font_.DeleteObject();
}

void CAGLinkCtrl::SetWindowText(const std::wstring& text)
{
    text_ = text;
    update();
}

void CAGLinkCtrl::Paint(CDC& dc)
{
    const CFont oldFont = dc.SelectObject(font_);
    dc.SetTextColor(hover_ ? hoverColor_ : textColor_);
    dc.SetBkColor(backColor_);
    // The image index follows hover. The count check skips drawing when there are too few images:
    // with one image and the mouse hovering, the count 1 is not above index 1, so no image is
    // drawn.
    if (images_.GetImageCount() > (hover_ ? 1 : 0))
        images_.Draw(&dc, hover_ ? 1 : 0, POINT{0, 0}, ILD_NORMAL);
    RECT client = FromQRect(rect());
    // Text starts indent_ + 2 pixels from the left edge, so with the default indent of 0 it starts
    // 2 pixels in.
    client.left += indent_ + 2;
    dc.DrawText(text_, client, DT_VCENTER);
    dc.SelectObject(oldFont);
}

void CAGLinkCtrl::paintEvent(QPaintEvent*)
{
    PaintBuffered(this, [this](CDC& dc) { Paint(dc); });
}

void CAGLinkCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        OnClicked();
    QWidget::mouseReleaseEvent(event);
}

void CAGLinkCtrl::OnMouseMove()
{
    if (!hover_) {
        hover_ = true;
        update();
    }
}

void CAGLinkCtrl::OnMouseLeave()
{
    hover_ = false;
    update();
}

void CAGLinkCtrl::OnClicked()
{
    // Cleared without a repaint: the next paint, whenever it comes, shows the text colour.
    hover_ = false;
    SendMessage(GetWindowHandle(parentWidget()), WM_LINKCTRL_CLICKED, reinterpret_cast<WPARAM>(this), 0);
}
