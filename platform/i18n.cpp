/*
 * Fills translated formats in one pass over the text and recognises the C locale by name. Inserted
 * arguments are not scanned again, so a "%s" inside one stays as it is.
 */
#include "platform/i18n.h"

namespace qv {

std::string FillIn(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;  // the argument a plain %s takes
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    size_t index = next;
    size_t number = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
      number = number * 10 + static_cast<size_t>(format[j] - '0');
      ++j;
    }
    if (j > i + 1) {
      if (j >= format.size() || format[j] != '$' || number == 0) {
        // Not a directive: only the '%' is copied, and the characters after it follow as plain
        // text, so "%5d" comes out unchanged.
        out += format[i];
        continue;
      }
      index = number - 1;
      ++j;
    }
    if (j >= format.size() || format[j] != 's') {
      out += format[i];
      continue;
    }
    // Numbered directives do not advance the plain ones: "%2$s %s" with {"a", "b"} gives "b a".
    if (j == i + 1) ++next;
    if (index < args.size()) out += args[index];
    i = j;
  }
  return out;
}

bool IsCLocaleName(const char* name) {
  if (name == nullptr) return true;
  const std::string_view n = name;
  return n == "C" || n == "POSIX" || n.rfind("C.", 0) == 0;
}

}  // namespace qv
