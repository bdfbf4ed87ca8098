#include "platform/user_prompt.h"

#include <iostream>

namespace qv {
namespace {

// Without a window system nothing can be answered: questions take the side that changes
// nothing.
class PlainPrompt final : public UserPrompt {
 public:
  PromptAnswer ShowMessage(const std::string& text, PromptStyle style) override {
    std::cerr << text << '\n';
    return style.buttons == PromptButtons::kYesNo ? PromptAnswer::kNo : PromptAnswer::kOk;
  }
  std::optional<std::string> FileOpen(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

UserPrompt* g_current = nullptr;

}  // namespace

UserPrompt& UserPrompt::Current() {
  static PlainPrompt plain;
  return g_current ? *g_current : plain;
}

void UserPrompt::Install(UserPrompt* prompt) { g_current = prompt; }

PromptIcon EffectiveIcon(PromptStyle style) {
  if (style.icon != PromptIcon::kDefault) return style.icon;
  return style.buttons == PromptButtons::kOk ? PromptIcon::kExclamation : PromptIcon::kDefault;
}

}  // namespace qv
