/*
 * Drops log records below a process-wide minimum level and hands the rest to one replaceable sink.
 * Logger::write copies the sink pointer under sinkMutex but calls the sink after releasing it, so
 * a slow sink does not block setSink, and one swapped out mid-write stays alive until the call
 * returns. Several threads may therefore be inside a sink at once, and CapturingSink guards its
 * records with a mutex of its own.
 */
#include "platform/log/log.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace vandrel::log {
namespace {

std::mutex sinkMutex;

// Never destroyed: a record written while the process's exit handlers run (the toolkit's messages
// as a stop ends the process) still finds its sink.
std::shared_ptr<Sink>& currentSink() {
    static auto* sink = new std::shared_ptr<Sink>(std::make_shared<StderrSink>());
    return *sink;
}

// Just the first character counts, so "1" and "10" both select debug. The variable is read once,
// when minimumLevel() is first used.
Level initialMinimum() {
    const char* debug = std::getenv("VANDREL_LOG_DEBUG");
    return (debug != nullptr && debug[0] == '1') ? Level::debug : Level::info;
}

std::atomic<Level>& minimumLevel() {
    static std::atomic<Level> level{initialMinimum()};
    return level;
}

// UTF-8 continuation bytes look like 10xxxxxx, so the top two bits decide.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view rawValue(Level level) {
    switch (level) {
        case Level::debug: return "debug";
        case Level::info: return "info";
        case Level::defaultLevel: return "default";
        case Level::error: return "error";
        case Level::fault: return "fault";
    }
    return "default";
}

void StderrSink::write(const Record& record) {
    // The line is built whole and goes out in one fwrite, which locks the stream, so records from
    // concurrent threads do not mix.
    std::string line;
    line.reserve(record.message.size() + record.category.size() + 32);
    line.append(subsystem).append("[").append(record.category).append("] ");
    line.append(rawValue(record.level)).append(": ").append(record.message).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void CapturingSink::write(const Record& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

std::vector<Record> CapturingSink::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

bool CapturingSink::contains(std::string_view category, Level level, std::string_view message) const {
    std::lock_guard lock(mutex_);
    for (const auto& record : records_) {
        if (record.category == category && record.level == level && record.message == message) return true;
    }
    return false;
}

void CapturingSink::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

std::shared_ptr<Sink> setSink(std::shared_ptr<Sink> sink) {
    std::lock_guard lock(sinkMutex);
    auto previous = currentSink();
    // A null sink brings back stderr, so the stored pointer is never null and Logger::write can
    // call it unchecked.
    currentSink() = sink ? std::move(sink) : std::make_shared<StderrSink>();
    return previous;
}

void setMinimumLevel(Level level) { minimumLevel().store(level); }

void Logger::write(Level level, std::string_view message) const {
    // The comparison relies on Level's declaration order, debug lowest and fault highest.
    if (level < minimumLevel().load()) return;
    std::shared_ptr<Sink> sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink();
    }
    sink->write(Record{category_, level, std::string(message)});
}

std::string untrusted(std::string_view text, size_t limit) {
    // The cut moves back until it no longer splits a character: "aé" is 3 bytes, so with limit 2
    // byte 2 is a continuation byte and keep drops to 1.
    size_t keep = text.size() <= limit ? text.size() : limit;
    while (keep > 0 && keep < text.size() && isContinuationByte(text[keep])) --keep;

    std::string excerpt;
    excerpt.reserve(keep + 24);
    for (size_t i = 0; i < keep; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        excerpt.push_back((c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c));
    }
    if (keep < text.size()) {
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, text.size());
        (void)ec;
        excerpt.append("\u2026 (").append(digits, end).append(" bytes)");
    }
    return excerpt;
}

}  // namespace vandrel::log
