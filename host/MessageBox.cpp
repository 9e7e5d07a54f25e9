/*
 * Answers message boxes through a replaceable hook or, when none is set, by logging the box and
 * choosing its default button at once, so a program without a display never waits.
 */
#include "host/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "host/Gbk.h"

namespace host {
namespace {

std::mutex g_hookMutex;
MessageBoxHook g_hook;

// No display: the box is written to stderr (as UTF-8, for the terminal) and answered at once.
int LogAndAnswer(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    const int answer = DefaultMessageBoxAnswer(type);
    std::fprintf(stderr, "[message box] owner %u, type 0x%X, caption \"%s\": %s -> answer %d\n",
                 static_cast<unsigned>(owner), static_cast<unsigned>(type), GbkToUtf8(caption).c_str(),
                 GbkToUtf8(text).c_str(), answer);
    return answer;
}

}  // namespace

// A 0 in the table marks a missing button. MB_YESNO with MB_DEFBUTTON2 gives row 4, index 1, so
// IDNO; a default that points at a missing button falls back to the first, and an unknown kind
// gives IDOK.
int DefaultMessageBoxAnswer(UINT type)
{
    static const int kButtons[][3] = {
        {IDOK, 0, 0},                        // MB_OK
        {IDOK, IDCANCEL, 0},                 // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
        {IDYES, IDNO, 0},                    // MB_YESNO
        {IDRETRY, IDCANCEL, 0},              // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
    };
    const UINT kind = type & MB_TYPEMASK;
    if (kind >= sizeof kButtons / sizeof kButtons[0]) {
        return IDOK;
    }
    const UINT index = (type & MB_DEFMASK) >> 8;
    if (index < 3 && kButtons[kind][index] != 0) {
        return kButtons[kind][index];
    }
    return kButtons[kind][0];
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    MessageBoxHook hook;
    {
        // The hook is copied under the lock but called outside it, so it may open another box or
        // change the hook without deadlock.
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    const std::string textValue = text ? text : "";
    const std::string captionValue = caption ? caption : "Error";
    if (hook) {
        return hook(owner, textValue, captionValue, type);
    }
    return LogAndAnswer(owner, textValue, captionValue, type);
}

// Returns the old hook so that the caller can restore it; an empty one brings back the logging.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    MessageBoxHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

}  // namespace host
