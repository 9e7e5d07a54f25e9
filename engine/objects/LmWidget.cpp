/*
 * Lets one child, the content, stand in for the widget. Child, flag, enable and layer calls go to
 * it whenever it is set, while getters for position, size, alpha and the like go to it only if its
 * mask carries the matching bits, and otherwise to CLmObject. The content hangs in the widget's
 * own child list, whereas children attached through the widget afterwards land in the content's
 * list. SetContent alone sets content_; it is cleared there or in OnChildDetached.
 */
#include "engine/objects/LmWidget.h"

CLmObject* CLmWidget::ContentWith(uint32_t bits)
{
    if (content_ == nullptr)
        return nullptr;
    // One missing bit is enough to send the caller to the widget's own value. GetOwnChildMask is
    // used because GetChildMask would ask the content about its children first.
    return (GetOwnChildMask(content_) & bits) == bits ? content_ : nullptr;
}

// ---- forwarded whenever there is a content ---------------------------------------------------
int CLmWidget::AttachChild(CLmObject* object, uint32_t mask)
{
    return content_ ? content_->AttachChild(object, mask) : CLmObject::AttachChild(object, mask);
}

uint32_t CLmWidget::GetChildMask(int id)
{
    // The fallback below is what finds the content's own mask, since that is kept in the widget's
    // list.
    if (content_ != nullptr && content_->HasChild(id))
        return content_->GetChildMask(id);
    return CLmObject::GetChildMask(id);
}

void CLmWidget::SetChildMask(int id, uint32_t mask)
{
    if (content_)
        content_->SetChildMask(id, mask);
    else
        CLmObject::SetChildMask(id, mask);
}

void CLmWidget::DetachChild(int id)
{
    // The id is taken as a child of the content, so this does not remove the content itself;
    // SetContent(nullptr, 0) does.
    if (content_)
        content_->DetachChild(id);
    else
        CLmObject::DetachChild(id);
}

void CLmWidget::DetachAllChildren()
{
    if (content_)
        content_->DetachAllChildren();
    else
        CLmObject::DetachAllChildren();
}

void CLmWidget::Enable(int enable)
{
    if (content_)
        content_->Enable(enable);
    else
        CLmObject::Enable(enable);
}

void CLmWidget::EnableDrag(int enable)
{
    if (content_)
        content_->EnableDrag(enable);
    else
        CLmObject::EnableDrag(enable);
}

void CLmWidget::SetFlags(uint32_t flags)
{
    if (content_)
        content_->SetFlags(flags);
    else
        CLmObject::SetFlags(flags);
}

void CLmWidget::AddFlags(uint32_t flags)
{
    if (content_)
        content_->AddFlags(flags);
    else
        CLmObject::AddFlags(flags);
}

void CLmWidget::RemoveFlags(uint32_t flags)
{
    if (content_)
        content_->RemoveFlags(flags);
    else
        CLmObject::RemoveFlags(flags);
}

void CLmWidget::SetLayer(uint32_t layer)
{
    if (content_)
        content_->SetLayer(layer);
    else
        CLmObject::SetLayer(layer);
}

void CLmWidget::SetTopLayer()
{
    if (content_)
        content_->SetTopLayer();
    else
        CLmObject::SetTopLayer();
}

bool CLmWidget::IsEnabled()
{
    // Asks the same object that Enable acts on; the widget's own state would miss changes made
    // through it.
    return content_ ? content_->IsEnabled() : CLmObject::IsEnabled();
}
bool CLmWidget::HasFocus()
{
    return content_ ? content_->HasFocus() : CLmObject::HasFocus();
}
uint32_t CLmWidget::GetFlags()
{
    return content_ ? content_->GetFlags() : CLmObject::GetFlags();
}
uint32_t CLmWidget::GetLayer()
{
    return content_ ? content_->GetLayer() : CLmObject::GetLayer();
}

// ---- forwarded when the content's mask has the bits -------------------------------------------
bool CLmWidget::ContainsPoint(int x, int y)
{
    // The hit area depends on both place and extent, so a content that shares just one of them
    // leaves the test to the widget.
    CLmObject* c = ContentWith(LM_CHILD_SIZE | LM_CHILD_MOVE);
    return c ? c->ContainsPoint(x, y) : CLmObject::ContainsPoint(x, y);
}

int CLmWidget::IsShown()
{
    CLmObject* c = ContentWith(LM_CHILD_SHOW | LM_CHILD_HIDE);
    return c ? c->IsShown() : CLmObject::IsShown();
}

double CLmWidget::GetX()
{
    CLmObject* c = ContentWith(LM_CHILD_MOVE);
    return c ? c->GetX() : CLmObject::GetX();
}

double CLmWidget::GetY()
{
    CLmObject* c = ContentWith(LM_CHILD_MOVE);
    return c ? c->GetY() : CLmObject::GetY();
}

double CLmWidget::GetDepth()
{
    CLmObject* c = ContentWith(LM_CHILD_DEPTH);
    return c ? c->GetDepth() : CLmObject::GetDepth();
}

double CLmWidget::GetDepthAbove()
{
    CLmObject* c = ContentWith(LM_CHILD_DEPTH);
    return c ? c->GetDepthAbove() : CLmObject::GetDepthAbove();
}

double CLmWidget::GetWidth()
{
    CLmObject* c = ContentWith(LM_CHILD_SIZE);
    return c ? c->GetWidth() : CLmObject::GetWidth();
}

double CLmWidget::GetHeight()
{
    CLmObject* c = ContentWith(LM_CHILD_SIZE);
    return c ? c->GetHeight() : CLmObject::GetHeight();
}

double CLmWidget::GetAlpha()
{
    CLmObject* c = ContentWith(LM_CHILD_ALPHA);
    return c ? c->GetAlpha() : CLmObject::GetAlpha();
}

double CLmWidget::GetAngle()
{
    CLmObject* c = ContentWith(LM_CHILD_ROTATE);
    return c ? c->GetAngle() : CLmObject::GetAngle();
}

host::RECT* CLmWidget::GetClipRect(host::RECT* out)
{
    CLmObject* c = ContentWith(LM_CHILD_CLIP);
    return c ? c->GetClipRect(out) : CLmObject::GetClipRect(out);
}

double CLmWidget::GetLeft()
{
    CLmObject* c = ContentWith(LM_CHILD_SCALE | LM_CHILD_MOVE);
    return c ? c->GetLeft() : CLmObject::GetLeft();
}

double CLmWidget::GetTop()
{
    CLmObject* c = ContentWith(LM_CHILD_SCALE | LM_CHILD_MOVE);
    return c ? c->GetTop() : CLmObject::GetTop();
}

double CLmWidget::GetRight()
{
    CLmObject* c = ContentWith(LM_CHILD_SIZE | LM_CHILD_MOVE);
    return c ? c->GetRight() : CLmObject::GetRight();
}

double CLmWidget::GetBottom()
{
    CLmObject* c = ContentWith(LM_CHILD_SIZE | LM_CHILD_MOVE);
    return c ? c->GetBottom() : CLmObject::GetBottom();
}

void CLmWidget::OnChildDetached(CLmObject* child)
{
    // Without this, forwarding would go on through a pointer to a child that has left. Other
    // children do not matter here.
    if (child == content_)
        content_ = nullptr;
}

// ---- widget operations ------------------------------------------------------------------------
void CLmWidget::SetContent(CLmObject* object, uint32_t mask)
{
    if (content_ != nullptr) {
        CLmObject* old = content_;
        // Cleared before the detach, so that calls made on the widget meanwhile reach its own
        // state and not the departing content.
        content_ = nullptr;
        DetachOwnChild(old->GetId());
    }
    if (object != nullptr) {
        // content_ is null here, so these act on the widget's own list and flags.
        CLmObject::AttachChild(object, mask | LM_CHILD_BINDINGS);
        // An attach that did not take leaves content_ null, and the widget goes on acting for
        // itself.
        if (HasOwnChild(object)) {
            CLmObject::AddFlags(LM_OBJ_MOUSE_TRANSPARENT);
            content_ = object;
        }
    }
    Update();
}

int CLmWidget::SetEnabled(int enable)
{
    Enable(enable);
    Update();
    // Sent after the change, so the handler sees the new state, and sent even if the state was
    // already the same. The caller gets the handler's answer.
    LmEvent e;
    MakeEvent(e, GetId(), enable ? kLmEvEnabled : kLmEvDisabled, 0, 0);
    return OnEvent(&e);
}

CLmObject* CLmWidget::GetContent()
{
    // Never null: callers detect a missing content by comparing the result with the widget, as
    // CLmToolTip::GetCanvas does.
    return content_ ? content_ : this;
}
