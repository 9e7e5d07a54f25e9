/*
 * Holds the fixed chat texts and finds them in a message by plain comparison, an emoticon code as
 * a prefix and a quick phrase as the whole text. An index returned here is a position in its list,
 * so reordering entries changes what existing indices mean.
 */
#include "game/base/ChatTextTables.h"

#include <cstring>

#include "host/Gbk.h"

const char* const kEmoticonCodes[kEmoticonCodeCount] = {
    "#嗯哈", "#白眼", "#坏笑", "#抽烟", "#呲牙", "#大哭", "#调皮", "#发怒", "#飞吻", "#流汗", "#惊吓",
    "#囧囧", "#耍酷", "#犯困", "#鼻血", "#拍砖", "#爱钱", "#好色", "#好衰", "#呕吐", "#微笑", "#委屈",
    "#疑问", "#头晕", "#再见", "#安静", "#鄙视", "#害羞", "#魂魄", "#加油", "#抠鼻", "#佩服", "#睡觉",
    "#捂耳", "#邪恶", "#不行", "#好的", "#爱心", "#安慰", "#抱歉", "#闭嘴", "#便便", "#财神", "#打牌",
    "#大兵", "#呆住", "#电话", "#凋谢", "#恭喜", "#鼓掌", "#胡牌", "#饥饿", "#惊愕", "#礼物", "#没钱",
    "#玫瑰", "#敲打", "#庆祝", "#弱小", "#生病", "#生气", "#胜利", "#时间", "#太阳", "#偷笑", "#投降",
    "#握手", "#无聊", "#无奈", "#羡慕", "#心碎", "#摇头", "#有钱", "#月亮", "#炸弹", "#咒骂", "#猪头",
};

const char* const kQuickPhrases[kQuickPhraseCount] = {
    "你有分吗，打里头，我有大牌",
    "你有没有拿活儿的？",
    "板无马无，炮火不足",
    "板成，巨在，马无数",
    "我管这牌，你别上",
    "这牌我管不了，你上",
    "吃单吃双？",
    "单",
    "双",
    "单双不惧，横竖都吃",
    "单双不吃，仨俩不回",
};

const char* const kDefaultChatPhrases[kDefaultPhraseCount] = {
    "喊大！",
    "霸道！",
    "这牌滑了",
    "完了，打错了",
    "这牌打得太熊了",
    "小样，这把给你整趴下",
    "不好意思，我要离开一下",
    "你撒楞的，出个牌墨墨唧唧的",
};

int FindEmoticonCodeAt(std::string_view text)
{
    for (int i = 0; i < kEmoticonCodeCount; ++i) {
        // A text shorter than the code yields a shorter piece and so cannot match.
        const std::string_view code(kEmoticonCodes[i]);
        if (text.substr(0, code.size()) == code)
            return i;
    }
    return -1;
}

bool ContainsEmoticonCode(std::string_view text)
{
    // Steps by whole GBK characters, so a comparison starts only where a character does. The step
    // must be at least one for the loop to end.
    for (size_t at = 0; at < text.size(); at += host::GbkCharLength(text, at)) {
        if (text[at] == '#' && FindEmoticonCodeAt(text.substr(at)) >= 0)
            return true;
    }
    return false;
}

const char* GetQuickPhrase(int index)
{
    return index >= 0 && index < kQuickPhraseCount ? kQuickPhrases[index] : nullptr;
}

int FindQuickPhrase(std::string_view text)
{
    // The match is exact: an added space or sign gives -1.
    for (int i = 0; i < kQuickPhraseCount; ++i)
        if (text == kQuickPhrases[i])
            return i;
    return -1;
}
