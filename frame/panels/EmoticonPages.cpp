/*
 * Shows emoticons page by page in a grid whose last two cells hold the page buttons, with a
 * highlight and a playing preview for the cell under the pointer. Create builds the grid and its
 * buttons, AddEmoticon collects entries, and DrawPage has to follow before new entries appear.
 * Mouse events on the grid reach OnEvent, which turns them into grid coordinates for hovering and
 * picking. A pick is delivered to the object named "SubSystem" and closes the picker. The parts
 * are kept as ids and looked up at each use, so every getter can return null.
 */
#include "frame/panels/EmoticonPages.h"

#include <algorithm>
#include <cstdio>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmInputModule.h"

namespace {

// The grid is resized to the page: the parts on it keep their own sizes (no LM_CHILD_SIZE).
constexpr uint32_t kHighlightMask = 0x3C0AB & ~LM_CHILD_SIZE;
constexpr uint32_t kButtonMask = 0x1BC0AB & ~LM_CHILD_SIZE;
constexpr uint32_t kPreviewBoxMask = 0x13C0AB & ~LM_CHILD_SIZE;
constexpr int kPreviewBox = 64;
constexpr int kPreviewSize = 48;

// The picture name of an entry: "zvfs%s" for its cell, "zvf%s" for its preview.
std::string Picture(const char* format, const std::string& key)
{
    // The first call only measures. "zvf%s" with the key "12" gives n = 5, so the buffer gets 6
    // characters for the terminating zero and is cut back to 5 afterwards. A formatting error
    // gives an empty name.
    const int n = std::snprintf(nullptr, 0, format, key.c_str());
    if (n < 0)
        return std::string();
    std::string name(size_t(n) + 1, '\0');
    std::snprintf(&name[0], name.size(), format, key.c_str());
    name.resize(size_t(n));
    return name;
}

}  // namespace

CLmCanvas* CEmoticonPages::GetGrid()
{
    return dynamic_cast<CLmCanvas*>(Find(m_grid));
}

CLmCanvas* CEmoticonPages::GetHighlight()
{
    return dynamic_cast<CLmCanvas*>(Find(m_highlight));
}

CLmCanvas* CEmoticonPages::GetPreviewBox()
{
    return dynamic_cast<CLmCanvas*>(Find(m_previewBox));
}

CLmAnimation* CEmoticonPages::GetPreview()
{
    return dynamic_cast<CLmAnimation*>(Find(m_preview));
}

CLmButton* CEmoticonPages::GetPageButton(bool next)
{
    return dynamic_cast<CLmButton*>(Find(next ? m_nextButton : m_prevButton));
}

int CEmoticonPages::PerPage() const
{
    // Two cells are kept for the page buttons, so 10 by 8 cells hold 78 emoticons. A grid of fewer
    // than three cells has no room for one and gives 0, which callers take as "nothing to draw or
    // hit".
    const int cells = m_columns * m_rows;
    return cells >= 3 ? cells - 2 : 0;
}

int CEmoticonPages::CountPages() const
{
    const int per = PerPage();
    if (per <= 0)
        return 0;
    // Rounds up: 100 entries at 78 per page give 177 / 78 = 2 pages. An empty list still counts as
    // one page, so the bare grid can be drawn.
    return std::max(1, (int(m_entries.size()) + per - 1) / per);
}

void CEmoticonPages::Create(int columns, int rows, int cellSize, int margin)
{
    m_cellSize = cellSize;
    m_margin = margin;
    const int pitch = GetPitch();
    CLmCanvas* grid = nullptr;
    if (columns > 0 && rows > 0 && pitch > 0) {
        grid = CreateCanvas(columns * pitch, rows * pitch, 0xFFFFFF);
        if (CLmCanvas* highlight = CreateCanvas(pitch, pitch, 0xFF00FF)) {
            highlight->DrawBorder(0xFF0000, 1);
            highlight->Enable(0);
            highlight->SetTopLayer();
            // A failed grid leaves the highlight unattached, and no buttons or mouse triggers are
            // set up.
            if (grid)
                LmAttachControlPart(grid, highlight, grid, 0.001, kHighlightMask);
            m_highlight = highlight->GetId();
        }
    }
    if (grid) {
        for (bool next : {false, true}) {
            LmFrameInfo picture{};
            GetResFrame(&picture, next ? "zvf向后翻页" : "zvf向前翻页", 0);
            auto* button = new CLmButton;
            AddObject(button);
            // An object that could not be registered is still owned here and has to be deleted;
            // the other page button is tried all the same.
            if (!button->IsRegistered()) {
                delete button;
                continue;
            }
            LmEvent click;
            // The click names this object as its receiver, so a press on a page button comes back
            // through OnEvent.
            MakeEvent(click, GetId(), next ? kEmoticonNextPage : kEmoticonPrevPage, 0, 0);
            button->Create(&picture, &click, 0, 0);
            button->SetTopLayer();
            LmAttachControlPart(grid, button, grid, 0.2, kButtonMask);
            (next ? m_nextButton : m_prevButton) = button->GetId();
        }
        SetContent(grid, kLmControlContentMask);
        m_grid = grid->GetId();
        LmBindControlTriggers(
            grid, this, {kLmEvMouseEnter, kLmEvMouseLeave, kLmEvMouseMove, kLmEvLeftDown, kLmEvRightDown});
    }
    SetTopLayer();
    m_columns = columns;
    m_rows = rows;
    if (columns * rows < 3) {
        m_pageCount = 0;
        Hide();
    }
}

void CEmoticonPages::AddEmoticon(const char* pictureKey, const char* chatCode, int value)
{
    // A null pointer becomes an empty string, since a std::string must not be built from null. The
    // page count is brought up to date by DrawPage, not here.
    m_entries.push_back({pictureKey ? pictureKey : "", chatCode ? chatCode : "", value});
}

void CEmoticonPages::SetGrid(int columns, int rows)
{
    const int pitch = GetPitch();
    m_columns = columns;
    m_rows = rows;
    // The signs are tested apart from the product, because -2 columns by -3 rows would give 6 and
    // pass.
    if (columns * rows < 3 || columns <= 0 || rows <= 0) {
        m_pageCount = 0;
        Hide();
        return;
    }
    if (CLmCanvas* grid = GetGrid()) {
        grid->ResizeBuffer(columns * pitch, rows * pitch);
        grid->SetSize(columns * pitch, rows * pitch);
    }
    m_page = 0;
    m_pageCount = CountPages();
    DrawPage();
}

void CEmoticonPages::DrawPage()
{
    CLmCanvas* grid = GetGrid();
    const int per = PerPage();
    if (!grid || per <= 0)
        return;
    const int pitch = GetPitch();
    const int W = m_columns * pitch, H = m_rows * pitch;
    grid->Clear();
    grid->SetTextColor(0xE1E1E1, 1.0);
    for (int k = 1; k < m_columns; ++k)
        grid->DrawLine(k * pitch, 0, k * pitch, H - 1);
    for (int k = 1; k < m_rows; ++k)
        grid->DrawLine(0, k * pitch, W - 1, k * pitch);
    m_pageCount = CountPages();
    // The page is pulled back into range before it is used to index the entries; the page number
    // may be older than the grid or the list.
    m_page = std::min(m_page, std::max(0, m_pageCount - 1));
    for (int cell = 0; cell < per; ++cell) {
        // Entries run on from page to page: with 78 per page, cell 5 of page 1 shows entry 83. The
        // last page stops at the end of the list and leaves its remaining cells blank.
        const size_t e = size_t(m_page) * size_t(per) + size_t(cell);
        if (e >= m_entries.size())
            break;
        LmFrameInfo picture{};
        GetResFrame(&picture, Picture("zvfs%s", m_entries[e].pictureKey).c_str(), 0);
        const int c = cell % m_columns, r = cell / m_columns;
        grid->DrawFrame(&picture, c * pitch + m_margin, r * pitch + m_margin, m_cellSize, m_cellSize, 0, 1.0);
    }
    grid->DrawBorder(0, 1);
    grid->Update();
    // The page buttons in the last two cells.
    const int cells = m_columns * m_rows;
    for (int k = 0; k < 2; ++k) {
        CLmButton* button = GetPageButton(k == 1);
        if (!button)
            continue;
        // In a grid of 10 by 8 the buttons take cells 78 and 79, that is columns 8 and 9 of row 7.
        // Half a pitch is added because SetPos takes the centre.
        const int cell = cells - 2 + k;
        const int c = cell % m_columns, r = cell / m_columns;
        button->SetPos(grid->GetLeft() + c * pitch + pitch / 2.0, grid->GetTop() + r * pitch + pitch / 2.0);
        button->SetEnabled(k == 0 ? m_page > 0 : m_page < m_pageCount - 1);
        if (IsShown())
            button->Show();
        button->Update();
    }
}

int CEmoticonPages::EntryAt(int x, int y) const
{
    const int pitch = GetPitch();
    const int per = PerPage();
    if (x < 0 || y < 0 || pitch <= 0 || per <= 0)
        return -1;
    const int c = x / pitch, r = y / pitch;
    if (c >= m_columns || r >= m_rows)
        return -1;
    // Turns a point into an entry index, or -1 for a point outside, a button's cell or a blank
    // cell. With 10 columns and 78 per page, column 3 of row 2 is cell 23, which on page 1 is
    // entry 101.
    const int cell = c + m_columns * r;
    if (cell >= per)
        return -1;
    const int64_t e = int64_t(m_page) * per + cell;
    return e < int64_t(m_entries.size()) ? int(e) : -1;
}

void CEmoticonPages::HidePreview()
{
    if (CLmCanvas* box = GetPreviewBox()) {
        box->Hide();
        box->Update();
    }
    if (CLmAnimation* preview = GetPreview()) {
        StopActionsOfObject(preview->GetId());
        preview->Hide();
        preview->Update();
    }
}

void CEmoticonPages::OnHover(int x, int y)
{
    const int pitch = GetPitch();
    if (pitch <= 0)
        return;
    // Integer division rounds towards zero, so -5 divided by a pitch of 36 would land in column 0;
    // negative coordinates are therefore turned into -1 by hand.
    const int c = x < 0 ? -1 : x / pitch, r = y < 0 ? -1 : y / pitch;
    const int e = EntryAt(x, y);
    // Moves over cells that show nothing count as one "nothing" place.
    const int key = e >= 0 ? e : -2 - (c < 0 || r < 0 ? 0 : c + m_columns * r);
    // Entries have keys from 0 up and places without an entry keys from -2 down. The -1 that Hide
    // stores matches neither, so the first move after reopening is always handled.
    if (key == m_hovered)
        return;
    m_hovered = key;
    CLmCanvas* grid = GetGrid();
    CLmCanvas* highlight = GetHighlight();
    if (!grid)
        return;
    const double cellX = grid->GetLeft() + c * pitch + pitch / 2.0;
    const double cellY = grid->GetTop() + r * pitch + pitch / 2.0;
    if (highlight)
        highlight->SetPos(cellX, cellY);
    if (e < 0) {
        if (highlight) {
            highlight->Hide();
            highlight->Update();
        }
        HidePreview();
        return;
    }
    const Entry& entry = m_entries[size_t(e)];
    if (highlight) {
        highlight->SetDepth(grid->GetDepth() + 0.1);
        highlight->Show();
        highlight->Update();
    }
    CLmCanvas* box = GetPreviewBox();
    // The preview parts are made at the first hover over an emoticon and reused from then on.
    if (!box) {
        box = CreateCanvas(kPreviewBox, kPreviewBox, 0xFFFFFF);
        if (!box)
            return;
        box->Enable(0);
        box->SetTopLayer();
        LmAttachControlPart(grid, box, grid, 0.25, kPreviewBoxMask);
        m_previewBox = box->GetId();
    }
    LmFrameInfo picture{};
    GetResFrame(&picture, Picture("zvf%s", entry.pictureKey).c_str(), 0);
    CLmAnimation* preview = GetPreview();
    if (!preview) {
        preview = CreateAnimation(&picture);
        if (preview) {
            preview->Enable(0);
            preview->SetTopLayer();
            LmAttachControlPart(box, preview, grid, 0.3, kPreviewBoxMask);
            m_preview = preview->GetId();
        }
    } else {
        preview->SetFrames(&picture, 1);
    }
    if (preview)
        preview->Resize(kPreviewSize, kPreviewSize);
    box->Clear();
    box->SetFont(12, 400, "宋体");
    box->SetTextColor(0xFF0000, 1.0);
    box->DrawText(2, 2, entry.chatCode.c_str());
    box->DrawBorder(0, 1);
    // A corner away from the pointer.
    double bx = grid->GetLeft() + pitch, by = grid->GetTop() + pitch;
    // The box normally sits near the top left corner and moves to the right for the first three
    // columns. A grid of one or two columns has no room for that, so there it moves down for the
    // first two rows.
    if (m_columns >= 3 && c < 3)
        bx = grid->GetRight() - pitch;
    else if (m_columns < 3 && r < 2)
        by = grid->GetBottom() - pitch;
    box->SetPos(bx, by);
    box->Show();
    box->Update();
    if (preview) {
        preview->SetPos(bx, by);
        preview->Show();
        preview->Update();
        // The running frame action is stopped before a new one starts, so that only one drives the
        // preview.
        StopActionsOfObject(preview->GetId());
        PlayFrames(preview, 0, -1, 0, 0, nullptr);
    }
}

void CEmoticonPages::Pick(int x, int y, int32_t eventId)
{
    const int pitch = GetPitch();
    const int per = PerPage();
    if (pitch <= 0 || per <= 0 || x < 0 || y < 0)
        return;
    const int c = x / pitch, r = y / pitch;
    if (c >= m_columns || r >= m_rows || c + m_columns * r >= per)
        return;  // outside, or a page button's cell
    // The address of this local and that of the copied code travel in the event. Both end with
    // this call, so the receiver has to take what it needs inside OnEvent.
    int e = EntryAt(x, y);
    if (e >= 0) {
        // The receiver may add emoticons: send a copy of the code.
        const std::string code = m_entries[size_t(e)].chatCode;
        if (CLmObject* side = FindObjectByName("SubSystem")) {
            LmEvent event;
            MakeEvent(event, side->GetId(), eventId, reinterpret_cast<intptr_t>(code.c_str()),
                      reinterpret_cast<intptr_t>(&e));
            side->OnEvent(&event);
        }
    }
    // Reached for a blank cell too: such a click closes the picker without sending anything.
    // Clicks on the page button cells returned earlier and keep it open.
    Hide();
    Update();
}

void CEmoticonPages::OnLeftClick(int x, int y)
{
    Pick(x, y, kEmoticonLeftPick);
}

void CEmoticonPages::OnRightClick(int x, int y)
{
    Pick(x, y, kEmoticonRightPick);
}

void CEmoticonPages::Hide()
{
    if (CLmCanvas* highlight = GetHighlight())
        highlight->Hide();
    HidePreview();
    m_hovered = -1;
    CLmWidget::Hide();
}

int CEmoticonPages::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    const LmInputState* input = LmEventInput(event);
    const int x = input ? input->x - int(GetLeft()) : 0, y = input ? input->y - int(GetTop()) : 0;
    switch (event->eventId) {
    case kLmEvMouseLeave:
        if (CLmCanvas* highlight = GetHighlight()) {
            highlight->Hide();
            highlight->Update();
        }
        return 1;
    case kLmEvMouseMove:
        if (input)
            OnHover(x, y);
        return 1;
    case kLmEvLeftDown:
        if (input)
            OnLeftClick(x, y);
        return 1;
    case kLmEvRightDown:
        if (input)
            OnRightClick(x, y);
        return 1;
    case kEmoticonPrevPage:
        m_page = std::max(0, m_page - 1);
        DrawPage();
        return 1;
    case kEmoticonNextPage:
        // With a page count of 0 the inner minimum is -1, and the outer maximum brings it back to
        // 0.
        m_page = std::max(0, std::min(m_page + 1, m_pageCount - 1));
        DrawPage();
        return 1;
    default:
        return CLmWidget::OnEvent(event);
    }
}
