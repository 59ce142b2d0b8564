#pragma once
// A picture from one of the program's PNG resources, kept as 32-bit pixels premultiplied by
// their alpha so that it blends onto owner-drawn surfaces with per-pixel transparency.
#include <QImage>
#include <string>

#include "platform/os/types.h"

class CDC;

class CPngResourceImage {
public:
    // Loads the resource; a failed load leaves an empty image.
    CPngResourceImage(UINT resourceId, const std::wstring& type);
    ~CPngResourceImage();

    // Replaces the picture with the resource's; true when an image resulted.
    bool Load(UINT resourceId, const std::wstring& type);
    void Destroy() { image_ = QImage(); }

    bool IsNull() const { return image_.isNull(); }
    int GetWidth() const { return image_.width(); }
    int GetHeight() const { return image_.height(); }
    // The pixels: premultiplied ARGB for a picture with alpha, opaque RGB otherwise.
    const QImage& Image() const { return image_; }

    // Draws the whole picture scaled into (x, y, width, height): blended when it has alpha,
    // copied otherwise. An empty image draws nothing.
    void Draw(CDC* dc, int x, int y, int width, int height) const;

    // Premultiplies a straight-alpha ARGB image: each colour becomes value * alpha / 255,
    // rounded down; alpha stays.
    static QImage Premultiply(const QImage& straight);

private:
    QImage image_;
};
