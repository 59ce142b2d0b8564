#pragma once
// The sample meetings the stand-in answers for. scripts/run signs in with the first code; the
// others show the refusals of the login. Their push and play addresses name the RTMP server the
// stand-in is given (DevService's Options::rtmpPort), or port 0 when there is none.
#include <string>
#include <vector>

namespace devservice {

struct SampleMeeting {
    std::string liveCode;
    std::string id;            // the meeting id ("UUID")
    std::string meetingNumber; // the RTC channel name
    std::string name;          // title, UTF-8
    int currentUserRole;       // 1 host, 2 guest
    std::string status;        // "9": ended
    std::string sid;
    std::string agoraUserId; // the director's RTC uid, as text
};

// A meeting's addresses as the push-address call hands them out.
struct SampleAddresses {
    std::string rtmpPublishUrl;     // rtmp://127.0.0.1:<port>/live/<code>?sign=devsign-<code>
    std::string rtmpPlayUrl;        // rtmp://127.0.0.1:<port>/live/<code>
    std::string hlsPlayUrl;         // http://127.0.0.1:0/live/<code>.m3u8: no HLS server runs
    std::string testRtmpPublishUrl; // the same under /preview/
    std::string testRtmpPlayUrl;
};

// The meeting's addresses on the RTMP server at 127.0.0.1:rtmpPort. Port 0 stands for no RTMP
// server: the addresses then name port 0, on which nothing can listen, so a push or a playback
// of them fails at once and never reaches another program's server.
SampleAddresses SampleAddressesOf(const SampleMeeting& meeting, int rtmpPort);

const std::vector<SampleMeeting>& SampleMeetings();
// By live code; null when unknown.
const SampleMeeting* FindMeetingByCode(const std::string& liveCode);
// By meeting number or meeting id; null when unknown.
const SampleMeeting* FindMeeting(const std::string& numberOrId);

} // namespace devservice
