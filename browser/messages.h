#pragma once

// The bridge's message vocabulary: what the page sends towards the application
// ("hello", "pick", "abort"), how it is read, and the byte-exact builders of what
// goes back ("status", "opened", "cancel", "error", "result", "chunk", "end").

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/enum_cases.h"

namespace vandrel {

// Reason of an "error" frame.
enum class BridgeError { unavailable, busy, paused, tooLarge, failed };

template <>
struct CaseList<BridgeError> {
    static constexpr std::array cases{BridgeError::unavailable, BridgeError::busy, BridgeError::paused,
                                      BridgeError::tooLarge, BridgeError::failed};
};

// "unavailable", "busy", "paused", "tooLarge", "failed".
std::string_view rawValue(BridgeError error);

// The routing view of any payload: only "type", "id" and "v" are read.
struct FrameEnvelope {
    std::string type;
    std::optional<std::string> id;
    std::optional<std::int64_t> v;

    static std::optional<FrameEnvelope> decode(std::string_view payload);

    bool operator==(const FrameEnvelope&) const = default;
};

struct PickRequest {
    inline static constexpr std::size_t maxNearbyTexts = 8;
    inline static constexpr std::size_t maxNearbyTextCharacters = 2000;

    std::string id;
    std::string origin;
    std::string accept;
    bool multiple = false;
    std::vector<std::string> nearbyText;
    std::optional<double> clickedAt;  // milliseconds since 1970 on the page's clock

    // The origin's host, or "this site" when the origin has none.
    std::string siteName() const;

    // The click time as whole milliseconds, absent when it is missing or out of the
    // range that converts to an integer without undefined behaviour.
    std::optional<std::int64_t> clickedAtMilliseconds() const;

    bool operator==(const PickRequest&) const = default;
};

// A message towards the application, decoded in full.
struct BrowserMessage {
    struct Hello {
        std::string extensionVersion;
        bool operator==(const Hello&) const = default;
    };
    struct Abort {
        std::string id;
        bool operator==(const Abort&) const = default;
    };

    std::variant<Hello, PickRequest, Abort> value;

    // Nothing for a payload that is not one of the three messages; never throws.
    static std::optional<BrowserMessage> decode(std::string_view payload);

    bool operator==(const BrowserMessage&) const = default;
};

// The application's state as the page sees it in a "status" frame.
struct BridgeStatus {
    std::string appVersion;
    bool ready = false;
    bool paused = false;

    bool operator==(const BridgeStatus&) const = default;
};

// One entry of a "result" frame's "files".
struct ResultEntry {
    std::string name;
    std::string mimeType;
    std::uint64_t size = 0;

    bool operator==(const ResultEntry&) const = default;
};

// Builders of the frames towards the page: compact JSON, keys sorted, slashes
// unescaped, "v": 1 always.
std::string statusFrame(const std::optional<std::string>& appVersion, bool ready, bool paused);
std::string errorFrame(std::string_view id, BridgeError reason);
std::string openedFrame(std::string_view id);
std::string cancelFrame(std::string_view id);
std::string abortFrame(std::string_view id);
std::string endFrame(std::string_view id);
std::string resultFrame(std::string_view id, const std::vector<ResultEntry>& files);
// Built by hand so the file data is never parsed or re-encoded by a JSON writer.
std::string chunkFrame(std::string_view id, std::size_t file, std::string_view base64);

}  // namespace vandrel
