// What a prompt shown without waiting (PromptHow::kNoWait) was answered
// with: the listings and the protocol menu read their keys this way.
#ifndef QELMO_DOOR_CORE_PROMPT_KEY_H_
#define QELMO_DOOR_CORE_PROMPT_KEY_H_

#include <string>

#include "common/text_util.h"

namespace qelmo {

// The key ShowPrompt answered with, or "" when the display was not
// interrupted (ShowPrompt hands the key list back unchanged then, in the
// upper case the display engine puts it in).
inline std::string PromptKey(const std::string& result, const std::string& keys) {
  return result == UpperCased(keys) ? std::string() : result;
}

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_PROMPT_KEY_H_
