// The skinned step row and the round avatar button.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "platform/duilib/ui_builder.h"
#include "platform/duilib/ui_manager.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/widgets/widget_test_util.h"
#include "widgets/round_head_button_ui.h"
#include "widgets/slider_ex_ui.h"

using namespace DuiLib;
using namespace widget_test;

// Ten steps of 20 plus a gap of 10 fill the fixed width exactly: 300 / (20 + 10) = 10.
TEST(SliderExUI, StepsSpreadOverTheFixedWidthAndCentreVertically)
{
    CSliderExUI slider;
    slider.SetAttribute(L"StepImageSize", L"20,20"); // names in any letter case
    slider.SetAttribute(L"STEPWIDTH", L"10");
    slider.SetAttribute(L"DarkImage", L"dark.png");
    slider.SetFixedWidth(300);
    slider.Init();
    ASSERT_EQ(slider.GetCount(), 10);
    ASSERT_EQ(slider.GetItems().size(), 10u);

    // The slider is 300 wide and 50 tall at (40, 100), so each 20-high step sits (50 - 20) / 2 =
    // 15 below its top, from 115 to 135.
    slider.SetPos(MakeRect(40, 100, 340, 150), false);
    QImage canvas(400, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    slider.DoPaint(painter, MakeRect(0, 0, 400, 200), nullptr);
    for (int i = 0; i < 10; ++i) {
        CControlUI* step = slider.GetItems()[i];
        // Step i starts 30 * i right of the slider's left edge; step 9 ends at 40 + 270 + 20 =
        // 330, 10 short of the right edge at 340.
        EXPECT_EQ(step->GetPos(), MakeRect(40 + 30 * i, 115, 60 + 30 * i, 135)) << i;
        EXPECT_TRUE(step->IsFloat());
        EXPECT_EQ(step->GetBkImage(), L"dark.png");
    }
    EXPECT_EQ(slider.GetInterface(L"sliderex"), &slider);
    EXPECT_STREQ(slider.GetClass(), L"SliderExUI");
    // Only the cursor flag is reported, and only while the slider is enabled.
    EXPECT_EQ(slider.GetControlFlags(), UIFLAG_SETCURSOR);
    slider.SetEnabled(false);
    EXPECT_EQ(slider.GetControlFlags(), 0u);
}

TEST(SliderExUI, StepAttributesAreReadWithBoundsChecks)
{
    const struct {
        const wchar_t* value;
        LONG cx, cy;
    } cases[] = {
        {L"20,30", 20, 30}, {L" 7, 9", 7, 9}, {L"7 ,9", 5, 6},
        {L"20", 5, 6},      {L"20,", 5, 6},   {L"", 5, 6},
        {L"x,3", 5, 6},     {L"-4,8", -4, 8}, {L"99999999999,1", kSkinNumberLimit, 1},
    };
    // Each case starts from 5 by 6, so a rejected value shows as that size left unchanged: spaces
    // may lead either number but not stand before the comma, both numbers are required, negatives
    // pass and an oversized number is clamped to kSkinNumberLimit.
    for (const auto& c : cases) {
        CSliderExUI slider;
        slider.SetStepImageSize(5, 6);
        slider.SetAttribute(L"stepimagesize", c.value);
        EXPECT_EQ(slider.GetStepImageSize().cx, c.cx) << c.value;
        EXPECT_EQ(slider.GetStepImageSize().cy, c.cy) << c.value;
    }

    // A step size plus gap of 0 or less builds no steps.
    CSliderExUI empty;
    empty.SetStepImageSize(0, 10);
    empty.SetStepWidth(0);
    empty.SetFixedWidth(300);
    empty.Init();
    // With 0 + 0 per step, the 300 width yields no steps at all.
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_TRUE(empty.GetItems().empty());
}

TEST(SliderExUI, MouseEventsGoToTheParentWhileTheMouseIsDisabled)
{
    // Stands in as the parent and records only the type of each event handed to it.
    struct Recorder : CContainerUI {
        void DoEvent(TEventUI& event) override { types.push_back(event.Type); }
        std::vector<int> types;
    } parent;
    auto* slider = new CSliderExUI;
    parent.Add(slider);
    TEventUI move;
    move.Type = UIEVENT_MOUSEMOVE;
    slider->DoEvent(move);
    // Whatever the enabled slider passes up is the baseline; only the difference after disabling
    // the mouse is checked.
    const size_t enabledCount = parent.types.size();
    slider->SetMouseEnabled(false);
    slider->DoEvent(move);
    TEventUI key;
    key.Type = UIEVENT_KEYDOWN;
    slider->DoEvent(key);
    // With the mouse disabled, the move reaches the parent and the key press does not, hence
    // exactly one more event.
    ASSERT_EQ(parent.types.size(), enabledCount + 1);
    EXPECT_EQ(parent.types.back(), UIEVENT_MOUSEMOVE);

    // Registered by its element name, the builder makes one from skin XML.
    CControlFactory::GetInstance()->RegistControl(L"CSliderExUI", &CSliderExUI::CreateControl);
    std::unique_ptr<CControlUI> built(CDialogBuilder().Create(
        L"<CSliderExUI width=\"100\" stepimagesize=\"8,8\" stepwidth=\"2\" darkimage=\"d.png\"/>"));
    ASSERT_NE(built, nullptr);
    // The slider's interface name matches in any letter case: sliderex above and SliderEx here
    // both find it, unlike the round head button's.
    auto* fromSkin = static_cast<CSliderExUI*>(built->GetInterface(L"SliderEx"));
    ASSERT_NE(fromSkin, nullptr);
    EXPECT_EQ(fromSkin->GetStepImageSize().cx, 8);
    EXPECT_EQ(fromSkin->GetStepWidth(), 2);
    EXPECT_EQ(fromSkin->GetDarkImage(), L"d.png");
}

TEST(RoundHeadButtonUI, AttributesCompareExactly)
{
    const struct {
        const wchar_t* value;
        std::uint32_t argb;
    } colours[] = {
        {L"FF102030", 0xFF102030u},
        {L"#FF102030", 0xFF102030u},
        {L"   #FF102030", 0xFF102030u},
        {L"\t80ff0000", 0x80FF0000u},
        {L"", 0u},
        {L"1FF00FF00", 0xFFFFFFFFu},
        {L"zz", 0u},
    };
    // Each case reads a fresh button, so a rejected value shows as the default 0; leading blanks
    // and a # are skipped, and nine hex digits saturate to 0xFFFFFFFF rather than wrapping.
    for (const auto& c : colours) {
        CRoundHeadButtonUI button;
        button.SetAttribute(L"pencolor", c.value);
        EXPECT_EQ(ArgbValue(button.GetPenColor()), c.argb) << c.value;
    }
    CRoundHeadButtonUI button;
    button.SetAttribute(L"autopencolor", L"true");
    EXPECT_TRUE(button.GetAutoPenColor());
    // Only the exact text true turns the flag on; any other spelling, even True, turns it off.
    button.SetAttribute(L"autopencolor", L"True");
    EXPECT_FALSE(button.GetAutoPenColor());
    button.SetAttribute(L"penwidth", L"3");
    EXPECT_EQ(button.GetPenWidth(), 3);
    button.SetAttribute(L"PenWidth", L"9"); // only lower-case names are this control's
    EXPECT_EQ(button.GetPenWidth(), 3);
    button.SetAttribute(L"PENCOLOR", L"FF00FF00");
    // The upper-case name is ignored, so the pen colour keeps the 0 this button started with.
    EXPECT_EQ(ArgbValue(button.GetPenColor()), 0u);
    button.SetAttribute(L"defaultbkimage", L"avatar.png");
    EXPECT_EQ(button.GetDefaultBkImage(), L"avatar.png");

    EXPECT_EQ(button.GetInterface(L"RoundHeadButton"), &button);
    EXPECT_NE(button.GetInterface(L"roundheadbutton"), &button);
    EXPECT_STREQ(button.GetClass(), L"RoundHeadButtonUI");
}

namespace {

std::wstring WriteAvatar(const std::string& path, QColor colour)
{
    // A solid 40 by 40 picture, the size of the button PaintOverWhite places, returned as the wide
    // path SetBkImage takes.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(QString::fromStdString(path));
    return QString::fromStdString(path).toStdWString();
}

// Paints the button over a white window and returns the window's pixels.
QImage PaintOverWhite(CRoundHeadButtonUI& button)
{
    QImage window(60, 60, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    // A 40 by 40 button at (10, 10) in a 60 by 60 window leaves a 10-pixel white margin and
    // centres its ellipse on (30, 30).
    button.SetPos(MakeRect(10, 10, 50, 50), false);
    QPainter painter(&window);
    button.DoPaint(painter, MakeRect(0, 0, 60, 60), nullptr);
    return window;
}

} // namespace

TEST(RoundHeadButtonUI, PictureClippedToTheEllipseWithItsRing)
{
    tvtest::TempDir dir;
    const std::wstring avatar = WriteAvatar(dir.file("avatar.png"), QColor(200, 0, 0));

    CRoundHeadButtonUI ringed;
    ringed.SetBkImage(avatar);
    ringed.SetAttribute(L"pencolor", L"#FF0000FF");
    ringed.SetAttribute(L"penwidth", L"6");
    QImage image = PaintOverWhite(ringed);
    EXPECT_EQ(At(image, 30, 30), RGB(200, 0, 0));     // the picture in the middle
    EXPECT_EQ(At(image, 11, 11), RGB(255, 255, 255)); // the corner outside the ellipse
    // x = 11 is one pixel inside the ellipse's left edge at x = 10; a tolerance of 30 per channel
    // absorbs antialiasing.
    EXPECT_TRUE(Near(image.pixelColor(11, 30), QColor(0, 0, 255), 30)) << "the ring's inner half";

    // The automatic pen colour is what lies behind the corner: white on a white window.
    CRoundHeadButtonUI automatic;
    automatic.SetBkImage(avatar);
    automatic.SetAttribute(L"autopencolor", L"true");
    automatic.SetAttribute(L"pencolor", L"#FF0000FF");
    automatic.SetAttribute(L"penwidth", L"6");
    image = PaintOverWhite(automatic);
    // The blue set after autopencolor still gives way to the sampled white, so the order of the
    // attributes does not matter.
    EXPECT_TRUE(Near(image.pixelColor(11, 30), QColor(255, 255, 255), 30));
    EXPECT_EQ(At(image, 30, 30), RGB(200, 0, 0));

    // A picture that cannot be decoded paints neither picture nor ring.
    CRoundHeadButtonUI missing;
    missing.SetBkImage(QString::fromStdString(dir.file("none.png")).toStdWString());
    missing.SetAttribute(L"penwidth", L"6");
    missing.SetAttribute(L"pencolor", L"#FF0000FF");
    // An empty bounding box means no pixel anywhere in the window differs from white.
    EXPECT_EQ(Ink(PaintOverWhite(missing), RGB(255, 255, 255)), QRect());
}

TEST(RoundHeadButtonUI, RelativeImagesResolveToTheSkinFolder)
{
    tvtest::TempDir dir;
    // The current folder starts empty, so the first lookup can only succeed in the skin folder.
    tvtest::ScopedCurrentDir cwd(dir.path());
    // A file only in the skin folder beside the executable (a name of this process alone).
    const QString skinDir = QString::fromStdWString(CPaintManagerUI::GetInstancePath()) + "skin";
    QDir().mkpath(skinDir);
    const std::wstring name = L"tv_round_head_" + std::to_wstring(getpid()) + L".png";
    const QString inSkin = skinDir + "/" + QString::fromStdWString(name);
    WriteAvatar(inSkin.toStdString(), QColor(0, 200, 0));

    CRoundHeadButtonUI button;
    button.SetBkImage(name);
    // Found only in the skin folder, the relative name is replaced by its full path there.
    EXPECT_EQ(button.GetBkImage(), inSkin.toStdWString());

    // A file of that name in the current folder wins.
    WriteAvatar(dir.file(QString::fromStdWString(name).toStdString()), QColor(0, 0, 200));
    button.SetBkImage(name);
    // The copy in the current folder is preferred, and the name stays relative.
    EXPECT_EQ(button.GetBkImage(), name);
    // The skin folder lies outside the temporary folder, so its file is removed here.
    QFile::remove(inSkin);

    // Neither: the name as given; a name climbing out of the skin folder is not looked up there.
    button.SetBkImage(L"nowhere.png");
    EXPECT_EQ(button.GetBkImage(), L"nowhere.png");
    button.SetBkImage(L"../skin/" + name);
    EXPECT_EQ(button.GetBkImage(), L"../skin/" + name);
}
