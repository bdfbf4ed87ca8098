// Message boxes and the file-open dialog, as the program's code asks for them.
//
// Every box the program shows and every file it asks for goes through the process-wide
// UserPrompt, so that tests answer them from a script instead of blocking on a modal window.
// The application installs its window-system implementation at start; until then (and in
// quorvel-cli) a plain one writes each text to standard error, answers OK boxes with kOk,
// questions with kNo, and chooses no file. GUI thread only; the implementation is not owned.
#pragma once

#include <optional>
#include <string>

#include "platform/scoped_install.h"

namespace qv {

// The caption of every message box.
constexpr char kPromptCaption[] = "Veltra Quorvel";

enum class PromptButtons { kOk, kYesNo };
// kDefault is the exclamation icon on an OK-only box and no icon on a question.
enum class PromptIcon { kDefault, kExclamation, kInformation, kQuestion };
enum class PromptAnswer { kOk, kCancel, kYes, kNo };

struct PromptStyle {
  PromptButtons buttons = PromptButtons::kOk;
  PromptIcon icon = PromptIcon::kDefault;
};

class UserPrompt {
 public:
  UserPrompt() = default;
  UserPrompt(const UserPrompt&) = delete;
  UserPrompt& operator=(const UserPrompt&) = delete;
  virtual ~UserPrompt() = default;

  // Shows `text` modally and returns the button that closed the box (closing a Yes/No box
  // without a button counts as kNo, an OK box as kOk).
  virtual PromptAnswer ShowMessage(const std::string& text, PromptStyle style = {}) = 0;

  // Asks for an existing file to open, in a dialog titled `title`. `filter` is
  // "Description|patterns|Description|..." with patterns separated by ';' ("Quorvel Files
  // (*.bin)|*.bin;*.BIN|All|*"). Returns the chosen path, or nullopt when the user cancels.
  virtual std::optional<std::string> FileOpen(const std::string& title,
                                              const std::string& filter) = 0;

  static UserPrompt& Current();
  // Installs `prompt` (not owned); nullptr restores the plain one.
  static void Install(UserPrompt* prompt);
};

// The icon a box of `style` carries once kDefault is resolved.
PromptIcon EffectiveIcon(PromptStyle style);

// Installs a prompt for the lifetime of a scope (tests).
using ScopedUserPrompt = ScopedInstall<UserPrompt>;

}  // namespace qv
