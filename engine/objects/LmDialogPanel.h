#pragma once
// CLmDialogPanel: the engine's skinned panel. One skin picture with a transparent hole in its
// middle is cut into nine patches by scanning its alpha; the panel is drawn at any client size
// with the corners kept, the edges stretched and the centre filled with a colour or covered by a
// second picture. A caption sits in the top edge and a client canvas in the centre. The frame's
// dialogs derive from it.
//
// Rectangles are {left, top, right, bottom}: 0 the whole, 1 to 9 the patches row by row (5 is the
// centre). Source rectangles are in skin-image coordinates, destination ones in panel
// coordinates (0, 0 at the panel's top-left).
//
// The caption canvas and the client are kept by id: they hang on the background, so the panel
// does not hear of their deletion, and a deleted one is simply no longer found.

#include <cstdint>
#include <string>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmWidget.h"
#include "host/Win32Types.h"

class CLmCanvas;

class CLmDialogPanel : public CLmWidget {
public:
    static constexpr uint32_t kNoClientColour = 0xFF00FF;

    CLmDialogPanel() = default;
    ~CLmDialogPanel() override = default;

    // A panel whose centre is the client picture, scaled into it.
    virtual void Create(const LmFrameInfo* skin, const LmFrameInfo* clientFrames, int clientWidth,
                        int clientHeight);
    // A panel whose centre is filled with colour (0xFF00FF leaves it clear).
    virtual void CreatePlain(const LmFrameInfo* skin, uint32_t colour, int clientWidth, int clientHeight);
    virtual void SetCaption(const char* text);
    using CLmWidget::SetSize;  // the object's own size stays reachable beside the client size
    // Cuts the skin into patches; a panel already drawn keeps its outer size.
    virtual void SetSkin(const LmFrameInfo* skin);
    virtual void SetSize(int clientWidth, int clientHeight);
    virtual void SetClientSize(int clientWidth, int clientHeight) { SetSize(clientWidth, clientHeight); }
    // The caption in 14-pixel 宋体 at (7, 5) of the top edge; derived boxes draw their own.
    virtual void DrawCaption();
    virtual void Redraw();

    // The previous client goes a tick later; null leaves the panel without a client.
    void SetClientObject(CLmCanvas* canvas);
    void GetClientRect(host::RECT* out) const;
    // The client, made on first use as a clear canvas of the client area's size.
    CLmCanvas* GetClientCanvas();

    const host::RECT& GetSourceRect(int i) const { return source_[i]; }
    const host::RECT& GetDestinationRect(int i) const { return destination_[i]; }
    CLmCanvas* GetBackgroundCanvas();
    CLmCanvas* GetCaptionCanvas();
    const std::string& GetCaption() const { return caption_; }

private:
    void Build(const LmFrameInfo* skin, int clientWidth, int clientHeight);
    // Places canvas so its top-left is at rect (panel coordinates) and gives it rect's size.
    void PlaceOnBackground(CLmCanvas* canvas, const host::RECT& rect, bool resizeBuffer);
    CLmCanvas* FindCanvas(int32_t id);

    std::string caption_;
    LmFrameInfo skin_{};
    LmFrameInfo clientFrames_{};
    uint32_t clientColour_ = kNoClientColour;
    int32_t captionId_ = 0;
    int32_t clientId_ = 0;
    host::RECT source_[10]{};
    host::RECT destination_[10]{};
};
