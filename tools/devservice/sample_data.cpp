/*
 * Holds the fixed sample meetings and derives their ids, sids and push addresses; the lookups scan
 * a list built once and return pointers into it, valid for the program's life.
 */
#include "tools/devservice/sample_data.h"

namespace devservice {
namespace {

SampleMeeting Meeting(const std::string& code, const std::string& number, const std::string& name, int role,
                      const std::string& status, const std::string& uid)
{
    // Code "880001" with number "6001000001" gives id 5f0c6d2e-0000-4000-8000-600100000100 and sid
    // "sid-880001".
    return SampleMeeting{code, "5f0c6d2e-0000-4000-8000-" + number + "00", number, name, role, status, "sid-" + code,
                         uid};
}

} // namespace

SampleAddresses SampleAddressesOf(const SampleMeeting& meeting, int rtmpPort)
{
    const std::string& code = meeting.liveCode;
    const std::string server = "rtmp://127.0.0.1:" + std::to_string(rtmpPort);
    const std::string stream = server + "/live/" + code;
    const std::string preview = server + "/preview/" + code;
    const std::string sign = "?sign=devsign-" + code;
    // No HLS server runs beside the stand-in: the HLS address names port 0, like the RTMP ones
    // without an RTMP server, so that it never reaches another program's server either.
    const std::string hls = "http://127.0.0.1:0/live/" + code + ".m3u8";
    return SampleAddresses{stream + sign, stream, hls, preview + sign, preview};
}

const std::vector<SampleMeeting>& SampleMeetings()
{
    // A function-local static: built on the first call, with initialisation that C++11 makes
    // thread-safe.
    static const std::vector<SampleMeeting> meetings = {
        Meeting("880001", "6001000001", "季度产品发布会", 1, "1", "10001"),
        Meeting("880002", "6001000002", "嘉宾访谈", 2, "1", "10002"),
        Meeting("880009", "6001000009", "已结束的直播", 1, "9", "10009"),
    };
    return meetings;
}

const SampleMeeting* FindMeetingByCode(const std::string& liveCode)
{
    for (const auto& meeting : SampleMeetings()) {
        if (meeting.liveCode == liveCode)
            return &meeting;
    }
    return nullptr;
}

const SampleMeeting* FindMeeting(const std::string& numberOrId)
{
    for (const auto& meeting : SampleMeetings()) {
        // The first match wins; one string is compared against both the number and the id.
        if (meeting.meetingNumber == numberOrId || meeting.id == numberOrId)
            return &meeting;
    }
    return nullptr;
}

} // namespace devservice
