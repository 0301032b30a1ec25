#pragma once

// Strict readers of stored JSON, shared by the tool settings and the presets
// file. A document nested deeper than any of ours is damaged and not read. A
// value is what it claims to be or an error: an integer is a JSON number with a
// whole value that fits its type (1600.0 counts, 1600.5 and "1600" do not), a
// decimal takes any number, an enumeration only its exact raw value, a Boolean
// only true or false.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/enum_cases.h"
#include "tools/preset_texts.h"

namespace vandrel {

using Json = nlohmann::json;

// The stored document, or none for text that is not JSON or nests deeper than
// any document of ours.
std::optional<Json> parseStoredJson(std::string_view bytes);

// Which key a reading stopped at, and why.
struct JsonError {
    std::string key;
    std::string description;

    friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = std::variant<T, JsonError>;

// Integers of type T: a whole number within T's range, however the JSON wrote it.
template <std::integral T>
std::optional<T> wholeNumber(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto number = value.get<std::int64_t>();
        if (!std::in_range<T>(number)) return std::nullopt;
        return static_cast<T>(number);
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (!std::in_range<T>(number)) return std::nullopt;
        return static_cast<T>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
        // Compared as doubles: 2^63 itself is the first value out of range.
        if (number < static_cast<double>(std::numeric_limits<T>::min()) ||
            number >= std::ldexp(1.0, std::numeric_limits<T>::digits)) {
            return std::nullopt;
        }
        return static_cast<T>(number);
    }
    return std::nullopt;
}

// Reads the members of one JSON object and keeps the first error met; every
// read after an error gives none. Keys not asked for are ignored.
class JsonObjectReader {
public:
    // `key` names the object in errors; an object that is not one fails at it.
    explicit JsonObjectReader(const Json& json, std::string_view key = {});

    bool ok() const { return !error_; }
    const std::optional<JsonError>& error() const { return error_; }
    void fail(std::string_view key, std::string description);

    // The member, or none when it is missing (or null when `nullIsAbsent`).
    const Json* member(std::string_view key, bool nullIsAbsent = false) const;
    // The member; a missing one fails.
    const Json* required(std::string_view key);

    template <std::integral T>
    std::optional<T> whole(std::string_view key) {
        const Json* value = required(key);
        if (!value) return std::nullopt;
        auto number = wholeNumber<T>(*value);
        if (!number) fail(key, "Expected a whole number in range");
        return number;
    }
    std::optional<double> number(std::string_view key);
    std::optional<bool> boolean(std::string_view key);
    std::optional<std::string> string(std::string_view key);
    // One of E's raw values, exactly; any other string fails with the reader's own words.
    template <class E>
    std::optional<E> enumeration(std::string_view key) {
        const auto text = string(key);
        if (!text) return std::nullopt;
        auto value = fromRaw<E>(std::string_view(*text));
        if (!value) fail(key, presetTexts::unknownName(presetTexts::unknownValue, *text));
        return value;
    }

private:
    const Json& json_;
    std::optional<JsonError> error_;
};

}  // namespace vandrel
