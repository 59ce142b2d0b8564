#pragma once
// The preview canvas: the window in which the director sees and edits the current scene, and
// the owner of the scene model (CShareWnd is a CSceneModel, so every scene and layer operation
// is called on it directly).
//
// The window is a child QWidget (control id 1000). Timer 1 repaints it every 100 ms; a paint
// brings a back buffer kept between paints up to date and copies it to the screen once. While
// nothing but users' frames changed since the last paint, only where those users are drawn is
// drawn again (scene/repaint_tracker.h), with the same pixels a whole pass gives. The paint pass
// (RenderScene) draws the whole scene into any QImage, so the live composition and tests render
// without a window. Pictures are scaled once per (picture, target size) and the scaled copy is
// reused while neither changes, also by several layers showing one picture at one size.
//
// Messages to the parent (the widget's parent, through its window handle), numbered in
// scene/scene_model.h: WM_SHAREWND_SELECT is sent on a left press that changed the selection and
// on every right press on a layer, and posted with -1 when a paint or a render finds the
// selected layer hidden; WM_SHAREWND_LAYERS_CHANGED is posted once at the end of a mouse drag,
// after each arrow-key nudge and wheel step of a layer (so the parent saves what the director
// changed), and by the model's operations. Menu commands reach the parent as WM_COMMAND.
//
// Editing (share_wnd_editing.cpp): the left button selects, moves and resizes (Shift: free
// resize), the arrows of a slideshow step through it, arrow keys nudge and the vertical wheel
// scales the selected layer, the right button opens the layer menu. The mouse arrives as window
// messages (platform/ui/mouse_messages.h); the second press of a double click does nothing of
// its own, so a double click acts as one click. In a locked scene only text layers move and the
// menu offers only "替换源".
//
// Live composition (live_composition.cpp): UpdateTranscoding renders the scene into a 1280x720
// picture, writes it as BMP and PNG under ./tempimage, uploads the PNG and hands the
// transcoding layout (and, while nothing is published, the push address) to the engine. Only
// the host of the live code ([Common] LiveCodeRole 1) composes. It returns the engine's
// immediate answer to the push request (negative: refused, and no published event follows;
// -ERR_INVALID_ARGUMENT, with an ERROR record, for an address the code page cannot hold), 0 when
// no push was requested. A background address the code page cannot hold is left out of the layout.
//
// Threads: UI thread only. The engine's render thread writes each user's picture under the
// entry's lock; the canvas holds that lock while it reads the picture and never holds two.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "scene/canvas_geometry.h"
#include "scene/layer_painting.h"
#include "scene/repaint_tracker.h"
#include "scene/scene_model.h"

class CMenuXP;
class CVideoFrameObserver;
class QiniuUploader;

// Commands of the canvas's context menu (WM_COMMAND to the parent).
constexpr UINT ID_SHAREWND_MATCHSCREEN = 32779;
constexpr UINT ID_SHAREWND_TOP = 32781;
constexpr UINT ID_SHAREWND_UP = 32782;
constexpr UINT ID_SHAREWND_DOWN = 32783;
constexpr UINT ID_SHAREWND_DELETE = 32784;
constexpr UINT ID_REPLACE_IMAGE = 40014;
constexpr UINT ID_REPLACE_REMOTE_USER = 40022;
constexpr UINT ID_SHAREWND_BOTTOM = 40030;

// The look of the canvas's and the scene tree's context menus: a created popup with the
// 14-pixel "幼圆" menu font, selected-item colour 0xFF9966 and black text.
void PrepareContextMenu(CMenuXP& menu);
// Fills a fresh menu with the canvas's layer commands; a locked scene gets only "替换源".
void BuildLayerMenu(CMenuXP& menu, bool locked);

// Where the paint pass draws: the preview (placeholders and the selection frame, pictures
// through the cache) or the live background picture (neither, every picture scaled anew).
enum class RenderTarget { Preview, LiveBackground };

class CShareWnd : public QWidget,
                  public IMessageTarget,
                  private ISceneHost,
                  private ISceneMessageBox,
                  public CSceneModel {
    Q_OBJECT
public:
    static constexpr UINT kControlId = 1000;
    static constexpr UINT_PTR kRefreshTimer = 1;
    static constexpr UINT kRefreshMs = 100;
    // The live background picture.
    static constexpr int kLiveWidth = 1280;
    static constexpr int kLiveHeight = 720;

    // observer: the frame observer whose pictures the user layers show (may be null). The
    // arrow pictures "pre.png" and "next.png" are loaded from the program's folder; missing
    // ones leave the arrows undrawn.
    explicit CShareWnd(CVideoFrameObserver* observer, QWidget* parent = nullptr);
    ~CShareWnd() override;

    // Places the canvas as a visible child of parent at rect (parent's client pixels).
    BOOL Create(QWidget* parent, const RECT& rect, UINT id = kControlId);
    HWND GetSafeHwnd() const { return handle_.Get(); }
    UINT GetDlgCtrlID() const { return controlId_; }
    // Timer 1 at 100 ms, for as long as the window exists.
    void StartRefreshTimer();
    RECT GetClientRect() const;

    // The pixel rectangle of a layer rectangle in canvas c, snapped to the edges and, unless
    // excludeIndex is -1, to the other visible layers of the live table.
    void PixelRect(const RECT& c, const NormalizedRect* r, RECT* out, int excludeIndex) const;

    // The paint pass: fills target with the background colour and draws the visible layers from
    // the bottom up; writes the display rectangles of the keep-aspect layers it draws; a hidden
    // selected layer loses the selection (WM_SHAREWND_SELECT -1 posted).
    void RenderScene(QImage& target, RenderTarget kind);
    // The selection frame and handles (none on placeholders; in a locked scene handles only on
    // text layers).
    void DrawSelection(CDC& dc, const RECT& c);
    // The back buffer of the last paint.
    const QImage& BackBuffer() const { return backBuffer_; }
    // Brings the back buffer up to date as a paint does (at the window's size; nothing while
    // the window has no area) and returns it.
    const QImage& PaintBackBuffer();
    const ScaledPictureCache& PictureCache() const { return cache_; }

    // ---- Live composition
    // Builds the layout and hands it to the engine (with pushUrl while not publishing).
    int UpdateTranscoding(const std::wstring& pushUrl);
    // Renders, writes the BMP and the PNG, uploads the PNG; a failed upload keeps the previous
    // background address and shows "上传图片%s失败，原因:%s" with a Chinese reason and the storage's
    // code (its own words go to the log). A working folder the code page cannot name uploads
    // nothing and shows nothing (an ERROR record; the start told the director).
    void UploadBackground();
    // Writes bitmap as an uncompressed BMP with its rows top to bottom (54-byte header, 24 bits
    // per pixel); false when the file cannot be written.
    bool SaveBitmapFile(const QImage& bitmap, const std::wstring& path);
    const std::wstring& GetBackgroundUrl() const { return backgroundUrl_; }
    const std::string& GetDateStamp() const { return dateStamp_; }
    // The picture of the last render (1280x720), null before the first; the next render draws
    // over it.
    const QImage& LastRender() const { return liveRender_; }
    // Leaves the canvas without an upload client, as when none could be made (for tests: the
    // client is only ever missing when memory ran out).
    void DropUploaderForTesting();

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class Painter;
    friend class Painter;

    // ISceneHost and ISceneMessageBox for the model.
    SIZE GetClientSize() const override;
    void Repaint() override;
    BOOL PostToParent(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT type) override;
    HWND ParentHwnd() const;

    // Editing (share_wnd_editing.cpp). A mouse message; the canvas ignores those it does not
    // handle.
    void OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(POINT p);
    void OnLButtonUp(POINT p, bool shift);
    void OnMouseMove(POINT p, bool shift);
    void OnRButtonDown(POINT p);
    bool OnKeyDown(int key);
    bool OnMouseWheel(int delta);
    void RunHitTest(POINT p);
    // The Shift key's state at the moment of the event decides between shape kept and free.
    void ApplyDrag(POINT p, bool shift);
    bool StepSlideshow(POINT p);
    bool CanDragSelected() const;
    RECT SelectedPixelRect() const;
    void ShowLayerMenu(POINT p);

    // Live composition (live_composition.cpp).
    void MakeUploader();

    WindowHandle handle_;
    UINT controlId_ = kControlId;
    QImage backBuffer_;
    RepaintTracker repaint_;
    ScaledPictureCache cache_;
    QImage previousArrow_;
    QImage nextArrow_;

    // Editing state.
    int dragZone_ = canvas::ZONE_NONE;
    int dragging_ = 0;
    double dragOffsetX_ = 0.0;
    double dragOffsetY_ = 0.0;

    // Live composition.
    std::unique_ptr<QiniuUploader> uploader_;
    std::string dateStamp_;
    std::wstring backgroundUrl_;
    QImage liveRender_;
};

// The index of the image writer for a MIME type (compared exactly) and its format name in
// *format; -1 when no writer offers it.
int FindEncoderClsid(const std::wstring& mimeType, std::string* format);
