/*
 * Drives SaveStateFile and LoadStateFile against a real directory and checks three things after
 * each call: the returned status, the message, and what is left on disk. The tests work on one
 * path three directories below a fresh temporary one, so the first save or write has to create the
 * parents. Steps within a test build on each other, since a file, link or directory left at the
 * path is what the next call meets.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "state_posix.h"
#include "tests/support/kalk_process.h"

namespace kalk {
namespace {

// A fresh directory for each test, removed with what is in it.
class StateFileTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. With an empty dir_, path_ would be
  // /a/b/kalk/state, directly under the root.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  void write(const std::string& path, const std::string& text) {
    ASSERT_TRUE(kalktest::WriteFile(path, text)) << path;
  }
  static std::string read(const std::string& path) { return kalktest::ReadFile(path); }
  // lstat describes a link itself, not its target. The mask drops the file type bits, and a
  // missing file gives 0, which matches none of the expected modes.
  static mode_t modeOf(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }
  static bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }

  // Members are initialised in the order of declaration: dir_ refers into temp_ and path_ is built
  // from dir_, so this order must stay.
  kalktest::TempDir temp_;
  const std::string& dir_ = temp_.path();
  const std::string path_ = dir_ + "/a/b/kalk/state";
};

TEST_F(StateFileTest, SavesAndLoadsWithPrivateModes) {
  SessionState in;
  in.stack = {1, 2, 3};
  in.registers = {{"r", 42}};
  std::string message;
  // With a mask of 077, a file created as 0666 would still end up 0600 and the mistake would stay
  // hidden; a mask of 0 takes nothing away.
  const mode_t old_mask = umask(0);  // the modes must not depend on the umask
  const bool saved = SaveStateFile(path_, in, &message);
  // Restored before the ASSERT, which returns on failure and would leave the whole test process
  // with a mask of 0.
  umask(old_mask);
  ASSERT_TRUE(saved) << message;
  EXPECT_EQ(modeOf(path_), 0600u);
  EXPECT_EQ(modeOf(dir_ + "/a/b/kalk"), 0700u);
  EXPECT_EQ(modeOf(dir_ + "/a"), 0700u);
  SessionState out;
  ASSERT_EQ(LoadStateFile(path_, &out, &message), LoadStatus::kLoaded) << message;
  EXPECT_EQ(out.stack, in.stack);
  EXPECT_EQ(out.registers, in.registers);
  // A second save replaces the file whole and leaves no temporary file.
  in.stack = {7};
  ASSERT_TRUE(SaveStateFile(path_, in, &message)) << message;
  ASSERT_EQ(LoadStateFile(path_, &out, &message), LoadStatus::kLoaded) << message;
  EXPECT_EQ(out.stack, in.stack);
  // ls -A also counts names that start with a dot, so a hidden temporary file would make the count
  // 2.
  const std::string command = "test $(ls -A '" + dir_ + "/a/b/kalk' | wc -l) -eq 1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(StateFileTest, NoFileIsAFirstSession) {
  SessionState out;
  // Filled beforehand to show that loading empties the state even when there is no file.
  out.stack = {1};
  std::string message;
  EXPECT_EQ(LoadStateFile(path_, &out, &message), LoadStatus::kAbsent);
  EXPECT_TRUE(out.stack.empty());
  EXPECT_EQ(message, "");
}

TEST_F(StateFileTest, BadFilesAreKeptAside) {
  struct Case {
    std::string text;
    std::string says;
  } cases[] = {
      {"kalk state 1\nstack 2\n1\n", "is damaged (line 2: more values"},
      {"#!/bin/sh\nrm -rf /\n", "is no state file of kalk"},
      {"kalk state 9\nnew things\n", "was written by a newer version of kalk (state version 9)"},
  };
  // All rounds share path_ and its .bad name, so from the second round on, the newly refused file
  // must replace the .bad of the round before.
  for (const Case& c : cases) {
    write(path_, c.text);
    SessionState out;
    std::string message;
    ASSERT_EQ(LoadStateFile(path_, &out, &message), LoadStatus::kRefused) << c.text;
    EXPECT_EQ(message.rfind("error: the state file " + path_ + " " + c.says, 0), 0u) << message;
    EXPECT_NE(message.find(": kept as " + path_ + ".bad, the session starts empty"),
              std::string::npos)
        << message;
    EXPECT_FALSE(exists(path_));
    EXPECT_EQ(read(path_ + ".bad"), c.text);
    // The next save writes a new file and leaves the bad one as it was.
    ASSERT_TRUE(SaveStateFile(path_, SessionState(), &message)) << message;
    EXPECT_EQ(read(path_ + ".bad"), c.text);
    ASSERT_EQ(LoadStateFile(path_, &out, &message), LoadStatus::kLoaded) << message;
  }
}

TEST_F(StateFileTest, AHugeFileIsNotRead) {
  write(path_, "kalk state 1\n");
  // Extends the file to one byte over the limit without writing the data. The first line is a
  // valid header, so the size alone must cause the refusal.
  ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(kStateMaxBytes) + 1), 0);
  SessionState out;
  std::string message;
  ASSERT_EQ(LoadStateFile(path_, &out, &message), LoadStatus::kRefused);
  EXPECT_EQ(message, "error: the state file " + path_ + " is too large to be one: kept as " +
                         path_ + ".bad, the session starts empty");
}

TEST_F(StateFileTest, LinksDirectoriesAndFifosAreNotFollowedNorRead) {
  // A state file elsewhere that the link points at, which must stay unread
  // and unchanged.
  const std::string target = dir_ + "/elsewhere";
  SessionState other;
  other.stack = {5};
  std::string message;
  ASSERT_TRUE(SaveStateFile(target, other, &message));
  const std::string before = read(target);
  write(path_ + ".tmp", "");  // makes the directories
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  SessionState out;
  ASSERT_EQ(LoadStateFile(path_, &out, &message), LoadStatus::kRefused);
  EXPECT_EQ(message, "error: the state file " + path_ +
                         " is a symbolic link: not read, the session starts empty");
  EXPECT_TRUE(out.stack.empty());
  // Saving replaces the link, not the file it points at.
  ASSERT_TRUE(SaveStateFile(path_, SessionState(), &message)) << message;
  EXPECT_EQ(read(target), before);
  // modeOf does not follow links, so this also shows that a regular file has taken the link's
  // place.
  EXPECT_EQ(modeOf(path_), 0600u);
  ASSERT_EQ(unlink(path_.c_str()), 0);

  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  // Opening a FIFO without a writer would wait for ever; this must return.
  ASSERT_EQ(LoadStateFile(path_, &out, &message), LoadStatus::kRefused);
  EXPECT_EQ(message,
            "error: the state file " + path_ + " is a FIFO: not read, the session starts empty");
  ASSERT_EQ(unlink(path_.c_str()), 0);

  ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
  ASSERT_EQ(LoadStateFile(path_, &out, &message), LoadStatus::kRefused);
  EXPECT_EQ(message, "error: the state file " + path_ +
                         " is a directory: not read, the session starts empty");
  // A directory cannot be replaced by a file, so saving fails too. Only the start of the message
  // is compared; the reason after it is left open.
  EXPECT_FALSE(SaveStateFile(path_, SessionState(), &message));
  EXPECT_EQ(message.rfind("error: cannot save the state to " + path_ + ": ", 0), 0u) << message;
  // Checked once for all three kinds: link, FIFO and directory are refused where they stand, not
  // moved aside like a damaged file.
  EXPECT_FALSE(exists(path_ + ".bad"));
}

}  // namespace
}  // namespace kalk
