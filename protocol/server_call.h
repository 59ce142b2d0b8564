#pragma once
// The shared steps of a call to the service's REST server: build the wrapper for the
// configured server, send the request with the User-Agent and content type, check the status,
// read the JSON reply and its resultCode. Each business method adds its own handling of the
// outcome; the error texts of the shared steps are built here once.
#include "platform/net/acl.h"

#include <string>
#include <utility>
#include <vector>

class business;

namespace protocol {

struct ServerCall {
    std::string path;                                        // path with its values already encoded
    std::vector<std::string> values;                         // the raw values in path and query
    std::vector<std::pair<std::string, std::string>> params; // query parameters (encoded when sent)
    std::string userAgent;                                   // empty: business::get_user_agent
    bool setGetMethod = false;                               // set the method "GET" explicitly
    enum class Reading {
        StatusOnly, // the status is all that counts
        BodyOnly,   // status 200 answers; the body is read into the tree when it is JSON
        Envelope,   // status 200, JSON and an integer resultCode
    } reading = Reading::Envelope;
};

enum class CallStep {
    NoClient,     // no request wrapper could be made
    Status,       // no reply or a status other than 200 (also a refused value)
    Json,         // the reply is no JSON
    NoResultCode, // the JSON has no integer resultCode
    Answered,     // status 200 (and, when read, JSON with a resultCode)
};

struct CallOutcome {
    CallStep step = CallStep::NoClient;
    int status = -1;
    acl::json reply;
    long long resultCode = 0;

    // The text of "data/<name>"; false when absent.
    bool DataField(const std::string& name, std::string& text) const;
    // resultMsg in GBK; false when absent.
    bool ResultMessage(std::string& gbk) const;
    // The reply as text converted to GBK, for the log.
    std::string ReplyForLog() const;
};

// Words of the shared error texts, per method.
struct CallWords {
    const char* serverOp;
    const char* jsonOp;
    const char* codeOp;
};

CallOutcome RunServerCall(business& client, const ServerCall& call);

// The error text of a failed shared step (NoClient, Status, Json, NoResultCode) as GBK.
std::string SharedStepError(const CallOutcome& outcome, const CallWords& words);
// "获取服务器地址信息错误," followed by the operation, as GBK.
std::string ServerAddressError(const char* serverOp);

// UTF-8 source text as the GBK the server layer speaks.
std::string Gbk(const char* utf8);
// Text of a reply value (UTF-8) as wide text for the settings store.
std::wstring WideFromReply(const std::string& utf8);
// Null or empty.
bool IsMissing(const char* text);
// The text, or an empty one for null.
std::string Text(const char* value);
// The decimal number at the start of the text (optional blanks and sign; 0 without digits),
// saturated to the range of long long.
long long LeadingDecimal(const std::string& text);
// A value for a path segment: the percent-encoded text (null reads as empty).
std::string Segment(const char* value);

} // namespace protocol
