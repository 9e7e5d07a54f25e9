/*
 * Appends a listener to GoogleTest that points LM_DATA_DIR and the host's data folder at a fresh
 * temporary directory before a test, then resets the host's folder after it.
 */
#include "tests/support/TestEnvironment.h"

#include "host/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace lmtest {
namespace {

namespace fs = std::filesystem;

// Gives each test its own data folder, so parallel tests never share a log or an ini file.
class DataFolderListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        // mkdtemp fills in the X's in place and returns a pointer into pattern; if it fails,
        // folder_ stays empty and OnTestEnd deletes nothing.
        std::string pattern = (fs::temp_directory_path() / "lmtest-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) {
            folder_ = made;
            setenv("LM_DATA_DIR", made, 1);
            host::SetDataFolder(host::FromNativePath(made));
        }
    }

    void OnTestEnd(const testing::TestInfo& info) override
    {
        if (!folder_.empty() && info.result() && info.result()->Passed()) {
            std::error_code ec;
            fs::remove_all(folder_, ec);
        }
        folder_.clear();
        host::SetDataFolder("");
    }

private:
    std::string folder_;
};

}  // namespace

void InstallTestEnvironment()
{
    // The listener list takes ownership, so nothing here deletes the object.
    testing::UnitTest::GetInstance()->listeners().Append(new DataFolderListener);
}

}  // namespace lmtest
