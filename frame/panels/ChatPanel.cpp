/*
 * Fills the panel with a scrolling text box over a tiled background and passes incoming lines to
 * it. OnCreate builds the box and LayoutChatBox fits it to the panel's current size, so that
 * method has to run again after a size change. The emoticon picker is made on the first toggle and
 * kept; later toggles show or hide it by the held state of the side bar's button. When the picker
 * loses the focus, an event bound to this panel closes it through OnEvent.
 */
#include "frame/panels/ChatPanel.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmInputModule.h"
#include "frame/panels/ChatBox.h"
#include "frame/panels/EmoticonPages.h"
#include "frame/panels/PanelChildren.h"
#include "frame/panels/SubSystem.h"

namespace {

constexpr int32_t kEvPickerFocusLost = 80001000;
constexpr int kPickerDepth = 10000;

}  // namespace

void CChatPanel::OnCreate()
{
    SetName("ChatBox");
    // The box shows and hides with the panel.
    chatBox_ = AddOwnedChild(this, new CChatBox, LM_CHILD_SHOW | LM_CHILD_HIDE);
    if (!chatBox_)
        return;
    // These starting values give way to LayoutChatBox at the end, which leaves them in place while
    // the panel has no area.
    chatBox_->Create(100, 50, 1039, 512);
    chatBox_->SetFrameColor(16711935);
    chatBox_->Show();
    chatBox_->SetMaxFontSize(30);
    chatBox_->SetFontSize(12);
    chatBox_->SetTextColor(0);
    chatBox_->SetLineSpacing(5);
    LayoutChatBox();
}

void CChatPanel::LayoutChatBox()
{
    // Done first, so that the picker is placed even when the returns below end the layout.
    PlaceEmoticonPages();
    if (!chatBox_)
        return;
    const int w = int(GetWidth()), h = int(GetHeight());
    if (w < 1 || h < 1)
        return;
    chatBox_->SetPos(GetX(), GetY());
    chatBox_->Resize(w, h);
    chatBox_->SetFrameSize(w, h);
    LmFrameInfo top{}, tile{};
    GetResFrame(&top, "SystemChatBox1", 0);
    GetResFrame(&tile, "SystemChatBox2", 0);
    const int topHeight = top.image ? top.height : 0;
    if (top.image)
        chatBox_->DrawFrameImage(&top, 0, 0, w, topHeight);
    // The height test also keeps the loop moving. With h 300, a top of 40 and tiles of 100, tiles
    // start at 40, 140 and 240, the last one running past the bottom edge.
    if (tile.image && tile.height > 0) {
        for (int y = topHeight; y < h; y += tile.height)
            chatBox_->DrawFrameImage(&tile, 0, y, w, tile.height);
    }
    chatBox_->SetTextOrigin(0, 3);
    chatBox_->SetViewSize(w - 12, h - 7);
    chatBox_->Update();
}

CLmObject* CChatPanel::EmoticonButton()
{
    return FindObjectByName("系统栏表情按钮");
}

CEmoticonPages* CChatPanel::CreateEmoticonPages()
{
    auto* pages = AddOwnedChild(this, new CEmoticonPages);
    if (pages)
        pages->Create(10, 8, 32, 2);
    return pages;
}

void CChatPanel::ToggleEmoticonPicker()
{
    auto* button = dynamic_cast<CLmButton*>(EmoticonButton());
    if (pages_) {
        if (button && button->IsHeld()) {
            // Hidden before the focus goes, so a lost-focus event that follows finds nothing left
            // to close.
            pages_->Hide();
            SetFocusObject(0);
            button->SetHeld(0);
        } else {
            pages_->Show();
            PlaceEmoticonPages();
            SetFocusObject(pages_->GetId());
            if (button)
                button->SetHeld(1);
        }
        pages_->Update();
        return;
    }
    pages_ = CreateEmoticonPages();
    if (!pages_)
        return;
    pages_->Show();
    pages_->SetInputTarget(1);
    pages_->Update();
    pages_->BindEvent(kLmEvLostFocus, GetId(), kEvPickerFocusLost, 0, 0);
    PlaceEmoticonPages();
    // Once per picker: a second call would append the same entries again.
    LoadEmoticonIndex();
    SetFocusObject(pages_->GetId());
    if (button)
        button->SetHeld(1);
}

void CChatPanel::PlaceEmoticonPages()
{
    if (!pages_)
        return;
    auto* bar = dynamic_cast<CSubSystem*>(FindObjectByName("SubSystem"));
    if (!bar)
        return;
    host::RECT side{};
    bar->GetRect(&side);
    const int inputHeight = bar->GetInputBarHeight();
    // SetPos takes the centre. With side.right 1280 and a picker 360 wide, x is 1050 and the right
    // edge 1230, 50 pixels inside the side bar.
    const int x = int(side.right - pages_->GetWidth() / 2 - 50);
    const int y = int(side.bottom - inputHeight - pages_->GetHeight() / 2);
    pages_->SetPos(x, y);
    pages_->SetDepth(kPickerDepth);
    pages_->Update();
}

void CChatPanel::LoadEmoticonIndex()
{
    if (!pages_)
        return;
    const uint8_t* data = IsResLoaded("表情索引.text");
    if (data) {
        const std::string all(reinterpret_cast<const char*>(data));
        size_t start = 0;
        while (start <= all.size()) {
            // '|' can be a trail byte: the entries are split at characters.
            size_t end = start;
            // A lead byte takes its trail byte along; one standing last in the text counts as a
            // single byte, so end never passes the size.
            while (end < all.size() && all[end] != '|')
                end +=
                    (uint8_t(all[end]) >= 0x81 && uint8_t(all[end]) <= 0xFE && end + 1 < all.size()) ? 2 : 1;
            const std::string entry = all.substr(start, std::min(end, all.size()) - start);
            const size_t eq = entry.find('=');
            // "ab=3" gives the picture key "ab", the chat code "#ab" and the value 3. Entries
            // without '=' or without a name are skipped.
            if (eq != std::string::npos && eq > 0) {
                const std::string name = entry.substr(0, eq);
                pages_->AddEmoticon(name.c_str(), ("#" + name).c_str(), std::atoi(entry.c_str() + eq + 1));
            }
            if (end >= all.size())
                break;
            start = end + 1;
        }
    }
    pages_->DrawPage();
}

int CChatPanel::OnEvent(LmEvent* event)
{
    if (event->eventId != kEvPickerFocusLost)
        return CLmWidget::OnEvent(event);
    auto* button = dynamic_cast<CLmButton*>(EmoticonButton());
    if (pages_ && pages_->IsShown()) {
        LmInputState state{};
        GetMouseState(&state);
        // A press on the button takes the focus first. The picker stays open and the button held
        // here, so that the toggle from the same press closes it instead of opening it again.
        if (button && button->ContainsPoint(state.x, state.y))
            return 1;
        if (button)
            button->SetHeld(0);
        pages_->Hide();
        pages_->Update();
    } else if (button) {
        button->SetHeld(0);
    }
    return 1;
}

void CChatPanel::ClearChatBox()
{
    if (chatBox_)
        chatBox_->Clear();
}

void CChatPanel::AddText(const char* text)
{
    if (!chatBox_ || !text || !*text)
        return;
    chatBox_->ResetFont();
    chatBox_->AppendText(text);
    chatBox_->ScrollToEnd();
}

void CChatPanel::AddNoticeText(const char* text)
{
    if (!chatBox_ || !text || !*text)
        return;
    chatBox_->ResetFont();
    const bool linksWereOn = (chatBox_->GetStyleFlags() & kLmRichLinks) != 0;
    if (!linksWereOn)
        chatBox_->EnableLinkObjects(1);
    chatBox_->SetMaxFontSize(3000);
    chatBox_->AppendText(text);
    chatBox_->ScrollToEnd();
    if (!linksWereOn)
        chatBox_->EnableLinkObjects(0);
    chatBox_->SetMaxFontSize(300);
}
