#pragma once

// The bar model under test: a bar on a manual executor with a fake renderer,
// the properties it announced, and the rules and selections the tests share.

#include "bar/model/bar_view_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/manual_executor.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/sample_facts.h"

namespace vandrel::testing {

inline UploadRules jpgOrPngUpTo(std::int64_t maximum) {
    UploadRules rules;
    rules.formats = FormatRule::only({FileFormat::jpeg, FileFormat::png});
    rules.sizeRange = ClosedRange::make(1, maximum);
    rules.source = RuleSource::markup;
    return rules;
}

inline UploadRules oneFile() {
    UploadRules rules;
    rules.maxFileCount = 1;
    rules.source = RuleSource::markup;
    return rules;
}

class BarTest : public ::testing::Test {
protected:
    BarTest() { renderer->factsOf = {}; }

    void makeBar(ProtectedFolders folders = {}, std::filesystem::path home = "/home/user") {
        bar = std::make_unique<BarViewModel>(executor, renderer, SuggestionDefaults{.removeLocation = true},
                                             std::chrono::milliseconds(120), std::chrono::seconds(1),
                                             std::move(folders), std::move(home));
        observation = bar->observe([this](BarViewModel::Property property) { announced.push_back(property); });
    }

    void SetUp() override { makeBar(); }

    // Runs every task to its end.
    void finish() { executor.advance(std::chrono::seconds(10)); }

    int count(BarViewModel::Property property) const {
        return static_cast<int>(std::count(announced.begin(), announced.end(), property));
    }

    // A HEIC photo with location for a site taking JPG or PNG up to 500 KB: the
    // rules suggest converting, fitting and removing the location.
    void selectHeicForSite() {
        renderer->factsOf[photo] = pictureFacts(FileFormat::heic, 3000000, 4000, 3000, true);
        bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
        bar->select({photo});
        finish();
    }

    std::vector<std::string> discards() const { return renderer->entries("discard"); }

    ManualExecutor executor;
    std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
    std::unique_ptr<BarViewModel> bar;
    std::vector<BarViewModel::Property> announced;
    Subscription observation;
    const std::filesystem::path photo = "/pics/photo.heic";
};

}  // namespace vandrel::testing
