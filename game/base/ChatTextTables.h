#pragma once
// The fixed chat texts the game's classes share: the emoticon codes a chat text may hold, the
// quick phrases with voice clips and the input bar's default phrases. Lookups go through each
// list in its order.

#include <string_view>

// "#" and a two-character name: the code of the emoticon picture "zvf" + name.
constexpr int kEmoticonCodeCount = 77;
constexpr int kEmoticonCodeBytes = 5;
constexpr int kQuickPhraseCount = 11;
constexpr int kDefaultPhraseCount = 8;

extern const char* const kEmoticonCodes[kEmoticonCodeCount];
extern const char* const kQuickPhrases[kQuickPhraseCount];
extern const char* const kDefaultChatPhrases[kDefaultPhraseCount];

// The index of the emoticon code that text starts with, -1 when none.
int FindEmoticonCodeAt(std::string_view text);
// Whether the text holds an emoticon code anywhere (walking characters, not bytes).
bool ContainsEmoticonCode(std::string_view text);
// The quick phrase of the index (0..10), null outside.
const char* GetQuickPhrase(int index);
// The index of the quick phrase that is exactly the text, -1 when none.
int FindQuickPhrase(std::string_view text);
