#pragma once
// Views on the control fixture: a rich-text view (or edit box) of a given size centred at
// (400, 300), so its text area's top-left is at (400 - w / 2, 300 - h / 2) in window and engine
// coordinates; font size 10 (single-byte glyphs 5 wide, double-byte 10, lines 12 apart).

#include <string>
#include <vector>

#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmRichText.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/FakeXdgOpen.h"

namespace lmtest {

class RichTextFixture : public ControlFixture {
public:
    static constexpr int kCentreX = 400;
    static constexpr int kCentreY = 300;

    template <class View = CLmRichText>
    View* MakeView(int w, int h, uint32_t style)
    {
        auto* view = Add(new View);
        view->SetPos(kCentreX, kCentreY);
        view->Create(w, h, style, 0);
        view->Show();
        view->SetFontSize(10);
        return view;
    }
    CLmRichEdit* MakeBox(int w, int h, uint32_t style)
    {
        auto* box = Add(new CLmRichEdit);
        box->SetPos(kCentreX, kCentreY);
        box->Create(w, h, style);
        box->Show();
        box->SetFontSize(10);
        return box;
    }
    static std::vector<LmGlyphNode*> Nodes(CLmRichText* view)
    {
        std::vector<LmGlyphNode*> out;
        for (LmGlyphNode* n = view->GetHead(); n; n = n->next)
            out.push_back(n);
        return out;
    }
    static std::string Text(CLmRichText* view) { return view->TextOf(view->GetHead(), nullptr); }
    // Window point of a document point of view (no scrolling).
    static int ScreenX(CLmRichText* view, int x) { return int(view->GetTextCanvas()->GetLeft()) + x; }
    static int ScreenY(CLmRichText* view, int y) { return int(view->GetTextCanvas()->GetTop()) + y; }
};

}  // namespace lmtest
