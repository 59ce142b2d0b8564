/*
 * Stateless session rules: a 32-bit millisecond tick, a repeat guard over that tick, fixed reasons
 * for push error codes and a bounded parse of a leading uid.
 */
#include "shell/live_rules.h"

#include <chrono>

namespace {

constexpr std::uint32_t kUpdateRepeatMs = 1000;

} // namespace

std::uint32_t TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool AcceptSceneUpdate(std::uint32_t& lastTick, std::uint32_t now)
{
    // An update exactly 1000 ms after the last accepted one is still rejected; across the wrap, a
    // last tick of 4294967040 and a now of 100 differ by 356.
    if (lastTick != 0 && static_cast<std::uint32_t>(now - lastTick) <= kUpdateRepeatMs)
        return false;
    lastTick = now;
    return true;
}

std::wstring PushErrorReason(int error)
{
    switch (error) {
    case 1:
        return L"推流失败";
    case 2:
        return L"推流参数错误";
    case 10:
        return L"推流超时未成功";
    case 19:
        return L"推流地址已经在推流";
    default:
        return L"原因未知";
    }
}

std::uint32_t LeadingUid(const std::string& text)
{
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value never grows past about ten times 2^32;
        // "4294967295" is kept and "4294967296" gives 0.
        if (value > UINT32_MAX)
            return 0;
    }
    return static_cast<std::uint32_t>(value);
}
