/*
 * A DuiLib button that paints its background picture inside the ellipse of its rectangle and rings
 * it with a pen. SetAttribute routes the skin attributes to the setters, and SetBkImage resolves
 * the path once, when it is set. PaintBkImage decodes the picture and gets the pen colour from
 * GetPenColor, which returns either the fixed colour or the pixel already painted behind the
 * control's corner. It draws picture and ring under one saved and restored painter state.
 */
#include "widgets/round_head_button_ui.h"

#include <QFileInfo>
#include <QPainterPath>
#include <cwchar>

#include "platform/duilib/ui_manager.h"
#include "platform/os/codepage.h"

using namespace DuiLib;

namespace {

bool FileExists(const CDuiString& path) { return !path.empty() && QFileInfo(QString::fromStdWString(path)).isFile(); }

} // namespace

ARGB ParsePenColor(const CDuiString& value)
{
    size_t pos = 0;
    // Spaces and control characters, every code below 0x21, are skipped before the optional '#'.
    while (pos < value.size() && value[pos] < 0x21)
        ++pos;
    if (pos < value.size() && value[pos] == L'#')
        ++pos;
    // Read as a 32-bit unsigned number: a longer one saturates.
    const unsigned long long v = std::wcstoull(value.c_str() + pos, nullptr, 16);
    return static_cast<ARGB>(static_cast<std::uint32_t>(v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v));
}

CRoundHeadButtonUI::CRoundHeadButtonUI() = default;

CRoundHeadButtonUI::~CRoundHeadButtonUI() = default;

LPCTSTR CRoundHeadButtonUI::GetClass() const { return L"RoundHeadButtonUI"; }

void* CRoundHeadButtonUI::GetInterface(const CDuiString& name)
{
    if (name == L"RoundHeadButton")
        return this;
    return CButtonUI::GetInterface(name);
}

void CRoundHeadButtonUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"defaultbkimage")
        SetDefaultBkImage(value);
    else if (name == L"bkimage")
        SetBkImage(value);
    else if (name == L"pencolor")
        SetPenColor(ParsePenColor(value));
    else if (name == L"autopencolor")
        SetAutoPenColor(value == L"true");
    else if (name == L"penwidth")
        SetPenWidth(ParseInt(value));
    else
        CButtonUI::SetAttribute(name, value);
}

void CRoundHeadButtonUI::SetBkImage(const CDuiString& path)
{
    CDuiString chosen = path;
    // The skin folder is only tried for a non-empty relative name whose file is not found as given
    // and for which ResolveResource returns something.
    if (!FileExists(path) && !path.empty() && path.front() != L'/' && !CPaintManagerUI::ResolveResource(path).empty()) {
        // A relative name that stays inside the skin folder.
        const CDuiString inSkin = CPaintManagerUI::GetInstancePath() + L"skin/" + path;
        if (FileExists(inSkin))
            chosen = inSkin;
    }
    m_sBkImage = chosen;
    Invalidate();
}

ARGB CRoundHeadButtonUI::GetPenColor(QPainter& painter) const
{
    if (!m_bAutoPenColor)
        return m_dwPenColor;
    // The colour can only be sampled when painting into a QImage; any other device falls back to
    // the fixed pen colour.
    auto* pixels = dynamic_cast<QImage*>(painter.device());
    if (pixels == nullptr)
        return m_dwPenColor;
    // Mapping through the device transform turns the control's logical coordinates into the pixel
    // position in the image.
    const QPoint at = painter.deviceTransform().map(QPoint(m_rcItem.left + 1, m_rcItem.top + 1));
    if (!pixels->valid(at))
        return m_dwPenColor;
    const QColor behind = pixels->pixelColor(at);
    return MakeARGB(255, behind.red(), behind.green(), behind.blue());
}

void CRoundHeadButtonUI::PaintBkImage(QPainter& painter)
{
    const QRectF box(m_rcItem.left, m_rcItem.top, RectWidth(m_rcItem), RectHeight(m_rcItem));
    const QImage picture(QString::fromStdWString(m_sBkImage));
    if (box.isEmpty() || picture.isNull())
        return;
    // Read before this paint covers the pixel.
    const ARGB penColor = GetPenColor(painter);
    // Saving and restoring keeps the clip, render hints, pen and brush from affecting later
    // painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath ellipse;
    ellipse.setFillRule(Qt::OddEvenFill);
    ellipse.addEllipse(box);
    // Intersecting keeps any clip the caller had already set.
    painter.setClipPath(ellipse, Qt::IntersectClip);
    painter.drawImage(box, picture);
    painter.setPen(QPen(ArgbToQColor(penColor), m_nPenWidth));
    painter.setBrush(Qt::NoBrush);
    // The ring is drawn inside the ellipse clip, so only the inner half of the pen width shows.
    painter.drawEllipse(box);
    painter.restore();
}
