/*
 * Runs the shared part of a call to the server and turns its failures into error texts.
 * RunServerCall moves outcome.step forward as each stage passes: NoClient until a wrapper exists,
 * Status until a 200 reply, then Json and NoResultCode for an envelope reply. The step left on
 * return therefore names the stage that stopped the call, and SharedStepError maps it to a GBK
 * message. CallOutcome's accessors read the JSON tree that RunServerCall filled; the remaining
 * functions are small text helpers for callers.
 */
#include "protocol/server_call.h"

#include "core/log.h"
#include "platform/net/transport.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "protocol/business.h"

#include <cctype>
#include <climits>

namespace protocol {

bool CallOutcome::DataField(const std::string& name, std::string& text) const
{
    // Only the first node found on the path "data/<name>" is used.
    const acl::json_node* node = reply.first_element_by_path("data/" + name);
    if (!node)
        return false;
    text = node->get_text();
    return true;
}

bool CallOutcome::ResultMessage(std::string& gbk) const
{
    const acl::json_node* node = reply.first_element("resultMsg");
    if (!node)
        return false;
    // resultMsg arrives as UTF-8 and is handed back converted to GBK.
    gbk = Utf8ToGbk(node->get_text());
    return true;
}

std::string CallOutcome::ReplyForLog() const { return Utf8ToGbk(reply.to_string()); }

std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

std::wstring WideFromReply(const std::string& utf8) { return os::Utf8ToWide(utf8); }

bool IsMissing(const char* text) { return text == nullptr || *text == '\0'; }

// Skips leading blanks, reads one optional sign, then digits until the first non-digit. For
// example, "  -42abc" gives -42, while "abc" and "" give 0.
long long LeadingDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // Checks before multiplying so value never overflows. For "9223372036854775808", value is
        // 922337203685477580 at the last digit 8, which exceeds (LLONG_MAX - 8) / 10, so the
        // result saturates to LLONG_MAX, or LLONG_MIN with a '-' sign.
        if (value > (LLONG_MAX - digit) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    // value never exceeds LLONG_MAX here, so negating it cannot overflow.
    return negative ? -value : value;
}

std::string Text(const char* value) { return value ? value : ""; }

std::string Segment(const char* value) { return net::PercentEncode(Text(value)); }

std::string ServerAddressError(const char* serverOp) { return Gbk("获取服务器地址信息错误,") + serverOp; }

std::string SharedStepError(const CallOutcome& outcome, const CallWords& words)
{
    switch (outcome.step) {
    case CallStep::NoClient:
        return ServerAddressError(words.serverOp);
    case CallStep::Status:
        return Gbk("请检查网络状况");
    case CallStep::Json:
        return Gbk(words.jsonOp) + Gbk("转化json失败,请检查返回结果是否是json格式数据");
    case CallStep::NoResultCode:
        return Gbk("获取resultCode节点失败,") + words.codeOp;
    // Answered has no error text; it falls through to the empty string.
    case CallStep::Answered:
        break;
    }
    return {};
}

CallOutcome RunServerCall(business& client, const ServerCall& call)
{
    CallOutcome outcome;
    std::unique_ptr<http_client_proxy> proxy;
    // Whether create_http_client fails or leaves proxy null, step stays NoClient.
    if (!client.create_http_client(proxy) || !proxy)
        return outcome;

    // Every early return from here reports Status, including the refusal of a value below.
    outcome.step = CallStep::Status;
    for (const auto& value : call.values) {
        // A raw value holding a line break stops the call before any request is built; the log
        // shows only the masked path.
        if (net::HasLineBreak(value)) {
            WRITE_LOG(LOG_WARN, "refused a request to %s: a value holds a line break",
                      net::MaskLiveCodePath(call.path).c_str());
            return outcome;
        }
    }
    proxy->set_url(call.path);
    proxy->add_header("User-Agent", call.userAgent.empty() ? client.get_user_agent() : call.userAgent, true);
    proxy->set_content_type("application/json");
    if (call.setGetMethod)
        proxy->set_method("GET");
    for (const auto& [name, value] : call.params)
        proxy->add_param(name, value);
    // The result is ignored here: a failed request leaves http_status at -1, which fails the 200
    // test below.
    proxy->request();
    outcome.status = proxy->http_status();
    if (outcome.status != 200)
        return outcome;
    // StatusOnly and BodyOnly both end as Answered on status 200. For BodyOnly, a body that is not
    // JSON does not fail the call.
    if (call.reading != ServerCall::Reading::Envelope) {
        if (call.reading == ServerCall::Reading::BodyOnly)
            proxy->get_json(outcome.reply);
        outcome.step = CallStep::Answered;
        return outcome;
    }

    outcome.step = CallStep::Json;
    if (!proxy->get_json(outcome.reply))
        return outcome;
    outcome.step = CallStep::NoResultCode;
    const acl::json_node* code = outcome.reply.first_element("resultCode");
    // A resultCode that get_int64 cannot read as an integer also stops at NoResultCode; a code of
    // 0 counts as answered.
    if (!code || !code->get_int64())
        return outcome;
    outcome.resultCode = *code->get_int64();
    outcome.step = CallStep::Answered;
    return outcome;
}

} // namespace protocol
