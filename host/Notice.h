// Notice windows: a small window that belongs to another thread (the communication thread's wait
// notice) but has to be drawn by the display thread, which alone owns the screen. The owner keeps
// its state on its own thread and publishes a model under a lock; the display thread draws every
// published model as a borderless topmost popup centred on the work area, in its loop and inside
// its blocking waits (host/PumpingWait.h). Headless, the drawn frame is kept for tests to read.
//
// Index: the model - publishing (any thread) - drawing (display thread) - reading (tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Display.h"
#include "host/Win32Types.h"

namespace host {

// ---- the model -----------------------------------------------------------------------------
struct NoticeModel {
    bool visible = false;
    int width = 0;  // pixels, 1..4096 (other sizes draw nothing)
    int height = 0;
    // Background: the picture stretched over the whole notice when it has pixels
    // (0xAARRGGBB, backgroundWidth x backgroundHeight), else the face colour.
    std::vector<std::uint32_t> background;
    int backgroundWidth = 0;
    int backgroundHeight = 0;
    COLORREF faceColour = RGB(0xF0, 0xF0, 0xF0);
    // The text line (GBK), drawn transparently left-aligned and vertically centred in its box.
    std::string text;
    RECT textRect;
    COLORREF textColour = RGB(0, 0, 0);
    std::string fontFace = "\xCB\xCE\xCC\xE5";  // the GBK name of the Song face
    int fontSize = 12;
    // The bar: filled with its background, then six segments left to right.
    RECT barRect;
    COLORREF barBackground = RGB(0xFF, 0xFF, 0xFF);
    COLORREF barColours[6] = {};
};

// ---- publishing (any thread) ---------------------------------------------------------------
// One notice. Publish from the owner thread whenever the state changes; the display thread
// picks the newest model up (intermediate ones may be skipped). Destroying it removes the notice
// from the screen at the display thread's next repaint.
class NoticeWindow {
public:
    NoticeWindow();
    ~NoticeWindow();
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    void Publish(const NoticeModel& model);
    // A copy of the last published model.
    NoticeModel Current() const;
    // Counts publications, from 1 after the first.
    std::uint32_t Serial() const;
    int Id() const { return id_; }

private:
    int id_;
};

// ---- drawing (display thread) --------------------------------------------------------------
// Brings the screen up to date with the published models: a changed model is drawn again, a
// hidden or removed one is taken off. force also presents unchanged ones again (an uncovered
// window). Nothing without a running display on the calling thread.
void RepaintNotices(bool force = false);
// Readable while a model changed since the display thread last drew the notices, for the
// display's waits. -1 when no descriptor could be made.
int NoticeChangeDescriptor();

// Renders a model into pixels (0xAARRGGBB, width x height); empty for a bad size. The display
// draws with it; tests and benchmarks may call it anywhere.
std::vector<std::uint32_t> RenderNotice(const NoticeModel& model);

// ---- reading (tests) -----------------------------------------------------------------------
// The last model published for the notice (any thread); FALSE for an unknown id.
BOOL GetPublishedNotice(int noticeId, NoticeModel* out, std::uint32_t* serial = nullptr);
// On the display thread: the window that shows the notice (0 while it is not shown).
HWND GetNoticeDisplayWindow(int noticeId);
// The last frame drawn for the notice; FALSE when none was drawn or it is not shown.
BOOL GetNoticeFrame(int noticeId, PresentedFrame* out);

}  // namespace host
