#pragma once
// The audio/video player source of layer type 5. Nothing in the application creates one; the
// layer operations only release it.
class CAVPlayer {
public:
    CAVPlayer() = default;
    virtual ~CAVPlayer() = default;
    CAVPlayer(const CAVPlayer&) = delete;
    CAVPlayer& operator=(const CAVPlayer&) = delete;

    // Ends one use; on the last one (and only once) stops playback, shuts SDL down and reports
    // true.
    bool Release();
    bool IsStopped() const { return stopRequested_; }

private:
    void sub_ref() { --useCount_; }

    bool stopRequested_ = false;
    bool shutDown_ = false;
    int useCount_ = 1;
};
