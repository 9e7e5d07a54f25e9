/*
 * Shows a stored state as a frame of an animation and tells the owner of changes through posted
 * records. Create makes the animation the box's content and binds its left press to the box, where
 * OnEvent turns it into a Toggle. Without a picture Toggle does nothing and SetState only stores
 * its value.
 */
#include "engine/objects/LmCheckBox.h"

#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmControl.h"

CLmAnimation* CLmCheckBox::Picture()
{
    CLmObject* content = GetContent();
    return content == this ? nullptr : dynamic_cast<CLmAnimation*>(content);
}

int CLmCheckBox::Create(const LmFrameInfo* frames, int state)
{
    CLmAnimation* picture = CreateAnimation(frames);
    if (picture) {
        picture->SetTopLayer();
        picture->Enable(1);
        picture->Update();
        SetContent(picture, kLmControlContentMask);
        LmBindControlTriggers(picture, this, {kLmEvLeftDown});
    }
    state_ = state;
    if (picture) {
        // The state goes in as the frame number unchanged, and no record is posted for this first
        // state.
        picture->SetFrame(state);
        picture->Update();
    }
    return state_;
}

void CLmCheckBox::SetOnEvent(const LmEvent* record)
{
    LmCopyControlRecord(&onRecord_, record);
}
void CLmCheckBox::SetOffEvent(const LmEvent* record)
{
    LmCopyControlRecord(&offRecord_, record);
}

void CLmCheckBox::SetState(int state)
{
    state_ = state;
    CLmAnimation* picture = Picture();
    if (!picture)
        return;
    // SetState(5) stores 5, shows frame 1 and posts the on record; Toggle then refuses until 0 or
    // 1 is stored.
    picture->SetFrame(state != 0 ? 1 : 0);
    picture->Update();
    LmFireControlRecord(this, state != 0 ? onRecord_ : offRecord_, true);
}

void CLmCheckBox::Toggle()
{
    CLmAnimation* picture = Picture();
    if (!picture || (state_ != 0 && state_ != 1))
        return;
    state_ = state_ == 1 ? 0 : 1;
    picture->SetFrame(state_);
    picture->Update();
    LmFireControlRecord(this, state_ == 1 ? onRecord_ : offRecord_, true);
}

int CLmCheckBox::OnEvent(LmEvent* event)
{
    if (event && event->eventId == kLmEvLeftDown) {
        Toggle();
        return 1;
    }
    return CLmWidget::OnEvent(event);
}
