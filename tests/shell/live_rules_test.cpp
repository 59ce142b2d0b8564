// The window-free rules of the live session: the repeat guard of the scene update, the push
// error reasons and the uid of a cloud player.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/live_rules.h"

namespace {

// Table-driven checks of three window-free rules, each row labelled through SCOPED_TRACE or the
// streamed input. The repeat guard takes the last tick by reference and must accept an update only
// past 1000 ms, moving that tick forward only when it accepts. Push error codes map to fixed
// reasons, all others to 原因未知. A cloud player's uid is the text's leading digits, or 0.
TEST(LiveRules, SceneUpdateRepeatGuard)
{
    struct Case {
        const char* what;
        std::uint32_t last;
        std::uint32_t now;
        bool accepted;
    };
    // The ticks are unsigned, so a gap wraps: 0x1E8 - 0xFFFFFE00 is 512 + 488 = 1000 ms, refused.
    // 9000 - 10000 wraps to a huge gap, accepted.
    const std::vector<Case> cases = {
        {"first update", 0, 5, true},
        {"first update at a tick near the wrap", 0, 0xFFFFFF00u, true},
        {"999 ms later", 10000, 10999, false},
        {"1000 ms later", 10000, 11000, false},
        {"1001 ms later", 10000, 11001, true},
        {"same tick", 10000, 10000, false},
        {"999 ms later across the wrap", 0xFFFFFE00u, 0x1E7u, false},
        {"1000 ms later across the wrap", 0xFFFFFE00u, 0x1E8u, false},
        {"1001 ms later across the wrap", 0xFFFFFE00u, 0x1E9u, true},
        {"a tick that went back counts as far away", 10000, 9000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the guard writes the accepted tick back into it.
        std::uint32_t last = c.last;
        EXPECT_EQ(AcceptSceneUpdate(last, c.now), c.accepted);
        EXPECT_EQ(last, c.accepted ? c.now : c.last);
    }
}

TEST(LiveRules, PushErrorReasons)
{
    const std::vector<std::pair<int, std::wstring>> cases = {
        {1, L"推流失败"}, {2, L"推流参数错误"}, {10, L"推流超时未成功"}, {19, L"推流地址已经在推流"},
        {3, L"原因未知"}, {0, L"原因未知"},     {-1, L"原因未知"},
    };
    for (const auto& [error, reason] : cases)
        EXPECT_EQ(PushErrorReason(error), reason) << error;
}

TEST(LiveRules, CloudPlayerUidIsTheTextsLeadingDigits)
{
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"30001", 30001},  {"30001abc", 30001}, {"", 0},     {"abc", 0}, {" 12", 0}, {"4294967295", 4294967295u},
        {"4294967296", 0}, {"-5", 0},           {"0007", 7},
    };
    // Above 4294967295, or after a leading space or sign, the uid is 0.
    for (const auto& [text, uid] : cases)
        EXPECT_EQ(LeadingUid(text), uid) << text;
}

} // namespace
