#include "stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "memout.h"

namespace kalk {
namespace {

using Values = kalk::Values;

// The order of the members matters: stack is built from out.file(), so out has to be declared
// first, and it is then also destroyed last.
struct StackTest : ::testing::Test {
  MemOut out;
  Stack stack{out.file()};
};

TEST_F(StackTest, NewStackIsEmptyAtRevisionZero) {
  EXPECT_EQ(stack.Len(), 0u);
  EXPECT_EQ(stack.Last(), 0);
  EXPECT_EQ(stack.rev, 0);
  // Restore reports the missing backup to its caller, which words the
  // failure (it used to print "error: stack is empty." itself).
  EXPECT_FALSE(stack.Restore());
  EXPECT_EQ(out.Take(), "");
}

// Past the size where the stack reserves its big step at once, which must
// fit the address space of a 32-bit build as well.
TEST_F(StackTest, GrowsPastItsBigStepWithEveryValueKept) {
  constexpr std::size_t kValues = 3'000'000;
  for (std::size_t i = 1; i <= kValues; ++i) stack.Push(static_cast<double>(i));
  ASSERT_EQ(stack.Len(), kValues);
  double sum = 0;
  for (double v : stack.values()) sum += v;
  EXPECT_EQ(sum, 4500001500000.0);
  EXPECT_EQ(stack.Last(), 3e6);
  EXPECT_EQ(stack.values()[(1 << 19) - 1], 524288.0);
}

// The trace is on, so the empty output shows that Pop and Shift leave early rather than print a
// removal. Pop answers 0 for want of a value, and neither call raises the revision.
TEST_F(StackTest, PopAndShiftOnEmptyStackChangeNothing) {
  stack.debug = true;
  EXPECT_EQ(stack.Pop(), 0);
  stack.Shift();
  EXPECT_EQ(stack.rev, 0);
  EXPECT_EQ(out.Take(), "");
  EXPECT_TRUE(stack.LastTwo().empty());
  EXPECT_EQ(stack.rev, 0);
}

// The worked example: "2 3 +" then "undo" twice, with the trace switch on.
TEST_F(StackTest, TraceOfAdditionAndDoubleUndo) {
  // Pushes and pops each add one to the revision, and a trace line carries the number from before
  // the change: the first push prints 000 and leaves revision 1. The last Backup is at revision 2,
  // two pops and a push make 5, and Restore goes back to 2.
  stack.debug = true;
  stack.Backup();
  stack.Push(2);
  stack.Backup();
  stack.Push(3);
  stack.Backup();
  // The top comes off first, so the right operand is popped before the left one. For a sum it
  // makes no difference, for a subtraction it would.
  double b = stack.Pop();
  double a = stack.Pop();
  stack.Push(a + b);
  EXPECT_EQ(stack.rev, 5);
  stack.Restore();
  EXPECT_EQ(stack.values(), (Values{2, 3}));
  EXPECT_EQ(stack.rev, 2);
  // A second Restore without a Backup between gives the same state again, because restoring does
  // not use up the backup. Its trace line therefore starts from revision 2, not 5.
  stack.Restore();
  EXPECT_EQ(stack.values(), (Values{2, 3}));
  EXPECT_EQ(stack.rev, 2);
  EXPECT_EQ(out.Take(),
            "DEBUG(000):      push to stack: 2.00\n"
            "DEBUG(001):      push to stack: 3.00\n"
            "DEBUG(002):  remove from stack: 3.00\n"
            "DEBUG(003):  remove from stack: 2.00\n"
            "DEBUG(004):      push to stack: 5.00\n"
            "DEBUG(005): restoring stack to revision 2\n"
            "DEBUG(002): restoring stack to revision 2\n");
}

// Shift drops the top like Pop but leaves the revision at 2. Its trace text also differs from
// Pop's by one blank after the colon, which the exact comparison holds in place.
TEST_F(StackTest, ShiftTracesWithoutRevision) {
  stack.Push(1);
  stack.Push(2);
  stack.debug = true;
  stack.Shift();
  EXPECT_EQ(stack.values(), (Values{1}));
  EXPECT_EQ(stack.rev, 2);
  EXPECT_EQ(out.Take(), "DEBUG(002): remove from stack: 2.00\n");
}

TEST_F(StackTest, LastTwoLeavesValuesAndCountsTwo) {
  stack.Push(1);
  stack.Push(2);
  // The result runs from the top down, so {1, 2} gives {2, 1}. The revision rises from 2 to 4, as
  // two pops would raise it, although the values stay where they are.
  EXPECT_EQ(stack.LastTwo(), (std::vector<double>{2, 1}));
  EXPECT_EQ(stack.values(), (Values{1, 2}));
  EXPECT_EQ(stack.rev, 4);
  stack.Shift();
  EXPECT_EQ(stack.LastTwo(), (std::vector<double>{1}));
  EXPECT_EQ(stack.values(), (Values{1}));
}

TEST_F(StackTest, RestoredStackIsAFullStack) {
  stack.Backup();
  stack.Push(1);
  stack.Backup();
  stack.Push(2);
  stack.Restore();
  // The backup now holds {1}. After the push of 3, the second Pop takes the 1 that the backup
  // holds as well, and the last Restore must still find it.
  stack.Backup();
  stack.Push(3);
  double b = stack.Pop();
  double a = stack.Pop();
  EXPECT_EQ(a + b, 4);
  stack.Restore();
  EXPECT_EQ(stack.values(), (Values{1}));
}

TEST_F(StackTest, ReverseKeepsRevisionAndStaysAStack) {
  for (double v : {1, 2, 3}) stack.Push(v);
  stack.Backup();
  // Reordering the live stack must not reorder the backup, which is why BackupValues is compared
  // after both Reverse and Pop have changed the live side.
  stack.Reverse();
  EXPECT_EQ(stack.values(), (Values{3, 2, 1}));
  EXPECT_EQ(stack.rev, 3);
  EXPECT_EQ(stack.Pop(), 1);
  EXPECT_EQ(stack.values(), (Values{3, 2}));
  EXPECT_EQ(stack.BackupValues(), (Values{1, 2, 3}));
  stack.Restore();
  EXPECT_EQ(stack.values(), (Values{1, 2, 3}));
}

TEST_F(StackTest, ClearKeepsBackupAndRevision) {
  stack.debug = true;
  stack.Push(1);
  stack.Push(2);
  // Discards the trace of the two pushes, so the next Take holds the line from Clear alone.
  out.Take();
  stack.Backup();
  stack.Clear();
  EXPECT_EQ(out.Take(), "DEBUG(002): DEBUG: clearing stack\n");
  EXPECT_EQ(stack.Len(), 0u);
  EXPECT_EQ(stack.rev, 2);
  EXPECT_EQ(stack.backuprev, 2);
  EXPECT_EQ(stack.BackupValues(), (Values{1, 2}));
}

TEST_F(StackTest, DumpListsValuesAndBackupInDebugMode) {
  stack.Push(3.5);
  stack.Push(1e6);
  stack.Backup();
  stack.Push(-0.0);
  stack.Dump();
  std::string plain = out.Take();
  // The hexadecimal number after the revision is not predictable here, so the text before it and
  // the text after it are matched separately.
  EXPECT_EQ(plain.rfind("Stack revision 3 (0x", 0), 0u) << plain;
  EXPECT_NE(plain.find("):\n3.5\n1e+06\n-0\n"), std::string::npos) << plain;
  stack.debug = true;
  stack.Dump();
  std::string debug = out.Take();
  EXPECT_NE(debug.find("-0\nBackup stack revision 2 (0x"), std::string::npos) << debug;
  // The expected ending is 13 characters long: three for the closing bracket, colon and newline,
  // four for 3.5 and its newline, six for 1e+06 and its newline. It lacks the -0, which was pushed
  // after the backup.
  EXPECT_EQ(debug.substr(debug.size() - 13), "):\n3.5\n1e+06\n") << debug;
}

TEST_F(StackTest, LongRevisionsPrintAllDigits) {
  // Setting the revision directly spares 1234 pushes. Three digits are the least width of the
  // number in a trace line, not a limit.
  stack.rev = 1234;
  stack.debug = true;
  stack.Push(1);
  EXPECT_EQ(out.Take(), "DEBUG(1234):      push to stack: 1.00\n");
}

// A batch fold's read values have two owners: the backup must restore them
// after the other owner has let go, and they must not change under the other
// owner however the stack goes on.
TEST_F(StackTest, FoldValuesOutliveEitherOwner) {
  for (double v : {1.0, 2.0, 3.0, 4.0}) stack.Push(v);
  stack.Backup();
  // The fold reads the stack from the top, so the values it hands out are {4, 3, 2, 1} while the
  // stack holds them as {1, 2, 3, 4}. Restore has to give back the stack's own order.
  SharedValues read = stack.FoldAll([](double a, double b, double* x) {
    *x = a + b;
    return true;
  });
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(*read, (Values{4, 3, 2, 1}));
  EXPECT_EQ(stack.values(), (Values{10}));
  const SharedValues kept = read;
  read.reset();
  ASSERT_TRUE(stack.Restore());
  EXPECT_EQ(stack.values(), (Values{1, 2, 3, 4}));
  // Changes a value that came back through Restore, then backs up and clears, so that a write into
  // storage still shared with kept would show in the last comparison.
  stack.Pop();
  stack.Push(7);
  stack.Backup();
  stack.Clear();
  ASSERT_TRUE(stack.Restore());
  EXPECT_EQ(stack.values(), (Values{1, 2, 3, 7}));
  EXPECT_EQ(*kept, (Values{4, 3, 2, 1}));
}

// The backup shares the live stack's bottom; a model that copies the whole
// stack on every backup must agree with it after any sequence of operations.
TEST(StackModel, SharedBackupMatchesCopyingModel) {
  MemOut out;
  Stack stack(out.file());
  Values live, backup;
  std::int64_t rev = 0, backuprev = 0;
  // The fixed seed makes each run draw the same operations, so the step number in a failure
  // message is enough to reproduce it.
  std::mt19937 rng(12345);
  for (int step = 0; step < 200000; ++step) {
    // Three draws in ten push and three remove a value (two Pop, one Shift), so the depth has no
    // steady drift and the stack meets the empty case as well as deeper ones.
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2: {
        double v = static_cast<double>(rng() % 1000);
        stack.Push(v);
        live.push_back(v);
        ++rev;
        break;
      }
      case 3:
      case 4: {
        double got = stack.Pop();
        double want = 0;
        if (!live.empty()) {
          want = live.back();
          live.pop_back();
          ++rev;
        }
        ASSERT_EQ(got, want) << "step " << step;
        break;
      }
      case 5:
        stack.Shift();
        if (!live.empty()) live.pop_back();
        break;
      case 6:
        stack.Backup();
        backup = live;
        backuprev = rev;
        break;
      case 7:
        // At revision 0 the restore is skipped on both sides. The model's backup starts out empty
        // at revision 0, and it stays unchanged after a restore, so repeated restores agree too.
        if (rev != 0) {
          stack.Restore();
          live = backup;
          rev = backuprev;
        }
        break;
      case 8:
        // A second draw thins Clear, and Reverse below, to one step in eighty. Clearing at every
        // tenth step would keep the stack too shallow to test much sharing.
        if (rng() % 8 == 0) {
          stack.Clear();
          live.clear();
        }
        break;
      case 9:
        if (rng() % 8 == 0) {
          stack.Reverse();
          std::reverse(live.begin(), live.end());
        }
        break;
    }
    ASSERT_EQ(stack.values(), live) << "step " << step;
    ASSERT_EQ(stack.rev, rev) << "step " << step;
    if (step % 97 == 0) {
      ASSERT_EQ(stack.BackupValues(), backup) << "step " << step;
      ASSERT_EQ(stack.backuprev, backuprev) << "step " << step;
    }
  }
}

// With several levels of backups, each Restore goes back one backup
// further and Redo takes Restores back, as a model that copies the whole
// stack at every backup does, whatever moved in between (pops below the
// shared bottom, folds, drains, level moves, reversal); a Backup drops what
// Redo could take back, and the oldest backups go beyond the levels kept.
TEST(StackModel, SeveralLevelsMatchACopyingModel) {
  for (std::size_t levels : {2u, 3u, 10u}) {
    MemOut out;
    Stack stack(out.file());
    stack.SetLevels(levels);
    struct Snapshot {
      Values values;
      std::int64_t rev;
    };
    std::vector<Snapshot> undo, redo;  // the last one last
    Values live;
    std::int64_t rev = 0;
    std::mt19937 rng(static_cast<unsigned>(levels));
    auto backup = [&] {
      stack.Backup();
      undo.push_back({live, rev});
      if (undo.size() > levels) undo.erase(undo.begin());
      redo.clear();
    };
    // Undo and redo are mirrors: the model's state goes onto one list and
    // comes back from the other; false when there was nothing to take.
    auto step_back = [&](auto& from, auto& to) {
      if (from.empty()) return false;
      to.push_back({live, rev});
      live = from.back().values;
      rev = from.back().rev;
      from.pop_back();
      return true;
    };
    for (int step = 0; step < 100000; ++step) {
      switch (rng() % 12) {
        case 0:
        case 1:
        case 2: {
          backup();
          double v = static_cast<double>(rng() % 1000);
          stack.Push(v);
          live.push_back(v);
          ++rev;
          break;
        }
        case 3:
        case 4:
          backup();
          if (!live.empty()) {
            ASSERT_EQ(stack.Pop(), live.back());
            live.pop_back();
            ++rev;
          }
          break;
        case 5:
          if (rng() % 4 == 0) {
            backup();
            stack.FoldAll([](double a, double b, double* x) {
              *x = a + b;
              return true;
            });
            if (live.size() >= 2) {
              double sum = live.back();
              for (std::size_t i = live.size() - 1; i > 0; --i) sum = live[i - 1] + sum;
              rev += 3 * static_cast<std::int64_t>(live.size()) - 3;  // pops and pushes
              live.assign(1, sum);
            }
          }
          break;
        case 6:
          if (rng() % 4 == 0) {
            backup();
            stack.Drain();
            rev += static_cast<std::int64_t>(live.size());
            live.clear();
          }
          break;
        case 7:
          if (live.size() >= 3) {
            backup();
            stack.Roll(3);
            std::rotate(live.end() - 3, live.end() - 2, live.end());
            rev += 6;
          }
          break;
        case 8:
          if (rng() % 6 == 0) {
            backup();
            stack.Reverse();
            std::reverse(live.begin(), live.end());
          }
          break;
        case 9:
        case 10: ASSERT_EQ(stack.Restore(), step_back(undo, redo)) << "step " << step; break;
        case 11: ASSERT_EQ(stack.Redo(), step_back(redo, undo)) << "step " << step; break;
      }
      ASSERT_EQ(stack.values(), live) << "levels " << levels << " step " << step;
      ASSERT_EQ(stack.rev, rev) << "levels " << levels << " step " << step;
      if (!undo.empty() && step % 13 == 0) {
        ASSERT_EQ(stack.BackupValues(), undo.back().values) << "step " << step;
      }
    }
  }
}

// The level moves of the stack words: the trace switch takes the way
// through Pop, Push and Shift, without it they move the values at once.
// Both must leave the values, revision and backup of the model, on stacks
// whose backup shares none, some or all of the values moved.
TEST(StackLevels, BothWaysMatchTheModel) {
  // One level move with its counterpart on a plain vector: apply is the Stack method, model the
  // same change to Values, and min the smallest count the table tries.
  struct Move {
    const char* name;
    std::size_t min;
    void (Stack::*apply)(std::size_t);
    void (*model)(Values*, std::size_t);
    // How far the move must raise the revision for a count n. Rolls count n pops and n pushes, so
    // 2n, while DropN counts nothing, like Shift.
    std::int64_t (*revs)(std::size_t);
  };
  // Levels count from the top, starting at 1. On {1, 2, 3} with n = 3, Pick appends 1, Roll brings
  // the bottom value up to give {2, 3, 1}, and RollDown puts the top below to give {3, 1, 2}.
  const Move moves[] = {
      {"Pick", 1, &Stack::Pick, [](Values* v, std::size_t n) { v->push_back((*v)[v->size() - n]); },
       [](std::size_t) -> std::int64_t { return 1; }},
      {"Roll", 1, &Stack::Roll,
       [](Values* v, std::size_t n) { std::rotate(v->end() - n, v->end() - n + 1, v->end()); },
       [](std::size_t n) { return 2 * static_cast<std::int64_t>(n); }},
      {"RollDown", 1, &Stack::RollDown,
       [](Values* v, std::size_t n) { std::rotate(v->end() - n, v->end() - 1, v->end()); },
       [](std::size_t n) { return 2 * static_cast<std::int64_t>(n); }},
      {"DupN", 0, &Stack::DupN,
       [](Values* v, std::size_t n) {
         // The end is fixed before the loop because v grows with each push_back; testing against
         // the current size would never finish.
         for (std::size_t i = v->size() - n, end = v->size(); i < end; ++i) v->push_back((*v)[i]);
       },
       [](std::size_t n) { return static_cast<std::int64_t>(n); }},
      {"DropN", 0, &Stack::DropN, [](Values* v, std::size_t n) { v->resize(v->size() - n); },
       [](std::size_t) -> std::int64_t { return 0; }},
  };
  for (const Move& move : moves) {
    for (std::size_t size = 1; size <= 6; ++size) {
      for (std::size_t n = move.min; n <= size; ++n) {
        // Values changed since the backup: none, some, all of them.
        for (std::size_t changed : {std::size_t{0}, size / 2, size}) {
          for (bool traced : {false, true}) {
            SCOPED_TRACE(std::string(move.name) + " n=" + std::to_string(n) + " of " +
                         std::to_string(size) + ", changed " + std::to_string(changed) +
                         (traced ? ", traced" : ""));
            MemOut out;
            Stack stack(out.file());
            Values live;
            for (std::size_t i = 0; i < size; ++i) {
              stack.Push(static_cast<double>(i + 1));
              live.push_back(static_cast<double>(i + 1));
            }
            stack.Backup();
            const Values backup = live;
            // Popping and pushing again replaces the top values with 100, 101 and so on, leaving
            // the depth as it was. With size 4 and two changed, the live stack is {1, 2, 100, 101}
            // and the backup {1, 2, 3, 4}.
            for (std::size_t i = 0; i < changed; ++i) stack.Pop();
            for (std::size_t i = 0; i < changed; ++i) stack.Push(static_cast<double>(100 + i));
            for (std::size_t i = 0; i < changed; ++i) live[size - changed + i] = 100.0 + i;
            const std::int64_t rev = stack.rev;
            // Switched on only after the set-up, so whatever is in out comes from the move itself.
            // A traced move with n = 0 has nothing to print.
            stack.debug = traced;
            (stack.*move.apply)(n);
            move.model(&live, n);
            EXPECT_EQ(stack.values(), live);
            EXPECT_EQ(stack.rev, rev + move.revs(n));
            EXPECT_EQ(stack.BackupValues(), backup);
            EXPECT_EQ(out.Take().empty(), !traced || n == 0);
            stack.debug = false;
            // The backup must survive both ways of moving: a move that wrote into values it shares
            // with the backup would show here.
            ASSERT_TRUE(stack.Restore());
            EXPECT_EQ(stack.values(), backup);
          }
        }
      }
    }
  }
}

TEST_F(StackTest, LevelMovesTraceTheirPopsAndPushes) {
  for (double v : {1, 2, 3}) stack.Push(v);
  stack.debug = true;
  // Roll(2) turns {1, 2, 3} into {1, 3, 2} and RollDown(2) turns it back, each by two pops and two
  // pushes, which takes the revision from 3 to 7 and then to 11. DropN traces in Shift's wording
  // and leaves it at 11.
  stack.Roll(2);
  EXPECT_EQ(out.Take(),
            "DEBUG(003):  remove from stack: 3.00\n"
            "DEBUG(004):  remove from stack: 2.00\n"
            "DEBUG(005):      push to stack: 3.00\n"
            "DEBUG(006):      push to stack: 2.00\n");
  stack.RollDown(2);
  stack.DropN(1);
  EXPECT_EQ(out.Take(),
            "DEBUG(007):  remove from stack: 2.00\n"
            "DEBUG(008):  remove from stack: 3.00\n"
            "DEBUG(009):      push to stack: 2.00\n"
            "DEBUG(010):      push to stack: 3.00\n"
            "DEBUG(011): remove from stack: 3.00\n");
  EXPECT_EQ(stack.values(), (Values{1, 2}));
}

}  // namespace
}  // namespace kalk
