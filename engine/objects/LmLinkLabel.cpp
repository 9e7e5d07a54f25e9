/*
 * Shows a link's hover picture while the pointer is on it and reports clicks to the view. Create
 * makes the picture hidden and keeps only its id, which enter, leave and the destructor look up
 * anew. A click is posted with this label's id, so the view handles it later.
 */
#include "engine/objects/LmLinkLabel.h"

#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmRichText.h"

CLmLinkLabel::~CLmLinkLabel()
{
    if (CLmObject* hover = hoverId_ ? FindObjectById(hoverId_) : nullptr)
        DeleteObject(hover, 1);
}

void CLmLinkLabel::Create(const char* target, const char* picture, int32_t owner)
{
    target_ = target ? target : "";
    owner_ = owner;
    if (picture && *picture) {
        LmFrameInfo info{};
        GetResFrame(&info, picture, 0);
        if (CLmAnimation* hover = CreateAnimation(&info)) {
            hover->Hide();
            hoverId_ = hover->GetId();
        }
    }
}

void CLmLinkLabel::Click(int, int)
{
    if (target_.empty())
        return;
    LmEvent e{};
    e.targetId = owner_;
    e.eventId = kLmEvRichOpenLink;
    e.p1 = GetId();
    PostEvent(&e);
}

void CLmLinkLabel::OnPointerEnter(int, int)
{
    CLmObject* hover = hoverId_ ? FindObjectById(hoverId_) : nullptr;
    auto* view = dynamic_cast<CLmRichText*>(FindObjectById(owner_));
    if (!hover || !view)
        return;
    // Above the label's own depth, and transparent before Show, so the picture does not flash at
    // full opacity.
    hover->SetDepth(GetDepthAbove() + 1.0);
    hover->SetAlpha(0);
    hover->Show();
    if (CLmObject* text = view->GetTextCanvas())
        hover->SetPos(text->GetX(), text->GetY());
    hover->Update();
    // An earlier fade still running would otherwise change the alpha alongside the new one.
    StopActionsOfObject(hoverId_);
    FadeTo(hover, 0.1, 1.0, 0, nullptr);
}

void CLmLinkLabel::OnPointerLeave(int, int)
{
    if (CLmObject* hover = hoverId_ ? FindObjectById(hoverId_) : nullptr) {
        hover->Hide();
        hover->Update();
    }
}

void CLmLinkLabel::SetHandCursor(int, int)
{
    LmShowHandCursor(this);
}
