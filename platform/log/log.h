#pragma once

// The application's log: subsystem "app.vandrel.mac", one category per component,
// five levels. Messages are short and lower-case; untrusted text (page text, file
// names, ids from a peer) goes through `untrusted()` so it is never logged whole.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::log {

enum class Level { debug, info, defaultLevel, error, fault };

std::string_view rawValue(Level level);  // "debug", "info", "default", "error", "fault"

inline constexpr std::string_view subsystem = "app.vandrel.mac";

struct Record {
    std::string category;
    Level level = Level::defaultLevel;
    std::string message;

    bool operator==(const Record&) const = default;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const Record& record) = 0;
};

// Writes "app.vandrel.mac[category] level: message" lines to standard error.
class StderrSink final : public Sink {
public:
    void write(const Record& record) override;
};

// Keeps every record, for tests.
class CapturingSink final : public Sink {
public:
    void write(const Record& record) override;
    std::vector<Record> records() const;
    bool contains(std::string_view category, Level level, std::string_view message) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

// Replaces the process-wide sink (stderr by default) and gives the previous one back.
std::shared_ptr<Sink> setSink(std::shared_ptr<Sink> sink);

// Records below this level are dropped (default: info; VANDREL_LOG_DEBUG=1 lowers it).
void setMinimumLevel(Level level);

class Logger {
public:
    explicit Logger(std::string category) : category_(std::move(category)) {}

    void debug(std::string_view message) const { write(Level::debug, message); }
    void info(std::string_view message) const { write(Level::info, message); }
    void notice(std::string_view message) const { write(Level::defaultLevel, message); }
    void error(std::string_view message) const { write(Level::error, message); }
    void fault(std::string_view message) const { write(Level::fault, message); }

    void write(Level level, std::string_view message) const;
    const std::string& category() const { return category_; }

private:
    std::string category_;
};

// A short, single-line excerpt of untrusted text: control characters become '?',
// and text longer than `limit` bytes is cut at a UTF-8 boundary and marked with
// its full length, e.g. "abc… (1200 bytes)".
std::string untrusted(std::string_view text, size_t limit = 24);

}  // namespace vandrel::log
