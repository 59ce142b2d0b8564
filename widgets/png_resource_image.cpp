/*
 * Loads a PNG resource into a QImage and draws it onto a CDC. Images with alpha are premultiplied
 * once when loaded so Draw can blend them, while opaque ones are stored as RGB32 and copied. Load
 * clears the previous picture first, so a failed load leaves the image empty.
 */
#include "widgets/png_resource_image.h"

#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"

CPngResourceImage::CPngResourceImage(UINT resourceId, const std::wstring& type) { Load(resourceId, type); }

CPngResourceImage::~CPngResourceImage() = default;

QImage CPngResourceImage::Premultiply(const QImage& straight)
{
    QImage out = straight.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            const unsigned a = qAlpha(p);
            // Example: a pixel with alpha 128 and red 255 stores red 255 * 128 / 255 = 128; alpha
            // 0 makes every colour 0.
            row[x] = qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a);
        }
    }
    // The bytes now hold premultiplied values; say so without converting or copying them
    // again (Qt's own conversion rounds instead of rounding down).
    out.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return out;
}

bool CPngResourceImage::Load(UINT resourceId, const std::wstring& type)
{
    image_ = QImage();
    const QImage decoded = LoadResourceImage(resourceId, type);
    if (decoded.isNull())
        return false;
    image_ = decoded.hasAlphaChannel() ? Premultiply(decoded) : decoded.convertToFormat(QImage::Format_RGB32);
    return !image_.isNull();
}

void CPngResourceImage::Draw(CDC* dc, int x, int y, int width, int height) const
{
    if (!dc || image_.isNull())
        return;
    const RECT dest = MakeRect(x, y, x + width, y + height);
    if (image_.hasAlphaChannel())
        dc->BlendImage(image_, dest, image_.rect());
    else
        dc->CopyImage(image_, dest, image_.rect());
}
