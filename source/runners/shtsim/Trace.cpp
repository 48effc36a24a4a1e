/*
 * Turns the state of the running game after a pass into one line of JSON. WritePass builds the
 * line in a member string: first the game's scalars, keys and list counts, then, if asked for, the
 * tasks themselves, then the events the platform recorded. The helpers append one piece of JSON
 * each and leave the commas to WritePass. The call must come before the platform's record of the
 * pass is cleared.
 */
#include "Trace.h"

#include <cxxabi.h>

#include <charconv>
#include <cstdlib>
#include <typeinfo>
#include <unordered_map>

#include "Enemy.h"
#include "HeadlessPlatform.h"
#include "Main.h"
#include "ShtGame.h"

namespace {

// The longest value, -9223372036854775808, takes 20 characters, so 24 suffice and ec needs no
// check. to_chars writes no terminator, hence the append by range.
void AppendInt(std::string& s, long long value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  s.append(buffer, end);
}

// The shortest text that reads back as the same float.
void AppendFloat(std::string& s, float value) {
  // Infinity minus itself is NaN, which differs from 0, while a finite value gives exactly 0; NaN
  // is caught by differing from itself.
  if (value != value || value - value != 0) {  // JSON has no NaN or infinity
    s += "null";
    return;
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  s.append(buffer, end);
}

void AppendString(std::string& s, const char* text) {
  s += '"';
  for (const char* p = text; *p != '\0'; p++) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and get taken for control
    // characters; they are copied as they are.
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\t':
        s += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char Hex[] = "0123456789abcdef";
          s += "\\u00";
          s += Hex[c >> 4];
          s += Hex[c & 15];
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  s += '"';
}

// The key goes in unescaped, so it must hold no quote, backslash or control character.
void AppendKey(std::string& s, const char* key) {
  s += '"';
  s += key;
  s += "\":";
}

}  // namespace

// Demangles a class at its first use and keeps the result by the address of its type_info. The
// reference stays valid as the map grows, since unordered_map does not move its elements. The
// pointer is read as a CTask, so it must be non-null and point at the CTask part of the object.
const std::string& ClassNameOf(const void* task) {
  static std::unordered_map<const std::type_info*, std::string> names;
  const std::type_info& type = typeid(*static_cast<const CTask*>(task));
  auto found = names.find(&type);
  if (found != names.end()) return found->second;
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return names.emplace(&type, std::move(name)).first->second;
}

void CTraceWriter::WritePass(int frame, const CHeadlessPlatform& platform) {
  std::string& s = Line;
  s.clear();
  s += "{\"frame\":";
  AppendInt(s, frame);
  s += ",\"score\":";
  AppendInt(s, Game->Score);
  s += ",\"lives\":";
  AppendInt(s, Game->Lives);
  s += ",\"boss_time\":";
  AppendInt(s, Game->BossTime);
  s += Game->Paused ? ",\"paused\":1" : ",\"paused\":0";
  s += Game->ReturnToTitle ? ",\"return_to_title\":1" : ",\"return_to_title\":0";
  s += Game->EndingRequest ? ",\"ending_request\":1" : ",\"ending_request\":0";
  s += ",\"my_ship\":";
  if (Game->MyShip != nullptr) {
    AppendString(s, ClassNameOf(Game->MyShip).c_str());
  } else {
    s += "null";
  }
  s += ",\"keys\":[";
  for (int i = 0; i < KEY_COUNT; i++) {
    if (i > 0) s += ',';
    AppendInt(s, KeyState[i]);
  }
  s += "],\"counts\":{";
  for (const SNamedList& list : NamedLists) {
    if (&list != NamedLists) s += ',';
    AppendKey(s, list.Name);
    const CTaskList* l = Game->*list.List;
    // Slots in use: a list of 100 with 97 free counts 3.
    AppendInt(s, l->MaxNumTask - l->NumFreeTask);
  }
  s += '}';

  if (Options.Objects) {
    s += ",\"lists\":{";
    for (const SNamedList& list : NamedLists) {
      if (&list != NamedLists) s += ',';
      AppendKey(s, list.Name);
      s += '[';
      const CTaskList* l = Game->*list.List;
      // The list is a ring closed by ActiveHead, which is not written as a task; when its Next is
      // the head itself, the array stays empty.
      for (const CTask* t = l->ActiveHead->Next; t != l->ActiveHead; t = t->Next) {
        if (t != l->ActiveHead->Next) s += ',';
        // Unchecked cast: the lists in NamedLists must hold only CMover objects.
        const auto* mover = static_cast<const CMover*>(t);
        s += "{\"class\":";
        AppendString(s, ClassNameOf(t).c_str());
        s += ",\"x\":";
        AppendFloat(s, mover->X);
        s += ",\"y\":";
        AppendFloat(s, mover->Y);
        if (const auto* enemy = dynamic_cast<const CEnemy*>(t)) {
          s += ",\"hp\":";
          AppendFloat(s, enemy->Hp);
          s += ",\"counter\":";
          AppendInt(s, enemy->Counter);
        }
        s += '}';
      }
      s += ']';
    }
    s += '}';
  }

  s += ",\"events\":[";
  bool first = true;
  for (const SPlatformEvent& e : platform.Events()) {
    // Skipped before the comma is placed, so a left-out image leaves no stray comma in the array.
    if (e.Op == SPlatformEvent::Image && !Options.Draws) continue;
    if (!first) s += ',';
    first = false;
    switch (e.Op) {
      case SPlatformEvent::Text:
        s += "{\"op\":\"text\",\"x\":";
        AppendInt(s, e.X);
        s += ",\"y\":";
        AppendInt(s, e.Y);
        s += ",\"rgb\":[";
        // Red is the highest of the three bytes: 0xff8000 is written as [255,128,0].
        AppendInt(s, (e.Colour >> 16) & 0xff);
        s += ',';
        AppendInt(s, (e.Colour >> 8) & 0xff);
        s += ',';
        AppendInt(s, e.Colour & 0xff);
        s += "],\"s\":";
        AppendString(s, e.String);
        s += '}';
        break;
      case SPlatformEvent::Sound:
        s += "{\"op\":\"sound\",\"file\":";
        AppendString(s, platform.ResourcePath(e.Resource).c_str());
        s += '}';
        break;
      case SPlatformEvent::Music:
        s += "{\"op\":\"music\",\"file\":";
        AppendString(s, e.String);
        s += '}';
        break;
      case SPlatformEvent::MusicStop:
        s += "{\"op\":\"music_stop\"}";
        break;
      case SPlatformEvent::Quit:
        s += "{\"op\":\"quit\"}";
        break;
      case SPlatformEvent::Image:
        s += "{\"op\":\"image\",\"x\":";
        AppendInt(s, e.X);
        s += ",\"y\":";
        AppendInt(s, e.Y);
        s += ",\"file\":";
        AppendString(s, platform.ResourcePath(e.Resource).c_str());
        s += ",\"cell\":";
        AppendInt(s, e.Cell);
        s += '}';
        break;
    }
  }
  s += "]}\n";
  std::fwrite(s.data(), 1, s.size(), Out);
}
