/*
 * A hand-drawn push button: paintEvent turns the Qt button's down, enabled and focus flags into a
 * DRAWITEMSTRUCT, and DrawItem paints it in one of four states chosen by DrawState. Each state has
 * its own back and text colour and, once a bitmap is set, its own quarter of that bitmap. Mouse
 * tracking sets hover_, and an override set from outside takes the place of normal as the base
 * state.
 */
#include "widgets/ag_button.h"

#include <algorithm>

CAGButton::CAGButton(QWidget* parent) : MouseTracking(parent)
{
    // All back and frame colours start as the same blue; only the text colour differs by state.
    std::fill(std::begin(backColors_), std::end(backColors_), RGB(0, 160, 239));
    std::fill(std::begin(frameColors_), std::end(frameColors_), RGB(0, 160, 239));
    textColors_[STATE_NORMAL] = RGB(255, 255, 255);
    textColors_[STATE_HOVER] = RGB(255, 200, 100);
    textColors_[STATE_PUSHED] = RGB(255, 200, 100);
    textColors_[STATE_DISABLED] = RGB(204, 204, 204);
    setAttribute(Qt::WA_OpaquePaintEvent); // no background erase: DrawItem covers it all
}

CAGButton::~CAGButton() { images_.DeleteImageList(); }

BOOL CAGButton::SetBackImage(UINT bitmapId, COLORREF mask)
{
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(bitmapId))
        return FALSE;
    images_.DeleteImageList();
    // The bitmap holds the four state images side by side, so a 400-pixel-wide bitmap gives
    // 100-pixel images; if Create fails, the old list is already gone and the button draws with no
    // image.
    if (!images_.Create(bitmap.Width() / 4, bitmap.Height(), ILC_COLOR24 | ILC_MASK, 4, 1))
        return FALSE;
    images_.Add(bitmap, mask);
    update();
    return TRUE;
}

void CAGButton::SetBackColor(COLORREF normal, COLORREF hover, COLORREF pushed, COLORREF disabled)
{
    backColors_[STATE_NORMAL] = normal;
    backColors_[STATE_HOVER] = hover;
    backColors_[STATE_PUSHED] = pushed;
    backColors_[STATE_DISABLED] = disabled;
    update();
}

void CAGButton::EnableFrameEffect(BOOL on)
{
    frameEffect_ = on != FALSE;
    update();
}

void CAGButton::SetStateOverride(int state)
{
    // Out-of-range values are pulled to the nearest state, so 99 becomes STATE_COUNT - 1.
    stateOverride_ = std::clamp(state, 0, STATE_COUNT - 1);
    update();
}

int CAGButton::DrawState(UINT itemState) const
{
    // Pressed beats disabled, and both beat the override; hover only turns a normal base into
    // hover.
    int state = stateOverride_;
    if (state == STATE_NORMAL && hover_)
        state = STATE_HOVER;
    if (itemState & ODS_SELECTED)
        state = STATE_PUSHED;
    else if (itemState & ODS_DISABLED)
        state = STATE_DISABLED;
    return state;
}

void CAGButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    CDC* dc = item.pDC;
    if (!dc)
        return;
    const int state = DrawState(item.itemState);
    RECT rect = item.rcItem;

    dc->FillRect(rect, CBrush(backColors_[state]));
    // The state's image is drawn at the top-left corner only when the list holds at least state +
    // 1 images.
    if (images_.IsCreated() && images_.GetImageCount() > state)
        images_.Draw(dc, state, POINT{0, 0}, ILD_NORMAL);

    RECT textRect = rect;
    // Moving the left edge in and the bottom edge down by one pixel shifts the centred text
    // slightly right and down while pressed.
    if (state == STATE_PUSHED) {
        textRect.left += 1;
        textRect.bottom += 1;
    }
    const COLORREF oldColor = dc->SetTextColor(textColors_[state]);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(text().toStdWString(), textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColor);

    if (!frameEffect_)
        return;
    switch (state) {
    case STATE_NORMAL:
        dc->FrameRect(rect, CBrush(frameColors_[STATE_NORMAL]));
        break;
    case STATE_HOVER:
        dc->DrawEdge(rect, BDR_RAISEDOUTER, BF_RECT);
        break;
    case STATE_PUSHED:
        dc->DrawEdge(rect, BDR_SUNKENINNER, BF_RECT);
        break;
    // Disabled, or any other state value, gets a flat frame in the disabled frame colour.
    default:
        dc->FrameRect(rect, CBrush(frameColors_[STATE_DISABLED]));
        break;
    }
    if (item.itemState & ODS_FOCUS) {
        RECT focus = rect;
        InflateRect(focus, -3, -3);
        dc->DrawFocusRect(focus);
    }
}

void CAGButton::paintEvent(QPaintEvent*)
{
    PaintBuffered(this, [this](CDC& dc) {
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.hwndItem = GetWindowHandle(this);
        item.pDC = &dc;
        item.rcItem = FromQRect(rect());
        item.itemState =
            (isDown() ? ODS_SELECTED : 0) | (isEnabled() ? 0 : ODS_DISABLED) | (hasFocus() ? ODS_FOCUS : 0);
        DrawItem(item);
    });
}

void CAGButton::OnMouseMove()
{
    // Repaints only on the change into hover, not on every move.
    if (!hover_) {
        hover_ = true;
        update();
    }
}

void CAGButton::OnMouseLeave()
{
    hover_ = false;
    update();
}
