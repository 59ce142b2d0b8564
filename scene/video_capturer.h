#pragma once
// The camera source of layer type 2. Nothing in the application creates one; a layer of this
// type can only arrive with a source slot that the layer operations release and size.
class CVideoCapturer {
public:
    CVideoCapturer() = default;
    // A capturer whose current capture format has the given size.
    CVideoCapturer(int formatWidth, int formatHeight);
    virtual ~CVideoCapturer();
    CVideoCapturer(const CVideoCapturer&) = delete;
    CVideoCapturer& operator=(const CVideoCapturer&) = delete;

    // Ends one use; reports true on the last one.
    bool Release();
    // Size of the current capture format; 0 without one.
    int GetWidth() const;
    int GetHeight() const;

private:
    void sub_ref();

    struct Format {
        int width;
        int height;
    };
    Format* format_ = nullptr;
    int useCount_ = 1;
};
