// Compiled, never run (tests/core/CMakeLists.txt): records as callers write them. Without a
// REFUSED_ case it must compile cleanly; REFUSED_FORMAT and REFUSED_ARGUMENT must be refused by
// the narrow entry, the UTF-8 texts of the cases after them (never compiled) by
// scripts/check-log-text.
#include "core/log.h"
#include "platform/os/codepage.h"

#include <string>

void Records(const std::string& gbk, int count)
{
#if defined(REFUSED_FORMAT)
    WRITE_LOG(LOG_INFO, "直播码 %s", gbk.c_str());
#elif defined(REFUSED_ARGUMENT)
    WRITE_LOG(LOG_INFO, "%s", "获取直播码相关流信息成功,OnInit");
#elif defined(REFUSED_CONVERSION)
    WRITE_LOG(LOG_INFO, "%s (%d)", os::WideToUtf8(L"停止推流").c_str(), count);
#elif defined(REFUSED_EARLIER_CONVERSION)
    const std::string utf8 = os::WideToUtf8(L"停止推流");
    WRITE_LOG(LOG_INFO, "%s (%d)", utf8.c_str(), count);
#elif defined(REFUSED_QT_TEXT)
    WRITE_LOG(LOG_INFO, "%s (%d)", qPrintable(QString::fromStdWString(L"停止推流")), count);
#else
    WRITE_LOG(LOG_INFO, "plain");
    WRITE_LOG(LOG_ERROR, "%s: %d", gbk.c_str(), count);
    WRITE_LOG_UTF8(LOG_INFO, "获取直播码相关流信息成功,OnInit");
    WRITE_LOG_UTF8(LOG_INFO, "%s%d", "停止推流", count);
#endif
}
