// Server replies through the protocol layer: every business call that reads a reply gets the
// fuzzer's bytes as the reply body (status 200, JSON content type, or the type the input's
// first line names) and runs its real handling, settings writes included.
#include "core/setting.h"
#include "platform/os/deploy.h"
#include "protocol/business.h"
#include "tests/fuzz/fuzz_support.h"

#include <fstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& folder = fuzz::EnterScratchFolder();
    std::ofstream(folder + "/deploy.ini") << "[CloudPlayer]\nHost=127.0.0.1:9\nCredential=dGVzdDpzZWNyZXQ=\n";
    os::SetDeployFilePath(folder + "/deploy.ini");
    CSetting::GetInstance().SetServer(L"127.0.0.1:9");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body = fuzz::Bytes(data, size);
    fuzz::SetTransport([&body](const net::HttpRequest&) { return fuzz::JsonReply(body); });
    business client;
    acl::string error;
    client.live_code_query("880001", error);
    client.live_code_join_meeting("880001", error);
    client.live_code_start_meeting("880001", error);
    client.live_code_hang_up_meeting("880001", error);
    client.live_code_leave_meeting("880001", error);
    client.live_code_init_status("880001", error);
    client.live_code_query_all_pushflowinfo("880001", error);
    client.query_meeting_id("room-1", error);
    client.query_agora_user_name("meeting-1", 10001);
    client.live_cutpoint_byget("880001", "begin");
    client.live_code_get_agora_user_id("880001");
    client.http_get_agora_user_id("127.0.0.1:9", "880001");
    client.create_cloud_player("app-1", "rtmp://127.0.0.1/live/s", "880001", "", "4321");
    client.query_cloud_player("app-1");
    client.delete_cloud_player("app-1", "p-1");
    fuzz::SetTransport(nullptr);
    return 0;
}
