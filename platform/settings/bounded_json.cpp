/*
 * Turns JSON text into a document in one streaming pass that stops at the first bracket nested
 * past a limit. The library's parser sends its events to a handler that counts open objects and
 * arrays and forwards what it accepts to the library's own tree builder, so the tree grows only
 * while the count allows. The deepest level reached is returned beside the document.
 */
#include "platform/settings/bounded_json.h"

#include <algorithm>

namespace vandrel::bounded_json {
namespace {

using nlohmann::json;

// Builds the document as the parser streams by, refusing a level past the bound.
class BoundedDocumentReader final : public nlohmann::json_sax<json> {
public:
    BoundedDocumentReader(json& document, int bound) : builder_(document, false), bound_(bound) {}

    int deepest() const { return deepest_; }

    bool null() override { return builder_.null(); }
    bool boolean(bool value) override { return builder_.boolean(value); }
    bool number_integer(number_integer_t value) override { return builder_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) override { return builder_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) override {
        return builder_.number_float(value, text);
    }
    bool string(string_t& value) override { return builder_.string(value); }
    bool binary(binary_t& value) override { return builder_.binary(value); }
    bool start_object(std::size_t size) override { return open() && builder_.start_object(size); }
    bool key(string_t& name) override { return builder_.key(name); }
    bool end_object() override { return close() && builder_.end_object(); }
    bool start_array(std::size_t size) override { return open() && builder_.start_array(size); }
    bool end_array() override { return close() && builder_.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Runs before the builder sees the bracket, so a refused level never enters the tree. With a
    // bound of 2, [[1]] passes and leaves deepest_ at 2, while the third bracket of [[[1]]]
    // returns false and ends the parse; a bare scalar leaves it at 0.
    bool open() {
        if (depth_ >= bound_) return false;
        deepest_ = std::max(deepest_, ++depth_);
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> builder_;
    int bound_;
    int depth_ = 0;
    int deepest_ = 0;
};

}  // namespace

std::optional<Parsed> parse(std::string_view bytes, int deepest) {
    Parsed parsed;
    BoundedDocumentReader reader(parsed.document, deepest);
    if (!json::sax_parse(bytes, &reader)) return std::nullopt;
    parsed.deepest = reader.deepest();
    return parsed;
}

}  // namespace vandrel::bounded_json
