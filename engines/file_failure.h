#pragma once

// The failures of a render: why one file failed, and the outcome every stage of
// the work on a file gives.

#include "core/file_format.h"
#include "core/output_file.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vandrel {

// Why one file failed. Two reasons carry the format they are about; the rest
// carry nothing, so the factories are the only way to make one.
class FileFailureReason {
public:
    enum class Kind {
        unsupportedOutput,
        tooLargeForFormat,
        fileNotFound,
        unreadable,
        encodeFailed,
        invalidRecipe,
        verificationFailed,
        writeFailed,
        passwordRequired,
        restricted,
        pageOutOfRange,
        changedSinceChecked,
        tooManyOpenFiles,
    };

    static constexpr FileFailureReason unsupportedOutput(FileFormat format) {
        return {Kind::unsupportedOutput, format};
    }
    static constexpr FileFailureReason tooLargeForFormat(FileFormat format) {
        return {Kind::tooLargeForFormat, format};
    }
    static constexpr FileFailureReason fileNotFound() { return {Kind::fileNotFound}; }
    static constexpr FileFailureReason unreadable() { return {Kind::unreadable}; }
    static constexpr FileFailureReason encodeFailed() { return {Kind::encodeFailed}; }
    static constexpr FileFailureReason invalidRecipe() { return {Kind::invalidRecipe}; }
    static constexpr FileFailureReason verificationFailed() { return {Kind::verificationFailed}; }
    static constexpr FileFailureReason writeFailed() { return {Kind::writeFailed}; }
    static constexpr FileFailureReason passwordRequired() { return {Kind::passwordRequired}; }
    static constexpr FileFailureReason restricted() { return {Kind::restricted}; }
    static constexpr FileFailureReason pageOutOfRange() { return {Kind::pageOutOfRange}; }
    // The file was written, cut or replaced after its facts were read: nothing is made of it.
    static constexpr FileFailureReason changedSinceChecked() { return {Kind::changedSinceChecked}; }
    // The file could not be opened because this program, or the whole system, has as many files open
    // as it may (EMFILE, ENFILE): nothing is wrong with the file itself.
    static constexpr FileFailureReason tooManyOpenFiles() { return {Kind::tooManyOpenFiles}; }

    constexpr Kind kind() const { return kind_; }
    // Present for unsupportedOutput and tooLargeForFormat only.
    constexpr std::optional<FileFormat> format() const { return format_; }

    bool operator==(const FileFailureReason&) const = default;

private:
    constexpr FileFailureReason(Kind kind, std::optional<FileFormat> format = std::nullopt)
        : kind_(kind), format_(format) {}

    Kind kind_;
    std::optional<FileFormat> format_;
};

// The case's name ("fileNotFound"), for diagnostics and measuring tools; a
// reason is never stored or sent.
std::string_view rawValue(FileFailureReason::Kind kind);

// One input file that failed, and why.
struct FileFailure {
    std::filesystem::path file;
    FileFailureReason reason;

    // The fixed user sentence, built from the file name (the last path
    // component) or, for unsupportedOutput, from the format alone.
    std::string message() const;

    bool operator==(const FileFailure&) const = default;
};

// What a page says while it reads `file` again after a render refused it as changed since it was
// checked, until the page shows the file as it is now.
std::string checkingChangedAgainNotice(const std::filesystem::path& file);

// A render in which at least one file failed: the outputs of the files that
// did succeed, and the failures, both in input order.
struct RenderFailure {
    std::vector<OutputFile> outputs;
    std::vector<FileFailure> failures;

    bool operator==(const RenderFailure&) const = default;
};

// A stage of the work on one file failed; the render loop turns it into a
// FileFailure for that file.
struct StageFailure {
    FileFailureReason reason;

    bool operator==(const StageFailure&) const = default;
};

// A render that was cancelled. It is an outcome of its own, never a failure
// message: callers drop it silently.
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};

// What a step of the work on one file gives: its value, a failure that names
// the file's reason, or a cancellation. Exceptions stay inside the calls into
// the libraries that throw them.
template <class T>
using Outcome = std::variant<T, StageFailure, Cancelled>;

// The value of a step that gives nothing but having been done, such as
// writing a file.
struct Done {
    bool operator==(const Done&) const = default;
};

template <class T>
bool succeeded(const Outcome<T>& outcome) {
    return std::holds_alternative<T>(outcome);
}

// The failure or cancellation of an outcome that did not succeed, carried on
// as an outcome of another step.
template <class T, class U>
Outcome<T> passOn(const Outcome<U>& outcome) {
    if (const auto* failure = std::get_if<StageFailure>(&outcome)) return *failure;
    return Cancelled{};
}

}  // namespace vandrel

template <>
struct std::hash<vandrel::FileFailureReason> {
    std::size_t operator()(const vandrel::FileFailureReason& reason) const noexcept {
        std::size_t seed = static_cast<std::size_t>(reason.kind());
        if (const auto format = reason.format()) {
            seed = seed * 31 + static_cast<std::size_t>(*format) + 1;
        }
        return seed;
    }
};

template <>
struct std::hash<vandrel::FileFailure> {
    std::size_t operator()(const vandrel::FileFailure& failure) const noexcept {
        return std::filesystem::hash_value(failure.file) * 31 + std::hash<vandrel::FileFailureReason>{}(failure.reason);
    }
};

template <>
struct std::hash<vandrel::StageFailure> {
    std::size_t operator()(const vandrel::StageFailure& failure) const noexcept {
        return std::hash<vandrel::FileFailureReason>{}(failure.reason);
    }
};
