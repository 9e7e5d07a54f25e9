#pragma once
// The engine's message and event ids, one table. Module messages are numbers below 2000 sent or
// posted to a module id; events are the eight-digit 1984xxxx numbers an object receives.
// Every layer above keeps its own ids in one header the same way: frame/core/FrameIds.h,
// frame/panels/PanelIds.h, game/base/CardGameIds.h, game/GameIds.h. An id is defined once;
// code and comments name the constant, not the number.
//
// Index: module ids - core commands - error notices - module messages - events.

#include <cstdint>

// ---- module ids ------------------------------------------------------------------------------
constexpr int32_t kLmCoreId = 0;  // messages to the core itself (core commands)
constexpr int32_t kLmResourceModuleId = 1001;
constexpr int32_t kLmObjectModuleId = 1002;
constexpr int32_t kLmPaintModuleId = 1003;
constexpr int32_t kLmMusicModuleId = 1004;
constexpr int32_t kLmInputModuleId = 1005;
// The error sink. No module has this id in this system, so every notice sent to it comes back
// unanswered and the sender falls back to its own log line or box.
constexpr int32_t kLmErrorSinkId = 1010;

// ---- core commands (messages to kLmCoreId) ---------------------------------------------------
constexpr int32_t kLmCoreEnableModule = 1008;   // p1 points to the int32 module id
constexpr int32_t kLmCoreDisableModule = 1009;  // p1 points to the int32 module id
constexpr int32_t kLmCoreLoadModule = 1010;     // p1 is the CLmModule*: loaded disabled, protected
constexpr int32_t kLmCoreUnloadModule = 1011;   // p1 points to the int32 module id

// ---- error notices (messages to kLmErrorSinkId, p2 = 0) --------------------------------------
constexpr int32_t kLmNoticeModuleFault = 1002;      // p1 -> int32 id (sent), or a text (posted)
constexpr int32_t kLmNoticeDuplicateModule = 1003;  // p1 -> int32 id
constexpr int32_t kLmNoticeInitFailed = 1004;       // p1 -> int32 id
constexpr int32_t kLmNoticeQueueLimit = 1005;       // p1 = the module id itself
constexpr int32_t kLmNoticeColourDepth = 1006;      // p1 = 0

// ---- object module (kLmObjectModuleId) -------------------------------------------------------
constexpr int32_t kLmMsgDeleteObject = 1015;  // p1 = object id
constexpr int32_t kLmMsgQueuedEvent = 1016;   // p1 = serial of a copy made by QueueEvent
constexpr int32_t kLmMsgDeliverEvent = 1017;  // p1 = LmEvent*; answers the target's OnEvent
constexpr int32_t kLmMsgQueueEvent = 1018;    // p1 = LmEvent*; answers QueueEvent
constexpr int32_t kLmMsgHeapEvent = 1019;     // p1 = NewHeapEvent block, p2 = LmHeapEventRelease or 0
constexpr int32_t kLmMsgInputEvent =
    1020;  // p1 = the input module's record, handed back (kLmMsgFreeInputEvent)
constexpr int32_t kLmMsgObjectChanged = 1021;  // p1 = CLmObject* (sent by the object itself)
constexpr int32_t kLmMsgAddAction = 1023;      // p1 = action handle from NewAction
constexpr int32_t kLmMsgBeginGroup = 1024;     // p1 = group handle from NewGroup
constexpr int32_t kLmMsgNextGroup = 1025;      // p1 = group handle from NewGroup
constexpr int32_t kLmMsgEndGroup = 1026;
constexpr int32_t kLmMsgStopAction = 1027;         // p1 = action handle
constexpr int32_t kLmMsgStopGroupTree = 1028;      // p1 = group handle
constexpr int32_t kLmMsgStopObjectActions = 1029;  // p1 = object id
constexpr int32_t kLmMsgRedrawAll = 1030;

// ---- paint module (kLmPaintModuleId) ---------------------------------------------------------
constexpr int32_t kLmPaintRenderJob = 1033;  // p1: LmPaintJob*, consumed by the module
constexpr int32_t kLmPaintPresent = 1034;    // p1: the window (host::HWND) to present to, 0: the engine's
constexpr int32_t kLmPaintFreeImage = 1035;  // p1: an LmImage made with new; freed, then deleted

// ---- resource module (kLmResourceModuleId) ---------------------------------------------------
constexpr int32_t kLmResAddFile = 1038;            // answer 0
constexpr int32_t kLmResAddDirectory = 1039;       // answer: files added
constexpr int32_t kLmResLoadPackageFile = 1040;    // answer: entries
constexpr int32_t kLmResLoadPackageMemory = 1041;  // answer: entries

// ---- input module (kLmInputModuleId) ---------------------------------------------------------
constexpr int32_t kLmMsgFreeInputEvent = 1044;  // p1: a record the input module posted (kLmMsgInputEvent)
constexpr int32_t kLmMsgInputEnable = 1045;
constexpr int32_t kLmMsgInputDisable = 1046;

// ---- music module (kLmMusicModuleId) ---------------------------------------------------------
constexpr uint32_t kLmMidiVolumeMessage = 1047;

// ---- events: input (fired by the input module) -----------------------------------------------
constexpr int32_t kLmEvMouseEnter = 19840325;
constexpr int32_t kLmEvMouseLeave = 19840326;
constexpr int32_t kLmEvMouseMove = 19840327;
constexpr int32_t kLmEvLeftDown = 19840328;
constexpr int32_t kLmEvLeftUp = 19840329;
constexpr int32_t kLmEvClick = 19840330;
constexpr int32_t kLmEvLeftDrag = 19840331;
constexpr int32_t kLmEvRightDown = 19840332;
constexpr int32_t kLmEvRightUp = 19840333;
constexpr int32_t kLmEvRightClick = 19840334;
constexpr int32_t kLmEvRightDrag = 19840335;
constexpr int32_t kLmEvButtonUp = 19840336;
constexpr int32_t kLmEvDoubleClick = 19840337;
constexpr int32_t kLmEvRest = 19840338;
constexpr int32_t kLmEvRestEnd = 19840339;
constexpr int32_t kLmEvMiddle = 19840340;
constexpr int32_t kLmEvWheelAway = 19840342;
constexpr int32_t kLmEvWheelTowards = 19840343;
constexpr int32_t kLmEvKeyDown = 19840345;
constexpr int32_t kLmEvKeyUp = 19840346;
constexpr int32_t kLmEvChar = 19840347;
constexpr int32_t kLmEvFirstPress = 19840348;
constexpr int32_t kLmEvFocusLost = 19840349;
constexpr int32_t kLmEvCursorEnter = 19840350;
constexpr int32_t kLmEvCursorLeave = 19840351;
constexpr int32_t kLmEvGotFocus = 19840352;
constexpr int32_t kLmEvLostFocus = 19840353;
constexpr int32_t kLmEvLastInput = kLmEvLostFocus;  // input triggers run from kLmEvMouseEnter to here
constexpr int32_t kLmEvCursorRefresh = 19840360;

// ---- events: objects and controls ------------------------------------------------------------
constexpr int32_t kLmEvContainerSize = 1050;  // a rich-text container to its embedded objects: p1, p2 = w, h
constexpr int32_t kLmEvEnabled = 19840355;
constexpr int32_t kLmEvDisabled = 19840356;
constexpr int32_t kLmEvHandCursor = 19840357;   // to "object_cursor": show the hand
constexpr int32_t kLmEvArrowCursor = 19840358;  // to "object_cursor": show the arrow
constexpr int32_t kLmEvScrollPosition =
    19840362;                                   // scroll bar to owner: p1 -> double {position, page, total}
constexpr int32_t kLmEvScrollRight = 19840363;  // scroll bar arrow clicks, to the owner
constexpr int32_t kLmEvScrollLeft = 19840364;
constexpr int32_t kLmEvScrollUp = 19840365;
constexpr int32_t kLmEvScrollDown = 19840366;
constexpr int32_t kLmEvDragStep = 19840372;
constexpr int32_t kLmEvShow = 19840375;
constexpr int32_t kLmEvHide = 19840376;
constexpr int32_t kLmEvFreeBlock = 19840388;         // p1: a block from LmAllocEventBlock, freed
constexpr int32_t kLmEvFreeBlock2 = 19840389;        // the same
constexpr int32_t kLmEvMessageBoxOk = 19840392;      // the message box's OK button, to the box
constexpr int32_t kLmEvMessageBoxCancel = 19840393;  // its Cancel button, to the box
constexpr int32_t kLmEvMessageBoxTick = 19840394;    // its countdown, a delayed event to the box

// ---- events: control notifications (8000xxxx) ------------------------------------------------
// Inside a control (bindings of its parts addressed to the control itself) the numbers are the
// control's own; the names say whose.
constexpr int32_t kLmEvThumbEnter = 80000002;  // scroll bar: its thumb's pointer events
constexpr int32_t kLmEvThumbLeave = 80000003;
constexpr int32_t kLmEvThumbPress = 80000004;
constexpr int32_t kLmEvThumbClick = 80000005;
constexpr int32_t kLmEvThumbDrag = 80000006;
constexpr int32_t kLmEvTrackPress = 80000007;
// A sprite or a link was clicked (posted to the owner; p1 = the sprite's id or the link text).
constexpr int32_t kLmEvClicked = 80000007;

// ---- events: check box, tooltip, number, progress bar, dialog panel --------------------------
constexpr int32_t kLmEvValueChosen = 19840374;  // progress bar to owner: p1 -> double, the value chosen
// Inside the progress bar (bindings of its parts and its own delayed ticks, addressed to the bar).
constexpr int32_t kLmEvBarMarkerDrag = 80000001;
constexpr int32_t kLmEvBarTick = 80000002;  // p1 = the serial of the running animated change
constexpr int32_t kLmEvBarMarkerRelease = 80000003;
constexpr int32_t kLmEvBarPress = 80000004;
constexpr int32_t kLmEvBarMarkerUp = 80000005;  // the button went up over or off the marker
// ---- events: the rich-text view (to the view itself) -----------------------------------------
constexpr int32_t kLmEvRichRedraw = 80000002;  // the deferred redraw
constexpr int32_t kLmEvRichCopy = 80000003;    // copy the selection
constexpr int32_t kLmEvRichScrollBarPress = 80000004;
constexpr int32_t kLmEvRichClear = 80000005;
constexpr int32_t kLmEvRichOpenTextLink = 80000006;  // p1: a node of the view's list
constexpr int32_t kLmEvRichOpenLink = 80000007;      // p1: id of the link label or sprite clicked
constexpr int32_t kLmEvRichAppend = 80000008;        // p1: LmAllocEventBlock text, freed
