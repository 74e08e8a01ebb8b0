// Runs the tests, noting why each skipped test was skipped in the file that
// LONGDATE_SKIP_LOG names (the variable of that name, or else the macro);
// ctest shows those reasons once all have run, as it shows a skipped test's
// own output nowhere.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

class SkipLog : public ::testing::EmptyTestEventListener {
public:
    // Asking the UnitTest here would deadlock: it reports results under its lock.
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        test_ = std::string(test.test_suite_name()) + "." + test.name();
    }

    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.skipped())
            return;
        std::string line = test_ + ": " + result.message();
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::ofstream(path(), std::ios::app) << line << '\n';
    }

private:
    static const char* path()
    {
        const char* const given = std::getenv("LONGDATE_SKIP_LOG");
        return given != nullptr && *given != '\0' ? given : LONGDATE_SKIP_LOG;
    }

    std::string test_;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipLog);
    return RUN_ALL_TESTS();
}
