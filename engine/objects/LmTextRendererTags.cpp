// Style tags: the bytes between "<" and ">", a list of key=value items separated by ";"
// ("<c=255;size=16>", "<rgb=255,0,0>", "</bold>"), a "script" line or a "//" comment.
#include "engine/objects/LmTextRenderer.h"

#include "engine/core/LmFiles.h"
#include "engine/core/LmTextValues.h"
#include "host/Gbk.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- constants -----------------------------------------------------------------------------
constexpr std::size_t kTagBytes = 255;

// ---- private helpers -----------------------------------------------------------------------
// The first token, up to ":" or ">", leading spaces skipped.
std::string FirstToken(const std::string& tag)
{
    std::size_t i = 0;
    while (i < tag.size() && tag[i] == ' ')
        ++i;
    std::size_t end = i;
    while (end < tag.size() && tag[end] != ':' && tag[end] != '>')
        ++end;
    return tag.substr(i, end - i);
}

// Leading spaces and ";" skipped; the key ends before "=", ";" or ">". None of these bytes is
// ever a GBK trail byte, so the scan may look at single bytes.
std::string KeyToken(const std::string& tag, std::size_t* pos)
{
    // Calls alternate with ValueToken. For "c=255;size=16", "c" leaves *pos on "=" (1), "255"
    // leaves it on ";" (5), "size" on "=" (10) and "16" at the end (13).
    std::size_t i = *pos;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == ';'))
        ++i;
    const std::size_t start = i;
    while (i < tag.size() && tag[i] != '=' && tag[i] != ';' && tag[i] != '>')
        ++i;
    *pos = i;
    return tag.substr(start, i - start);
}

// Leading spaces and "=" skipped; the value ends before ";" or ">".
std::string ValueToken(const std::string& tag, std::size_t* pos)
{
    // A key closed by ";" has no "=" to skip: in "bold;size=16" the value of "bold" is empty and
    // *pos stays on the ";" for the next KeyToken.
    std::size_t i = *pos;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '='))
        ++i;
    const std::size_t start = i;
    while (i < tag.size() && tag[i] != ';' && tag[i] != '>')
        ++i;
    *pos = i;
    return tag.substr(start, i - start);
}

}  // namespace

// ---- public operations ---------------------------------------------------------------------
int CLmTextRenderer::ApplyStyleTag(const char* tag, int32_t length)
{
    if (!tag || length <= 0)
        return 0;
    const std::string_view raw(tag, strnlen(tag, std::size_t(length)));
    std::string lowered(raw.substr(0, host::GbkCutLength(raw, kTagBytes)));
    MakeLowerDbcs(lowered);

    const std::string first = FirstToken(lowered);
    if (first == "script") {
        // Collected once per drawing: the drawing pass of a line reads the line a second time.
        if (drawPass_ == 0)
            scriptLines_.push_back(lowered);
        scriptIndex_ = 0;
        return 1;
    }
    if (first == "//")
        return 1;

    int accepted = 0;
    std::size_t pos = 0;
    // The first refused key ends the list, but the keys before it stay applied and the tag still
    // counts: "c=255;foo=1;size=16" sets the colour, leaves size unread and returns 1. An empty
    // key is refused too, which ends the loop after a trailing ";" or at a ">" that neither token
    // function steps over.
    while (pos < lowered.size()) {
        const std::string key = KeyToken(lowered, &pos);
        if (pos >= lowered.size()) {
            if (!ApplyStyleKey(key, ""))
                break;
            ++accepted;
            ApplyStyleKey(key, "");
            break;
        }
        const std::string value = ValueToken(lowered, &pos);
        if (!ApplyStyleKey(key, value))
            break;
        ++accepted;
    }
    return accepted > 0 ? 1 : 0;
}

bool CLmTextRenderer::IsStyleTag(const char* tag, int32_t length)
{
    // Runs ApplyStyleTag for real and then puts back what it may have changed: penX_ moves with
    // "break", lineStartX_ with "leftmargin", the script members with "script". A new key that
    // writes another member needs that member saved here as well, or asking about a tag would
    // alter the layout.
    const LmTextStyle style = style_;
    const LmTextStyle saved = savedStyle_;
    const int64_t penX = penX_;
    const int64_t lineStartX = lineStartX_;
    const std::size_t scripts = scriptLines_.size();
    const int32_t scriptIndex = scriptIndex_;
    const int taken = ApplyStyleTag(tag, length);
    // Not a plain assignment, because font_ is derived from the style and has to follow it back.
    SetStyle(&style);
    savedStyle_ = saved;
    penX_ = penX;
    lineStartX_ = lineStartX;
    scriptLines_.resize(scripts);
    scriptIndex_ = scriptIndex;
    return taken != 0;
}

// 1 when the key is one of the table's, else 0 (which ends the tag's list).
int CLmTextRenderer::ApplyStyleKey(const std::string& key, const std::string& value)
{
    const char* face = style_.face;
    if (key == "color" || key == "c") {
        // One level of undo: after "c=1" and "c=2", "/color" returns to 1, and a second "/color"
        // gives 1 again.
        savedStyle_.colour = style_.colour;
        SetColor(uint32_t(TextToInt(value)));
    } else if (key == "rgb") {
        std::vector<std::string> parts;
        // Any other number of parts is refused before the style changes. Red lands in the low
        // byte, so "0,128,255" gives 0xFF8000; a part keeps its low 8 bits, so 256 counts as 0.
        if (SplitCommaList(value, parts) != 3)
            return 0;
        savedStyle_.colour = style_.colour;
        SetColor((uint32_t(TextToInt(parts[0])) & 0xFF) | (uint32_t(TextToInt(parts[1])) & 0xFF) << 8 |
                 (uint32_t(TextToInt(parts[2])) & 0xFF) << 16);
    } else if (key == "/color") {
        SetColor(savedStyle_.colour);
    } else if (key == "size") {
        SetSize(TextToInt(value));
    } else if (key == "/size") {
        // This function saves nothing but the colour, so "/size" and the other closing keys return
        // to what savedStyle_ was given elsewhere, not to the value before the latest opening tag.
        SetSize(savedStyle_.size);
    } else if (key == "fontname") {
        const std::string name = GetQuotedText(value);
        SetFont(style_.size, style_.weight, name.c_str(), 0, 0);
    } else if (key == "/fontname") {
        SetFont(style_.size, style_.weight, savedStyle_.face, 0, 0);
    } else if (key == "bold") {
        // The zeros for italic and underline make the order of keys matter: "bold;italic" ends
        // with both, "italic;bold" with bold alone.
        SetFont(style_.size, value.empty() ? 700 : TextToInt(value), face, 0, 0);
    } else if (key == "/bold") {
        SetFont(style_.size, savedStyle_.weight, face, 0, 0);
    } else if (key == "underline") {
        SetFont(style_.size, style_.weight, face, style_.italic, 1);
    } else if (key == "/underline") {
        SetFont(style_.size, style_.weight, face, style_.italic, 0);
    } else if (key == "italic") {
        SetFont(style_.size, style_.weight, face, 1, style_.underline);
    } else if (key == "/italic") {
        SetFont(style_.size, style_.weight, face, 0, style_.underline);
    } else if (key == "rowspace") {
        style_.rowspace = TextToInt(value);
    } else if (key == "/rowspace") {
        style_.rowspace = savedStyle_.rowspace;
    } else if (key == "pitch") {
        style_.pitch = TextToInt(value);
    } else if (key == "/pitch") {
        style_.pitch = savedStyle_.pitch;
    } else if (key == "rightmargin") {
        style_.rightMargin = TextToInt(value);
    } else if (key == "/rightmargin") {
        style_.rightMargin = savedStyle_.rightMargin;
    } else if (key == "leftmargin") {
        style_.leftMargin = TextToInt(value);
        // The current line's start can only move right: from 10, "leftmargin=30" gives 30, while
        // "leftmargin=5" leaves 10.
        lineStartX_ = std::max<int64_t>(lineStartX_, style_.leftMargin);
    } else if (key == "/leftmargin") {
        style_.leftMargin = savedStyle_.leftMargin;
    } else if (key == "break") {
        // Puts the pen at the right limit, so that the next character finds no room on this line.
        // Widening first keeps a huge margin from a tag from overflowing the subtraction.
        penX_ = int64_t(targetWidth_) - style_.rightMargin;
    } else {
        return 0;
    }
    return 1;
}
