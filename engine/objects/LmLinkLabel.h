#pragma once
// CLmLinkLabel: the object behind one label-backed link of a rich-text view. It holds the
// target and an optional hover picture; a click posts {owner, 80000007, p1 = the label's id} to
// the view, which reads the target of the live label (a label gone meanwhile opens nothing).

#include <cstdint>
#include <string>

#include "engine/objects/LmWidget.h"

class CLmAnimation;

class CLmLinkLabel : public CLmWidget {
public:
    CLmLinkLabel() = default;
    ~CLmLinkLabel() override;

    virtual void Create(const char* target, const char* picture, int32_t owner);
    virtual void Click(int x, int y);
    virtual void OnPointerEnter(int x, int y);
    virtual void OnPointerLeave(int x, int y);
    virtual void SetHandCursor(int x, int y);

    const char* GetTarget() const { return target_.c_str(); }
    int32_t GetOwner() const { return owner_; }
    int32_t GetHoverPictureId() const { return hoverId_; }
    // A link from text that players wrote: opened only as a web link, never by the view.
    void SetWebOnly(bool on) { webOnly_ = on; }
    bool IsWebOnly() const { return webOnly_; }

private:
    std::string target_;
    int32_t hoverId_ = 0;  // by id: the module may delete the picture first
    int32_t owner_ = 0;
    bool webOnly_ = false;
};
