/*
 * Builds a button's faces once, from a decoded resource picture and the pixels behind the button,
 * then copies one face on each paint. The first paint without faces captures the parent's window
 * background under the button and hands it to CtlColor. CtlColor renders the background, plain,
 * pressed (offset by one pixel), hot and grey faces. DrawItem then picks a face from the disabled
 * flag, the pressed bit and the hover flag, which a delayed timer callback sets. Leaving the
 * button clears both hover and tracking.
 */
#include "widgets/gdip_button.h"

#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/ui/resources.h"

namespace {

// Rounds to the nearest integer, then clamps to 0..255, so 267.75 becomes 255.
int Channel(double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); }

template <typename F>
QImage MapPixels(const QImage& straight, F map)
{
    // Converting to non-premultiplied ARGB32 lets map see straight colour values. The result keeps
    // that format.
    QImage out = straight.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = map(row[x]);
    }
    return out;
}

} // namespace

QImage HotImage(const QImage& straight)
{
    return MapPixels(straight, [](QRgb p) {
        // For c = 200: 200 * 1.05 + 12.75 = 222.75, which rounds to 223. A channel of 255 goes
        // past 255 and is clamped.
        auto hot = [](int c) { return Channel(c * 1.05 + 0.05 * 255.0); };
        return qRgba(hot(qRed(p)), hot(qGreen(p)), hot(qBlue(p)), qAlpha(p));
    });
}

QImage GreyImage(const QImage& straight)
{
    return MapPixels(straight, [](QRgb p) {
        // A pure red pixel (255, 0, 0) becomes grey 77, since 76.5 rounds up.
        const int g = Channel(0.3 * qRed(p) + 0.59 * qGreen(p) + 0.11 * qBlue(p));
        return qRgba(g, g, g, qAlpha(p));
    });
}

bool CGdiPlusBitmapResource::Load(UINT resourceId, const std::wstring& type)
{
    // Emptied first, so a failed load leaves the object with no picture.
    Empty();
    QByteArray data = LoadResourceData(resourceId, type);
    if (data.isEmpty())
        return false;
    QImage picture = QImage::fromData(data);
    if (picture.isNull())
        return false;
    // The bytes are kept only after the decode has succeeded.
    data_ = std::move(data);
    bitmap_ = picture.convertToFormat(QImage::Format_ARGB32);
    return true;
}

void CGdiPlusBitmapResource::Empty()
{
    CGdiPlusBitmap::Empty();
    data_.clear();
}

CGdipButton::CGdipButton(QWidget* parent) : MouseTracking(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

CGdipButton::~CGdipButton() = default;

bool CGdipButton::LoadStdImage(UINT resourceId, const std::wstring& type)
{
    stdImage_ = std::make_unique<CGdiPlusBitmapResource>();
    return stdImage_->Load(resourceId, type);
}

void CGdipButton::SetToolTipText(const std::wstring& text, bool activate)
{
    if (text.empty())
        return;
    toolTipText_ = text;
    setToolTip(activate ? QString::fromStdWString(text) : QString());
}

QImage CGdipButton::RenderFace(const QImage& picture, QPoint at) const
{
    // Starts from a copy of the background face. A QImage copy shares its data until the painter
    // writes, so the background face itself stays unchanged.
    QImage face = faces_[FACE_BACKGROUND];
    if (!picture.isNull()) {
        QPainter painter(&face);
        painter.drawImage(at, picture);
    }
    return face;
}

void CGdipButton::CtlColor(CDC* dc, const QImage& background)
{
    // Runs only once, because haveBitmaps_ is set at the end.
    if (haveBitmaps_ || !stdImage_)
        return;
    const QSize client = size();
    if (faces_[FACE_BACKGROUND].isNull()) {
        QImage bk(client, QImage::Format_ARGB32_Premultiplied);
        bk.fill(Qt::black);
        QPainter painter(&bk);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Source composition replaces the black fill with the given pixels, alpha included, rather
        // than blending them. Any area that a smaller background does not cover stays black.
        painter.drawImage(0, 0, background);
        painter.end();
        faces_[FACE_BACKGROUND] = bk;
    }
    const QImage& picture = stdImage_->Bitmap();
    if (faces_[FACE_STD].isNull())
        faces_[FACE_STD] = RenderFace(picture, QPoint(0, 0));
    if (faces_[FACE_STD_PRESSED].isNull())
        faces_[FACE_STD_PRESSED] = RenderFace(picture, QPoint(1, 1));
    if (faces_[FACE_STD_HOT].isNull())
        faces_[FACE_STD_HOT] = RenderFace(picture.isNull() ? picture : HotImage(picture), QPoint(0, 0));
    if (faces_[FACE_GREY].isNull())
        faces_[FACE_GREY] = RenderFace(picture.isNull() ? picture : GreyImage(picture), QPoint(0, 0));
    // Starts on the plain face the first time. A face that DrawItem chose earlier is kept.
    if (currentFace_ == FACE_COUNT)
        currentFace_ = FACE_STD;
    haveBitmaps_ = true;
    if (dc) {
        const QImage& face = faces_[currentFace_];
        dc->CopyImage(face, MakeRect(0, 0, face.width(), face.height()), face.rect());
    }
}

void CGdipButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    if (!item.pDC)
        return;
    if (disabled_)
        currentFace_ = FACE_GREY;
    else if (item.itemState & ODS_SELECTED)
        currentFace_ = FACE_STD_PRESSED;
    else if (hovering_)
        currentFace_ = FACE_STD_HOT;
    else
        currentFace_ = FACE_STD;
    const QImage& face = faces_[currentFace_];
    // Before CtlColor has run, the faces are null and nothing is drawn.
    if (!face.isNull())
        item.pDC->CopyImage(face, MakeRect(0, 0, face.width(), face.height()), face.rect());
}

QImage CGdipButton::CaptureParentBackground() const
{
    QImage background(size(), QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::black);
    // Without a parent, the capture stays solid black.
    if (QWidget* parent = parentWidget()) {
        // The parent's own painting under the button, without its children.
        parent->render(&background, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    }
    return background;
}

void CGdipButton::paintEvent(QPaintEvent*)
{
    // The faces are rendered at the first paint unless CtlColor has already been called.
    if (!haveBitmaps_ && stdImage_)
        CtlColor(nullptr, CaptureParentBackground());
    PaintBuffered(this, [this](CDC& dc) {
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.pDC = &dc;
        item.rcItem = FromQRect(rect());
        item.itemState = isDown() ? ODS_SELECTED : 0;
        DrawItem(item);
    });
}

void CGdipButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CGdipButton::OnMouseMove()
{
    // tracking_ stops repeated moves from scheduling more timers. The callback checks it again, so
    // a leave within the 1 ms delay cancels the hover.
    if (!tracking_) {
        tracking_ = true;
        // The hover notification comes 1 ms after the mouse arrived.
        QTimer::singleShot(1, this, [this] {
            if (tracking_)
                OnMouseHover();
        });
    }
}

void CGdipButton::OnMouseHover()
{
    hovering_ = true;
    update();
    // The stored tip text is applied again, as active, on each hover.
    if (!toolTipText_.empty())
        SetToolTipText(toolTipText_, true);
}

void CGdipButton::OnMouseLeave()
{
    tracking_ = false;
    hovering_ = false;
    update();
}
