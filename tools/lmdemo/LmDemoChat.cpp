// lmdemo --scene chat: a rich-text view and an edit box. The view shows coloured lines, a
// picture, a link and a line that a player wrote; Enter in the box sends the typed line to the
// view as player text. Ctrl+C copies a selection of the view, Ctrl+V pastes into the box, and a
// press on the link opens it in the browser.
#include "tools/lmdemo/LmDemoChat.h"

#include <cstring>
#include <string>

#include "engine/core/LmImage.h"
#include "engine/core/LmPaintModule.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmRichText.h"

namespace {

constexpr int32_t kSubmitted = 70001;
constexpr int kPicW = 24;
constexpr int kPicH = 24;

// A small round badge, 32-bit B, G, R, A.
void StoreBadge(CLmEngineObject* scene, const char* name)
{
    LmImage image;
    std::memset(&image, 0, sizeof image);
    image.serial = 1;
    image.width = kPicW;
    image.height = kPicH;
    image.frameCount = 1;
    image.flags = LM_IMG_ALPHA;
    image.columns = 1;
    AllocImagePixels(&image, kPicW * kPicH * 4);
    for (int y = 0; y < kPicH; ++y) {
        for (int x = 0; x < kPicW; ++x) {
            uint8_t* p = image.pixels + (y * kPicW + x) * 4;
            const int dx = x - kPicW / 2, dy = y - kPicH / 2;
            const bool inside = dx * dx + dy * dy < (kPicW / 2) * (kPicW / 2);
            p[0] = 0x20;
            p[1] = uint8_t(0x80 + y * 4);
            p[2] = 0xF0;
            p[3] = inside ? 255 : 0;
        }
    }
    LmFrameInfo info{};
    info.imageSerial = image.serial;
    info.image = &image;
    info.width = image.width;
    info.height = image.height;
    info.colourKey = kLmNoColourKey;
    if (CLmPaintModule* paint = scene->GetPaintModule())
        paint->StoreImageAs(info, name);
    FreeImageRecord(&image);
}

class ChatScene : public CLmArea {
public:
    void OnCreate() override
    {
        SetPaintOption(0x00402818);
        StoreBadge(this, "demo_badge");
        view_ = new CLmRichText;
        AddObject(view_);
        view_->Create(460, 260, kLmRichSelectable | kLmRichAutoScroll | kLmRichLinks, 0);
        view_->SetFrameColor(0xF4F0EC);
        view_->SetFontSize(14);
        view_->Show();
        view_->AppendText("<c=255>系统通知：<>欢迎来到牌桌！\r\n");
        view_->AppendText("<c=16711680,e=b>蓝色粗体<>，<color=00a000>绿色<>，#r红色#k，<e=u>下划线<>\r\n");
        view_->AppendText("图片 <z=demo_badge> 在文字中间\r\n");
        view_->AppendText("链接：<url=https://www.debian.org/>\r\n");
        view_->AppendPlayerText("玩家写的：<size=99>不会变大 <c=255>但可以变红\r\n");
        box_ = new CLmRichEdit;
        AddObject(box_);
        box_->Create(460, 24, kLmRichHorizontal | kLmRichHistory);
        box_->SetFrameColor(0xFFFFFF);
        box_->SetFontSize(16);
        box_->SetSubmitEvent(GetId(), kSubmitted, 0);
        box_->SetPrompt("在这里输入，回车发送", 0x909090);
        box_->Show();
        BindEventToSelf(kSubmitted);
    }
    void Layout() override
    {
        const int w = GetViewWidth(), h = GetViewHeight();
        if (view_) {
            view_->SetPos(w / 2, h / 2 - 30);
            view_->Update();
        }
        if (box_) {
            box_->SetPos(w / 2, h / 2 + 130);
            box_->Update();
        }
    }
    int OnEvent(LmEvent* e) override
    {
        if (e->eventId == kSubmitted) {
            auto* text = reinterpret_cast<char*>(e->p1);
            if (view_ && text && *text) {
                view_->AppendText("<c=8421376>我：<>");
                view_->AppendPlayerText((std::string(text) + "\r\n").c_str());
            }
            LmFreeEventBlock(text);
            if (box_)
                box_->Clear();
            return 1;
        }
        return CLmArea::OnEvent(e);
    }

private:
    CLmRichText* view_ = nullptr;
    CLmRichEdit* box_ = nullptr;
};

}  // namespace

CLmArea* MakeChatScene()
{
    return new ChatScene;
}
