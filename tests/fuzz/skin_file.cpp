// Skin files: the input is the XML text of a skin. The skinned-UI library builds its control
// tree, attaches it to a paint manager over a 320x240 widget, lays it out and paints it once,
// as a window's first paint does.
#include "platform/duilib/duilib.h"
#include "platform/os/codepage.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/offscreen_app.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

using namespace DuiLib;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& folder = fuzz::EnterScratchFolder();
    fuzz::StartOffscreenApplication();
    CPaintManagerUI::SetResourcePath(os::Utf8ToWide(folder + "/"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring xml = os::Utf8ToWide(fuzz::Bytes(data, size)).c_str();
    if (xml.empty() || xml.front() != L'<')
        return 0; // anything else names a skin file
    QWidget widget;
    widget.resize(320, 240);
    CPaintManagerUI manager;
    manager.Init(&widget);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(xml.c_str(), L"", nullptr, &manager);
    if (!root)
        return 0;
    manager.AttachDialog(root);
    QImage picture(320, 240, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    manager.Paint(painter, picture.rect());
    return 0;
}
