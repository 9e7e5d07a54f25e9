#pragma once
// CChatBox: the rich-text view of the side bar's chat panel. It keeps the view's markup and adds
// sizes in twips ("s="), bold text one pixel larger per tag, link runs ("e=l", "url=l"),
// emoticon codes ('#' and four bytes, shown as the "zvf" picture), a three-slice background and
// a link opener that opens registered folders and web pages only.
//
// Lines that players wrote go through AppendPlayerLine: the line's own frame (badge, colour,
// name) is full markup made here, the player's words the view's restricted grammar.

#include <cstdint>
#include <string>

#include "engine/objects/LmRichText.h"

class CChatBox : public CLmRichText {
public:
    CChatBox() = default;
    ~CChatBox() override = default;

    // The view's text area; the vertical scroll bar stands 5 pixels further right.
    void SetViewSize(int width, int height) override;
    // A frame narrower than w keeps its ends and stretches its two middle columns.
    void DrawFrameImage(const LmFrameInfo* info, int x, int y, int w, int h) override;
    int ApplyTagAttributes(const std::string& tag) override;
    // '#' codes become emoticons; other tags go to the view.
    int ApplyObjectTag(const std::string& tag) override;
    // "folder:N" opens its folder; http(s) the web-page opener; everything else is refused.
    void OpenLink(const char* target) override;
    void OnFocusLost() override;

    virtual void ResetFont();
    // prefix (markup), then text (restricted) in the style of the tag textStyle (its text without
    // the angle brackets, "" for the style the view has), then suffix (markup).
    virtual void AppendPlayerLine(const std::string& prefix, const std::string& textStyle, const char* text,
                                  const std::string& suffix);

private:
    // "e=l" / "url=l": the text from the tag up to a directly following "<>" becomes a link.
    void TakeLinkRun();
};
