/*
 * A DuiLib container that fills itself with floating label children, one per step image, and
 * places them in a row at paint time. Attributes set the dark and light image names, the step
 * image size and the gap between steps. Init reads these values, so they must be set before it
 * runs. It works out how many steps of image width plus gap fit the fixed width and adds that many
 * labels showing the dark image. DoPaint then places each visible floating child from left to
 * right, vertically centred.
 */
#include "widgets/slider_ex_ui.h"

#include "platform/duilib/ui_button.h"
#include "platform/duilib/ui_manager.h"

namespace DuiLib {

bool ParseStepImageSize(const CDuiString& value, SIZE* size)
{
    int cx = 0, cy = 0;
    size_t end = 0;
    // The second number is read from one character past where the first ended, skipping the
    // separator: "16,12" gives 16 and 12.
    if (!ParseSkinInt(value, 0, &cx, &end) || !ParseSkinInt(value, end + 1, &cy, &end))
        return false;
    size->cx = cx;
    size->cy = cy;
    return true;
}

CSliderExUI::~CSliderExUI() = default;

CControlUI* CSliderExUI::CreateControl() { return new CSliderExUI; }

LPCTSTR CSliderExUI::GetClass() const { return L"SliderExUI"; }

void* CSliderExUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"SliderEx"))
        return this;
    return CContainerUI::GetInterface(name);
}

// The cursor flag is only claimed while the control is enabled.
UINT CSliderExUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CSliderExUI::SetDarkImage(const CDuiString& image)
{
    m_sDarkImage = image;
    Invalidate();
}

void CSliderExUI::SetLightImage(const CDuiString& image)
{
    m_sLightImage = image;
    Invalidate();
}

void CSliderExUI::SetStepImageSize(int width, int height)
{
    m_szStepImage.cx = width;
    m_szStepImage.cy = height;
}

void CSliderExUI::SetStepWidth(int gap) { m_nStepWidth = gap; }

void CSliderExUI::Init()
{
    // The sum is taken in long long so a large image width plus gap cannot overflow; example:
    // fixed width 100, image 16 and gap 4 give a stride of 20 and 5 steps. A stride of 0 or less
    // leaves the count unchanged.
    const long long stride = static_cast<long long>(m_szStepImage.cx) + m_nStepWidth;
    if (stride > 0)
        m_nStepCount = static_cast<int>(GetFixedWidth() / stride);
    for (int i = 0; i < m_nStepCount; ++i) {
        auto* step = new CLabelUI;
        step->SetBkImage(m_sDarkImage);
        step->SetFloat(true);
        // Each label is inserted at index i, so the steps come before any children that were
        // already there.
        AddAt(step, i); // initialised with this control as parent when there is a manager
    }
    CContainerUI::Init();
}

void CSliderExUI::DoEvent(TEventUI& event)
{
    // Only event types strictly between the mouse begin and end markers are forwarded; without a
    // parent the base control handles them.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent != nullptr)
            m_pParent->DoEvent(event);
        else
            CControlUI::DoEvent(event);
        return;
    }
    CContainerUI::DoEvent(event);
}

void CSliderExUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"darkimage")) {
        SetDarkImage(value);
    } else if (EqualsNoCase(name, L"lightimage")) {
        SetLightImage(value);
    } else if (EqualsNoCase(name, L"stepimagesize")) {
        SIZE size;
        if (ParseStepImageSize(value, &size))
            SetStepImageSize(size.cx, size.cy);
    } else if (EqualsNoCase(name, L"stepwidth")) {
        SetStepWidth(ParseInt(value));
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

bool CSliderExUI::DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl)
{
    int x = m_rcItem.left;
    // Centred vertically, e.g. a rectangle from 10 to 40 and an image 12 high give top (50 - 12) /
    // 2 = 19.
    const int top = (m_rcItem.top + m_rcItem.bottom - m_szStepImage.cy) / 2;
    for (CControlUI* item : m_items) {
        if (!item->IsVisible() || !item->IsFloat())
            continue;
        item->SetPos(MakeRect(x, top, x + m_szStepImage.cx, top + m_szStepImage.cy), false);
        // Each step advances by the image width plus the gap; hidden or non-floating children are
        // skipped and take no space.
        x += m_szStepImage.cx + m_nStepWidth;
    }
    return CContainerUI::DoPaint(painter, paintRect, stopControl);
}

} // namespace DuiLib
