#pragma once
// CEmoticonPages: the grid of emoticons that drops out of the chat panel. Hovering a cell
// previews the animated picture with its chat code; a left click hands the code to the side
// bar as 80000073 (send, or insert when the input holds text), a right click as 80000074
// (insert). The last two cells of every page hold the page buttons, so a page shows
// columns x rows - 2 emoticons and every path numbers the entries the same way.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/LmWidget.h"

class CLmAnimation;
class CLmButton;
class CLmCanvas;

constexpr int32_t kEmoticonLeftPick = 80000073;   // p1 = chat code, p2 -> int entry number
constexpr int32_t kEmoticonRightPick = 80000074;  // the same
constexpr int32_t kEmoticonPrevPage = 19840384;
constexpr int32_t kEmoticonNextPage = 19840385;

class CEmoticonPages : public CLmWidget {
public:
    struct Entry {
        std::string pictureKey;
        std::string chatCode;
        int value = 0;
    };

    CEmoticonPages() = default;
    ~CEmoticonPages() override = default;

    int OnEvent(LmEvent* event) override;
    // Hiding also stops the preview.
    void Hide() override;

    virtual void Create(int columns, int rows, int cellSize, int margin);
    virtual void AddEmoticon(const char* pictureKey, const char* chatCode, int value);
    virtual void SetGrid(int columns, int rows);
    virtual void DrawPage();
    // Coordinates relative to the picker's top-left corner.
    virtual void OnHover(int x, int y);
    virtual void OnLeftClick(int x, int y);
    virtual void OnRightClick(int x, int y);

    // Emoticons a page shows (0 for a grid too small for the page buttons).
    int PerPage() const;
    // The entry number under a point, -1 for none (outside, a button cell, past the end).
    int EntryAt(int x, int y) const;
    int GetPage() const { return m_page; }
    int GetPageCount() const { return m_pageCount; }
    int GetHovered() const { return m_hovered; }
    int GetPitch() const { return m_cellSize + 2 * m_margin; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    CLmCanvas* GetGrid();
    CLmCanvas* GetHighlight();
    CLmCanvas* GetPreviewBox();
    CLmAnimation* GetPreview();
    CLmButton* GetPageButton(bool next);

private:
    int CountPages() const;
    void Pick(int x, int y, int32_t eventId);
    void HidePreview();
    CLmObject* Find(int32_t id) { return id ? FindObjectById(id) : nullptr; }

    // Children by id: the module may delete them before the picker.
    int32_t m_grid = 0;
    int32_t m_highlight = 0;
    int32_t m_preview = 0;
    int32_t m_previewBox = 0;
    int32_t m_prevButton = 0;
    int32_t m_nextButton = 0;
    int m_page = 0;
    int m_pageCount = 0;
    int m_columns = 0;
    int m_rows = 0;
    int m_hovered = -1;
    int m_cellSize = 32;
    int m_margin = 0;
    std::vector<Entry> m_entries;
};
