// The Qt dialog service's clipboard, on Qt's own clipboard of the offscreen platform.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <string>

#include "platform/ui/dialog_service.h"

namespace {

// Whole: what the code page lacks (an emoji, Hangul) is never replaced by a '?'.
TEST(DialogService, PutsTheTextOnTheClipboardWhole)
{
    const std::wstring address = L"rtmp://推流.example/live/会议\U0001F389한?sign=1";
    ASSERT_TRUE(ui::GetDialogService().SetClipboardText(address));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), address);
}

} // namespace
