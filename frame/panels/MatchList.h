#pragma once
// CMatchList: the ranking list of the match list bar, a rich-text view whose rows are
// CMatchListBlock objects (rank, name, score or out), with hover and selection highlight and a
// menu: the player's details, calling him to the table, copying his name.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmRichText.h"
#include "engine/objects/LmSprite.h"
#include "frame/core/FrameRecords.h"

class CLmCanvas;
class CLmTextButton;

class CMatchListBlock : public CLmSprite {
public:
    static constexpr int32_t kEvPressed = 1052;
    static constexpr int32_t kEvRightPressed = 1053;
    static constexpr int32_t kEvEntered = 1058;
    static constexpr int32_t kEvLeft = 1059;
    static constexpr int32_t kEvSizeNotice = 1050;

    // Row events go to target with p1 = this block's object id.
    virtual void Create(int32_t target, int width, int height, const RankEntry& entry, int kind);
    virtual void Draw();
    virtual void SetHighlighted(int on);
    int OnEvent(LmEvent* event) override;
    // A row is drawn when the list first shows it: rows scrolled out of view cost nothing.
    void Show() override;

    // The name: at most 28 bytes of the entry, always terminated.
    std::string GetName() const;
    int GetUserId() const { return entry_.userId; }
    int GetKind() const { return kind_; }
    int IsHighlighted() const { return highlighted_; }
    CLmCanvas* GetCanvas() { return canvas_; }

protected:
    CLmCanvas* canvas_ = nullptr;
    RankEntry entry_{};
    int kind_ = 0;
    int highlighted_ = 0;
    bool drawn_ = false;
    int32_t boundTarget_ = 0;  // whose row events the bindings carry (0: none yet)
};

class CMatchList : public CLmRichText {
public:
    static constexpr int32_t kEvCopyName = 1054;
    static constexpr int32_t kEvHideMenu = 1055;
    static constexpr int32_t kEvDetails = 1056;
    static constexpr int32_t kEvCallPlayer = 1057;

    int OnEvent(LmEvent* event) override;
    // The rows leave the view and wait hidden for the next AddRow, which takes them in order.
    int Clear() override;
    void DeleteObject(CLmObject* object, int later) override;

    // One row for the entry (the bar's row kinds: 5 own, 1 to 4 by position).
    virtual CMatchListBlock* AddRow(const RankEntry& entry, int kind);
    virtual void CreateMenu();
    virtual void Select(CMatchListBlock* block);
    virtual void ShowMenu(int show);

    CMatchListBlock* GetSelected() { return selected_; }
    CLmCanvas* GetMenu() { return menu_; }
    CLmTextButton* GetCallItem() { return callItem_; }
    // The rows added since the last Clear, in order (null for one that is gone).
    int GetRowCount() const { return int(rowIds_.size()); }
    CMatchListBlock* GetRow(int i);

protected:
    // The block of a row event's p1 (its object id), or null.
    CMatchListBlock* BlockOf(intptr_t id);
    // The desktop's clipboard (the process's own without a display).
    virtual void CopyToClipboard(const std::string& text);
    void RequestDetails();
    bool CallSelected();

    CMatchListBlock* selected_ = nullptr;
    CLmCanvas* menu_ = nullptr;
    CLmTextButton* callItem_ = nullptr;
    std::vector<int32_t> rowIds_;
    // Rows of earlier refreshes, kept for reuse: a refresh of a like list redraws only what
    // changed instead of making, binding and drawing every row again.
    std::vector<int32_t> spareIds_;
    std::size_t nextSpare_ = 0;
    bool clearing_ = false;
};
