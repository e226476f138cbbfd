/*
 * Checks how bytes from a terminal become keys, and how keys become editing actions. Bytes enter a
 * KeyDecoder through Feed, and Next hands out finished keys until it returns false; the decoder
 * keeps an unfinished tail for the next Feed. The helpers spell each key as short text, so a whole
 * sequence compares as one string. The main table must give the same keys whether fed at once or
 * byte by byte, and the key map test sends one decoded key per case through ActionFor.
 */
#include "lineedit/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lineedit {
namespace {

// Keys written as text, to compare whole sequences at once.
std::string name(const Key& k) {
  std::string s = k.meta ? "M-" : "";
  switch (k.code) {
    case KeyCode::kText: return s + std::string(k.Text());
    // The byte is in decimal, so 0x01 reads "^1" and 0x7f reads "^127".
    case KeyCode::kControl: return s + "^" + std::to_string(k.byte);
    case KeyCode::kHome: return s + "<home>";
    case KeyCode::kEnd: return s + "<end>";
    case KeyCode::kLeft: return s + "<left>";
    case KeyCode::kRight: return s + "<right>";
    case KeyCode::kUp: return s + "<up>";
    case KeyCode::kDown: return s + "<down>";
    case KeyCode::kDelete: return s + "<del>";
    case KeyCode::kInsert: return s + "<ins>";
    case KeyCode::kPageUp: return s + "<pgup>";
    case KeyCode::kPageDown: return s + "<pgdn>";
    case KeyCode::kUnknown: return s + "<?>";
  }
  return "";
}

// Takes keys until Next has no complete one. Each name gets a trailing space, so a typed space
// shows as two: "2 +" becomes "2   + ".
std::string decodeAll(KeyDecoder* d) {
  std::string out;
  Key k;
  while (d->Next(&k)) out += name(k) + " ";
  return out;
}

std::string decodeWhole(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  return decodeAll(&d);
}

// Fed one byte per read, as a slow terminal line may deliver them.
std::string decodeByteByByte(std::string_view bytes) {
  // One decoder must live through the whole loop, since it carries the start of a split key from
  // one byte to the next.
  KeyDecoder d;
  std::string out;
  for (char c : bytes) {
    d.Feed(std::string_view(&c, 1));
    out += decodeAll(&d);
  }
  return out;
}

TEST(KeyDecoder, DecodesKeysWholeAndSplitAcrossReads) {
  struct Case {
    // Literals are split after some escapes because C++ lets \x take every hex digit that follows:
    // "\x1bb" would be one oversized character, not Escape and "b".
    std::string bytes;
    // Modifiers 3 and 5 in "1;5C" give "M-", while 2 leaves the key plain. Bytes that form no
    // whole UTF-8 character come out singly: E2 82 before "a" gives two keys, then "a".
    std::string keys;
  } cases[] = {
      {"2 +", "2   + "},
      {"\r\n\t", "^13 ^10 ^9 "},
      {"\x01\x7f\x08", "^1 ^127 ^8 "},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "<up> <down> <right> <left> "},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", "<home> <end> <home> <end> "},
      {"\x1bOA\x1bOD", "<up> <left> "},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "<home> <end> <home> <end> "},
      {"\x1b[3~\x1b[2~\x1b[5~\x1b[6~", "<del> <ins> <pgup> <pgdn> "},
      {"\x1b[1;5C\x1b[1;3D\x1b[1;2C", "M-<right> M-<left> <right> "},
      {"\x1b[3;5~", "M-<del> "},
      {"\x1b"
       "b\x1b"
       "f\x1b"
       "d",
       "M-b M-f M-d "},
      {"\x1b\x7f", "M-^127 "},
      {"\x1b\x1b[D", "M-<left> "},
      {std::string(3, '\x1b') + "bc", "M-b c "},
      {"\x1b\x1b\x1bOA", "M-<up> "},
      {"\x1b\x1b[1;2C", "M-<right> "},
      {"\x1b[Z\x1b[15~x", "<?> <?> x "},
      {"\xc2\xbb\xe2\x82\xac", "\xc2\xbb \xe2\x82\xac "},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80 "},
      {"\xff"
       "a",
       "\xff a "},
      {"\xe2\x82"
       "a",
       "\xe2 \x82 a "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decodeWhole(c.bytes), c.keys);
    EXPECT_EQ(decodeByteByByte(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, HoldsAnUnfinishedKeyUntilTheRestArrives) {
  KeyDecoder d;
  Key k;
  d.Feed("1\x1b[");
  ASSERT_TRUE(d.Next(&k));
  EXPECT_EQ(name(k), "1");
  EXPECT_FALSE(d.Next(&k));
  EXPECT_TRUE(d.pending());
  // A digit may still be followed by more parameters, so only the "~" completes the key.
  d.Feed("3");
  EXPECT_FALSE(d.Next(&k));
  d.Feed("~");
  ASSERT_TRUE(d.Next(&k));
  EXPECT_EQ(name(k), "<del>");
  EXPECT_FALSE(d.pending());
  // A lone Escape waits for the key it prefixes, however long that takes.
  d.Feed("\x1b");
  EXPECT_FALSE(d.Next(&k));
  d.Feed("b");
  ASSERT_TRUE(d.Next(&k));
  EXPECT_EQ(name(k), "M-b");
}

// A pasted run of Escapes once took one level of recursion each and
// overflowed the stack. The run is one Meta prefix, held while it lasts.
TEST(KeyDecoder, TakesAnyRunOfEscapesAsOnePrefix) {
  const std::string run(300000, '\x1b');
  KeyDecoder d;
  Key k;
  // The last of the 74 chunks is shorter, 992 bytes; substr stops at the end of the run.
  for (std::size_t i = 0; i < run.size(); i += 4096) {
    d.Feed(std::string_view(run).substr(i, 4096));
    EXPECT_FALSE(d.Next(&k));
  }
  // The prefix applies to one key only: "f" takes the Meta and "1" comes out plain.
  d.Feed("f1");
  EXPECT_EQ(decodeAll(&d), "M-f 1 ");
  EXPECT_EQ(decodeWhole(run + "\x1b[3~x"), "M-<del> x ");
}

TEST(KeyDecoder, DropsABrokenSequenceButKeepsTheByteThatBrokeIt) {
  // Byte 0x03 cannot continue the sequence, so the start becomes one unknown key and 0x03 is still
  // decoded as a key of its own. An interrupt typed there is not lost.
  EXPECT_EQ(decodeWhole("\x1b[1\x03"
                        "5"),
            "<?> ^3 5 ");
  // An endless run of parameters does not hold the input up for ever.
  EXPECT_EQ(decodeWhole("\x1b[" + std::string(20, '1')), "<?> ");
}

TEST(KeyMap, BindsTheEmacsKeys) {
  auto action = [](std::string_view bytes) {
    KeyDecoder d;
    d.Feed(bytes);
    Key k;
    // ASSERT_TRUE would not compile here, as it returns void and this lambda returns an Action.
    EXPECT_TRUE(d.Next(&k)) << bytes;
    return ActionFor(k);
  };
  struct Case {
    std::string bytes;
    Action action;
  } cases[] = {
      {"\r", Action::kAccept},
      {"\n", Action::kAccept},
      {"\x01", Action::kHome},
      {"\x1b[H", Action::kHome},
      {"\x1bOH", Action::kHome},
      {"\x1b[1~", Action::kHome},
      {"\x05", Action::kEnd},
      {"\x1b[F", Action::kEnd},
      {"\x1b[4~", Action::kEnd},
      {"\x02", Action::kLeft},
      {"\x1b[D", Action::kLeft},
      {"\x06", Action::kRight},
      {"\x1b[C", Action::kRight},
      {"\x1b"
       "b",
       Action::kWordLeft},
      {"\x1b"
       "f",
       Action::kWordRight},
      {"\x1b[1;5D", Action::kWordLeft},
      {"\x7f", Action::kBackspace},
      {"\x08", Action::kBackspace},
      {"\x04", Action::kDeleteOrEof},
      {"\x1b[3~", Action::kDeleteOrEof},
      {"\x1b"
       "d",
       Action::kKillWordAfter},
      {"\x17", Action::kKillWordBefore},
      {"\x1b\x7f", Action::kKillWordBefore},
      {"\x0b", Action::kKillToEnd},
      {"\x15", Action::kKillToStart},
      {"\x19", Action::kYank},
      {"\x14", Action::kTranspose},
      {"\x10", Action::kHistoryPrev},
      {"\x1b[A", Action::kHistoryPrev},
      {"\x0e", Action::kHistoryNext},
      {"\x1b[B", Action::kHistoryNext},
      {"\x12", Action::kSearchBackward},
      {"\x13", Action::kSearchForward},
      {"\x07", Action::kCancel},
      {"\x0c", Action::kClearScreen},
      {"\x1a", Action::kSuspend},
      {"\t", Action::kComplete},
      {"\x03", Action::kInterrupt},
      {"x", Action::kInsert},
      {"\xc2\xbb", Action::kInsert},
      {"\x1c", Action::kNone},
      {"\x1b"
       "x",
       Action::kNone},
      {"\x1b[5~", Action::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(action(c.bytes), c.action) << c.bytes;
  }
}

}  // namespace
}  // namespace lineedit
