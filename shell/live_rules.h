#pragma once
// Rules of the live session that need no window: the repeat guard of the scene update, the
// reasons shown for push errors, the uid of a cloud player and the file of the preview QR
// code. No state of their own; any thread.
#include <cstdint>
#include <string>

// The system tick count: milliseconds of a monotonic clock, wrapping at 2^32.
std::uint32_t TickCount();

// The repeat guard of the scene update. The first update (lastTick 0) and any update more than
// 1000 ms after the last accepted one are accepted and recorded in lastTick; the difference is
// taken unsigned, so it holds across the wrap of the tick count.
bool AcceptSceneUpdate(std::uint32_t& lastTick, std::uint32_t now);

// The reason of a push error of the published event: "推流失败" (1), "推流参数错误" (2),
// "推流超时未成功" (10), "推流地址已经在推流" (19), else "原因未知".
std::wstring PushErrorReason(int error);

// The value of the text's leading decimal digits: 0 when it starts with none, or when they do
// not fit a uid.
std::uint32_t LeadingUid(const std::string& text);
