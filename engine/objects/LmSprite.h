#pragma once
// CLmSprite: one picture-based object that other objects (above all rich text) embed: a still
// picture, an endlessly looping animation, or a small picture button whose click posts
// {owner, 80000007, p1 = the sprite's id} (the receiver reads the live sprite's click text).
// Its kind text stands for it when its container turns its contents back into text.
//
// A second creator replaces the content: the old one and its endless play are deleted.

#include <cstdint>
#include <string>

#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmWidget.h"

class CLmAnimation;

class CLmSprite : public CLmWidget {
public:
    CLmSprite();
    ~CLmSprite() override = default;

    int OnEvent(LmEvent* event) override;
    void OnChildDetached(CLmObject* child) override;

    // Width or height 0: the frame's own. Each answers the sprite's id.
    virtual int32_t CreatePicture(LmFrameInfo frames, int width, int height);
    using CLmEngineObject::CreateAnimation;
    virtual int32_t CreateAnimation(const char* name, int width, int height);
    virtual int32_t CreateButton(const char* name, int32_t owner, int width, int height);
    virtual void OnViewSize(int, int) {}
    virtual void SetClickText(const char* text) { clickText_ = text ? text : ""; }
    virtual void ShowNow(int);
    virtual void HideNow();
    virtual void SetClip(const host::RECT* rect);
    virtual void SetKindText(const char* text) { kindText_ = text ? text : ""; }
    virtual const char* GetKindText() { return kindText_.c_str(); }
    virtual int32_t GetContentId();
    virtual int GetContentWidth();
    virtual int GetContentHeight();
    virtual void EmptyVoidHook() {}

    const char* GetClickText() const { return clickText_.c_str(); }
    int32_t GetOwnerId() const { return owner_; }
    void SetFrameOfContent(int n);
    CLmAnimation* GetAnimation() const { return animation_; }

private:
    // The new content (the old one and its play are deleted), or null.
    CLmAnimation* Build(const LmFrameInfo& frames, int width, int height);

    std::string kindText_;
    std::string clickText_;
    int32_t owner_ = 0;
    CLmAnimation* animation_ = nullptr;
    uint64_t play_ = 0;
};
