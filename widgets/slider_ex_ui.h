#pragma once
// A skinned container that shows a row of equal step images spread over its fixed width,
// centred vertically. Registered with the control factory under "CSliderExUI".
#include "platform/duilib/ui_container.h"

namespace DuiLib {

class CSliderExUI : public CContainerUI {
public:
    CSliderExUI() = default;
    ~CSliderExUI() override;

    // The factory function registered under "CSliderExUI".
    static CControlUI* CreateControl();

    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    UINT GetControlFlags() const override;
    int GetCount() const override { return m_nStepCount; }

    void SetDarkImage(const CDuiString& image);
    void SetLightImage(const CDuiString& image);
    void SetStepImageSize(int width, int height);
    void SetStepWidth(int gap);
    CDuiString GetDarkImage() const { return m_sDarkImage; }
    CDuiString GetLightImage() const { return m_sLightImage; }
    SIZE GetStepImageSize() const { return m_szStepImage; }
    int GetStepWidth() const { return m_nStepWidth; }

    // Builds the step labels once: as many as fit the fixed width.
    void Init() override;
    // While the mouse is disabled, mouse events go to the parent.
    void DoEvent(TEventUI& event) override;
    // Names compare without regard to case: "darkimage", "lightimage", "stepimagesize"
    // ("width,height"; a missing or unreadable number leaves the size unchanged), "stepwidth".
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    // Lays the steps out from the left edge, then paints as a container.
    bool DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl) override;

private:
    int m_nStepCount = 0;
    int m_nStepWidth = 1;
    SIZE m_szStepImage{1, 1};
    CDuiString m_sDarkImage;
    CDuiString m_sLightImage;
};

// Reads "width,height": two decimal integers, the second starting one character after the
// first. False (and nothing written) when either is missing.
bool ParseStepImageSize(const CDuiString& value, SIZE* size);

} // namespace DuiLib
