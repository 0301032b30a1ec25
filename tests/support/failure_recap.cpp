// Repeats every failure once more at the end of a test program's output. A long live run prints
// pages of what it heard and saw, and its output is often read from its end only.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

class FailureRecap : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override {
        test_ = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { test_ = "(outside a test)"; }
    // Called with the test program's lock held: no asking it which test runs.
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        std::string where = test_;
        if (result.file_name())
            where += std::string(" at ") + result.file_name() + ":" + std::to_string(result.line_number());
        failures_.push_back(where + "\n" + result.summary());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (failures_.empty()) return;
        std::cout << "\nThe failures once more:\n";
        for (const std::string& failure : failures_) std::cout << "- " << failure << "\n";
        std::cout.flush();
    }

private:
    std::string test_ = "(outside a test)";
    std::vector<std::string> failures_;
};

// Before main: every test program links this file, whichever main it has.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureRecap);
    return true;
}();

}  // namespace
