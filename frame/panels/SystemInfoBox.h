#pragma once
// CSystemInfoBox: the skinned box in which the frame shows table messages, questions about
// leaving and other players' requests: a text, an optional (animated) picture, one or two
// buttons, a close button, an optional countdown after which the box answers by itself, and an
// optional web link opened when the OK button confirms the box. Three boxes derive from it:
// CLookOnRequestBox, CQuitReasonBox (asks for a reason in a text field) and CQuitRequestBox.
//
// A box answers once: the first of a button, the close button or the countdown's end sends its
// OK or cancel record and deletes the box on the next tick; later ticks (the repeat's catch-up
// after the UI thread was blocked), clicks and the close button do nothing.
//
// Its parts are kept by id: they hang on the panel, so the box does not hear of their deletion.

#include <cstdint>
#include <string>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmDialogPanel.h"

class CLmAnimation;
class CLmButton;
class CLmCanvas;
class CLmRichEdit;

// The box's own events (target: the box).
constexpr int32_t kSysBoxEvTick = 80000001;
constexpr int32_t kSysBoxEvOk = 80000002;
constexpr int32_t kSysBoxEvCancel = 80000003;

class CSystemInfoBox : public CLmDialogPanel {
public:
    // Style bits.
    static constexpr uint32_t kStyleTwoButtons = 0x01;        // OK and cancel; close cancels
    static constexpr uint32_t kStyleCountdownCancels = 0x04;  // the count's end cancels
    static constexpr uint32_t kStylePicture = 0x10;           // the caller's picture left of the text
    static constexpr uint32_t kStyleAnimated = 0x20;          // the picture loops its frames

    CSystemInfoBox() = default;
    ~CSystemInfoBox() override = default;

    int OnEvent(LmEvent* event) override;
    void DrawCaption() override;

    using CLmDialogPanel::Show;  // the object's Show() stays reachable beside the builder
    // Builds the box. Null pictures take the defaults; null events are answered by nothing.
    virtual void Show(const char* text, const LmEvent* ok, const LmEvent* cancel, int count, uint32_t style,
                      const char* picture, const char* okPicture, const char* cancelPicture);
    virtual void CreateButtons(const LmEvent* ok, const LmEvent* cancel, const char* okPicture,
                               const char* cancelPicture);
    virtual CLmButton* MakeOkButton(const char* picture);
    virtual CLmButton* MakeCancelButton(const char* picture);
    virtual void MakeCloseButton();
    virtual void StartCountdown(int count);
    virtual void ShowPicture(const char* picture);
    // Nonzero when the box set text width and height itself.
    virtual int MeasureText(CLmCanvas* canvas, const char* text, int fontHeight);
    virtual void DrawText(CLmCanvas* canvas, const char* text);
    virtual int GetButtonHeight();
    virtual int GetTextHeight() { return textHeight_; }
    virtual int GetTextWidth() { return textWidth_; }
    virtual int GetTextWidthUnits() { return 17; }
    virtual int GetMinTextLines() { return 4; }
    virtual int GetPictureWidth();
    virtual int ReservedSlot() { return 0; }
    virtual int GetFontHeight();
    virtual int GetSideMargin() { return GetFontHeight() * 3 / 2; }
    virtual int GetVerticalMargin() { return GetFontHeight(); }
    virtual const char* GetSkinName() { return "系统信息框模板"; }
    virtual std::string GetTitle();
    virtual void OnCountdownTick();
    virtual void OnOk();
    virtual void OnCancel();
    virtual void SetLink(const char* url, int sign);

    // ---- queries --------------------------------------------------------------------------
    int GetCount() const { return count_; }
    uint32_t GetStyle() const { return style_; }
    bool IsAnswered() const { return answered_; }
    const std::string& GetLink() const { return link_; }
    const std::string& GetText() const { return text_; }
    CLmCanvas* GetTextCanvas();
    CLmCanvas* GetCountCanvas();
    CLmButton* GetOkButton();
    CLmButton* GetCancelButton();
    CLmButton* GetCloseButton();
    CLmObject* GetPictureObject();

protected:
    // A picture button of this box: click -> eventId to the box, the button sounds.
    CLmButton* MakeBoxButton(const char* picture, int32_t eventId, intptr_t p1 = 0);
    // The request boxes' pieces: a "系统通知框_按钮" button with a caption, the bold title line
    // with its two rules, the picture with its frame behind it.
    CLmButton* MakeRequestButton(const char* caption, int32_t eventId);
    void DrawRequestTitle(CLmCanvas* canvas, const char* text);
    void ShowFramedPicture(const char* picture);
    // Places part with its centre at (x, y) of the panel (0, 0 its top-left), above the panel.
    void PlacePart(CLmObject* part, double x, double y, double above);
    // The client area in panel coordinates.
    host::RECT ClientRect() const;
    void DrawCount();
    // Marks the box answered, stops its countdown and deletes it on the next tick; false when
    // it had answered already.
    bool Close();
    // Sends record from the box; p1Block (a LmAllocEventBlock) goes with it and is freed here
    // when there is nobody to send it to. Nothing of the box may be touched afterwards.
    void Fire(LmEvent record, void* p1Block);

    int count_ = 0;
    int32_t countCanvasId_ = 0;
    int32_t okButtonId_ = 0;
    int32_t cancelButtonId_ = 0;
    int32_t pictureId_ = 0;
    uint32_t style_ = 0;
    int textWidth_ = 0;
    int textHeight_ = 0;
    LmEvent ok_{};
    LmEvent cancel_{};
    std::string link_;
    int linkSign_ = 0;

    std::string text_;
    int32_t textCanvasId_ = 0;
    int32_t closeButtonId_ = 0;
    uint64_t countdown_ = 0;
    bool answered_ = false;
    bool okClicked_ = false;  // OnOk runs for a click of the OK button (the link opens)
};

// "<name> 请求看牌!" with accept and refuse, no countdown.
class CLookOnRequestBox : public CSystemInfoBox {
public:
    virtual void ShowLookOnRequest(const char* name, const char* picture, const LmEvent* ok,
                                   const LmEvent* cancel);
    virtual CLmButton* MakeAcceptButton(const char* caption);
    virtual CLmButton* MakeRefuseButton(const char* caption);

    CLmButton* MakeOkButton(const char* picture) override { return MakeAcceptButton(picture); }
    CLmButton* MakeCancelButton(const char* picture) override { return MakeRefuseButton(picture); }
    void MakeCloseButton() override {}
    void ShowPicture(const char* picture) override { ShowFramedPicture(picture); }
    int MeasureText(CLmCanvas* canvas, const char* text, int fontHeight) override;
    void DrawText(CLmCanvas* canvas, const char* text) override;
    const char* GetSkinName() override { return "系统通知框模板"; }

protected:
    int nameLength_ = 0;
};

// Asks for a reason (a text field) before a quit request goes to the other players.
class CQuitReasonBox : public CSystemInfoBox {
public:
    virtual void ShowQuitReason(const char* text, const LmEvent* ok, const LmEvent* cancel, int lines);
    // The field takes at most n bytes (a double-byte character counts 2).
    virtual void SetReasonMaxLength(int n);

    int MeasureText(CLmCanvas* canvas, const char* text, int fontHeight) override;
    void DrawText(CLmCanvas* canvas, const char* text) override;
    void OnOk() override;

    CLmRichEdit* GetReasonField();
    int GetLines() const { return lines_; }

protected:
    int32_t fieldId_ = 0;
    int lines_ = 3;
    int maxLength_ = -1;
};

// "<name> 请求退出!" with the reason, accept and refuse, and a countdown without a number.
class CQuitRequestBox : public CSystemInfoBox {
public:
    virtual void ShowQuitRequest(const char* name, const char* reason, const char* picture, const LmEvent* ok,
                                 const LmEvent* cancel, int count);
    virtual CLmButton* MakeAcceptButton(const char* caption);
    virtual CLmButton* MakeRefuseButton(const char* caption);

    CLmButton* MakeOkButton(const char* picture) override { return MakeAcceptButton(picture); }
    CLmButton* MakeCancelButton(const char* picture) override { return MakeRefuseButton(picture); }
    void MakeCloseButton() override {}
    void ShowPicture(const char* picture) override { ShowFramedPicture(picture); }
    const char* GetSkinName() override { return "系统通知框模板"; }

    void StartCountdown(int count) override;
    void OnCountdownTick() override;
    int MeasureText(CLmCanvas* canvas, const char* text, int fontHeight) override;
    void DrawText(CLmCanvas* canvas, const char* text) override;
    std::string GetTitle() override { return std::string(); }

    const std::string& GetReason() const { return reason_; }

protected:
    int nameLength_ = 0;
    std::string reason_;
};
