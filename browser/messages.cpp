/*
 * Decodes JSON payloads into typed values and encodes the replies. There are two ways in:
 * FrameEnvelope::decode streams through a payload and keeps only the routing members, while
 * BrowserMessage::decode builds the whole tree and reads the fields of a request. Both apply the
 * same nesting limit and answer a payload they refuse with an empty optional. The small frames are
 * built as JSON objects and dumped by compact; chunkFrame joins its text by hand, so the large
 * data string never enters a JSON value.
 */
#include "browser/messages.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "browser/browser_texts.h"

namespace vandrel {
namespace {

using nlohmann::json;

// Deeper JSON is refused outright: nothing the page sends needs more than three levels.
constexpr int maxJsonDepth = 64;

// rawValue indexes this by the enumerator's number, so the order must stay that of BridgeError,
// and a new enumerator needs its text at the same position.
constexpr std::array<std::string_view, 5> bridgeErrorRaw = {"unavailable", "busy", "paused", "tooLarge", "failed"};

std::optional<json> parseObject(std::string_view payload) {
    bool tooDeep = false;
    json::parser_callback_t limitDepth = [&tooDeep](int depth, json::parse_event_t event, json&) {
        bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        // The outermost object opens at depth 0, so 64 nested levels pass and the 65th is refused.
        // Returning false only drops the nested value and lets parsing go on; the flag is what
        // turns that into a refusal of the whole payload.
        if (opens && depth >= maxJsonDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    json parsed = json::parse(payload.begin(), payload.end(), limitDepth, /*allow_exceptions=*/false);
    // With exceptions off, malformed text comes back as a discarded value, which has to be tested
    // before the result is used.
    if (tooDeep || parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::string compact(const json& object) {
    // Names of delivered files come from the file system and may hold bytes that are
    // not UTF-8; they are replaced rather than failing the whole frame.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string idFrame(std::string_view type, std::string_view id) {
    return compact(json{{"id", id}, {"type", type}, {"v", 1}});
}

// The pointer leads into `object` and is good only while that object lives unchanged. A missing
// member gives null, while a member holding JSON null gives a pointer.
const json* member(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A member of the wrong type reads the same as a missing one, so a bad optional field does not
// refuse the message.
std::string stringOrEmpty(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A missing, non-string or empty id all give nothing, which makes BrowserMessage::decode refuse
// the pick or abort.
std::optional<std::string> nonEmptyId(const json& object) {
    std::string id = stringOrEmpty(object, "id");
    if (id.empty()) return std::nullopt;
    return id;
}

std::string cutToCodePoints(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a code point.
        // With limit 2, the bytes 61 C3 A9 62 are cut before 62, the third start, leaving the
        // first three bytes and no split character.
        bool startsCodePoint = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCodePoint && count++ == limit) return text.substr(0, i);
    }
    return text;
}

// Cuts to the first `limit` user-perceived characters, never inside one.
std::string cutToGraphemes(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;  // every character takes at least one byte
    UErrorCode status = U_ZERO_ERROR;
    // Creating a break iterator is costly and one must not be used by two threads at once, so each
    // thread keeps its own. Only the creating call can set `status` here; later calls rely on the
    // null test.
    thread_local std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!characters || U_FAILURE(status)) return cutToCodePoints(text, limit);

    // ICU calls do nothing once `status` holds an error, so the single check below covers both
    // opening and setText. The kept iterator outlives `text`, so setText must come before any
    // movement in each call.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    characters->setText(utext, status);
    std::string result = text;
    if (U_SUCCESS(status)) {
        int32_t boundary = characters->first();
        // Each step moves to the end of one more character. For an e with a combining accent
        // followed by b and c, the boundaries are 0, 3, 4 and 5; limit 2 stops at 4 and keeps the
        // accent with its letter. DONE means the text ran out first, and it is then returned
        // whole.
        for (std::size_t count = 0; count < limit && boundary != icu::BreakIterator::DONE; ++count) {
            boundary = characters->next();
        }
        // Native indexes of a UTF-8 UText are byte offsets.
        if (boundary != icu::BreakIterator::DONE) result = text.substr(0, static_cast<std::size_t>(boundary));
    } else {
        result = cutToCodePoints(text, limit);
    }
    utext_close(utext);
    return result;
}

std::vector<std::string> nearbyTexts(const json& object) {
    std::vector<std::string> texts;
    const json* value = member(object, "nearbyText");
    if (!value || !value->is_array()) return texts;
    for (const json& element : *value) {
        if (texts.size() == PickRequest::maxNearbyTexts) break;
        // Elements that are not strings are skipped and do not use up a place in the limit.
        if (element.is_string()) {
            texts.push_back(cutToGraphemes(element.get<std::string>(), PickRequest::maxNearbyTextCharacters));
        }
    }
    return texts;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: "a%4" has size 3 and its '%' at 1, so 1 + 2
        // reaches the end and the text is refused. "%41" passes and gives 4 * 16 + 1 = 65, the
        // letter A.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexDigit(text[i + 1]);
        int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

bool isSchemeCharacter(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Characters that make a text not parse as a URL at all.
bool isForbiddenInURL(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
           c == '\\' || c == '^' || c == '`';
}

// Narrows the text step by step: the scheme is checked, "//" is required, the authority ends at
// the first '/', '?' or '#', and user information and port are then removed. Nothing is returned
// for text of another shape; an empty authority gives an empty host.
std::optional<std::string> urlHost(std::string_view url) {
    for (char c : url) {
        if (isForbiddenInURL(c)) return std::nullopt;
    }
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(url[i], i == 0)) return std::nullopt;
    }
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information goes before the port is looked for, since it may hold a colon itself:
    // "u:p@host:80" must become "host:80" first, or the cut at the first colon would give "u".
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    // A bracketed IPv6 host contains colons, so its end is the bracket and not the first colon.
    // The brackets are not part of the result.
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    // Decoding comes last, so an escaped '/', '@' or ':' cannot move the borders found above.
    return percentDecoded(host);
}

// What one top-level member of an envelope held; a later duplicate replaces an
// earlier one, as it does when the payload is parsed whole.
struct Member {
    // `text` has meaning only for string and `number` only for integral. Booleans, fractions,
    // numbers outside the 64-bit range, objects and arrays are all other.
    enum class Kind { absent, null, string, integral, other };
    Kind kind = Kind::absent;
    std::string text;
    std::int64_t number = 0;
};

// Reads "type", "id" and "v" of the top-level object as the parser streams by, so a
// frame of many megabytes (a chunk, or whatever the page sends) is routed without
// building a tree of it. Gives the same answers as parsing the payload whole.
class EnvelopeReader final : public nlohmann::json_sax<json> {
public:
    Member type;
    Member id;
    Member v;

    // Rejects a bare top-level string, which the string handler lets through without having seen
    // an object.
    bool complete() const { return sawObject_ && depth_ == 0; }

    bool null() override { return scalar(Member::Kind::null); }
    bool boolean(bool) override { return scalar(Member::Kind::other); }
    bool number_integer(number_integer_t value) override { return integral(value); }
    // The parser reports non-negative integers here, so a plain 1 arrives this way. A value above
    // INT64_MAX becomes other instead of wrapping to a negative number.
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<std::uint64_t>(INT64_MAX)) return scalar(Member::Kind::other);
        return integral(static_cast<std::int64_t>(value));
    }
    // A whole number written as a fraction counts as integral, so 1.0 is as good a version as 1,
    // while 1.5 is other.
    bool number_float(number_float_t value, const string_t&) override {
        // 2^63 is exactly representable; anything from there on does not fit.
        if (!std::isfinite(value) || value != std::trunc(value) || value < -0x1p63 || value >= 0x1p63) {
            return scalar(Member::Kind::other);
        }
        return integral(static_cast<std::int64_t>(value));
    }
    bool string(string_t& value) override {
        // Only the text of the three wanted members is kept; a large string under another key,
        // such as chunk data, is passed over.
        if (Member* member = current()) {
            member->kind = Member::Kind::string;
            member->text = std::move(value);
        }
        return true;
    }
    bool binary(binary_t&) override { return scalar(Member::Kind::other); }

    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            if (sawObject_) return false;
            sawObject_ = true;
        }
        return open();
    }
    bool key(string_t& name) override {
        // Keys of nested objects are ignored, so an "id" inside another member's object cannot
        // pass for the envelope's own.
        if (depth_ == 1) key_ = name;
        return true;
    }
    bool end_object() override { return close(); }
    // An array at the top level stops the parse, as the envelope must be an object.
    bool start_array(std::size_t) override { return depth_ > 0 && open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // The member a value at the current position fills, if it is one of the three.
    Member* current() {
        if (depth_ != 1) return nullptr;
        if (key_ == "type") return &type;
        if (key_ == "id") return &id;
        if (key_ == "v") return &v;
        return nullptr;
    }
    bool scalar(Member::Kind kind) {
        if (depth_ == 0) return false;  // the top level must be an object
        if (Member* member = current()) {
            member->kind = kind;
            // Without this a duplicate such as a string "id" followed by a null one would leave
            // the earlier text behind.
            member->text.clear();
        }
        return true;
    }
    bool integral(std::int64_t value) {
        if (depth_ == 0) return false;
        if (Member* member = current()) {
            member->kind = Member::Kind::integral;
            member->number = value;
        }
        return true;
    }
    bool open() {
        if (depth_ >= maxJsonDepth) return false;
        // The member is marked while depth_ is still that of its key; after the increment
        // current() would find nothing. The depth test above admits 64 levels, the same number as
        // parseObject.
        if (Member* member = current()) {
            member->kind = Member::Kind::other;
            member->text.clear();
        }
        ++depth_;
        if (depth_ > 1) key_.clear();
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    bool sawObject_ = false;
    // Count of open objects and arrays; 1 means directly inside the top-level object, where the
    // three members are read.
    int depth_ = 0;
    std::string key_;
};

}  // namespace

std::string_view rawValue(BridgeError error) { return bridgeErrorRaw[static_cast<std::size_t>(error)]; }

std::optional<FrameEnvelope> FrameEnvelope::decode(std::string_view payload) {
    EnvelopeReader reader;
    if (!json::sax_parse(payload.begin(), payload.end(), &reader) || !reader.complete()) return std::nullopt;
    if (reader.type.kind != Member::Kind::string) return std::nullopt;
    FrameEnvelope envelope{std::move(reader.type.text), std::nullopt, std::nullopt};
    // A null id is treated as absent, an empty string is kept as it is, and any other type refuses
    // the frame.
    switch (reader.id.kind) {
        case Member::Kind::absent:
        case Member::Kind::null: break;
        case Member::Kind::string: envelope.id = std::move(reader.id.text); break;
        default: return std::nullopt;
    }
    // Absent or null leaves envelope.v empty, so a caller can tell a frame without a version from
    // one that says 1.
    switch (reader.v.kind) {
        case Member::Kind::absent:
        case Member::Kind::null: break;
        case Member::Kind::integral:
            if (reader.v.number != 1) return std::nullopt;
            envelope.v = reader.v.number;
            break;
        default: return std::nullopt;
    }
    return envelope;
}

std::optional<BrowserMessage> BrowserMessage::decode(std::string_view payload) {
    std::optional<json> object = parseObject(payload);
    if (!object) return std::nullopt;
    const json* type = member(*object, "type");
    if (!type || !type->is_string()) return std::nullopt;
    // A missing version passes, but one that is present must be a number equal to 1: 1 and 1.0
    // pass, while 2 and the string "1" are refused.
    if (const json* v = member(*object, "v"); v && !(v->is_number() && v->get<double>() == 1.0)) {
        return std::nullopt;
    }

    // This refers to text inside `object`, which must stay alive and unchanged while the name is
    // compared.
    const std::string& name = type->get_ref<const std::string&>();
    if (name == "hello") return BrowserMessage{Hello{stringOrEmpty(*object, "extension")}};
    if (name == "abort") {
        std::optional<std::string> id = nonEmptyId(*object);
        if (!id) return std::nullopt;
        return BrowserMessage{Abort{*id}};
    }
    if (name == "pick") {
        std::optional<std::string> id = nonEmptyId(*object);
        if (!id) return std::nullopt;
        PickRequest request;
        request.id = *id;
        request.origin = stringOrEmpty(*object, "origin");
        request.accept = stringOrEmpty(*object, "accept");
        const json* multiple = member(*object, "multiple");
        // get<bool> throws on other types, so the type is tested first; only a literal true turns
        // this on, not 1 or "true".
        request.multiple = multiple && multiple->is_boolean() && multiple->get<bool>();
        request.nearbyText = nearbyTexts(*object);
        // Kept as the double the page sent; its range is checked only in clickedAtMilliseconds.
        if (const json* clickedAt = member(*object, "clickedAt"); clickedAt && clickedAt->is_number()) {
            request.clickedAt = clickedAt->get<double>();
        }
        return BrowserMessage{std::move(request)};
    }
    // An unknown type gives the same empty answer as malformed JSON.
    return std::nullopt;
}

// Falls back to the generic text when the origin has no usable host, as with the origin "null"
// that browsers send for opaque origins.
std::string PickRequest::siteName() const {
    std::optional<std::string> host = urlHost(origin);
    if (!host || host->empty()) return std::string(browserTexts::thisSite);
    return *host;
}

std::optional<std::int64_t> PickRequest::clickedAtMilliseconds() const {
    if (!clickedAt || !std::isfinite(*clickedAt)) return std::nullopt;
    double whole = std::trunc(*clickedAt);
    // Converting a double outside the range of int64_t is undefined, so this must come before the
    // cast. The lower limit itself fits, the upper one does not. Truncation goes towards zero:
    // 1700.9 gives 1700.
    if (whole < -0x1p63 || whole >= 0x1p63) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::string statusFrame(const std::optional<std::string>& appVersion, bool ready, bool paused) {
    // The "app" member is written even without a version, then as null.
    json app = appVersion ? json(*appVersion) : json(nullptr);
    return compact(json{{"app", app}, {"paused", paused}, {"ready", ready}, {"type", "status"}, {"v", 1}});
}

std::string errorFrame(std::string_view id, BridgeError reason) {
    return compact(json{{"id", id}, {"reason", rawValue(reason)}, {"type", "error"}, {"v", 1}});
}

std::string openedFrame(std::string_view id) { return idFrame("opened", id); }
std::string cancelFrame(std::string_view id) { return idFrame("cancel", id); }
std::string abortFrame(std::string_view id) { return idFrame("abort", id); }
std::string endFrame(std::string_view id) { return idFrame("end", id); }

std::string resultFrame(std::string_view id, const std::vector<ResultEntry>& files) {
    // Starts as an array and not as a default value, so an empty list of files is sent as [] and
    // not as null.
    json entries = json::array();
    for (const ResultEntry& file : files) {
        entries.push_back(json{{"name", file.name}, {"size", file.size}, {"type", file.mimeType}});
    }
    return compact(json{{"files", std::move(entries)}, {"id", id}, {"type", "result"}, {"v", 1}});
}

// `base64` is copied between quotes without escaping, so it must hold only characters that JSON
// allows there as they are; the base64 alphabet meets this.
std::string chunkFrame(std::string_view id, std::size_t file, std::string_view base64) {
    constexpr std::string_view opening = R"({"v":1,"type":"chunk","id":)";
    constexpr std::string_view fileKey = R"(,"file":)";
    constexpr std::string_view dataKey = R"(,"data":")";
    constexpr std::string_view closing = R"("})";

    // The id, unlike the data, may hold quotes or control characters, so it is quoted and escaped
    // by the JSON library.
    std::string quotedId = json(id).dump(-1, ' ', false, json::error_handler_t::replace);
    // The largest 64-bit number has 20 digits, so the conversion always fits and its error can be
    // ignored. to_chars writes no terminator; `end` marks where the digits stop.
    std::array<char, 24> digits{};
    auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), file);
    (void)error;

    std::string payload;
    // The fixed pieces take 46 bytes, which leaves 18 of the 64 for the file's digits, so a large
    // chunk is normally copied into one allocation.
    payload.reserve(base64.size() + quotedId.size() + 64);
    payload.append(opening).append(quotedId).append(fileKey);
    payload.append(digits.data(), end).append(dataKey).append(base64).append(closing);
    return payload;
}

}  // namespace vandrel
