#pragma once
// A skinned button whose background picture is clipped to an ellipse and ringed with a pen:
// the avatars of the remote-user list. Built for "RoundHeadButton" elements.
#include "platform/duilib/ui_button.h"

class CRoundHeadButtonUI : public DuiLib::CButtonUI {
public:
    CRoundHeadButtonUI();
    ~CRoundHeadButtonUI() override;

    DuiLib::LPCTSTR GetClass() const override;
    // This control for exactly "RoundHeadButton" (letter case counts).
    void* GetInterface(const DuiLib::CDuiString& name) override;
    // Names compare exactly: "defaultbkimage", "bkimage", "pencolor" (hexadecimal ARGB, leading
    // blanks and one '#' skipped), "autopencolor" ("true"), "penwidth".
    void SetAttribute(const DuiLib::CDuiString& name, const DuiLib::CDuiString& value) override;
    // The path as given when such a file exists, else the file of that name in the skin
    // folder beside the executable when it exists, else the path as given.
    void SetBkImage(const DuiLib::CDuiString& path) override;
    // The picture, decoded from its file at every paint, clipped to the ellipse of the
    // control's rectangle, and the ring drawn with the pen inside the same clip.
    void PaintBkImage(QPainter& painter) override;

    void SetDefaultBkImage(const DuiLib::CDuiString& image) { m_sDefaultBkImage = image; }
    DuiLib::CDuiString GetDefaultBkImage() const { return m_sDefaultBkImage; }
    void SetAutoPenColor(bool automatic) { m_bAutoPenColor = automatic; }
    bool GetAutoPenColor() const { return m_bAutoPenColor; }
    void SetPenColor(ARGB color) { m_dwPenColor = color; }
    ARGB GetPenColor() const { return m_dwPenColor; }
    void SetPenWidth(int width) { m_nPenWidth = width; }
    int GetPenWidth() const { return m_nPenWidth; }
    // With the automatic pen colour, the opaque colour already painted at (left + 1, top + 1)
    // of the control (behind the ellipse); otherwise the pen colour.
    ARGB GetPenColor(QPainter& painter) const;

private:
    DuiLib::CDuiString m_sDefaultBkImage;
    bool m_bAutoPenColor = false;
    ARGB m_dwPenColor = static_cast<ARGB>(0);
    int m_nPenWidth = 0;
};

// The ARGB of a "pencolor" value.
ARGB ParsePenColor(const DuiLib::CDuiString& value);
