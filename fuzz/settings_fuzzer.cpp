// libFuzzer target: settings.ini is a text file a player edits by hand, so any
// bytes must give either settings or a one-line reason, never a misread: what
// is read binds every game key to a key and a pad button of its own that the
// options screen would take, and written back it reads the same with nothing
// to warn about, while writing it once more changes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KeyNames.h"
#include "OptionsDevice.h"
#include "Settings.h"

namespace {

bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == std::string::npos;
}

// Seven different codes, each one a game key may have.
bool Playable(const SKeyBindings& bindings, bool (*allowed)(int code)) {
  for (std::size_t i = 0; i < bindings.size(); i++) {
    if (!allowed(bindings[i])) return false;
    if (std::count(bindings.begin(), bindings.end(), bindings[i]) != 1) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SSettings settings;
  const SSettingsRead read = ReadSettingsText(text, settings);
  if (read.Status != SSettingsRead::Read) {
    if (!OneLine(read.Reason) || !read.Warnings.empty() || settings != SSettings{}) std::abort();
    return 0;
  }
  if (!read.Reason.empty()) std::abort();
  for (const std::string& warning : read.Warnings) {
    if (!OneLine(warning)) std::abort();
  }
  if (!Playable(settings.Keys,
                [](int code) { return IsKeyScancode(code) && ReservedKeyUse(code) == nullptr; }) ||
      !Playable(settings.PadButtons, [](int code) {
        return code >= 0 && code < PAD_BUTTON_COUNT && ReservedPadButtonUse(code) == nullptr;
      })) {
    std::abort();
  }
  const std::string written = WriteSettingsText(settings, text);
  SSettings again;
  const SSettingsRead reread = ReadSettingsText(written, again);
  if (reread.Status != SSettingsRead::Read || !reread.Warnings.empty() || again != settings) {
    std::abort();
  }
  if (WriteSettingsText(again, written) != written) std::abort();
  return 0;
}
