/*
 * Turns stored bytes into a JSON document and reads typed members from one object of it. The typed
 * reads go through required, which goes through member, and a failure at any step is kept by the
 * reader. A caller can therefore read several keys in a row and check for an error once at the
 * end.
 */
#include "tools/json_reading.h"

#include "platform/settings/bounded_json.h"

namespace vandrel {

std::optional<Json> parseStoredJson(std::string_view bytes) {
    std::optional<bounded_json::Parsed> parsed = bounded_json::parse(bytes);
    if (!parsed) return std::nullopt;
    return std::move(parsed->document);
}

// The reader keeps a reference, so the document must outlive it and the pointers it hands out.
JsonObjectReader::JsonObjectReader(const Json& json, std::string_view key) : json_(json) {
    if (!json.is_object()) fail(key, "Expected an object");
}

void JsonObjectReader::fail(std::string_view key, std::string description) {
    // Later failures are dropped, so the error names the first key that went wrong.
    if (!error_) error_ = JsonError{std::string(key), std::move(description)};
}

const Json* JsonObjectReader::member(std::string_view key, bool nullIsAbsent) const {
    if (error_ || !json_.is_object()) return nullptr;
    const auto found = json_.find(key);
    if (found == json_.end()) return nullptr;
    if (nullIsAbsent && found->is_null()) return nullptr;
    return &*found;
}

const Json* JsonObjectReader::required(std::string_view key) {
    if (error_) return nullptr;
    const Json* value = member(key);
    if (!value) fail(key, "Missing key");
    return value;
}

std::optional<double> JsonObjectReader::number(std::string_view key) {
    const Json* value = required(key);
    // The missing key, or an earlier error, is already recorded by now.
    if (!value) return std::nullopt;
    // Integers count as numbers too, so a stored 1600 reads as 1600.0.
    if (!value->is_number()) {
        fail(key, "Expected a number");
        return std::nullopt;
    }
    return value->get<double>();
}

std::optional<bool> JsonObjectReader::boolean(std::string_view key) {
    const Json* value = required(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) {
        fail(key, "Expected true or false");
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::string> JsonObjectReader::string(std::string_view key) {
    const Json* value = required(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) {
        fail(key, "Expected a string");
        return std::nullopt;
    }
    return value->get<std::string>();
}

}  // namespace vandrel
