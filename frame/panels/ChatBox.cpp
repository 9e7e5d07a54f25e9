/*
 * Extends the rich text view for chat: it understands extra style and link tags, embeds animated
 * pictures for '#' codes and decides what a link may open. While text is parsed, a style tag
 * changes the view's current font fields, and a link run also moves the parse position past the
 * text it consumed. Text from a player is appended between a save and a restore of that style, so
 * its formatting does not reach what follows. Link targets end in OpenLink, which opens folder and
 * web links and refuses the rest.
 */
#include "frame/panels/ChatBox.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmScrollBar.h"
#include "engine/objects/LmSprite.h"
#include "frame/core/GameFrameApp.h"
#include "host/FolderLinks.h"
#include "host/Process.h"
#include "host/WinApp.h"
#include "util/KvxLog.h"

namespace {

constexpr int kBarShift = 5;
constexpr int kMaxGlyphSize = 299;

int NumberAfter(const std::string& tag, size_t at)
{
    long long v = 0;
    bool negative = false;
    if (at < tag.size() && (tag[at] == '-' || tag[at] == '+'))
        negative = tag[at++] == '-';
    while (at < tag.size() && tag[at] >= '0' && tag[at] <= '9') {
        // Holding v at 2 to the power 32 keeps a long row of digits from overflowing, while still
        // leaving it large enough for the clamp to int below.
        v = std::min<long long>(v * 10 + (tag[at] - '0'), 1LL << 32);
        ++at;
    }
    return int(std::clamp<long long>(negative ? -v : v, INT32_MIN, INT32_MAX));
}

}  // namespace

void CChatBox::SetViewSize(int width, int height)
{
    CLmRichText::SetViewSize(width, height);
    CLmScrollBar* bar = GetScrollBar(false);
    if (bar && IsScrollBarShown(false)) {
        // The shift is added to where the bar stands after the base call, so it counts on that
        // call placing the bar anew; otherwise each resize would move it 5 further.
        bar->SetPos(bar->GetX() + kBarShift, bar->GetY());
        bar->Update();
    }
}

void CChatBox::DrawFrameImage(const LmFrameInfo* info, int x, int y, int w, int h)
{
    CLmCanvas* canvas = GetFrameCanvas();
    if (!canvas || !info || !info->image || h <= 0)
        return;
    const int fw = info->width;
    if (fw >= w || fw < 1) {
        CLmRichText::DrawFrameImage(info, x, y, w, h);
        return;
    }
    const int d = fw / 2;
    // Columns [from, from + n) of the picture drawn w wide at dx.
    const auto slice = [&](int from, int n, int dx, int dw) {
        if (n < 1 || dw < 1)
            return;
        LmFrameInfo part = *info;
        part.originX = info->originX + from;
        part.width = n;
        canvas->DrawFrame(&part, dx, y, dw, h, 0.0, 1.0);
    };
    slice(0, d, x, d);
    // A picture 20 wide drawn at w = 100 has d = 10: two middle columns fill the 80 pixels between
    // the halves. With a width of 1, d is 0 and the strip is that one column.
    slice(d, std::min(2, fw - d), x + d, w - 2 * d);
    slice(fw - d, d, x + w - d, d);
}

int CChatBox::ApplyTagAttributes(const std::string& tag)
{
    const int cap = std::max(1, GetMaxFontSize());
    if (tag.find("notify") != std::string::npos) {
        if (attributes_ & kLmNodeBold)
            fontSize_ = std::min({fontSize_ + 1, cap, kMaxGlyphSize});
        return 1;
    }
    const bool run = tag.find("e=l") != std::string::npos || tag.find("url=l") != std::string::npos;
    int taken = 0;
    if (run) {
        // The run is the whole effect of "url=l": the view's own "url=" must not link it again.
        std::string rest = tag;
        // Only the copy is changed, to "url_l"; the replaced text no longer matches, so the search
        // moves on and ends.
        for (size_t at = rest.find("url=l"); at != std::string::npos; at = rest.find("url=l", at))
            rest[at + 3] = '_';
        taken = CLmRichText::ApplyTagAttributes(rest);
    } else {
        taken = CLmRichText::ApplyTagAttributes(tag);
    }
    // "s=" (twips at 96 dots per inch) comes before "size=", so "size=" wins when both are there.
    const size_t sAt = tag.find("s=");
    if (sAt != std::string::npos) {
        // A value of 240 gives 240 * 96 / 1440 = 16 pixels. The 64-bit product cannot overflow,
        // and zero or negative values end at 1.
        if (tag.find("size=") == std::string::npos)
            fontSize_ = int(std::clamp<int64_t>(int64_t(NumberAfter(tag, sAt + 2)) * 96 / 1440, 1, cap));
        taken = 1;
    }
    // Bold adds a pixel to the size settled above, so this has to follow both size tags.
    if (attributes_ & kLmNodeBold)
        fontSize_ = std::min(fontSize_ + 1, cap);
    // Whatever the cap, a glyph is at most 299 pixels: layout and drawing then agree on it.
    fontSize_ = std::min(fontSize_, kMaxGlyphSize);
    if (run) {
        if (style_ & kLmRichLinks)
            TakeLinkRun();
        taken = 1;
    }
    return taken;
}

// Expects the parse position on the '<' of the run's own tag. The text after that tag must reach
// up to an empty tag, a '<' directly followed by '>'; it then serves as both label and target. In
// any other case the position stays put and the text is left to the normal parse.
void CChatBox::TakeLinkRun()
{
    if (!parseText_ || parsePosition_ < 0)
        return;
    const std::string_view all(parseText_);
    const size_t at = size_t(parsePosition_);
    if (at >= all.size() || all[at] != '<')
        return;
    const size_t close = all.find('>', at + 1);
    if (close == std::string_view::npos)
        return;
    const size_t lt = all.find('<', close + 1);
    const size_t gt = all.find('>', close + 1);
    if (lt == std::string_view::npos || gt != lt + 1)
        return;
    const std::string shown(all.substr(close + 1, lt - close - 1));
    MakeLabelLink(shown, shown, "");
    parsePosition_ = int32_t(gt + 1);
}

int CChatBox::ApplyObjectTag(const std::string& tag)
{
    if (tag.find('#') == std::string::npos)
        return CLmRichText::ApplyObjectTag(tag);
    if (tag.size() < 5)
        return 0;
    const std::string code = tag.substr(1, 4);
    const std::string picture = "zvf" + code;
    LmFrameInfo info{};
    GetResFrame(&info, picture.c_str(), 0);
    if (!info.image)
        return 0;
    auto* sprite = new CLmSprite;
    AddObject(sprite);
    // A sprite that AddObject did not register is still owned here and has to be deleted.
    if (!sprite->IsRegistered()) {
        delete sprite;
        return 0;
    }
    sprite->CreateAnimation(picture.c_str(), 0, 0);
    sprite->SetKindText(("#" + code).c_str());
    AppendNode(EmbedObject(sprite));
    return 1;
}

void CChatBox::OpenLink(const char* target)
{
    if (!target || !*target)
        return;
    // Counting to one past the limit tells a link of exactly the limit, which is accepted, from a
    // longer one without reading the rest.
    const size_t length = strnlen(target, host::kMaxWebLinkBytes + 1);
    if (length > host::kMaxWebLinkBytes) {
        KvxLog("chat box: link of over %zu bytes refused", host::kMaxWebLinkBytes);
        return;
    }
    if (host::IsFolderLink(target)) {
        if (!host::OpenFolderLink(target))
            KvxLog("chat box: folder link %.32s not opened", target);
        return;
    }
    if (host::IsWebLink(target)) {
        if (CGameFrameApp* app = GetFrameApp())
            app->OpenWebPage(target, 1);
        else if (!host::OpenWebLink(target))
            KvxLog("chat box: link not opened: %.200s", target);
        return;
    }
    KvxLog("chat box: link refused: %.200s", target);
}

void CChatBox::OnFocusLost()
{
    CLmRichText::OnFocusLost();
    ClearSelection();
}

void CChatBox::ResetFont()
{
    SetTextColor(0);
    SetFontSize(12);
    attributes_ &= ~(kLmNodeBold | kLmNodeItalic | kLmNodeUnderline);
    SetFaceName("宋体");
}

void CChatBox::AppendPlayerLine(const std::string& prefix, const std::string& textStyle, const char* text,
                                const std::string& suffix)
{
    if (!prefix.empty())
        AppendText(prefix.c_str());
    if (text && *text) {
        // Saved after the prefix, so the suffix continues in the style the prefix left behind.
        const TextStyle saved = SaveStyle();
        if (!textStyle.empty())
            ApplyTagAttributes(textStyle);
        AppendPlayerText(text);
        RestoreStyle(saved);
    }
    if (!suffix.empty())
        AppendText(suffix.c_str());
}
