#pragma once
// CUserListBar and CUserListBlock: the side bar's list of the people at the table. The bar holds
// the column header, the two list scroll bars and their corner pieces; the block inside it draws
// the rows, follows the pointer and offers the row menu (details, look-on permission, call, copy).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmWidget.h"
#include "frame/panels/UserListRows.h"

class CLmCanvas;
class CListScrollBar;
class CPopupMenu;

struct UserListColumn {
    int id;
    int width;
    std::string title;
};

class CUserListBlock : public CLmWidget {
public:
    // The block's own commands (canvas input and the menu's items).
    static constexpr int32_t kEvLeftDown = 1052;
    static constexpr int32_t kEvRightDown = 1053;
    static constexpr int32_t kEvCopyName = 1054;
    static constexpr int32_t kEvHideMenu = 1055;
    static constexpr int32_t kEvDetails = 1056;
    static constexpr int32_t kEvCall = 1057;
    static constexpr int32_t kEvNothing = 1058;
    static constexpr int32_t kEvLeave = 1059;
    static constexpr int32_t kEvInfoLine = 1060;
    static constexpr int32_t kEvMove = 1061;
    static constexpr int32_t kEvLookOn = 1062;

    int OnEvent(LmEvent* event) override;

    virtual void Create(int w, int h);
    virtual void CreateMenu();
    virtual void Select(int row);
    virtual void ShowMenu(int show, int x, int y);
    virtual void ClearRows();
    virtual void SetColumns(const std::vector<UserListColumn>* columns) { columns_ = columns; }
    virtual void AddRow(const UserListEntry& entry);
    virtual void RedrawRows();
    virtual void DrawRow(int row);
    virtual void SetContentSize(int w, int h);
    // The row under the point (screen coordinates), -1 outside the clip or the content.
    virtual int HitTestRow(int x, int y);
    virtual std::string GetRowName(int row);
    virtual int GetRowUserId(int row);
    virtual int GetRowCharacter(int row);
    virtual int GetRowSilver(int row);
    virtual int GetRowScore(int row);
    virtual std::string GetRowLevelText(int row);

    void ClearLookOnPermissions() { permissions_.Clear(); }
    void RemoveLookOnPermission(const GamePlayerRecord* player)
    {
        if (player)
            permissions_.Remove(player->userId);
    }
    const CLookOnPermissions& Permissions() const { return permissions_; }
    const std::vector<UserListEntry>& Rows() const { return rows_; }
    int GetHoveredRow() const { return hovered_; }
    int GetSelectedRow() const { return selected_; }
    int GetRowHeight();
    CPopupMenu* GetMenu() { return menu_; }
    CLmCanvas* GetCanvas() { return canvas_; }

protected:
    const UserListEntry* Row(int row) const;
    bool HoldsPlayer(int row) const;
    void OnPointer(int32_t command, const LmEvent& event);
    void CopySelectedName();
    void CallSelected();

    CPopupMenu* menu_ = nullptr;
    const std::vector<UserListColumn>* columns_ = nullptr;
    std::vector<UserListEntry> rows_;
    int hovered_ = -1;
    int selected_ = -1;
    CLookOnPermissions permissions_;
    CLmCanvas* canvas_ = nullptr;
};

class CUserListBar : public CLmWidget {
public:
    static constexpr int kScrollStep = 10;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;
    // The side bar only places and sizes the panel: the parts follow.
    void SetPos(double x, double y) override;
    void Resize(double w, double h) override;

    virtual void Create();
    virtual void Layout();
    virtual int AddColumnRecord(const UserListColumn& column);
    virtual int AddColumn(int id, int width, const char* title);
    virtual void RebuildRows();
    virtual void DrawHeader();
    virtual CUserListBlock* GetBlock() { return block_; }
    virtual int GetRowCount();
    virtual void ScrollLeft();
    virtual void ScrollRight();
    virtual void ScrollUpRow();
    virtual void ScrollDownRow();
    virtual void OnScroll(const double* values, int vertical);

    CListScrollBar* GetHorizontalBar() { return horizontal_; }
    CListScrollBar* GetVerticalBar() { return vertical_; }
    CLmCanvas* GetHeader() { return header_; }
    const std::vector<UserListColumn>& Columns() const { return columns_; }
    int GetTotalWidth() const { return totalWidth_; }
    int GetHeaderWidth() const { return headerWidth_; }

protected:
    int HeaderHeight();
    int BarThickness(const CListScrollBar* bar, bool vertical);
    // Moves a bar's position to p (kept in 0..range) and reports it; false when nothing moved.
    bool StepBar(CListScrollBar* bar, int position);
    CListScrollBar* MakeBar(int orientation);

    CLmCanvas* header_ = nullptr;
    CLmCanvas* topCorner_ = nullptr;
    CLmCanvas* bottomCorner_ = nullptr;
    CListScrollBar* horizontal_ = nullptr;
    CListScrollBar* vertical_ = nullptr;
    CUserListBlock* block_ = nullptr;
    std::vector<UserListColumn> columns_;
    int columnCount_ = 0;
    int totalWidth_ = 0;
    int headerWidth_ = 0;
};
