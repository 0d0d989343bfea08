// Any key sequence on EditField and GETFIELD: no crash, the value keeps its
// width, the result fits the field. Bytes become keys: 0x80-0xFF select an
// extended key by scan code, the rest are characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/edit_field.h"
#include "editor/editor_test_util.h"
#include "editor/getfield.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qelmo;
  // The first three bytes set width, column and exit count, so a shorter input has nothing to run.
  if (size < 3) return 0;
  const int width = data[0] % 40;
  const int column = 1 + data[1] % 80;
  // Runs from -5 to 54, which covers both the "all 51" case and counts beyond the table's last
  // index.
  const int exit_count = static_cast<int>(data[2] % 60) - 5;
  std::vector<int> keys;
  for (size_t i = 3; i < size; ++i) {
    // 0xC8 becomes -72, the Up key; 0x80 becomes 0, which is neither a character nor an extended
    // key.
    keys.push_back(data[i] >= 0x80 ? -static_cast<int>(data[i] - 0x80) : static_cast<int>(data[i]));
  }
  {
    ScriptedConsole console(keys);
    Editor editor;
    editor.console = &console;
    std::string value(static_cast<size_t>(width), 'v');
    try {
      // Only ScriptEnded, thrown by ReadKey once the keys run out, leaves this loop. Each round
      // edits the value the last one left.
      for (;;) {
        int index = EditField(editor, (data[1] & 1) ? "EDed" : "", value, 24, column, 3,
                              exit_count);
        if (index < 0 || index >= kExitKeyCount) __builtin_trap();
        if (value.size() != static_cast<size_t>(width)) __builtin_trap();
      }
    } catch (const ScriptEnded&) {
    }
  }
  {
    ScriptedConsole console(keys);
    Editor editor;
    editor.console = &console;
    GetFieldRequest request;
    request.row = 25;
    request.column = column;
    request.length = width;
    static const char* kTypes[] = {"x", "X", "I", "W", "A", "a", "B", "YN", "F", "?"};
    // "?" is no known type, so with it every typed character takes the rejection path.
    request.type = kTypes[data[0] % 10];
    request.initial_text = "Qelmo.cnf";
    std::string result, exit_key;
    try {
      for (;;) {
        GETFIELD(editor, request, &result, &exit_key);
        if (result.size() > static_cast<size_t>(width) || exit_key.size() != 1) __builtin_trap();
        // The result goes back in as the next initial text, so later rounds start from edited
        // text.
        request.initial_text = result;
      }
    } catch (const ScriptEnded&) {
    }
  }
  return 0;
}
