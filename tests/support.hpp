// Helpers shared by the test suites: temporary folders in the build tree and
// small ROM images made from bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ostrel::test {

// A fresh folder under the build tree's test-tmp, named after the running
// test, removed at the end.
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "tmp";
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::path(OSTREL_TEST_TMP) / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path() const { return path_.string(); }
    // `name` may hold "/"; the path uses the system's separator, as the
    // program's own paths do.
    std::string file(const std::string& name) const {
        return (path_ / std::filesystem::path(name).make_preferred()).string();
    }

private:
    std::filesystem::path path_;
};

// An image of `size` bytes where each byte is a function of its offset, so
// that reads can be checked against the offset they should reach.
inline std::vector<std::uint8_t> pattern_image(std::size_t size) {
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8) * 13 + (i >> 16)) & 0xFF);
    return v;
}

// The system's descriptions of a missing file, of a missing folder listed,
// of a file listed as a folder, of a folder made where a file is and of one
// made below a file, as I/O error texts show them. The tests of the Windows
// build run under wine, so theirs are wine's wording.
#ifdef _WIN32
inline const std::string NOT_FOUND_TEXT = "File not found. (os error 2)";
inline const std::string FOLDER_NOT_FOUND_TEXT = "Path not found. (os error 3)";
inline const std::string NOT_A_FOLDER_TEXT = "Invalid name. (os error 123)";
inline const std::string EXISTS_TEXT = "File already exists. (os error 183)";
inline const std::string UNDER_A_FILE_TEXT = FOLDER_NOT_FOUND_TEXT;
#else
inline const std::string NOT_FOUND_TEXT = "No such file or directory (os error 2)";
inline const std::string FOLDER_NOT_FOUND_TEXT = NOT_FOUND_TEXT;
inline const std::string NOT_A_FOLDER_TEXT = "Not a directory (os error 20)";
inline const std::string EXISTS_TEXT = "File exists (os error 17)";
inline const std::string UNDER_A_FILE_TEXT = NOT_A_FOLDER_TEXT;
#endif

// The shared folder of test ROMs, or an empty path when it is absent.
inline std::filesystem::path shared_dir() {
    std::filesystem::path p(OSTREL_SHARED_DIR);
    return std::filesystem::is_directory(p) ? p : std::filesystem::path();
}

}  // namespace ostrel::test
