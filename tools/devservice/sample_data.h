#pragma once
// The sample meetings the stand-in answers for. scripts/run signs in with the first code; the
// others show the refusals of the login.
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
    std::string rtmpPublishUrl;
    std::string rtmpPlayUrl;
    std::string hlsPlayUrl;
    std::string testRtmpPublishUrl;
    std::string testRtmpPlayUrl;
};

const std::vector<SampleMeeting>& SampleMeetings();
// By live code; null when unknown.
const SampleMeeting* FindMeetingByCode(const std::string& liveCode);
// By meeting number or meeting id; null when unknown.
const SampleMeeting* FindMeeting(const std::string& numberOrId);

} // namespace devservice
