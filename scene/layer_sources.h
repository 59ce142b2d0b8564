#pragma once
// The source objects a layer shows: a still image, a text caption and an image slideshow.
//
// Layer records are copied as raw values, so several records may point at one source object.
// Objects that are released carry a use count that starts at 1; a release lowers it and reports
// true when the last use is gone, and only then does the owner delete the object. Nothing raises
// a count, so the first release of an object always ends its last use.
//
// All of them are used on the UI thread only.
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/colors.h"
#include "platform/ui/geometry.h"

class QPainter;

// A picture loaded from a file; the canvas and the live composition read it directly to draw it
// with their own cropping.
class CShareImage {
public:
    CShareImage() = default;
    virtual ~CShareImage();
    CShareImage(const CShareImage&) = delete;
    CShareImage& operator=(const CShareImage&) = delete;

    // Loads the picture; false (and no picture kept) when the file cannot be read as one.
    // The second argument is kept for callers that pass one; it is not used.
    virtual bool Init(const std::wstring& path, int unused = 0);
    virtual bool Release();
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    // Draws the whole picture stretched over rect; nothing without a picture.
    virtual void Draw(QPainter& painter, const RECT& rect) const;

    const QImage* GetPicture() const { return picture_.get(); }
    int GetUseCount() const { return useCount_; }

private:
    void sub_ref();

    std::unique_ptr<QImage> picture_;
    int useCount_ = 1;
};

// A text caption. The text dialog writes the public fields directly; every writer of the colour
// builds it opaque (0xFFRRGGBB).
class CLayerText {
public:
    CLayerText() = default;
    virtual ~CLayerText() = default;
    CLayerText(const CLayerText& other) { *this = other; }
    // Copies text, family, size, colour and the style flags; the measured size stays (the next
    // Draw writes it).
    CLayerText& operator=(const CLayerText& other);

    // Scales the font so that the text's width fills the target width, left-aligned, centred
    // vertically and clipped to the target (within any clip the painter has). Records the
    // measured size of the text at the unscaled font size first, so an empty target only
    // measures.
    void Draw(QPainter& painter, float x, float y, float width, float height);

    std::wstring GetText() const { return text; }
    int GetMeasuredWidth() const { return measuredWidth_; }
    int GetMeasuredHeight() const { return measuredHeight_; }

    // The drawn font size for a text of fontSize pixels whose measured box is boxWidth wide,
    // fitted into targetWidth; 0 (draw nothing) when the box, the target or the result is not
    // positive.
    static int ScaledFontSize(unsigned fontSize, float boxWidth, float targetWidth);

    std::wstring text;
    std::wstring fontFamily = L"宋体";
    unsigned fontSize = 14;
    ARGB color = MakeARGB(255, 255, 0, 0);
    std::uint8_t bold = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;

private:
    int measuredWidth_ = 0;
    int measuredHeight_ = 0;
};

// A slideshow of pictures; the canvas steps through it with Next and Prev.
class CCycleImageViewer {
public:
    CCycleImageViewer() = default;
    virtual ~CCycleImageViewer();
    CCycleImageViewer(const CCycleImageViewer&) = delete;
    CCycleImageViewer& operator=(const CCycleImageViewer&) = delete;

    // Draws the current picture stretched over rect; nothing without one.
    virtual void Draw(QPainter& painter, const RECT& rect) const;

    // Appends the picture of the file. A file that is not a regular file, or that cannot be
    // decoded, still takes its place with a 0x0 picture that draws nothing.
    bool AddImage(const std::wstring& path);
    int GetCount() const;
    const QImage* GetCurrentImage() const;
    int GetCurrentWidth() const;
    int GetCurrentHeight() const;
    unsigned GetMaxWidth() const { return maxWidth_; }
    unsigned GetMaxHeight() const { return maxHeight_; }
    std::vector<std::wstring> GetPaths() const { return paths_; }
    int GetCurrentIndex() const { return current_; }
    void Next();
    void Prev();
    // On the last use: frees the pictures (the paths stay) and reports true.
    bool Release();
    int GetUseCount() const { return useCount_; }

private:
    void sub_ref();

    std::vector<std::unique_ptr<QImage>> pictures_;
    std::vector<std::wstring> paths_;
    int current_ = 0;
    unsigned maxHeight_ = 0;
    unsigned maxWidth_ = 0;
    int useCount_ = 1;
    bool hasPictures_ = false;
};
