/*
 * Implements the sources that image, text and slideshow layers hold. CShareImage and
 * CCycleImageViewer read their pictures through LoadPicture, which reads only regular files and
 * drops any embedded colour space; their Release lowers a use count and frees the pictures once it
 * is no longer positive. CLayerText measures its text in the resolved font and then draws it at a
 * pixel size scaled so that the measured width fills the target width, clipped to the target.
 * CCycleImageViewer keeps the pictures beside their paths and a current index that Next and Prev
 * wrap around the list.
 */
#include "scene/layer_sources.h"

#include "platform/os/codepage.h"
#include "platform/ui/fonts.h"

#include <QColorSpace>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace {

// Reads a picture from a regular file only: a path from a template or a dialog must not make us
// read a device, a FIFO or a folder. Colour profiles embedded in the file are not applied.
QImage LoadPicture(const std::wstring& path)
{
    // One UTF-8 conversion serves both the stat check and the reader, so the file that is checked
    // is the file that is read.
    const std::string utf8 = os::WideToUtf8(path);
    struct stat info { };
    if (utf8.empty() || stat(utf8.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return QImage();
    QImageReader reader(QString::fromStdString(utf8));
    QImage image = reader.read();
    if (!image.isNull())
        image.setColorSpace(QColorSpace());
    return image;
}

void DrawStretched(QPainter& painter, const QImage& picture, const RECT& rect)
{
    if (picture.isNull())
        return;
    painter.drawImage(ToQRect(rect), picture);
}

QFont MakeLayerFont(const std::wstring& family, bool bold, bool italic, bool underline)
{
    QFont font(ResolveFontFamily(family));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CShareImage

CShareImage::~CShareImage()
{
    // An object deleted without a prior release still frees its picture.
    Release();
}

bool CShareImage::Init(const std::wstring& path, int /*unused*/)
{
    QImage image = LoadPicture(path);
    if (image.isNull())
        return false;
    // The picture is replaced only on success; a failed Init leaves any earlier picture in place.
    picture_ = std::make_unique<QImage>(std::move(image));
    return true;
}

void CShareImage::sub_ref() { --useCount_; }

bool CShareImage::Release()
{
    sub_ref();
    // With a use count of 2, the first Release leaves 1 and returns false with the picture kept;
    // the second returns true and frees it.
    if (useCount_ > 0)
        return false;
    picture_.reset();
    return true;
}

int CShareImage::GetWidth() const { return picture_ ? picture_->width() : 0; }

int CShareImage::GetHeight() const { return picture_ ? picture_->height() : 0; }

void CShareImage::Draw(QPainter& painter, const RECT& rect) const
{
    if (picture_)
        DrawStretched(painter, *picture_, rect);
}

// ---------------------------------------------------------------------------------------------
// CLayerText

CLayerText& CLayerText::operator=(const CLayerText& other)
{
    if (this != &other) {
        text = other.text;
        fontFamily = other.fontFamily;
        fontSize = other.fontSize;
        color = other.color;
        bold = other.bold;
        italic = other.italic;
        underline = other.underline;
    }
    return *this;
}

int CLayerText::ScaledFontSize(unsigned fontSize, float boxWidth, float targetWidth)
{
    // A non-positive or NaN width gives 0, which Draw takes as nothing to draw. Example: font size
    // 20, measured width 100, target width 250 gives a ratio of 2.5 and a size of 50.
    if (!(boxWidth > 0.0f) || !(targetWidth > 0.0f))
        return 0;
    const float ratio = targetWidth / boxWidth;
    const int size = TruncToInt(static_cast<double>(fontSize) * ratio);
    return size > 0 ? size : 0;
}

void CLayerText::Draw(QPainter& painter, float x, float y, float width, float height)
{
    QFont font = MakeLayerFont(fontFamily, bold != 0, italic != 0, underline != 0);
    // This size is only for measuring: a zero font size measures at 1 because Qt needs a positive
    // pixel size, and sizes are capped at 0x7FFF.
    font.setPixelSize(fontSize > 0 ? static_cast<int>(std::min<unsigned>(fontSize, 0x7FFF)) : 1);
    const QString qtext = QString::fromStdWString(text);

    const QRectF box =
        qtext.isEmpty() || fontSize == 0
            ? QRectF()
            : QFontMetricsF(font, painter.device()).boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, qtext);
    // The measured size is stored even when nothing is drawn afterwards, so an empty text or a
    // zero font size records 0 by 0.
    measuredWidth_ = TruncToInt(box.width());
    measuredHeight_ = TruncToInt(box.height());

    const int drawnSize = ScaledFontSize(fontSize, static_cast<float>(box.width()), width);
    // Only the width sets the drawn size; the height serves for vertical centring and the clip,
    // and a non-positive height draws nothing.
    if (drawnSize <= 0 || !(height > 0.0f))
        return;

    font.setPixelSize(std::min(drawnSize, 0x7FFF));
    const QRectF target(x, y, width, height);
    // save and restore bracket the clip, font and pen, so the caller's painter comes back
    // unchanged.
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip); // within any clip the painter already has
    painter.setFont(font);
    painter.setPen(ArgbToQColor(color));
    painter.drawText(target, Qt::AlignLeft | Qt::AlignVCenter, qtext);
    painter.restore();
}

// ---------------------------------------------------------------------------------------------
// CCycleImageViewer

CCycleImageViewer::~CCycleImageViewer() = default;

bool CCycleImageViewer::AddImage(const std::wstring& path)
{
    // A failed load still stores a null picture of size 0 by 0, so pictures_ and paths_ stay index
    // for index in step and the maximum sizes are unchanged.
    auto picture = std::make_unique<QImage>(LoadPicture(path));
    maxWidth_ = std::max(maxWidth_, static_cast<unsigned>(picture->width()));
    maxHeight_ = std::max(maxHeight_, static_cast<unsigned>(picture->height()));
    pictures_.push_back(std::move(picture));
    paths_.push_back(path);
    hasPictures_ = true;
    return true;
}

int CCycleImageViewer::GetCount() const { return hasPictures_ ? static_cast<int>(pictures_.size()) : 0; }

const QImage* CCycleImageViewer::GetCurrentImage() const
{
    if (current_ < 0 || static_cast<std::size_t>(current_) >= pictures_.size())
        return nullptr;
    return pictures_[static_cast<std::size_t>(current_)].get();
}

int CCycleImageViewer::GetCurrentWidth() const
{
    const QImage* picture = GetCurrentImage();
    return picture ? picture->width() : 0;
}

int CCycleImageViewer::GetCurrentHeight() const
{
    const QImage* picture = GetCurrentImage();
    return picture ? picture->height() : 0;
}

void CCycleImageViewer::Next()
{
    // The index is compared as unsigned against the last position; with no picture at all it
    // walks on harmlessly, since GetCurrentImage then finds none.
    if (static_cast<std::size_t>(static_cast<unsigned>(current_)) < pictures_.size() - 1) {
        if (current_ < INT_MAX)
            ++current_;
    } else {
        // With three pictures, index 2 wraps to 0; a negative index, seen as a huge unsigned
        // value, also resets to 0.
        current_ = 0;
    }
}

void CCycleImageViewer::Prev()
{
    // From index 0 Prev wraps to the last picture; with no pictures, 0 steps to -1, where
    // GetCurrentImage finds nothing.
    if (current_ == 0 && !pictures_.empty())
        current_ = static_cast<int>(pictures_.size()) - 1;
    else if (current_ > INT_MIN)
        --current_;
}

void CCycleImageViewer::Draw(QPainter& painter, const RECT& rect) const
{
    if (const QImage* picture = GetCurrentImage())
        DrawStretched(painter, *picture, rect);
}

void CCycleImageViewer::sub_ref() { --useCount_; }

bool CCycleImageViewer::Release()
{
    sub_ref();
    if (useCount_ > 0)
        return false;
    // Only the pictures are dropped; paths_ and the maximum sizes remain, while GetCount falls to
    // 0 with the emptied list.
    pictures_.clear();
    return true;
}
