// Fuzzes the option parser with arbitrary argument lists: the input is split
// at NUL bytes into words, parsed against kalk's own option table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// Quoted text is one line of printable bytes between double quotes.
void checkQuoted(const std::string& quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
    fail("not quoted", quoted);
  }
  for (unsigned char c : quoted) {
    if (c < 0x20 || c == 0x7F) fail("control byte in quoted text", quoted);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    words.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  bool batch = false, debug = false, version = false, help = false;
  std::string config;
  const std::vector<kalk::OptionSpec> options = {
      {"batchmode", 'b', "batch mode", &batch, nullptr, ""},
      {"debug", 'd', "debug mode", &debug, nullptr, ""},
      {"version", 'v', "show version", &version, nullptr, ""},
      {"help", 'h', "show usage", &help, nullptr, ""},
      {"config", 'c', "config file (lua format)", nullptr, &config, words[0]},
      {"fix", 0, "decimals", nullptr, nullptr, "",
       [](int n) {
         if (n < 0 || n > 17) fail("number option out of its range", std::to_string(n));
       },
       0, 17},
  };
  const kalk::ParseResult parsed = kalk::ParseOptions(options, words);
  if (!parsed.ok) {
    if (parsed.error.empty()) fail("error without a message", input);
  } else {
    // Leftover arguments are whole words of the command line, in order.
    std::size_t next = 0;
    for (const std::string& arg : parsed.args) {
      while (next < words.size() && words[next] != arg) ++next;
      if (next == words.size()) fail("leftover argument is no word of the input", arg);
      ++next;
    }
  }
  const std::string summary = kalk::OptionSummary(options, words.back());
  if (summary.empty() || summary.back() != '\n') fail("summary does not end a line", summary);
  checkQuoted(kalk::Quote(input));
  return 0;
}
