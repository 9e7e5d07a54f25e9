// Markup of the rich-text view: the parse loop, the attribute and object tags, label-backed
// links, and the strict grammar of text that players wrote.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmTextValues.h"
#include "engine/objects/LmLinkLabel.h"
#include "engine/objects/LmRichText.h"
#include "engine/objects/LmSprite.h"
#include "host/Process.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The cast to uint8_t matters where char is signed: a lead byte such as 0x81 would otherwise
// compare as a negative number and never match the range.
bool IsLead(char c)
{
    return uint8_t(c) >= 0x81 && uint8_t(c) <= 0xFE;
}

// An optional sign and digits; saturating at the int32 ends; 0 without digits.
int64_t ParseNumber(const std::string& s, size_t at)
{
    // A sign without digits gives 0, as does an empty rest of the string. Reading stops at the
    // first character that is not a digit, so "12;x" gives 12.
    bool negative = false;
    if (at < s.size() && (s[at] == '-' || s[at] == '+'))
        negative = s[at++] == '-';
    int64_t v = 0;
    while (at < s.size() && IsDigit(s[at])) {
        // The cap at 2^32 is applied after each digit, so the next multiplication by ten cannot
        // overflow int64, however many digits follow. It lies beyond both int32 ends, so the final
        // clamp still saturates: "99999999999" stops at 4294967296 and comes out as 2147483647, or
        // with a minus as -2147483648.
        v = std::min<int64_t>(v * 10 + (s[at] - '0'), int64_t(1) << 32);
        ++at;
    }
    v = negative ? -v : v;
    return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// Gives 0 for a character that is no hex digit, so callers that must tell "0" from rubbish ask
// IsHex first.
int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The colour of a "#" letter; false for a letter that names none.
bool ColourOfLetter(char c, uint32_t* colour)
{
    // Colours hold red in the lowest byte, then green, then blue, so 'R' is 0x0000FF and 'B' is
    // 0xFF0000. The default case leaves *colour as it was, and ApplyPlayerTag relies on that.
    switch (c) {
    case 'B':
    case 'b':
        *colour = 0xFF0000;
        return true;
    case 'G':
    case 'g':
        *colour = 0x00FF00;
        return true;
    case 'K':
    case 'k':
        *colour = 0;
        return true;
    case 'R':
    case 'r':
        *colour = 0x0000FF;
        return true;
    case 'W':
    case 'w':
        *colour = 0xFFFFFF;
        return true;
    case 'Y':
    case 'y':
        *colour = 0x00FFFF;
        return true;
    default:
        return false;
    }
}

// From after "key" up to the first ';' at or after the key, or to the end.
std::string ValueAfter(const std::string& tag, size_t keyAt, size_t keyLength)
{
    // No key contains a ';', so the one found lies at or after start and the subtraction cannot
    // wrap. For "face=Arial;size=12" with key "face=" the result is "Arial".
    const size_t start = keyAt + keyLength;
    const size_t semi = tag.find(';', keyAt);
    return tag.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
}

std::vector<CLmTextValue> Items(const std::string& value)
{
    std::vector<CLmTextValue> items;
    SplitToValues(value, items);
    return items;
}

}  // namespace

std::string LmEscapeMarkup(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A lead byte takes the byte after it along unexamined, so the second half of a two-byte
        // character never gets a '#' put into it. A lead byte that ends the text falls through and
        // is copied alone.
        if (IsLead(c) && i + 1 < text.size()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c == '<' || c == '>' || c == '#')
            out += '#';
        out += c;
    }
    return out;
}

// ---- style save and restore ----------------------------------------------------------------------
CLmRichText::TextStyle CLmRichText::SaveStyle() const
{
    // Only what markup tags can change is kept: size, face, colour and attribute bits. The face is
    // copied by value, so a saved style outlives later changes to face_.
    TextStyle s{};
    s.size = fontSize_;
    std::memcpy(s.face, face_, sizeof s.face);
    s.colour = colour_;
    s.attributes = attributes_;
    return s;
}

void CLmRichText::RestoreStyle(const TextStyle& s)
{
    fontSize_ = s.size;
    std::memcpy(face_, s.face, sizeof face_);
    colour_ = s.colour;
    attributes_ = s.attributes;
}

// ---- the parse loop ------------------------------------------------------------------------------
void CLmRichText::ParseMarkup(const char* text)
{
    ParseMarkupLoop(text, false);
}

int CLmRichText::AppendPlayerText(const char* text)
{
    // The flag carries the strict mode through AppendText, which has no parameter for it. It must
    // stay set for the whole call, because both ParseMarkupLoop and MakeLabelLink read it.
    strict_ = true;
    const int r = AppendText(text);
    strict_ = false;
    return r;
}

void CLmRichText::ParseMarkupLoop(const char* text, bool strict)
{
    if (!text)
        return;
    strict = strict || strict_;
    // This one snapshot serves both "<>" and the end of the parse. There is no stack of styles, so
    // "<>" undoes every style change since the start of the text, not just the last tag.
    const TextStyle saved = SaveStyle();
    batchHead_ = batchTail_ = nullptr;
    batchCount_ = 0;
    parseText_ = text;
    parsePosition_ = 0;
    const std::string all(text);
    const int length = int(all.size());
    // The next '>' is remembered, so that a text full of '<' is still read once.
    size_t nextClose = 0;
    bool closeKnown = false;
    // A reference, not a copy: a markup hook that moves parsePosition_ moves this loop as well.
    auto& pos = parsePosition_;
    while (pos < length) {
        const char c = all[size_t(pos)];
        if (c == '#') {
            const char next = pos + 1 < length ? all[size_t(pos) + 1] : 0;
            // An escaped character becomes a plain glyph and the '#' before it disappears, so "#<"
            // shows "<". All four are single bytes, hence the fixed step of two.
            if (next == '#' || next == '/' || next == '<' || next == '>') {
                MakeGlyphNode(text, pos + 1);
                pos += 2;
            } else if (IsDigit(next) && pos + 2 < length && IsDigit(all[size_t(pos) + 2])) {
                pos += MakeGlyphNode(text, pos);
            } else if (IsLetter(next)) {
                const std::string tag = all.substr(size_t(pos), 2);
                uint32_t colour = 0;
                // Strict text goes straight to the colour table, so a subclass's
                // ApplyTagAttributes never sees a player's code. If the letter is not taken, the
                // '#' alone becomes a glyph and the letter follows as text.
                const int taken = strict ? (ColourOfLetter(next, &colour) ? (colour_ = colour, 1) : 0)
                                         : ApplyTagAttributes(tag);
                pos += taken ? 2 : MakeGlyphNode(text, pos);
            } else if (length - pos >= 5 &&
                       (!strict || (IsLead(all[size_t(pos) + 1]) && IsLead(all[size_t(pos) + 3])))) {
                if (ApplyObjectTag(all.substr(size_t(pos), 5)))
                    pos += 5;
                else
                    pos += MakeGlyphNode(text, pos);
            } else {
                pos += MakeGlyphNode(text, pos);
            }
        } else if (c == '<') {
            // A new search is made only when the remembered '>' lies behind the position. Once a
            // search has found none, npos is kept and later '<' characters become glyphs at once,
            // so a long run of '<' costs one scan instead of one each.
            if (!closeKnown || (nextClose != std::string::npos && nextClose <= size_t(pos))) {
                nextClose = all.find('>', size_t(pos) + 1);
                closeKnown = true;
            }
            if (nextClose == std::string::npos) {
                pos += MakeGlyphNode(text, pos);
            } else if (nextClose == size_t(pos) + 1) {
                RestoreStyle(saved);
                pos += 2;
            } else {
                const std::string tag = all.substr(size_t(pos) + 1, nextClose - size_t(pos) - 1);
                int taken = 0;
                if (strict)
                    taken = ApplyPlayerTag(tag);
                else
                    taken = ApplyTagAttributes(tag) || ApplyObjectTag(tag);
                // A hook may have moved the position past text it took as well (a link run).
                if (taken)
                    pos = std::max(pos, int(nextClose) + 1);
                else
                    pos += MakeGlyphNode(text, pos);
            }
        } else if (c == '\r') {
            // Dropped without a glyph, so "\r\n" leaves just the '\n' to become a node.
            ++pos;
        } else {
            pos += MakeGlyphNode(text, pos);
        }
    }
    // The batch is committed first, then the style goes back to what it was on entry, so tags in
    // one text do not colour the next. parseText_ is cleared because the pointer belongs to the
    // caller.
    CommitBatch();
    RestoreStyle(saved);
    parseText_ = nullptr;
}

// ---- attribute tags --------------------------------------------------------------------------------
int CLmRichText::ApplyTagAttributes(const std::string& tag)
{
    // A tag with this word anywhere in it is swallowed whole: it shows no text and none of its
    // other keys is applied.
    if (tag.find("notify") != std::string::npos)
        return 1;
    // Keys are looked for one by one, wherever they stand in the tag, so one tag can set several
    // things. Where two set the same thing, the order of the code decides, not that of the tag:
    // "color=" overrides "c=", and a '#' letter overrides both.
    int taken = 0;
    if (tag.find("e=b") != std::string::npos) {
        attributes_ |= kLmNodeBold;
        taken = 1;
    }
    if (tag.find("e=u") != std::string::npos) {
        attributes_ |= kLmNodeUnderline;
        taken = 1;
    }
    if (tag.find("e=i") != std::string::npos) {
        attributes_ |= kLmNodeItalic;
        taken = 1;
    }
    size_t at = tag.find("c=");
    if (at != std::string::npos) {
        colour_ = uint32_t(int32_t(ParseNumber(tag, at + 2)));
        taken = 1;
    }
    at = tag.find("color=");
    if (at != std::string::npos) {
        uint32_t parts[3] = {0, 0, 0};
        // Missing or non-hex digits count as 0, so a short value still sets a colour: "color=FF8"
        // gives the parts 0xFF, 0x80 and 0, and colour_ becomes 0x0080FF.
        for (int i = 0; i < 3; ++i) {
            const size_t p = at + 6 + size_t(i) * 2;
            const char hi = p < tag.size() ? tag[p] : '0';
            const char lo = p + 1 < tag.size() ? tag[p + 1] : '0';
            parts[i] = uint32_t((IsHex(hi) ? HexValue(hi) : 0) * 16 + (IsHex(lo) ? HexValue(lo) : 0));
        }
        colour_ = parts[0] | parts[1] << 8 | parts[2] << 16;
        taken = 1;
    }
    at = tag.find('#');
    if (at != std::string::npos && at + 1 < tag.size()) {
        uint32_t colour = 0;
        if (ColourOfLetter(tag[at + 1], &colour)) {
            colour_ = colour;
            taken = 1;
        }
    }
    at = tag.find("size=");
    if (at != std::string::npos) {
        // A value without digits reads as 0 and becomes size 1. The setter keeps maxFontSize_ at 1
        // or more, which std::clamp needs, as its lower bound must not exceed the upper.
        fontSize_ = int(std::clamp<int64_t>(ParseNumber(tag, at + 5), 1, maxFontSize_));
        taken = 1;
    }
    at = tag.find("face=");
    if (at != std::string::npos) {
        SetFaceName(ValueAfter(tag, at, 5).c_str());
        taken = 1;
    }
    // The link keys come after the style keys, so a face or size given in the same tag already
    // applies to the link's glyphs.
    at = tag.find("url=");
    if (at != std::string::npos) {
        const std::string target = ValueAfter(tag, at, 4);
        MakeLabelLink(target, target, "");
        taken = 1;
    }
    at = tag.find("url_text=");
    if (at != std::string::npos) {
        const std::vector<CLmTextValue> items = Items(ValueAfter(tag, at, 9));
        if (items.size() >= 2) {
            MakeLabelLink(items[0].GetText(), items[1].GetText(),
                          items.size() >= 3 ? items[2].GetText() : "");
            taken = 1;
        }
    }
    at = tag.find("url_load=");
    if (at != std::string::npos && (style_ & kLmRichLoadUrl)) {
        const std::vector<CLmTextValue> items = Items(ValueAfter(tag, at, 9));
        if (items.size() >= 2) {
            // Kept in a local so that the pointer given to LoadUrl stays valid during the call. A
            // missing fourth item is passed as null, which differs from an empty one.
            const std::string item4 = items.size() >= 4 ? items[3].GetText() : "";
            taken = LoadUrl(items[1].GetText().c_str(), items[0].GetText().c_str(),
                            items.size() >= 3 ? items[2].ToBool() : 0,
                            items.size() >= 4 ? item4.c_str() : nullptr);
        }
    }
    return taken;
}

void CLmRichText::MakeLabelLink(const std::string& target, const std::string& shown,
                                const std::string& picture)
{
    // Only these two are changed for the link, so only these are saved. Without the 0x400 style,
    // or when the label cannot be registered, the shown text is still added, in the current style
    // and without a link.
    const uint32_t colour = colour_, attributes = attributes_;
    CLmLinkLabel* label = nullptr;
    if ((style_ & kLmRichLinks) && !shown.empty()) {
        colour_ = 0xFF0000;
        attributes_ |= kLmNodeLabelLink | kLmNodeUnderline;
        label = new CLmLinkLabel;
        AddObject(label);
        if (!label->IsRegistered()) {
            delete label;
            label = nullptr;
        } else {
            label->Create(target.c_str(), picture.c_str(), GetId());
            // During AppendPlayerText strict_ is set, so links made from players' text are marked
            // web-only.
            label->SetWebOnly(strict_);
        }
    }
    // The batch's tail before the link's glyphs are made is the way to find the first of them: it
    // is the node after the old tail, or the batch head if the batch was empty. A link of one
    // character carries both the first and the last flag.
    LmGlyphNode* before = batchTail_;
    for (int i = 0; i < int(shown.size());)
        i += MakeGlyphNode(shown.c_str(), i);
    LmGlyphNode* first = before ? before->next : batchHead_;
    if (label && first) {
        first->flags |= kLmNodeLabelFirst;
        batchTail_->flags |= kLmNodeLabelLast;
        AddLink(first, label->GetId());
    }
    colour_ = colour;
    attributes_ = attributes;
}

// ---- object tags -----------------------------------------------------------------------------------
int CLmRichText::ApplyObjectTag(const std::string& tag)
{
    // Sizes count only when the tag has exactly four items; with any other number both are 0. They
    // are limited to the text area, so a width of 9999 in a view 300 wide becomes 300, and a
    // negative one becomes 0.
    const auto sizeItem = [&](const std::vector<CLmTextValue>& items, size_t i, uint32_t limit) {
        if (items.size() != 4)
            return 0;
        return int(std::clamp<int64_t>(items[i].ToInt(), 0, int64_t(limit)));
    };
    size_t at = tag.find("z=");
    if (at != std::string::npos) {
        const std::vector<CLmTextValue> items = Items(ValueAfter(tag, at, 2));
        if (items.empty())
            return 0;
        const int frame = items.size() >= 2 ? items[1].ToInt() : 0;
        const int w = sizeItem(items, 2, viewWidth_), h = sizeItem(items, 3, viewHeight_);
        LmFrameInfo info{};
        GetResFrame(&info, items[0].GetText().c_str(), frame);
        // When no image is found the tag still counts as taken, so a missing picture leaves
        // nothing in the text instead of raw markup.
        if (info.image) {
            auto* sprite = new CLmSprite;
            AddObject(sprite);
            // Only a registered sprite may be embedded, since its node refers to it by id. One
            // that was not registered has no other owner and is deleted here.
            if (sprite->IsRegistered()) {
                sprite->CreatePicture(info, w, h);
                sprite->SetKindText("[图片]");
                AppendNode(EmbedObject(sprite));
            } else {
                delete sprite;
            }
        }
        return 1;
    }
    at = tag.find("m=");
    if (at != std::string::npos) {
        const std::vector<CLmTextValue> items = Items(ValueAfter(tag, at, 2));
        if (items.empty())
            return 0;
        const int w = sizeItem(items, 2, viewWidth_), h = sizeItem(items, 3, viewHeight_);
        LmFrameInfo info{};
        // Frame 0 is fetched only to learn whether the image exists; CreateAnimation is then given
        // the name. The second item is not used, but must be present for the sizes in the third
        // and fourth to count.
        GetResFrame(&info, items[0].GetText().c_str(), 0);
        if (info.image) {
            auto* sprite = new CLmSprite;
            AddObject(sprite);
            if (sprite->IsRegistered()) {
                sprite->CreateAnimation(items[0].GetText().c_str(), w, h);
                sprite->SetKindText("[图片]");
                AppendNode(EmbedObject(sprite));
            } else {
                delete sprite;
            }
        }
        return 1;
    }
    at = tag.find("url_btn=");
    // Without the links style the tag is not taken, and the parse loop then shows it as text. Item
    // 0 is the click text and also the kind text; item 1 names the picture.
    if (at != std::string::npos && (style_ & kLmRichLinks)) {
        const std::vector<CLmTextValue> items = Items(ValueAfter(tag, at, 8));
        if (items.size() < 2)
            return 0;
        const int w = sizeItem(items, 2, viewWidth_), h = sizeItem(items, 3, viewHeight_);
        LmFrameInfo info{};
        GetResFrame(&info, items[1].GetText().c_str(), 0);
        if (info.image) {
            auto* sprite = new CLmSprite;
            AddObject(sprite);
            if (sprite->IsRegistered()) {
                sprite->CreateButton(items[1].GetText().c_str(), GetId(), w, h);
                sprite->SetClickText(items[0].GetText().c_str());
                sprite->SetKindText(items[0].GetText().c_str());
                LmGlyphNode* node = EmbedObject(sprite);
                if (node) {
                    // The flag marks the button's node as a link and is set before the node joins
                    // the batch.
                    node->flags |= kLmNodeLinkStart;
                    AppendNode(node);
                }
            } else {
                delete sprite;
            }
        }
        return 1;
    }
    return 0;
}

// ---- text that players wrote -------------------------------------------------------------------------
// Taken only when the whole tag is colour keys (or "url=" alone with a web link); nothing of
// the view's own or a subclass's keys is offered.
int CLmRichText::ApplyPlayerTag(const std::string& tag)
{
    if (tag.compare(0, 4, "url=") == 0) {
        // The target is the whole rest of the tag, a ';' included, unlike the view's own "url=",
        // whose value ends there. A refused target makes the tag appear as typed.
        const std::string target = tag.substr(4);
        if (!(style_ & kLmRichLinks) || !host::IsWebLink(target))
            return 0;
        MakeLabelLink(target, target, "");
        return 1;
    }
    // Collected in a local and stored only at the end, so a tag refused halfway leaves colour_
    // untouched.
    uint32_t colour = colour_;
    bool any = false;
    size_t i = 0;
    while (i < tag.size()) {
        const char c = tag[i];
        if (c == ',' || c == ' ') {
            ++i;
            continue;
        }
        if (tag.compare(i, 6, "color=") == 0) {
            // All six digits must be there: "color=FF8000" is exactly 12 characters and passes,
            // one digit fewer is refused. Nothing is filled up with zeros as in
            // ApplyTagAttributes.
            if (i + 12 > tag.size())
                return 0;
            uint32_t parts[3];
            for (int k = 0; k < 3; ++k) {
                const char hi = tag[i + 6 + size_t(k) * 2], lo = tag[i + 7 + size_t(k) * 2];
                if (!IsHex(hi) || !IsHex(lo))
                    return 0;
                parts[k] = uint32_t(HexValue(hi) * 16 + HexValue(lo));
            }
            colour = parts[0] | parts[1] << 8 | parts[2] << 16;
            i += 12;
        } else if (tag.compare(i, 2, "c=") == 0) {
            size_t j = i + 2;
            // Digits only, at least one and no sign, so "c=-1" is refused here although
            // ApplyTagAttributes accepts it.
            while (j < tag.size() && IsDigit(tag[j]))
                ++j;
            if (j == i + 2)
                return 0;
            colour = uint32_t(int32_t(ParseNumber(tag, i + 2)));
            i = j;
        } else if (c == '#' && i + 1 < tag.size() && ColourOfLetter(tag[i + 1], &colour)) {
            i += 2;
        } else {
            return 0;
        }
        any = true;
        // Each key must be followed by a separator or the end of the tag. "#r,c=5" is taken and
        // the later key wins, giving colour 5, while "#red" is refused and stays text.
        if (i < tag.size() && tag[i] != ',' && tag[i] != ' ')
            return 0;
    }
    // A tag made only of commas and spaces sets nothing and is not taken.
    if (any)
        colour_ = colour;
    return any ? 1 : 0;
}
