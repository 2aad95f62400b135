// A fresh temporary directory per test, for tests of saves on disk.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// SetUp creates a uniquely named directory, and TearDown deletes the one dir names with all its
// contents.
class SaveDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dw-prefs-XXXXXX").string();
    // mkdtemp overwrites the X's in tmpl itself, so dir can only be set afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A file that can't be opened reads as an empty string.
  static std::string readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void writeBytes(const std::filesystem::path& p, const std::string& b) {
    // The temporary stream closes with this statement, so a following readBytes sees b.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
  }

  std::filesystem::path dir;
};
