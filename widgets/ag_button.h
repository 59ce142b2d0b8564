#pragma once
// A push button drawn by the program: a colour per state (normal, hover, pushed, disabled),
// an optional bitmap cut into four state frames, the window text, and a frame effect.
#include <QAbstractButton>

#include "platform/ui/colors.h"
#include "platform/ui/gdi.h"
#include "platform/ui/owner_draw.h"
#include "widgets/mouse_tracking.h"

class CAGButton : public MouseTracking<QAbstractButton> {
    Q_OBJECT
public:
    enum State { STATE_NORMAL = 0, STATE_HOVER = 1, STATE_PUSHED = 2, STATE_DISABLED = 3, STATE_COUNT = 4 };

    explicit CAGButton(QWidget* parent = nullptr);
    ~CAGButton() override;

    // Loads the bitmap resource and cuts it into four frames (width / 4 each); pixels of the
    // mask colour are transparent. FALSE, changing nothing, when the bitmap cannot be loaded.
    BOOL SetBackImage(UINT bitmapId, COLORREF mask);
    void SetBackColor(COLORREF normal, COLORREF hover, COLORREF pushed, COLORREF disabled);
    void EnableFrameEffect(BOOL on);
    // Draws in this state in place of normal or hover (0 = none); kept within the four states.
    void SetStateOverride(int state);

    // Draws the button for an owner-draw request.
    void DrawItem(const DRAWITEMSTRUCT& item);

    bool IsHovered() const { return hover_; }
    const CImageList& BackImages() const { return images_; }

protected:
    void paintEvent(QPaintEvent* event) override;

    void OnMouseMove() override;
    void OnMouseLeave() override;

private:
    int DrawState(UINT itemState) const;

    CImageList images_;
    COLORREF backColors_[STATE_COUNT];
    COLORREF textColors_[STATE_COUNT];
    COLORREF frameColors_[STATE_COUNT];
    bool hover_ = false;
    bool frameEffect_ = true;
    int stateOverride_ = 0;
};
