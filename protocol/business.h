#pragma once
// The client of the service's REST server and of the RTC vendor's cloud-player API. Stateless:
// build one on the stack for a call or a few. Text arguments and error texts are narrow GBK;
// what a call learns is returned or written into the settings store.
//
// Values placed into a path or query are percent-encoded; a value holding CR or LF is refused
// (the call behaves as if the server could not be reached). Logs never carry the access token,
// the cloud-player credential or the query of a push address.
//
// deploy.ini, section [CloudPlayer]:
//   Host        host[:port] of the vendor's cloud-player REST endpoint
//   Credential  the HTTP Basic credential (Base64 of "user:password")
#include "platform/net/acl.h"
#include "protocol/http_client_proxy.h"

#include <memory>
#include <string>

class business {
public:
    business() = default;
    virtual ~business() = default;

    // A request wrapper for [Common] Server ("host" or "host:port", port 80 when absent); false,
    // with an ERROR record, when the setting is anything else (NarrowServer).
    bool create_http_client(std::unique_ptr<http_client_proxy>& client);
    // "live/<version>/990/winos/<os name>/acl"
    std::string get_user_agent();

    // Live-code and meeting calls. A null or empty live code fails without a request where the
    // call checks it.
    bool live_code_query(const char* live_code, acl::string& error);
    bool live_code_join_meeting(const char* live_code, acl::string& error);
    bool live_code_start_meeting(const char* live_code, acl::string& error);
    bool live_code_hang_up_meeting(const char* live_code, acl::string& error);
    bool live_code_leave_meeting(const char* live_code, acl::string& error);
    void live_code_init_status(const char* live_code, acl::string& error);
    bool live_code_pause_meeting(const char* live_code, int paused);
    bool live_code_report_logger(const char* live_code, const char* content, bool success);
    bool live_code_start_pushflow(const char* live_code);
    bool live_code_stop_pushflow(const char* live_code);
    bool live_code_query_all_pushflowinfo(const char* live_code, acl::string& error);
    acl::string query_meeting_id(const char* room_id, acl::string& error);
    std::wstring query_agora_user_name(const char* meeting_id, unsigned int uid);
    bool live_cutpoint_byget(const char* live_code, const char* mark);
    // Empty on success.
    std::string live_code_get_agora_user_id(const char* live_code);

    // Quality reports; their answers are not used. Nothing is sent, with an ERROR record, when
    // [Common] Server is not a host[:port] (NarrowServer).
    void collect_dpi_grade(const char* live_code, const char* sid, int audio_grade, int video_sd, int video_hd,
                           int video_hdp);
    void query_meeting_data(const char* live_code, const char* sid);

    // The uid text of data, empty on any failure.
    std::string http_get_agora_user_id(const char* host, const char* live_code);

    // Cloud-player calls against the [CloudPlayer] endpoint.
    bool create_cloud_player(const char* app_id, const char* stream_url, const char* channel_name, const char* token,
                             const char* uid);
    bool delete_cloud_player(const char* app_id, const char* player_id);
    // The id of the first player when there is one, else empty.
    std::string query_cloud_player(const char* app_id);
};
