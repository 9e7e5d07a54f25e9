#pragma once
// Message boxes: every message box of the system goes through one replaceable hook. The default
// hook writes the box to stderr and answers with its default button at once, so tests and
// machines without a display never block; the display backend installs a real box.

#include <functional>
#include <string>

#include "host/Win32Types.h"

namespace host {

// Buttons.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONSTOP = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Shows a box (text and caption GBK; caption null: "Error", as Windows' default) and returns
// the button pressed. Blocks the calling thread as long as the hook does.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The hook: owner, text, caption (GBK, never null), type -> the answer (an ID* value).
using MessageBoxHook = std::function<int(HWND, const std::string&, const std::string&, UINT)>;
// Installs a hook and returns the previous one; an empty hook restores the default.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
// The answer of the box's default button (MB_DEFBUTTONn of its buttons; the first button when
// n is beyond them).
int DefaultMessageBoxAnswer(UINT type);

}  // namespace host
