#pragma once
// The simulated cloud transcoder's pushes: while a transcoded address is published, the engine
// keeps one push for it that composes the engine's current layout into frames and streams them
// there, H.264 (libx264; the FLV1 encoder when libavcodec has no H.264 encoder) in FLV over
// RTMP, so that a player of the address sees what the audience would see.
//
// A frame: the layout's size (made even, 16 to 4096) filled with its background colour
// (0xRRGGBB), the background picture scaled into its rectangle, then, lowest z-order first, the
// region of each layout user that is a guest of the engine, filled with GuestPictureColor(uid).
// Frame rate, bitrate and GOP come from the layout (15 fps, 400 kbps, two seconds when 0). The
// background address is fetched over HTTP once for each layout that names another one; a
// picture that does not load leaves the background colour. A layout of another size, rate or
// bitrate restarts the stream.
//
// Best effort: a push that cannot connect, or whose connection breaks, writes a line in the
// engine's own log (the address masked: neither stream key nor query; the same failure again is
// not repeated) and tries again every few seconds until it is stopped. The publish answers never
// depend on it.
//
// libav's messages: the first push installs libav's log callback for the process. What libav
// says on a push's thread (the encoder, the FLV muxer, the RTMP connection) goes to the engine's
// own log instead of standard error: its fatal errors, errors, warnings and notes (not its
// verbose or debug messages), as "push to <address masked>: <sender> <level>: <text>" with every
// word of the text that holds a '/' or an '@' masked like an address, each line once until the
// push connects again. Messages of every other thread go where libav sends them by default
// (standard error, at the level libav is set to, which the player's libVLC sets to quiet).
//
// Threads: one thread per push. Start, Stop and StopAll never wait, so the engine calls them
// with its lock held; every blocking step of a push (connecting, writing, the background fetch)
// ends soon after its stop (an interrupt callback; the fetch is bounded in time). The push
// threads read the engine through its Simulator interface, so JoinStopped, JoinAll and the
// destructor, which wait for them, must not run with the engine's lock held.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtcsdk/parameter_store.h"
#include "platform/rtcsdk/simulator.h"

namespace rtcsim {
namespace detail {

class TranscoderPush;

class TranscoderPushes {
public:
    // The engine outlives this object; log is the engine's own log.
    TranscoderPushes(Simulator& engine, ParameterStore& log);
    ~TranscoderPushes();
    TranscoderPushes(const TranscoderPushes&) = delete;
    TranscoderPushes& operator=(const TranscoderPushes&) = delete;

    // Starts pushing to url unless a push to it runs already.
    void Start(const std::string& url);
    // Asks the push to url (or every push) to end.
    void Stop(const std::string& url);
    void StopAll();
    // Waits until the threads of every push asked to end have ended; running pushes go on.
    void JoinStopped();
    // Stops every push and waits until their threads have ended.
    void JoinAll();

private:
    void ForgetEnded(); // mutex_ held; joins only threads that have returned

    Simulator& engine_;
    ParameterStore& log_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<TranscoderPush>> running_;
    std::vector<std::unique_ptr<TranscoderPush>> ending_;
};

} // namespace detail
} // namespace rtcsim
