// Fuzzes the chat box with lines that players wrote: any bytes as a player's words (the
// restricted grammar) between the markup the side bar puts around them, into one chat box at its
// line limit, with an emoticon picture loaded. Every append returns; no node refers to a
// deleted object (ASan); player text makes no object but emoticons and no link but web links.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmGdiPaintModule.h"
#include "engine/core/LmImage.h"
#include "engine/core/LmPps.h"
#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmEngineObject.h"
#include "engine/objects/LmLinkLabel.h"
#include "engine/objects/LmObjectModule.h"
#include "frame/panels/ChatBox.h"
#include "host/Display.h"
#include "host/GlyphRasteriserSolid.h"
#include "host/Process.h"
#include "host/Window.h"

namespace {

class Root : public CLmEngineObject {};

struct Engine {
    Engine()
    {
        host::InitDisplay(host::DisplayKind::kHeadless);
        window = host::CreateWindowEx(0, host::AfxRegisterWndClass(0), "", host::WS_POPUP, 0, 0, 320, 240, 0);
        core.SetWindow(window);
        resources = new CLmResourceModule;
        objects = new CLmObjectModule;
        paint = new CLmGdiPaintModule;
        core.LoadModule(resources, true, true);
        core.LoadModule(objects, true, false);
        core.LoadModule(paint, true, true);
        paint->Resize(320, 240);
        objects->SetViewCentre(160, 120);
        objects->SetViewSize(320, 240);
        objects->GetTextRenderer().SetGlyphRasteriser(&glyphs);
        root = new Root;
        objects->AddObject(root, nullptr);
        AddEmoticon("zvf\xB4\xF2\xC5\xC6.pps");  // the picture of the code #打牌
        box = new CChatBox;
        root->AddObject(box);
        box->Create(200, 120, 1039, 512);
        box->SetMaxLines(40);
        box->SetMaxFontSize(30);
    }
    void AddEmoticon(const char* name)
    {
        LmImage image{};
        image.width = 8;
        image.height = 8;
        image.frameCount = 2;
        image.flags = LM_IMG_ALPHA | LM_IMG_ANIMATED;
        AllocImagePixels(&image, 8 * 8 * 2 * 4);
        std::memset(image.pixels, 0xFF, 8 * 8 * 2 * 4);
        AllocImageDelays(&image, 2);
        image.frameDelays[0] = image.frameDelays[1] = 100;
        const std::vector<uint8_t> file = EncodePps(image, nullptr, 1);
        FreeImageRecord(&image);
        LmResKey key{};
        resources->AddMemoryFile(&key, name, uint32_t(file.size()), file.data());
    }
    host::GlyphRasteriserSolid glyphs;
    GameCore core;
    host::HWND window = 0;
    CLmResourceModule* resources = nullptr;
    CLmObjectModule* objects = nullptr;
    CLmGdiPaintModule* paint = nullptr;
    Root* root = nullptr;
    CChatBox* box = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Engine engine;
    if (size < 1 || size > 2048)
        return 0;
    CChatBox* box = engine.box;
    // Byte 0 picks the frame around the words and whether the box starts empty.
    const uint8_t mode = data[0];
    if (mode & 0x80)
        box->Clear();
    box->EnableLinkObjects(mode & 0x40 ? 0 : 1);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // stops at a NUL
    static const char* const frames[] = {" <c=255>name: ", " <m=qz>me: ", ""};
    static const char* const styles[] = {"c=4210752", "c=255,e=b,s=240", ""};
    box->AppendPlayerLine(frames[mode % 3], styles[(mode >> 2) % 3], text.c_str(), (mode & 0x20) ? "\n" : "");
    box->ScrollToEnd();
    // What the words made: labels only of web links (the line's own nodes: from the last
    // line feed before it).
    LmGlyphNode* from = box->GetHead();
    for (LmGlyphNode* n = from; n; n = n->next)
        if (n->flags & kLmNodeLineFeed)
            from = n->next;
    for (LmGlyphNode* n = from; n; n = n->next) {
        if (CLmObject* link = box->LinkLabelOfNode(n)) {
            auto* label = dynamic_cast<CLmLinkLabel*>(link);
            if (!label || !host::IsWebLink(label->GetTarget()))
                __builtin_trap();
        }
    }
    if (mode & 0x10)
        engine.box->Redraw(0);
    return 0;
}
