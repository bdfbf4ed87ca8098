// A UserPrompt for tests: records every box and file request and answers from a script, so
// that no test blocks on a modal window.
//
// Message boxes take the queued answers in order; with the queue empty an OK box answers kOk
// and a question the fallback answer (kNo unless set). File requests take the queued paths
// in order (nullopt: the user cancels); with the queue empty they are cancelled. Optional
// callbacks run inside a box or a file request, for tests that look at the windows while a
// box is up. The test owns the stand-in and installs it with ScopedUserPrompt.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_prompt.h"

namespace qv {

class ScriptedPrompt final : public UserPrompt {
 public:
  struct Shown {
    std::string text;
    PromptStyle style;
  };

  void QueueAnswer(PromptAnswer answer) { answers_.push_back(answer); }
  void SetFallbackAnswer(PromptAnswer answer) { fallback_ = answer; }
  void QueueFile(std::optional<std::string> path) { files_.push_back(std::move(path)); }
  void OnMessage(std::function<void(const std::string&)> hook) { on_message_ = std::move(hook); }

  const std::vector<Shown>& Messages() const { return messages_; }
  std::vector<std::string> Texts() const;
  const std::vector<std::string>& FileFilters() const { return filters_; }
  const std::vector<std::string>& FileTitles() const { return titles_; }
  void Clear();

  PromptAnswer ShowMessage(const std::string& text, PromptStyle style = {}) override;
  std::optional<std::string> FileOpen(const std::string& title, const std::string& filter) override;

 private:
  std::deque<PromptAnswer> answers_;
  PromptAnswer fallback_ = PromptAnswer::kNo;
  std::deque<std::optional<std::string>> files_;
  std::function<void(const std::string&)> on_message_;
  std::vector<Shown> messages_;
  std::vector<std::string> filters_;
  std::vector<std::string> titles_;
};

}  // namespace qv
