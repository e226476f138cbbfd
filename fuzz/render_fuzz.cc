// Fuzzes the renderer: a line edited as the input says (bytes inserted at
// the cursor, bytes deleted, the cursor put anywhere, lines shown below
// coming and going, under rows shown above the prompt or none), drawn after
// every edit from its first change on, must look on a model terminal
// exactly as the same line drawn whole on an empty one, cursor included.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lineedit/render.h"
#include "tests/support/screen.h"

namespace {

constexpr std::size_t kMaxText = 1024;

const std::vector<std::string> kAbove[] = {{}, {"2: 3", "1: 4"}, {"\xe4\xb8\xad"}};

const std::vector<std::string> kBelow[] = {
    {}, {"bck-i-search: x"}, {"Sqrt2  SqrtE", "SqrtPi"}, {"\xe4\xb8\xad\xe6\x96\x87 wide"}};

void printBytes(const char* name, std::string_view s) {
  std::fprintf(stderr, "%s: ", name);
  for (unsigned char c : s) std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int cols = 2 + data[0] % 32;
  const std::string prompt = data[1] % 2 == 0 ? "> " : "kalk [0]\x1b[31m\xc2\xbb\x1b[0m ";
  // Each row above fits in a row of the terminal, as the editor cuts them.
  std::vector<std::string> above;
  for (const std::string& row : kAbove[data[1] / 2 % std::size(kAbove)]) {
    above.push_back(lineedit::CutToWidth(row, cols, "..."));
  }
  lineedit::Renderer renderer;
  renderer.SetAbove(above);
  kalktest::Screen screen(cols);
  std::string text;
  std::size_t cursor = 0;
  std::size_t below = 0;
  for (std::size_t i = 2; i < size;) {
    const unsigned op = data[i++];
    switch (op % 4) {
      case 0: {  // insert up to 8 of the following bytes at the cursor
        std::size_t n = std::min<std::size_t>({op / 4 % 8 + 1, size - i, kMaxText - text.size()});
        text.insert(cursor, reinterpret_cast<const char*>(data + i), n);
        cursor += n;
        i += n;
        break;
      }
      case 1:  // delete up to 4 bytes at the cursor
        text.erase(cursor, op / 4 % 4 + 1);
        break;
      case 2:  // the cursor anywhere, by the next byte
        if (i < size) cursor = text.size() * data[i++] / 255;
        break;
      default: below = op / 4 % std::size(kBelow); break;
    }
    std::string out;
    renderer.Draw(prompt, text, cursor, kBelow[below], cols, &out);
    screen.Write(out);
    lineedit::Renderer whole;
    whole.SetAbove(above);
    kalktest::Screen expected(cols);
    std::string whole_out;
    whole.Draw(prompt, text, cursor, kBelow[below], cols, &whole_out);
    expected.Write(whole_out);
    if (screen.Shown() != expected.Shown()) {
      std::fprintf(stderr, "%d columns, cursor %zu\n", cols, cursor);
      printBytes("text", text);
      printBytes("drawn", out);
      printBytes("shown", screen.Shown());
      printBytes("whole", expected.Shown());
      std::abort();
    }
  }
  return 0;
}
