// What longdate writes, and how a test compares it with what was wanted:
// shared by the tests of pipes, files and devices and those of terminals.
#ifndef LONGDATE_TESTS_EXPECTATIONS_HPP
#define LONGDATE_TESTS_EXPECTATIONS_HPP

#include "harness.hpp"

#include <string>

#include <gtest/gtest.h>

namespace expectations {

inline const std::string monthPrompt = "Please enter a month number from 1 to 12: ";
inline const std::string dayPrompt = "Please enter a day number from 1 to 31: ";
inline const std::string yearPrompt = "Please enter a year number: ";
inline const std::string allPrompts = monthPrompt + dayPrompt + yearPrompt;

inline const std::string badMonth = "longdate: the month must be a whole number from 1 to 12\n";
inline const std::string badDay =
    "longdate: the day must be a whole number from -2147483648 to 2147483647\n";
inline const std::string badYear = "longdate: the year must be a whole number\n";

inline std::string inputEnded(const std::string& name)
{
    return "longdate: input ended before the " + name + " number\n";
}

// Shows the whole outcome, escaped, whenever an expectation fails.
inline void expectOutcome(const harness::Outcome& outcome, const std::string& out,
                          const std::string& err, int exitStatus)
{
    using harness::escaped;
    SCOPED_TRACE("stdout \"" + escaped(outcome.out) + "\", stderr \"" + escaped(outcome.err)
                 + "\", screen \"" + escaped(outcome.screen) + "\"");
    ASSERT_FALSE(outcome.timedOut) << "longdate did not finish in time";
    EXPECT_EQ(escaped(outcome.out), escaped(out));
    EXPECT_EQ(escaped(outcome.err), escaped(err));
    EXPECT_EQ(outcome.exitStatus, exitStatus);
}

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

}  // namespace expectations

#endif
