/*
 * Answers boxes and file requests at once from queues filled beforehand, logging each request
 * before its answer is chosen.
 */
#include "tests/support/scripted_prompt.h"

namespace qv {

std::vector<std::string> ScriptedPrompt::Texts() const {
  std::vector<std::string> texts;
  for (const Shown& s : messages_) texts.push_back(s.text);
  return texts;
}

void ScriptedPrompt::Clear() {
  messages_.clear();
  filters_.clear();
}

PromptAnswer ScriptedPrompt::ShowMessage(const std::string& text, PromptStyle style) {
  messages_.push_back({text, style});
  // Runs before the queue is looked at, so a hook can still queue the answer to this very box and
  // already finds it in Messages().
  if (on_message_) on_message_(text);
  if (!answers_.empty()) {
    PromptAnswer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  return style.buttons == PromptButtons::kOk ? PromptAnswer::kOk : fallback_;
}

std::optional<std::string> ScriptedPrompt::FileOpen(const std::string& title,
                                                    const std::string& filter) {
  titles_.push_back(title);
  filters_.push_back(filter);
  if (files_.empty()) return std::nullopt;
  // A queued nullopt is used up like a path, so one cancel can stand between two files.
  std::optional<std::string> path = files_.front();
  files_.pop_front();
  return path;
}

}  // namespace qv
