#pragma once
// A push button whose face is a PNG resource drawn over a copy of the parent's background, so
// a transparent picture looks transparent on the skinned window. The faces (normal, pressed,
// hot, grey) are rendered once; every paint copies the face that fits the state.
#include <QAbstractButton>
#include <QImage>
#include <array>
#include <memory>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/owner_draw.h"
#include "widgets/mouse_tracking.h"

// A decoded picture, owned; empty until loaded.
class CGdiPlusBitmap {
public:
    CGdiPlusBitmap() = default;
    virtual ~CGdiPlusBitmap() { Empty(); }
    virtual void Empty() { bitmap_ = QImage(); }
    bool HasBitmap() const { return !bitmap_.isNull(); }
    // Straight (not premultiplied) ARGB pixels.
    const QImage& Bitmap() const { return bitmap_; }

protected:
    QImage bitmap_;
};

// A picture loaded from one of the program's resources. The resource's bytes are kept with
// the picture for as long as it lives.
class CGdiPlusBitmapResource : public CGdiPlusBitmap {
public:
    ~CGdiPlusBitmapResource() override { Empty(); }
    // Releases any earlier picture, then decodes the resource; false when it is missing, empty
    // or not a picture.
    bool Load(UINT resourceId, const std::wstring& type);
    void Empty() override;

private:
    QByteArray data_;
};

namespace ns_gdiBtn {
using CMemDC = CMemoryDC;
} // namespace ns_gdiBtn

class CGdipButton : public MouseTracking<QAbstractButton> {
    Q_OBJECT
public:
    // The rendered faces, in the order they are kept.
    enum Face {
        FACE_BACKGROUND,
        FACE_STD,
        FACE_STD_PRESSED,
        FACE_STD_HOT,
        FACE_ALT,
        FACE_ALT_PRESSED,
        FACE_ALT_HOT,
        FACE_GREY,
        FACE_COUNT
    };

    explicit CGdipButton(QWidget* parent = nullptr);
    ~CGdipButton() override;

    // Makes the standard image from the resource; the result of its load.
    bool LoadStdImage(UINT resourceId, const std::wstring& type);
    void SetToolTipText(const std::wstring& text, bool activate = true);

    // Renders the faces over background (the parent's pixels under the button, the size of the
    // client area) once; later calls, or a button without a standard image, do nothing.
    // Draws the current face into dc when given.
    void CtlColor(CDC* dc, const QImage& background);
    // Copies the face for the request's state (grey when disabled, pressed, hot, plain).
    void DrawItem(const DRAWITEMSTRUCT& item);

    bool HasBitmaps() const { return haveBitmaps_; }
    bool IsHovering() const { return hovering_; }
    const QImage& GetFace(Face face) const { return faces_[face]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A quick second click is a second press, not a double click.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    void OnMouseMove() override;
    virtual void OnMouseHover();
    void OnMouseLeave() override;

private:
    QImage CaptureParentBackground() const;
    QImage RenderFace(const QImage& picture, QPoint at) const;

    bool haveBitmaps_ = false;
    bool disabled_ = false;
    bool hovering_ = false;
    bool tracking_ = false;
    std::unique_ptr<CGdiPlusBitmapResource> stdImage_;
    std::wstring toolTipText_;
    std::array<QImage, FACE_COUNT> faces_;
    Face currentFace_ = FACE_COUNT; // none until the faces are rendered
};

// The colour-matrix passes of the faces, on straight ARGB pixels, alpha kept, clamped:
// hot = colour * 1.05 + 0.05 (of full scale); grey = 0.3 red + 0.59 green + 0.11 blue.
QImage HotImage(const QImage& straight);
QImage GreyImage(const QImage& straight);
