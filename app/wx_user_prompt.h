// The user prompt on the window system: wxMessageBox with the program's caption and
// wxFileDialog. Installed by the application at start. GUI thread only.
#pragma once

#include "platform/user_prompt.h"

namespace qv {

class WxUserPrompt final : public UserPrompt {
 public:
  PromptAnswer ShowMessage(const std::string& text, PromptStyle style = {}) override;
  std::optional<std::string> FileOpen(const std::string& title, const std::string& filter) override;
};

}  // namespace qv
