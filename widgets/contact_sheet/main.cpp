// Renders the widget kit and the numbered art offscreen into one picture, to look at them
// together on the dark theme:
//
//   widgets_contact_sheet <output.png>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "platform/duilib/ui_manager.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu_host.h"
#include "platform/ui/resources.h"
#include "widgets/ag_button.h"
#include "widgets/ag_link_ctrl.h"
#include "widgets/gdip_button.h"
#include "widgets/menu_xp.h"
#include "widgets/png_resource_image.h"
#include "widgets/round_head_button_ui.h"
#include "widgets/slider_ex_ui.h"
#include "widgets/ui_font.h"

namespace {

// kBackground also fills the owner-drawn button images and the unselected tree rows, so they merge
// into the page.
constexpr COLORREF kBackground = RGB(23, 23, 23);
constexpr COLORREF kPanel = RGB(50, 50, 50);
constexpr COLORREF kFrame = RGB(91, 91, 91);
constexpr COLORREF kCaption = RGB(30, 144, 255);
constexpr COLORREF kMuted = RGB(176, 190, 202);

// Wraps a CDC over the output image and offers the drawing helpers that the panels share. Each
// text helper selects its own font and restores the previous one, so the helpers can be called in
// any order.
class Sheet {
public:
    explicit Sheet(QImage* image) : dc_(image), image_(image) { }

    CDC& dc() { return dc_; }

    void Panel(const RECT& r, const std::wstring& caption)
    {
        // Fills and frames the rectangle, then writes the caption 12 pixels in from the left and 8
        // pixels down from the top.
        dc_.FillSolidRect(r, kPanel);
        dc_.FrameRect(r, CBrush(kFrame));
        Text(caption, r.left + 12, r.top + 8, 18, 600, kCaption);
    }

    void Text(const std::wstring& text, int x, int y, int height, int weight, COLORREF colour)
    {
        // A new UI font is built on each call. The transparent background mode keeps the text from
        // painting over what is already drawn under it.
        CFont font;
        CreateUIFont(&font, height, weight);
        const CFont old = dc_.SelectObject(font);
        dc_.SetBkMode(TRANSPARENT);
        dc_.SetTextColor(colour);
        dc_.TextOut(x, y, text);
        dc_.SelectObject(old);
    }

    void Label(const std::wstring& text, int centreX, int y)
    {
        CFont font;
        CreateUIFont(&font, 13, 400);
        const CFont old = dc_.SelectObject(font);
        dc_.SetBkMode(TRANSPARENT);
        dc_.SetTextColor(kMuted);
        // Centres the text in a box 120 pixels wide and 18 high around centreX. For centreX 80 the
        // box spans x 20 to 140. DT_NOPREFIX keeps an ampersand literal.
        RECT r = MakeRect(centreX - 60, y, centreX + 60, y + 18);
        dc_.DrawText(text, r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        dc_.SelectObject(old);
    }

    // A picture scaled by an integer factor, nearest-neighbour so the pixels stay visible.
    void Image(const QImage& image, int x, int y, int scale = 1)
    {
        dc_.SetStretchBltMode(COLORONCOLOR);
        // The destination is scale times the image size while the source is the whole image, so
        // the stretch itself does the scaling. A 16 by 16 picture at scale 3 fills 48 by 48.
        dc_.BlendImage(image, MakeRect(x, y, x + image.width() * scale, y + image.height() * scale), image.rect());
    }

    void Widget(QWidget& widget, int x, int y)
    {
        // grab renders the widget as it looks at that moment, so any state changed before the call
        // shows in the shot.
        const QImage shot = widget.grab().toImage();
        dc_.BlendImage(shot, MakeRect(x, y, x + shot.width(), y + shot.height()), shot.rect());
    }

private:
    CDC dc_;
    QImage* image_;
};

// Drives CAGButton's owner-draw path without showing a window. A new image filled with the page
// colour gets a CDC, and a DRAWITEMSTRUCT covering the whole image carries the chosen item state
// into DrawItem.
QImage DrawOwnerButton(CAGButton& button, UINT state, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ColorRefToQColor(kBackground));
    CDC dc(&image);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_BUTTON;
    item.pDC = &dc;
    item.itemState = state;
    item.rcItem = MakeRect(0, 0, size.width(), size.height());
    button.DrawItem(item);
    return image;
}

void IconsPanel(Sheet& s)
{
    s.Panel(MakeRect(20, 70, 640, 300), L"图标 (PNG 216-254, 图标 128)");
    struct Entry {
        UINT id;
        const wchar_t* label;
    };
    const Entry small[] = {{216, L"216 展开"}, {219, L"219 折叠"}, {225, L"225 可见"}, {224, L"224 隐藏"},
                           {220, L"220 删除"}, {222, L"222 锁定"}, {223, L"223 解锁"}, {217, L"217 添加"}};
    int x = 40;
    for (const Entry& e : small) {
        const QImage image = LoadResourceImage(e.id, L"png");
        // Each 72-pixel cell draws its icon at triple size, centred on x + 30 and y 137. A
        // 16-pixel icon becomes 48 pixels wide and starts 24 pixels left of that centre.
        s.Image(image, x + 30 - image.width() * 3 / 2, 110 + 27 - image.height() * 3 / 2, 3);
        s.Label(e.label, x + 30, 170);
        x += 72;
    }
    // The program icon is rendered at 64 by 64 and drawn unscaled. Its label centre, 80, is the
    // icon's middle (48 + 32).
    const QImage icon = LoadIconResource(128).pixmap(64, 64).toImage();
    s.Image(icon, 48, 205);
    s.Label(L"128 程序", 80, 273);
    s.Image(LoadResourceImage(254, L"png"), 150, 222);
    s.Label(L"254 推流信息", 197, 273);
    s.Image(LoadResourceImage(237, L"png"), 280, 217);
    s.Label(L"237 停止直播", 335, 273);
    // The tree's image strip (white is its mask colour).
    CBitmap strip;
    strip.LoadBitmap(200);
    CImageList list;
    list.Create(50, 50, ILC_COLOR24 | ILC_MASK, 4, 1);
    list.Add(strip, RGB(255, 255, 255));
    // Draws every image the list holds, 52 pixels apart, which leaves 2 pixels between the
    // 50-pixel frames.
    for (int i = 0; i < list.GetImageCount(); ++i)
        list.Draw(&s.dc(), i, POINT{420 + i * 52, 212}, ILD_NORMAL);
    s.Label(L"200 树图像条", 524, 273);
}

void WindowButtonsPanel(Sheet& s)
{
    s.Panel(MakeRect(660, 70, 1060, 300), L"CAGButton");
    const wchar_t* states[] = {L"正常", L"悬停", L"按下", L"禁用"};
    // Hover has no item-state bit, so the hover column passes 0 and sets the state override
    // instead. The pushed and disabled columns use their owner-draw bits.
    const UINT itemStates[] = {0, 0, ODS_SELECTED, ODS_DISABLED};
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 4; ++i) {
            CAGButton button;
            button.SetBackImage(row == 0 ? 134 : 133, RGB(0, 0, 0));
            // With the frame effect off and all four colours equal to the page, only the bitmap
            // frame changes from column to column.
            button.EnableFrameEffect(FALSE);
            button.SetBackColor(kBackground, kBackground, kBackground, kBackground);
            if (i == 1)
                button.SetStateOverride(CAGButton::STATE_HOVER);
            s.Image(DrawOwnerButton(button, itemStates[i], QSize(30, 30)), 690 + i * 90, 110 + row * 44);
        }
    }
    for (int i = 0; i < 4; ++i)
        s.Label(states[i], 705 + i * 90, 196);
    // The default look with text and the frame effect.
    for (int i = 0; i < 4; ++i) {
        CAGButton button;
        button.setText(QStringLiteral("确定"));
        if (i == 1)
            button.SetStateOverride(CAGButton::STATE_HOVER);
        // The normal column also carries ODS_FOCUS. These buttons keep their default colours and
        // frame effect and show text.
        s.Image(DrawOwnerButton(button, itemStates[i] | (i == 0 ? ODS_FOCUS : 0), QSize(80, 30)), 680 + i * 92, 230);
    }
}

void ImageButtonsPanel(Sheet& s)
{
    s.Panel(MakeRect(20, 320, 640, 500), L"CGdipButton 与 CAGLinkCtrl");
    const UINT ids[] = {217, 254, 237};
    const CGdipButton::Face faces[] = {CGdipButton::FACE_STD, CGdipButton::FACE_STD_HOT, CGdipButton::FACE_STD_PRESSED,
                                       CGdipButton::FACE_GREY};
    const wchar_t* names[] = {L"标准", L"热点", L"按下", L"灰色"};
    for (int f = 0; f < 4; ++f)
        s.Label(names[f], 95 + f * 120, 352);
    // Rows start at y 378. Resource 217 is drawn 10 pixels lower and takes a fixed 36-pixel step.
    // The other pictures advance by their height plus 8.
    int y = 378;
    for (UINT id : ids) {
        const QImage picture = LoadResourceImage(id, L"png");
        CGdipButton button;
        // One pixel larger than the picture in each direction leaves room for the pressed face,
        // which CtlColor draws shifted by (1, 1).
        button.resize(picture.width() + 1, picture.height() + 1);
        button.LoadStdImage(id, L"png");
        QImage background(button.size(), QImage::Format_ARGB32_Premultiplied);
        background.fill(ColorRefToQColor(kPanel));
        // Passing a background filled with the panel colour renders the faces without a paint
        // event. The null dc skips the final copy.
        button.CtlColor(nullptr, background);
        for (int f = 0; f < 4; ++f)
            s.Image(button.GetFace(faces[f]), 40 + f * 120, y + (id == 217 ? 10 : 0));
        y += id == 217 ? 36 : picture.height() + 8;
    }

    // The host is the link's parent and deletes the link when the host goes out of scope.
    QWidget host;
    host.resize(140, 60);
    auto* link = new CAGLinkCtrl(&host);
    link->setGeometry(0, 0, 110, 20);
    link->SetWindowText(L"另存为模板");
    s.Widget(*link, 510, 390);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(link, &enter);
    // The second shot, 30 pixels below the first, is taken after the synthetic Enter event has
    // been sent to the link.
    s.Widget(*link, 510, 420);
    s.Label(L"链接 / 悬停", 565, 352);
}

void MenusPanel(Sheet& s)
{
    s.Panel(MakeRect(660, 320, 1060, 700), L"CMenuXP");
    LOGFONT font;
    font.lfHeight = 14;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = FF_SWISS;
    font.lfFaceName = L"幼圆";

    // Applies the setup shared by every menu here: popup creation, the shared font, the selection
    // bar colour and black text.
    auto menuOf = [&](CMenuXP& menu) {
        menu.CreatePopupMenu();
        menu.SetMenuFont(font);
        menu.SetSelectedBarColor(RGB(0x66, 0x99, 0xFF));
        menu.SetTextColor(RGB(0, 0, 0));
    };
    CMenuXP canvas;
    menuOf(canvas);
    canvas.SetBackColor(RGB(255, 255, 255));
    canvas.AppendODMenu(MF_STRING, new CMenuXPText(32779, L"适配屏幕"));
    canvas.AppendODMenu(MF_STRING, new CMenuXPText(32781, L"置于顶层"));
    canvas.AppendODMenu(MF_STRING, new CMenuXPText(40030, L"置于底层"));
    canvas.AppendODMenu(MF_STRING, new CMenuXPText(32782, L"上移一层"));
    canvas.AppendODMenu(MF_STRING, new CMenuXPText(32783, L"下移一层"));
    canvas.AppendSeparator();
    auto* sub = new CMenuXP;
    menuOf(*sub);
    sub->AppendODMenu(MF_STRING, new CMenuXPText(40014, L"图片"));
    sub->AppendODMenu(MF_STRING, new CMenuXPText(40022, L"远程用户"));
    canvas.AppendODPopup(MF_STRING, sub, new CMenuXPText(0, L"替换源"));
    canvas.AppendODMenu(MF_GRAYED, new CMenuXPText(32784, L"删除"));
    CPopupMenuWnd canvasLevel(&canvas, nullptr, 0);
    canvasLevel.SetHotItem(1);
    s.Widget(canvasLevel, 690, 360);
    CPopupMenuWnd subLevel(sub, nullptr, 1);
    subLevel.SetHotItem(1);
    // The submenu overlaps the top level's right edge by 3 pixels. It is aligned, less 3, with the
    // top of item 6, which is the popup item: five commands and a separator come before it.
    s.Widget(subLevel, 690 + canvasLevel.width() - 3, 360 + canvasLevel.ItemRect(6).top() - 3);

    CMenuXP templates;
    menuOf(templates);
    // The control and virtual-key bits with key 'S', for the same command id as the item.
    // CBCGKeyHelper formats this as "Ctrl+" followed by the key's name.
    const ACCEL save{FVIRTKEY | FCONTROL, 'S', 40015};
    templates.AppendODMenu(MF_STRING, new CMenuXPText(40015, L"将场景另存为模板"), &save);
    templates.AppendODMenu(MF_CHECKED, new CMenuXPText(40016, L"管理场景模板"));
    CPopupMenuWnd templateLevel(&templates, nullptr, 0);
    templateLevel.SetHotItem(0);
    s.Widget(templateLevel, 690, 590);
}

void TreeAndSkinPanel(Sheet& s, const QString& scratch)
{
    s.Panel(MakeRect(20, 520, 640, 700), L"场景树图标 与 皮肤控件");
    // The five pictures are loaded once and shared by every row.
    const CPngResourceImage expanded(216, L"png"), collapsed(219, L"png"), eye(225, L"png"), hidden(224, L"png"),
        remove(220, L"png");
    struct Row {
        bool scene, open, visible, selected;
        const wchar_t* text;
    };
    const Row rows[] = {{true, true, true, false, L"场景 1"},
                        {false, false, true, true, L"摄像头"},
                        {false, false, false, false, L"片头图片"},
                        {true, false, true, false, L"课件场景"}};
    // Rows are 35 pixels high, starting at y 555. Icons are centred vertically by (35 - height) /
    // 2, so a 16-pixel icon sits 9 pixels down (19 / 2 in integer division).
    int top = 555;
    for (const Row& r : rows) {
        const RECT row = MakeRect(30, top, 230, top + 35);
        s.dc().FillSolidRect(row, r.selected ? RGB(42, 49, 57) : kBackground);
        if (r.scene) {
            const CPngResourceImage& arrow = r.open ? expanded : collapsed;
            arrow.Draw(&s.dc(), row.left + 15, top + (35 - arrow.GetHeight()) / 2, arrow.GetWidth(), arrow.GetHeight());
            s.Text(r.text, row.left + collapsed.GetWidth() + 25, top + 9, 16, 700, RGB(255, 255, 255));
        } else {
            const CPngResourceImage& icon = r.visible ? eye : hidden;
            icon.Draw(&s.dc(), row.left + 20, top + (35 - icon.GetHeight()) / 2, icon.GetWidth(), icon.GetHeight());
            s.Text(r.text, row.left + hidden.GetWidth() + 30, top + 10, 14, 400, kMuted);
            // The delete picture is right-aligned, 15 pixels inside the row's right edge.
            remove.Draw(&s.dc(), row.right - 15 - remove.GetWidth(), top + (35 - remove.GetHeight()) / 2,
                        remove.GetWidth(), remove.GetHeight());
        }
        top += 35;
    }

    // The skinned step row and the round avatar, painted by the skinned-UI library's path.
    QImage dot(12, 12, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    {
        // The painter ends when the block closes, before the dot is saved.
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 144, 255));
        p.drawEllipse(QRectF(1, 1, 10, 10));
    }
    // The slider's darkimage attribute takes a file path, so the dot is written to the temporary
    // directory from main. That directory is removed when main's QTemporaryDir is destroyed.
    const QString dotPath = scratch + "/dot.png";
    dot.save(dotPath);
    QImage avatar = LoadIconResource(128).pixmap(64, 64).toImage();
    const QString avatarPath = scratch + "/avatar.png";
    avatar.save(avatarPath);

    // The skinned controls paint through the sheet's own QPainter. save and restore keep the state
    // they change from reaching the labels drawn afterwards.
    QPainter& painter = s.dc().Painter();
    painter.save();
    DuiLib::CSliderExUI slider;
    slider.SetAttribute(L"stepimagesize", L"12,12");
    slider.SetAttribute(L"stepwidth", L"6");
    slider.SetAttribute(L"darkimage", dotPath.toStdWString());
    slider.SetFixedWidth(200);
    // Init runs after the attributes are set. The slider then spans x 270 to 470, and the 2000 by
    // 2000 paint rectangle covers the whole sheet.
    slider.Init();
    slider.SetPos(MakeRect(270, 565, 470, 595), false);
    slider.DoPaint(painter, MakeRect(0, 0, 2000, 2000), nullptr);

    for (int i = 0; i < 2; ++i) {
        CRoundHeadButtonUI head;
        head.SetBkImage(avatarPath.toStdWString());
        head.SetAttribute(L"penwidth", L"4");
        // The first avatar gets a fixed stroke colour, and the second sets autopencolor instead.
        // Both are 64 by 64, at x 280 and 370.
        if (i == 0)
            head.SetAttribute(L"pencolor", L"#FF1E90FF");
        else
            head.SetAttribute(L"autopencolor", L"true");
        head.SetPos(MakeRect(280 + i * 90, 615, 344 + i * 90, 679), false);
        head.DoPaint(painter, MakeRect(0, 0, 2000, 2000), nullptr);
    }
    painter.restore();
    s.Label(L"步进行 (CSliderExUI)", 370, 597);
    s.Label(L"圆形头像 (描边 / 自动)", 357, 681);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, so Qt starts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication is constructed first, so Qt's own options have already been taken out of argv
    // when the count is checked.
    if (argc != 2) {
        std::fprintf(stderr, "usage: widgets_contact_sheet <output.png>\n");
        return 2;
    }
    QTemporaryDir scratch;
    QImage image(1080, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(ColorRefToQColor(kBackground));
    {
        // The scope ends the sheet and its CDC before the image is converted and saved.
        Sheet sheet(&image);
        sheet.Text(L"晴川台镜  部件与图标", 20, 18, 24, 800, RGB(255, 255, 255));
        sheet.Text(L"1.08.1227", 290, 24, 16, 500, kMuted);
        IconsPanel(sheet);
        WindowButtonsPanel(sheet);
        ImageButtonsPanel(sheet);
        MenusPanel(sheet);
        TreeAndSkinPanel(sheet, scratch.path());
    }
    // Converting to RGB32 drops the alpha channel. The path is read in the local 8-bit encoding.
    // The exit code is 0 after a successful write and 1 after a failed one.
    const bool ok = image.convertToFormat(QImage::Format_RGB32).save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", argv[1]);
    return ok ? 0 : 1;
}
