#pragma once
// CLmRichText: the engine's text view. Every character is one glyph node of a singly linked list
// (document order) carved from a block pool; layout gives each node a box in document
// coordinates, and drawing renders the nodes of the visible window into the text canvas.
// Text enters as markup; pictures and buttons are embedded as nodes of their own; links are
// label-backed (a CLmLinkLabel per link) or runs of text-link nodes.
//
// Index: node record and flags - style flags - the class (set-up, content, deleting, queries,
// scrolling, drawing, markup, selection and caret, links, events) - internals.
// Markup parsing is in LmRichTextMarkup.cpp, selection, caret and links in LmRichTextSelect.cpp.
//
// Freeing a node clears every reference to it: the caret moves to the next node, a selection
// touching it is cleared, the pixel cache extent is reset. The hovered link is kept as the
// label's id, so nothing dangles after DropFirstLine.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/LmBlockPool.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmWidget.h"

class CLmCanvas;
class CLmScrollBar;
class CLmTextRenderer;

// ---- node record and flags -----------------------------------------------------------------------
struct LmGlyphNode {
    int32_t x;
    int32_t y;
    uint16_t width;
    uint16_t height;
    int32_t lineTop;
    int32_t spacing;
    uint32_t flags;
    uint8_t code[4];  // GBK bytes (1 or 2) or the embedded object's id
    uint32_t colour;
    const char* face;
    LmGlyphNode* next;
};

constexpr uint32_t kLmNodeSingle = 0x1;
constexpr uint32_t kLmNodeDouble = 0x2;
constexpr uint32_t kLmNodeObject = 0x8;
constexpr uint32_t kLmNodeItalic = 0x10;
constexpr uint32_t kLmNodeUnderline = 0x20;
constexpr uint32_t kLmNodeBold = 0x80;
constexpr uint32_t kLmNodeTextLink = 0x100;
constexpr uint32_t kLmNodeLinkStart = 0x200;
constexpr uint32_t kLmNodeLabelFirst = 0x400;
constexpr uint32_t kLmNodeLabelLast = 0x800;
constexpr uint32_t kLmNodeLineFeed = 0x1000;
constexpr uint32_t kLmNodeLabelLink = 0x2000;
constexpr uint32_t kLmNodeHidden = 0x8000;

// ---- style flags -----------------------------------------------------------------------------
constexpr uint32_t kLmRichScrollBars = 0x1;
constexpr uint32_t kLmRichAutoScroll = 0x2;
constexpr uint32_t kLmRichSelectable = 0x4;
constexpr uint32_t kLmRichHook = 0x8;
constexpr uint32_t kLmRichFrameImage = 0x100;
constexpr uint32_t kLmRichFrameColour = 0x200;
constexpr uint32_t kLmRichLinks = 0x400;
constexpr uint32_t kLmRichLoadUrl = 0x800;
constexpr uint32_t kLmRichHorizontal = 0x2000;
constexpr uint32_t kLmRichEdit = 0x4000;
constexpr uint32_t kLmRichGrow = 0x8000;
constexpr uint32_t kLmRichPassword = 0x10000;
constexpr uint32_t kLmRichImmediate = 0x20000;
constexpr uint32_t kLmRichHistory = 0x40000;
constexpr uint32_t kLmRichHideOnFocusLoss = 0x80000;
constexpr uint32_t kLmRichSubmitOnChange = 0x100000;

// '<', '>' and '#' made into "#<", "#>", "##", so that a name can stand inside markup as text.
std::string LmEscapeMarkup(const std::string& text);

class CLmRichText : public CLmWidget {
public:
    static constexpr int kFaceCount = 20;
    static constexpr int kFaceBytes = 32;
    static constexpr size_t kMaxPasteBytes = 64 * 1024;
    struct Point {
        int32_t x;
        int32_t y;
    };

    CLmRichText();
    ~CLmRichText() override;

    // ---- CLmObject operations ------------------------------------------------------------------
    void SetPos(double x, double y) override;
    void MoveBy(double dx, double dy) override;
    void ScaleBy(double sx, double sy) override;
    void EnableDrag(int enable) override;
    int OnEvent(LmEvent* event) override;
    void OnChildDetached(CLmObject* child) override;

    // ---- set-up ----------------------------------------------------------------------------
    virtual int Create(int width, int height, uint32_t style, int32_t tag);
    virtual void StyleHook() {}
    virtual void CreateScrollBar();
    virtual void RedrawFrame();
    virtual void SetViewSize(int width, int height);
    virtual void Refresh() { Redraw(0); }
    virtual void SetMaxLines(int n);
    virtual void SetFrameSize(int w, int h);
    virtual void SetFrameColor(uint32_t colour);
    virtual void SetFrameImage(const char* name);
    virtual void DrawFrameImage(const LmFrameInfo* info, int x, int y, int w, int h);
    // Markup hooks (LmRichTextMarkup.cpp): nonzero when the tag was taken.
    virtual int ApplyTagAttributes(const std::string& tag);
    virtual int ApplyObjectTag(const std::string& tag);
    virtual void AddFace(const char* name);
    // The text area; the engine view stays reachable as GetEngineViewWidth/Height.
    virtual int GetViewWidth() override { return int(viewWidth_); }
    virtual int GetViewHeight() override { return int(viewHeight_); }
    virtual double GetObjectDepth();
    virtual int GetNodeCount() { return nodeCount_; }
    virtual int AppendTextAndFree(char* text);
    virtual int AppendText(const char* text);
    virtual void AppendObject(CLmObject* object);
    virtual void ParseMarkup(const char* text);
    virtual void ScrollAfterAppend();
    virtual void RequestRedraw();
    virtual void DeleteBackward();
    virtual void DeleteForward();
    virtual void DeleteNodeAt(int index);
    virtual void DeleteRange(LmGlyphNode* first, LmGlyphNode* end);
    virtual void DeleteNode(LmGlyphNode* node);
    virtual void RemoveEmbeddedObject(int32_t id, int deleteObject);
    virtual void HideNodeAt(int index);
    virtual void ShowNodeAt(int index);
    virtual void ShowAllNodes();
    virtual void FreeNode(LmGlyphNode* node);
    virtual void NodeHook(int) {}
    virtual int Clear();
    virtual void UpdateScrollBars();
    virtual void OpenLink(const char* target);
    virtual void ScrollUp();
    virtual void ScrollDown();
    virtual int LoadUrl(const char* item2, const char* item1, int flag, const char* item4);
    virtual void OnScrollBarPress(int, int) {}
    virtual void OnMouseMove(int x, int y);
    virtual void OnDrag(int x, int y);
    virtual void OnLButtonDown(int x, int y);
    virtual void OnLButtonUp(int x, int y);
    virtual void OnKeyDown(uint32_t virtualKey, uint32_t other);
    virtual void OnDoubleClick(int x, int y);
    virtual void OnFocusLost();
    virtual void CreateCaret();
    virtual void PlaceCaret(LmGlyphNode* node);
    virtual void HideCaret();
    virtual void SetHandCursor();
    virtual void SetArrowCursor();
    virtual void Redraw(int useCache);
    virtual Point ScreenToDocument(int x, int y);
    virtual void TrimLines();
    virtual Point LayoutNodes(int x, int y, LmGlyphNode* first, int count);

    // ---- setters ---------------------------------------------------------------------------
    void SetStyle(uint32_t style);
    void SetSelectable(int flag);
    void SetFontSize(int n) { fontSize_ = n < 1 ? 1 : (n > 65535 ? 65535 : n); }
    void SetTextColor(uint32_t colour);
    void SetCaretColor(uint32_t colour);
    void SetLineSpacing(int n);
    void SetMaxFontSize(int n) { maxFontSize_ = n < 1 ? 1 : n; }
    int GetMaxFontSize() const { return maxFontSize_; }
    void EnableLinkObjects(int flag);
    void SetTextOrigin(int x, int y);
    void SetFaceName(const char* name);
    void SetBold(int on) { SetAttribute(kLmNodeBold, on); }
    void SetItalic(int on) { SetAttribute(kLmNodeItalic, on); }
    void SetUnderline(int on) { SetAttribute(kLmNodeUnderline, on); }
    void SetCharSpacing(int n) { charSpacing_ = n < 0 ? 0 : n; }

    // ---- text that players wrote (LmRichTextMarkup.cpp) -----------------------------------------
    // Appends like AppendText with only colour tags, colour codes, escapes, two-character
    // emoticons (offered to ApplyObjectTag) and "url=" web links; everything else is text.
    int AppendPlayerText(const char* text);

    // ---- queries ---------------------------------------------------------------------------
    uint32_t GetStyleFlags() const { return style_; }
    LmGlyphNode* GetHead() const { return head_; }
    LmGlyphNode* GetLastNode() const { return tail_; }
    LmGlyphNode* FindNodeAt(int y);
    int GetContentHeight() const { return int(contentHeight_); }
    int GetContentWidth() const { return contentWidth_; }
    int GetLineCount() const { return lineCount_; }
    int GetDocumentTop() const { return documentTop_; }
    int GetScrollX() const { return scrollX_; }
    int GetScrollY() const { return scrollY_; }
    int GetFontSize() const { return fontSize_; }
    uint32_t GetTextColor() const { return colour_; }
    LmGlyphNode* GetCaretNode() const { return caretNode_; }
    LmGlyphNode* GetSelectionFirst() const { return selFirst_; }
    LmGlyphNode* GetSelectionEnd() const { return selEnd_; }
    bool HasSelection() const { return selFirst_ != nullptr; }
    bool IsCaretShown();
    CLmCanvas* GetTextCanvas() const { return textCanvas_; }
    CLmCanvas* GetFrameCanvas() const { return frameCanvas_; }
    CLmCanvas* GetSelectionCanvas() const { return selCanvas_; }
    CLmCanvas* GetCaretCanvas() const { return caretCanvas_; }
    CLmScrollBar* GetScrollBar(bool horizontal) { return Bar(horizontal); }
    bool IsScrollBarShown(bool horizontal) const { return (horizontal ? hShown_ : vShown_) != 0; }
    int32_t GetHoveredLinkId() const { return hoveredLink_; }
    int GetFaceCount() const { return faceCount_; }
    const char* FindFace(const char* name);
    // The document text of the nodes from first up to end (exclusive; null: to the end).
    std::string TextOf(LmGlyphNode* first, LmGlyphNode* end);
    host::RECT GetTextRect();

    // ---- scrolling -------------------------------------------------------------------------
    void ScrollTo(int p);
    void ScrollToTop();
    void ScrollToEnd();
    void ScrollUpBy() { ScrollUp(); }
    void ScrollDownBy() { ScrollDown(); }

    // ---- selection, caret, links (LmRichTextSelect.cpp) ------------------------------------------
    LmGlyphNode* NodeAtPoint(int x, int y);
    LmGlyphNode* NodeNearPoint(int x, int y);
    LmGlyphNode* NodeNearPointOrBelow(int x, int y);
    void SelectRange();
    void HighlightRange(LmGlyphNode* first, LmGlyphNode* end);
    void ClearSelection();
    void SelectWord(int x, int y);
    void SelectAll() { HighlightRange(head_, nullptr); }
    // Copies the selection to the clipboard; the text copied ("" when refused or empty).
    std::string CopySelection();
    void Paste();
    void CaretLeft();
    void CaretRight();
    void CaretUp();
    void CaretDown();
    CLmObject* LinkLabelOfNode(LmGlyphNode* node);
    CLmObject* LinkObjectOfNode(LmGlyphNode* first);
    void AddLink(LmGlyphNode* first, int32_t labelId);
    void OpenTextLink(LmGlyphNode* node);
    LmGlyphNode* LastNodeOfLine(LmGlyphNode* node);

protected:
    // ---- parsing state for subclasses' markup hooks ---------------------------------------------
    const char* parseText_ = nullptr;
    int32_t parsePosition_ = 0;

    // Makes the glyph of the character at text[pos] (a GBK lead ending the text is one byte):
    // the bytes consumed.
    int MakeGlyphNode(const char* text, int pos);
    void AppendNode(LmGlyphNode* node);
    LmGlyphNode* NewNode();
    void CommitBatch();
    // Embeds object as one node of the batch (not yet committed).
    LmGlyphNode* EmbedObject(CLmObject* object);
    // A label-backed link showing shown, opening target (the view's style 0x400 decides).
    void MakeLabelLink(const std::string& target, const std::string& shown, const std::string& picture);
    // Ctrl as the key events that reached the view say: the events come a tick after the keys,
    // when the keyboard's own state may already have moved on.
    bool CtrlHeld();
    void NoteKey(uint32_t virtualKey, bool down);
    void SetAttribute(uint32_t bit, int on) { attributes_ = on ? (attributes_ | bit) : (attributes_ & ~bit); }

    struct TextStyle {
        int size;
        char face[kFaceBytes];
        uint32_t colour;
        uint32_t attributes;
    };
    TextStyle SaveStyle() const;
    void RestoreStyle(const TextStyle& style);

    uint32_t style_ = 0x202;
    int fontSize_ = 14;
    char face_[kFaceBytes] = {};
    uint32_t colour_ = 0x010101;
    uint32_t attributes_ = 0;

private:
    // The parse loop; strict: text that players wrote.
    void ParseMarkupLoop(const char* text, bool strict);
    int ApplyPlayerTag(const std::string& tag);
    int LineAdvance(int h) const;
    int LineGap(const LmGlyphNode* node) const;
    LmGlyphNode* NextVisible(LmGlyphNode* node);
    void PlaceLine(LmGlyphNode* from, LmGlyphNode* stop, int startX, int y, int lineHeight);
    void TruncateAt(LmGlyphNode* first);
    void Reattach(LmGlyphNode* chain);
    void RecountLines();
    void DropFirstLine();
    void DetachAttached();
    void DrawNode(LmGlyphNode* node, int useCache);
    // A character node, with the renderer held by the caller.
    void DrawGlyph(LmGlyphNode* node, int useCache, CLmTextRenderer* renderer);
    void NotifyEmbeddedObjects();
    void UpdateView();
    void ForgetNode(LmGlyphNode* node);
    LmGlyphNode* PreviousNode(LmGlyphNode* node);
    bool Before(LmGlyphNode* a, LmGlyphNode* b);
    static int32_t CodeId(const LmGlyphNode* node);
    CLmScrollBar* Bar(bool horizontal);
    int BarThickness(bool horizontal);
    void DeleteScrollBars();
    void FillCaret();

    CLmCanvas* frameCanvas_ = nullptr;
    CLmCanvas* textCanvas_ = nullptr;
    CLmCanvas* selCanvas_ = nullptr;
    CLmCanvas* caretCanvas_ = nullptr;
    int32_t tag_ = 0;
    int lineLimit_ = 1000;
    int lineCount_ = 0;
    int nodeCount_ = 0;
    int maxFontSize_ = 1000;
    int lineSpacing_ = 0;
    double lineFactor_ = 0.2;
    int charSpacing_ = 0;
    std::map<LmGlyphNode*, int32_t> links_;
    LmGlyphNode* batchHead_ = nullptr;
    LmGlyphNode* batchTail_ = nullptr;
    int batchCount_ = 0;
    int redrawPending_ = 0;
    uint32_t redrawTime_ = 0;
    int width_ = 0;
    int height_ = 0;
    uint32_t viewWidth_ = 0;
    uint32_t viewHeight_ = 0;
    std::string frameImage_;
    uint32_t frameColour_ = 0xFFFFFF;
    int textOffsetX_ = 0;
    int textOffsetY_ = 0;
    int documentTop_ = 0;
    int scrollX_ = 0;
    int scrollY_ = 0;
    int lastDrawnScrollY_ = 0xF000000;
    uint32_t contentHeight_ = 0;
    int contentWidth_ = 0;
    CLmBlockPool pool_;
    LmGlyphNode* freeNodes_ = nullptr;  // freed nodes, handed out again before the pool's
    std::vector<int32_t> attached_;
    std::vector<uint8_t> cache_;
    int cacheWidth_ = 0;
    int cacheHeight_ = 0;
    Point cursor_{0, 0};
    int openLineHeight_ = 0;
    LmGlyphNode* openLineFirst_ = nullptr;  // first node of the open (last) line
    LmGlyphNode* head_ = nullptr;
    LmGlyphNode* tail_ = nullptr;
    LmGlyphNode* caretNode_ = nullptr;
    LmGlyphNode* selFirst_ = nullptr;
    LmGlyphNode* selEnd_ = nullptr;
    Point cacheExtent_{-1, -1};
    int32_t hoveredLink_ = 0;
    Point anchor_{0, 0};
    Point end_{0, 0};
    int selecting_ = 0;
    char faces_[kFaceCount][kFaceBytes] = {};
    int faceCount_ = 0;
    int32_t vBar_ = 0;  // scroll bars by id: the module may delete them first
    int32_t hBar_ = 0;
    int vBarSize_ = 0;
    int hBarSize_ = 0;
    int vShown_ = 0;
    int hShown_ = 0;
    bool inBarUpdate_ = false;
    bool drawnFontValid_ = false;  // the text canvas's font as the running redraw set it
    int drawnFontSize_ = 0;
    int drawnFontWeight_ = 0;
    const char* drawnFontFace_ = nullptr;
    uint32_t drawnLooks_ = 0;
    bool drawnColourValid_ = false;
    uint32_t drawnColour_ = 0;
    char defaultFace_[kFaceBytes] = {};
    std::vector<LmGlyphNode*> embeddedToDraw_;
    bool strict_ = false;
    bool ctrlDown_ = false;
    bool inScrollAfterAppend_ = false;
};
