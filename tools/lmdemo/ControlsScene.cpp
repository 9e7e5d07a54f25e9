// lmdemo's "controls" scene: image buttons, text buttons, an open popup menu, a vertical scroll
// bar whose thumb drags, and a message box with OK, Cancel and a countdown from 5 that cancels
// it and fades it away; below them a dialog panel with its caption and client text, a check box
// with a tooltip, a number counting up to 100 and a progress bar moving to its target with a
// marker that drags. Every picture is made here in code. What the controls send shows on the
// system board.
#include "tools/lmdemo/ControlsScene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/LmImage.h"
#include "engine/core/LmPaintModule.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/LmDialogPanel.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmPopupMenu.h"
#include "engine/objects/LmProgressBar.h"
#include "engine/objects/LmScrollBar.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/LmToolTip.h"

namespace {

// One frame's size. MakeButtonImage sizes its buffer and finds its rims and corners from these
// two, so the picture follows when they change.
constexpr int kButtonW = 120, kButtonH = 40;
// Ids of the events the controls send back to the scene. OnEvent tells them apart by these numbers
// alone, so each must stay distinct.
constexpr int32_t kImageButton = 80000501;
constexpr int32_t kTextButton = 80000502;
constexpr int32_t kMenuItem = 80000503;
constexpr int32_t kBoxOk = 80000504;
constexpr int32_t kBoxCancel = 80000505;
constexpr int32_t kShowBox = 80000506;
constexpr int32_t kCheckOn = 80000507;
constexpr int32_t kCheckOff = 80000508;
constexpr int32_t kCounted = 80000509;

// A four-frame button picture (normal, hover, pressed, disabled), frames stacked: a rounded
// field of colour with a lighter rim, darker when pressed, grey when disabled.
void MakeButtonImage(LmImage* image, uint32_t rgb)
{
    // The image record starts as raw memory. Clearing it first leaves the fields not set below,
    // the slice margins among them, at zero.
    std::memset(image, 0, sizeof *image);
    image->serial = 1;
    image->width = kButtonW;
    image->height = kButtonH;
    image->frameCount = 4;
    image->flags = LM_IMG_ALPHA | LM_IMG_ANIMATED;
    image->columns = 1;
    // Four frames at four bytes a pixel: 120 * 40 * 4 * 4 = 76800 bytes.
    AllocImagePixels(image, kButtonW * kButtonH * 4 * 4);
    AllocImageDelays(image, 4);
    // Scales each colour byte on its own and caps it at 255, so that a bright channel cannot carry
    // into its neighbour. At 135 percent 0xC06030 becomes 0xFF8140: 192 would go to 259 and is cut
    // to 255, 96 goes to 129 and 48 to 64.
    auto scale = [](uint32_t c, int percent) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const uint32_t v = std::min<uint32_t>(255, ((c >> shift) & 0xFF) * uint32_t(percent) / 100);
            out |= v << shift;
        }
        return out;
    };
    // The index is the frame number, so the order here must match the frame order the button
    // expects.
    const uint32_t looks[4] = {rgb, scale(rgb, 135), scale(rgb, 60), 0x808080};
    for (int f = 0; f < 4; ++f) {
        image->frameDelays[f] = 100;
        for (int y = 0; y < kButtonH; ++y) {
            for (int x = 0; x < kButtonW; ++x) {
                // Frames lie one below the other in a single column, so frame f starts f * 40 rows
                // down: frame 2 begins at pixel 9600, byte 38400.
                uint8_t* p = image->pixels + ((f * kButtonH + y) * kButtonW + x) * 4;
                // The four 4 x 4 corner squares get alpha 0 below, which is what rounds the field.
                // Their colour is still written but does not show.
                const bool corner = (x < 4 || x >= kButtonW - 4) && (y < 4 || y >= kButtonH - 4);
                const bool rim = x < 2 || y < 2 || x >= kButtonW - 2 || y >= kButtonH - 2;
                const uint32_t c = rim ? scale(looks[f], 150) : looks[f];
                p[0] = uint8_t(c);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c >> 16);
                p[3] = corner ? 0 : 255;
            }
        }
    }
}

// A one-frame solid picture with a one-pixel darker edge; its slice margins keep caps of two
// pixels when the scroll bar stretches it.
void MakeSolidImage(LmImage* image, int w, int h, uint32_t rgb, uint32_t edge)
{
    std::memset(image, 0, sizeof *image);
    image->serial = 1;
    // With integer division a width of 16 gives 2 - 8 = -6 and a height of 40 gives 2 - 20 = -18.
    // The margins are negative here, hence the signed type.
    image->sliceX = int16_t(2 - (w + 1) / 2);
    image->sliceY = int16_t(2 - (h + 1) / 2);
    image->width = uint16_t(w);
    image->height = uint16_t(h);
    image->frameCount = 1;
    image->flags = LM_IMG_ALPHA;
    image->columns = 1;
    AllocImagePixels(image, uint32_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? edge : rgb;
            uint8_t* p = image->pixels + (y * w + x) * 4;
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = 255;
        }
}

// A picture of frames w x h, each pixel from paint(x, y, frame) as 0xAARRGGBB.
template <class Paint>
void MakeFramesImage(LmImage* image, int w, int h, int frames, Paint paint)
{
    // Fields left unset must be zero; for a single frame that includes the delays, which are not
    // allocated then.
    std::memset(image, 0, sizeof *image);
    image->serial = 1;
    image->width = uint16_t(w);
    image->height = uint16_t(h);
    image->frameCount = uint16_t(frames);
    image->flags = LM_IMG_ALPHA | (frames > 1 ? LM_IMG_ANIMATED : 0);
    image->columns = 1;
    AllocImagePixels(image, uint32_t(w * h * frames * 4));
    // The delays and the LM_IMG_ANIMATED flag go together: both are there only for more than one
    // frame.
    if (frames > 1) {
        AllocImageDelays(image, uint32_t(frames));
        for (int f = 0; f < frames; ++f)
            image->frameDelays[f] = 200;
    }
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // paint gets y within its own frame, from 0 to h - 1. Only the address below adds
                // the frame's offset in the stack.
                const uint32_t c = paint(x, y, f);
                uint8_t* p = image->pixels + ((f * h + y) * w + x) * 4;
                // Alpha comes from the top byte, so a paint function that returns 0 leaves the
                // pixel fully transparent.
                p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = uint8_t(c >> 24);
            }
}

// Seven-segment digits 0 to 9 in frames of 12 x 20.
uint32_t DigitPixel(int x, int y, int digit)
{
    static const uint8_t segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // digit is the frame number and indexes the table directly, so the picture must have no more
    // than ten frames.
    const uint8_t on = segments[digit];
    const bool top = y <= 2, middle = y >= 9 && y <= 10, bottom = y >= 17;
    // The ranges overlap on purpose of shape: columns 2 and 9 belong to both an upright and the
    // bars, so lit segments join without a gap. Pixel (0, 0) is in neither across nor upper, which
    // leaves the outer corners of a digit cut off.
    const bool left = x <= 2, right = x >= 9, across = x >= 2 && x <= 9;
    const bool upper = y >= 1 && y <= 10, lower = y >= 9 && y <= 18;
    // Each bit of the table entry switches one segment, and a pixel is lit when it lies in at
    // least one segment that is on.
    const bool lit = (top && across && (on & 0x01)) || (right && upper && (on & 0x02)) ||
                     (right && lower && (on & 0x04)) || (bottom && across && (on & 0x08)) ||
                     (left && lower && (on & 0x10)) || (left && upper && (on & 0x20)) ||
                     (middle && across && (on & 0x40));
    return lit ? 0xFFFFD040 : 0;
}

// The scene is the target of its controls' events: OnCreate builds them with GetId() as the
// receiver, Layout places them for the current view size, and OnEvent answers what they send.
class ControlsScene : public CLmArea {
public:
    void OnCreate() override
    {
        SetHost(this);
        SetPaintOption(0x00403020);  // 0x00BBGGRR: a dark slate blue
        // The pictures go into the cache first, because the controls below fetch their frames from
        // it by these names.
        Store("demo_btn_blue", [](LmImage* i) { MakeButtonImage(i, 0xC06030); });
        Store("demo_btn_green", [](LmImage* i) { MakeButtonImage(i, 0x30A050); });
        Store("demo_track", [](LmImage* i) { MakeSolidImage(i, 16, 40, 0x503828, 0x201810); });
        Store("demo_thumb", [](LmImage* i) { MakeSolidImage(i, 16, 40, 0xD0B090, 0x806040); });

        title_ = CreateCanvas(360, 28, kLmNoColourKey);
        title_->SetTextColor(0xFFFFFF, 1.0);
        title_->SetFont(20, 700, "宋体");
        title_->DrawText(0, 4, "控件演示");
        title_->Show();

        for (int i = 0; i < 2; ++i) {
            auto* b = new CLmButton;
            AddObject(b);
            LmFrameInfo frames{};
            GetResFrame(&frames, i == 0 ? "demo_btn_blue" : "demo_btn_green", 0);
            LmEvent click;
            // The two buttons differ in event id: the first only reports its press, the second
            // makes OnEvent open the message box again.
            MakeEvent(click, GetId(), i == 0 ? kImageButton : kShowBox, i, 0);
            b->Create(&frames, &click, 0, LM_OBJ_PIXEL_HIT);
            b->SetUserData(1);  // the hand cursor while hovered
            b->SetCaption(i == 0 ? "图片按钮" : "再来一个消息框", 0xFFFFFF, 14);
            b->Show();
            imageButtons_[i] = b;
        }

        const char* texts[2] = {"文字按钮", "停用的按钮"};
        for (int i = 0; i < 2; ++i) {
            auto* t = new CLmTextButton;
            AddObject(t);
            LmEvent click;
            // Both text buttons share one id. The index travels along as p1, but OnEvent does not
            // look at it.
            MakeEvent(click, GetId(), kTextButton, i, 0);
            t->Create(texts[i], 110, 32, 16, 0xE0E0E0, 0x404040, &click);
            t->SetUserData(1);
            t->Show();
            textButtons_[i] = t;
        }
        // The second button is switched off after its creation, so the scene shows the enabled and
        // the disabled look side by side.
        textButtons_[1]->SetEnabled(0);

        menu_ = new CLmPopupMenu;
        AddObject(menu_);
        menu_->Create(120, 24, 14, 0xFFFFFF);
        const char* items[3] = {"新游戏", "设置", "退出"};
        for (int i = 0; i < 3; ++i) {
            LmEvent pick;
            // The item's index goes into p1, counted from 0; OnEvent adds 1 for display, so the
            // third item reads as 3.
            MakeEvent(pick, GetId(), kMenuItem, i, 0);
            menu_->AddItem(items[i], &pick, 0x202020, 0);
        }
        menu_->Show();

        bar_ = new CLmScrollBar;
        AddObject(bar_);
        // The scene's id makes it the receiver of the bar's position events. The range is not set
        // here but in Layout.
        bar_->Create(GetId(), 16, 200, CLmScrollBar::kVertical, 0);
        LmFrameInfo track{}, thumb{};
        GetResFrame(&track, "demo_track", 0);
        GetResFrame(&thumb, "demo_thumb", 0);
        bar_->SetTrackFrames(track);
        bar_->SetThumbFrames(thumb);
        bar_->Show();
        position_ = CreateCanvas(160, 24, kLmNoColourKey);
        position_->SetTextColor(0xFFFFFF, 1.0);
        position_->SetFont(14, 400, "宋体");
        position_->Show();

        MakeSecondRow();
        ShowBox();
    }

    // Sets positions from the view size: the title and the buttons keep fixed places, the menu and
    // the bar hold to the right edge, and the second row holds to the bottom. In a view 800 wide
    // the menu is at x 660 and the bar at 760. The tooltip is not placed, since it is attached to
    // the check box.
    void Layout() override
    {
        const int w = GetViewWidth(), h = GetViewHeight();
        Place(title_, 200, 24);
        for (int i = 0; i < 2; ++i)
            Place(imageButtons_[i], 90, 80 + i * 56);
        for (int i = 0; i < 2; ++i)
            Place(textButtons_[i], 230, 80 + i * 56);
        if (menu_) {
            menu_->SetPos(w - 140, 110);
            menu_->Update();
            SetFocusObject(menu_->GetId());  // an open menu, until the focus leaves it
        }
        if (bar_) {
            bar_->SetPos(w - 40, h / 2 + 40);
            // Passing the bar's own position back keeps the thumb's place over a resize. With a
            // page of 20 in a range of 100 the highest position is 80, the figure written out in
            // ShowPosition; change them together.
            bar_->SetScrollInfo(bar_->GetPosition(), 20, 100, 1);
            bar_->Update();
        }
        Place(position_, w - 150, h / 2 + 40);
        // Comes after SetScrollInfo, so that the label shows the position the bar holds with its
        // range set.
        ShowPosition();
        Place(panel_, 200, h - 130);
        Place(check_, 430, h - 140);
        Place(number_, 470, h - 140);
        Place(progress_, 560, h - 60);
    }

    // Events handled here return 0; the rest must reach CLmArea, which has its own handling.
    int OnEvent(LmEvent* e) override
    {
        char line[96];
        switch (e->eventId) {
        case kImageButton:
            ShowSystemBoard("图片按钮被按下", 2);
            return 0;
        case kShowBox:
            ShowBox();
            return 0;
        case kTextButton:
            ShowSystemBoard("文字按钮被按下", 2);
            return 0;
        case kMenuItem:
            std::snprintf(line, sizeof line, "菜单项 %d", int(e->p1) + 1);
            ShowSystemBoard(line, 2);
            return 0;
        case kBoxOk:
            ShowSystemBoard("确定", 2);
            return 0;
        case kBoxCancel:
            // The box sends this one event both for its Cancel button and for the end of the
            // countdown, so the text names both.
            ShowSystemBoard("取消或倒计时结束", 2);
            return 0;
        case kLmEvScrollPosition:
            // The event's own values are not read; ShowPosition asks the bar for its position.
            ShowPosition();
            return 0;
        case kCheckOn:
            ShowSystemBoard("复选框: 选中", 2);
            return 0;
        case kCheckOff:
            ShowSystemBoard("复选框: 未选中", 2);
            return 0;
        case kCounted:
            ShowSystemBoard("数到了 100", 2);
            return 0;
        case kLmEvValueChosen:
            // Here p1 is not a number but the address of a double holding a fraction, so it is
            // read at once and not kept. Adding 0.5 before the cut rounds it: 0.336 gives 34.1 and
            // shows as 34%.
            std::snprintf(line, sizeof line, "进度条: %d%%",
                          int(*reinterpret_cast<const double*>(e->p1) * 100 + 0.5));
            ShowSystemBoard(line, 2);
            return 0;
        default:
            return CLmArea::OnEvent(e);
        }
    }

private:
    // Works in the same order as OnCreate: store the pictures, fetch their frames by name, then
    // create the controls that use them.
    void MakeSecondRow()
    {
        Store("demo_skin", [](LmImage* i) {
            MakeFramesImage(i, 60, 60, 1, [](int x, int y, int) -> uint32_t {
                // The transparent hole is 40 x 24 pixels. It leaves a border of 10 at the left,
                // right and bottom and of 26 at the top, where the caption has room.
                if (x >= 10 && x < 50 && y >= 26 && y < 50)
                    return 0;  // the hole the client fills
                return (x < 2 || y < 2 || x >= 58 || y >= 58) ? 0xFF90B0D0 : 0xFF305880;
            });
        });
        Store("demo_check", [](LmImage* i) {
            MakeFramesImage(i, 24, 24, 2, [](int x, int y, int f) -> uint32_t {
                if (x < 2 || y < 2 || x >= 22 || y >= 22)
                    return 0xFFE0E0E0;
                // Only frame 1 has the tick, made of two strokes three pixels thick. One falls
                // along y = x + 6 down to (10, 16), the other rises from there along y = 26 - x to
                // (18, 8).
                const bool tick = f == 1 && (std::abs((x - 6) - (y - 12)) <= 1 && x <= 10
                                                 ? true
                                                 : std::abs((x - 10) + (y - 16)) <= 1 && x >= 10 && x <= 18);
                return tick ? 0xFF30E060 : 0xFF303030;
            });
        });
        Store("demo_digits", [](LmImage* i) { MakeFramesImage(i, 12, 20, 10, DigitPixel); });
        Store("demo_bar_back", [](LmImage* i) {
            MakeFramesImage(i, 220, 22, 1,
                            [](int, int y, int) { return y < 2 || y >= 20 ? 0xFF606060u : 0xFF202020u; });
        });
        Store("demo_bar_fill", [](LmImage* i) {
            // The blue byte grows by one every four pixels, from 0xC0 to 0xC0 + 49 = 241. It stays
            // below 256, so it does not spill into green; a wider picture would need a check of
            // that sum.
            MakeFramesImage(i, 200, 18, 1, [](int x, int, int) { return 0xFF2060C0u + uint32_t(x / 4); });
        });
        Store("demo_marker", [](LmImage* i) {
            MakeFramesImage(i, 10, 26, 2, [](int, int, int f) { return f ? 0xFFFFF080u : 0xFFFFC020u; });
        });

        LmFrameInfo skin{};
        GetResFrame(&skin, "demo_skin", 0);
        panel_ = new CLmDialogPanel;
        AddObject(panel_);
        panel_->CreatePlain(&skin, 0xF0F0F0, 300, 110);
        panel_->SetCaption("对话框面板");
        // Without a client canvas the panel is still shown, only without its text.
        if (CLmCanvas* client = panel_->GetClientCanvas()) {
            client->SetTextColor(0x202020, 1.0);
            client->SetFont(14, 400, "宋体");
            client->DrawText(10, 10, "这里是面板的客户区。");
            client->DrawText(10, 34, "边角不缩放，边缘拉伸。");
            client->Update();
        }
        panel_->Show();

        LmFrameInfo check{};
        GetResFrame(&check, "demo_check", 0);
        check_ = new CLmCheckBox;
        AddObject(check_);
        check_->Create(&check, 1);
        LmEvent on, off;
        // MakeEvent fills the event and gives it back, so its address can be passed on directly.
        // The two states use two separate events.
        check_->SetOnEvent(&MakeEvent(on, GetId(), kCheckOn, 0, 0));
        check_->SetOffEvent(&MakeEvent(off, GetId(), kCheckOff, 0, 0));
        check_->Show();
        tip_ = new CLmToolTip;
        AddObject(tip_);
        tip_->Attach(check_, "按下切换复选框", 160);

        number_ = new CLmNumber;
        AddObject(number_);
        number_->LoadDigits("demo_digits", kLmBitmapTextLeft);
        number_->SetSpacing(2);
        number_->SetValue(0);
        number_->Show();
        LmEvent counted;
        // Counts up from the 0 set above. kCounted comes back to the scene when the count is done.
        number_->CountTo(100, 3, 40, &MakeEvent(counted, GetId(), kCounted, 0, 0));

        LmFrameInfo back{}, fill{}, marker{};
        GetResFrame(&back, "demo_bar_back", 0);
        GetResFrame(&fill, "demo_bar_fill", 0);
        GetResFrame(&marker, "demo_marker", 0);
        progress_ = new CLmProgressBar;
        AddObject(progress_);
        progress_->Create(back, fill, 0.0);
        // The id names the scene as the receiver of the value a drag chooses, which arrives as
        // kLmEvValueChosen.
        progress_->SetMarker(marker, GetId());
        progress_->SetDraggable(1);
        progress_->Show();
        progress_->SetText("拖动或点按", 0xFFFFFF, 12);
        // Moves from the 0.0 given to Create to 70 percent. No event is asked for at the end,
        // unlike for the number.
        progress_->AnimateTo(0.7, 0.05, 40, nullptr);
    }

    template <class Make>
    void Store(const char* name, Make make)
    {
        // Without a paint module there is no cache, so nothing is stored and the picture is not
        // even made.
        CLmPaintModule* paint = GetPaintModule();
        if (!paint)
            return;
        LmImage image;
        // image is uninitialised up to here, so each make function must clear the record before
        // filling it.
        make(&image);
        LmFrameInfo info{};
        info.imageSerial = image.serial;
        info.image = &image;
        info.width = image.width;
        info.height = image.height;
        info.colourKey = kLmNoColourKey;
        paint->StoreImageAs(info, name);  // the cache keeps its own copy
        // Frees the pixels and delays that make allocated. It must follow StoreImageAs, which
        // still reads them through info.image.
        FreeImageRecord(&image);
    }
    static void Place(CLmObject* o, int x, int y)
    {
        // Lets Layout pass members that are still null.
        if (!o)
            return;
        o->SetPos(x, y);
        o->Update();
    }
    // Runs once from OnCreate and again for each kShowBox event, with fresh events and a fresh
    // countdown each time.
    void ShowBox()
    {
        LmEvent ok, cancel;
        MakeEvent(ok, GetId(), kBoxOk, 0, 0);
        MakeEvent(cancel, GetId(), kBoxCancel, 0, 0);
        ShowMessageBox("这是引擎的消息框。\n倒计时结束时它会自动取消并淡出。", &ok, &cancel, 5);
    }
    // Called from Layout and on each scroll event; does nothing until both the bar and its label
    // exist.
    void ShowPosition()
    {
        if (!position_ || !bar_)
            return;
        char line[64];
        std::snprintf(line, sizeof line, "位置: %d / 80", int(bar_->GetPosition()));
        // The old text is wiped first, or the new figures would be drawn over it.
        position_->Clear();
        position_->DrawText(0, 4, line);
        position_->Update();
    }

    // These stay null until OnCreate fills them, which is what the null checks in Layout, Place
    // and ShowPosition rely on.
    CLmCanvas* title_ = nullptr;
    CLmButton* imageButtons_[2] = {};
    CLmTextButton* textButtons_[2] = {};
    CLmPopupMenu* menu_ = nullptr;
    CLmScrollBar* bar_ = nullptr;
    CLmCanvas* position_ = nullptr;
    CLmDialogPanel* panel_ = nullptr;
    CLmCheckBox* check_ = nullptr;
    CLmToolTip* tip_ = nullptr;
    CLmNumber* number_ = nullptr;
    CLmProgressBar* progress_ = nullptr;
};

}  // namespace

// The class is local to this source, so other code gets the scene through this function, as a
// plain CLmArea. Each call makes a new one.
CLmArea* MakeControlsScene()
{
    return new ControlsScene;
}
