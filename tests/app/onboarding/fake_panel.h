/*
 * Lets a test play the user's part in an Open panel: the calls made on the panel are written to a
 * shared record, and the test reads it, fills in the chosen URLs and calls the delegate itself.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/state/upload_panel.h"

namespace vandrel::testing {

// An Open panel driven by hand; what the controller did to it stays in `Record`.
class FakePanel final : public UploadPanel {
public:
    struct Record {
        Delegate delegate;
        std::string message;
        std::string prompt;
        bool confirmable = true;
        std::filesystem::path directory;
        int presented = 0;
        int raised = 0;
        int cancelled = 0;
        std::vector<Url> urls;
    };
    explicit FakePanel(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    void setDelegate(Delegate delegate) override { record_->delegate = std::move(delegate); }
    void setMessage(const std::string& message) override { record_->message = message; }
    void setPrompt(const std::string& prompt) override { record_->prompt = prompt; }
    void setConfirmable(bool confirmable) override { record_->confirmable = confirmable; }
    void revalidate() override {}
    void showDirectory(const Url& folder) override { record_->directory = folder; }
    void present() override { ++record_->presented; }
    void bringToFront() override { ++record_->raised; }
    void cancel() override {
        ++record_->cancelled;
        // The end is reported from inside cancel(), before it returns, so the caller must be ready
        // for that; without a delegate the call is only counted.
        if (record_->delegate.ended) record_->delegate.ended(false);
    }
    std::vector<Url> urls() const override { return record_->urls; }
    bool hasKeyboard() const override { return true; }

private:
    // Shared with the test, so the counts and the delegate remain readable after the panel has
    // been destroyed.
    std::shared_ptr<Record> record_;
};

}  // namespace vandrel::testing
