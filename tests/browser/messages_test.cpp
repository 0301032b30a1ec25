#include "browser/messages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vandrel {
namespace {

std::string repeat(std::string_view text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

PickRequest pickOf(const std::optional<BrowserMessage>& message) {
    if (!message) return {};
    const auto* pick = std::get_if<PickRequest>(&message->value);
    return pick ? *pick : PickRequest{};
}

TEST(BrowserMessageDecode, AcceptsOrRefusesEnvelopes) {
    struct Case {
        const char* payload;
        bool isMessage;
    };
    const Case cases[] = {
        {R"({"type":"hello"})", true},
        {R"({"type":"hello","v":1})", true},
        {R"({"type":"hello","v":1.0})", true},
        {R"({"type":"hello","v":2})", false},
        {R"({"type":"hello","v":null})", false},
        {R"({"type":"hello","v":"1"})", false},
        {R"({"type":"abort","id":"r1"})", true},
        {R"({"type":"abort"})", false},
        {R"({"type":"abort","id":""})", false},
        {R"({"type":"pick","id":""})", false},
        {R"({"type":"pick","id":5})", false},
        {R"({"type":"pick","id":"r1","v":null})", false},
        {R"({"type":"status"})", false},
        {R"({"type":7})", false},
        {R"({"id":"r1"})", false},
        {R"(["type","hello"])", false},
        {R"("hello")", false},
        {"", false},
        {R"({"type":"hello")", false},
        {"{\"type\":\"hello\",\"extension\":\"\xff\"}", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrowserMessage::decode(c.payload).has_value(), c.isMessage) << c.payload;
    }
}

TEST(BrowserMessageDecode, HelloCarriesTheExtensionVersionWhenItIsAString) {
    EXPECT_EQ(BrowserMessage::decode(R"({"type":"hello","extension":"1.4.0"})"),
              BrowserMessage{BrowserMessage::Hello{"1.4.0"}});
    EXPECT_EQ(BrowserMessage::decode(R"({"type":"hello","extension":3})"), BrowserMessage{BrowserMessage::Hello{""}});
    EXPECT_EQ(BrowserMessage::decode(R"({"type":"hello"})"), BrowserMessage{BrowserMessage::Hello{""}});
}

TEST(BrowserMessageDecode, AbortCarriesItsId) {
    EXPECT_EQ(BrowserMessage::decode(R"({"type":"abort","id":"r/1","v":1})"),
              BrowserMessage{BrowserMessage::Abort{"r/1"}});
}

TEST(BrowserMessageDecode, PickReadsEveryMember) {
    PickRequest pick = pickOf(BrowserMessage::decode(
        R"({"type":"pick","v":1,"id":"r1","origin":"https://example.com","accept":"image/*,.pdf",)"
        R"("multiple":true,"nearbyText":["Max 2 MB"],"clickedAt":1700000000123.5,"extra":{"x":1}})"));
    EXPECT_EQ(pick, (PickRequest{"r1", "https://example.com", "image/*,.pdf", true, {"Max 2 MB"}, 1700000000123.5}));
}

TEST(BrowserMessageDecode, PickFallsBackForMembersOfAnotherType) {
    PickRequest pick = pickOf(BrowserMessage::decode(
        R"({"type":"pick","id":"r1","origin":5,"accept":null,"multiple":"true","nearbyText":"x"})"));
    EXPECT_EQ(pick, (PickRequest{"r1", "", "", false, {}, std::nullopt}));
}

TEST(BrowserMessageDecode, PickKeepsTheFirstEightStringsOfNearbyText) {
    nlohmann::json texts = nlohmann::json::array();
    for (int i = 0; i < 10; ++i) {
        texts.push_back("text " + std::to_string(i));
        if (i == 2 || i == 5) texts.push_back(i);
    }
    nlohmann::json message = {{"type", "pick"}, {"id", "r1"}, {"nearbyText", texts}};
    PickRequest pick = pickOf(BrowserMessage::decode(message.dump()));
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) expected.push_back("text " + std::to_string(i));
    EXPECT_EQ(pick.nearbyText, expected);
}

TEST(BrowserMessageDecode, PickCutsNearbyTextsToTwoThousandCharactersNeverInsideOne) {
    struct Case {
        const char* name;
        std::string unit;  // one user-perceived character
    };
    const Case cases[] = {
        {"ascii", "a"},
        {"two-byte letter", "\xC3\xA9"},
        {"e with combining accent", "e\xCC\x81"},
        {"family emoji of seven code points",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
        {"flag of two regional indicators", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
    };
    for (const Case& c : cases) {
        nlohmann::json message = {{"type", "pick"},
                                  {"id", "r1"},
                                  {"nearbyText", {repeat(c.unit, 2500), repeat(c.unit, 2000)}}};
        PickRequest pick = pickOf(BrowserMessage::decode(message.dump()));
        ASSERT_EQ(pick.nearbyText.size(), 2u) << c.name;
        EXPECT_EQ(pick.nearbyText[0], repeat(c.unit, 2000)) << c.name;
        EXPECT_EQ(pick.nearbyText[1], repeat(c.unit, 2000)) << c.name;
    }
}

TEST(BrowserMessageDecode, PickWithoutClickedAtHasNone) {
    EXPECT_EQ(pickOf(BrowserMessage::decode(R"({"type":"pick","id":"r1"})")).clickedAt, std::nullopt);
    EXPECT_EQ(pickOf(BrowserMessage::decode(R"({"type":"pick","id":"r1","clickedAt":"5"})")).clickedAt, std::nullopt);
    EXPECT_EQ(pickOf(BrowserMessage::decode(R"({"type":"pick","id":"r1","clickedAt":12})")).clickedAt, 12.0);
}

TEST(BrowserMessageDecode, NestingDeeperThanSixtyFourLevelsIsRefused) {
    auto nested = [](int depth) {
        return R"({"type":"hello","x":)" + repeat("[", static_cast<std::size_t>(depth)) +
               repeat("]", static_cast<std::size_t>(depth)) + "}";
    };
    EXPECT_TRUE(BrowserMessage::decode(nested(10)));
    EXPECT_FALSE(BrowserMessage::decode(nested(200000)));
    EXPECT_FALSE(FrameEnvelope::decode(nested(200000)));
}

TEST(PickRequest, ClickedAtConvertsToMillisecondsOnlyWithinRange) {
    struct Case {
        std::optional<double> clickedAt;
        std::optional<std::int64_t> milliseconds;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt}, {1700000000123.9, 1700000000123}, {-5.5, -5},
        {9.3e18, std::nullopt},       {-9.3e18, std::nullopt},          {1e308 * 10, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) {
        PickRequest request;
        request.clickedAt = c.clickedAt;
        EXPECT_EQ(request.clickedAtMilliseconds(), c.milliseconds) << (c.clickedAt ? *c.clickedAt : 0.0);
    }
    // A number too large for a double arrives as infinity and is still refused.
    PickRequest huge = pickOf(BrowserMessage::decode(R"({"type":"pick","id":"r1","clickedAt":1e400})"));
    EXPECT_EQ(huge.clickedAtMilliseconds(), std::nullopt);
}

TEST(PickRequest, SiteNameIsTheOriginsHost) {
    struct Case {
        const char* origin;
        const char* siteName;
    };
    const Case cases[] = {
        {"https://example.com", "example.com"},
        {"https://upload.example.org:8443", "upload.example.org"},
        {"http://user:secret@example.net/path?q=1", "example.net"},
        {"http://[::1]:8080", "::1"},
        {"https://b%C3%BCcher.de",
         "b\xC3\xBC"
         "cher.de"},
        {"", "this site"},
        {"not a url", "this site"},
        {"file:///Users/me/page.html", "this site"},
        {"about:blank", "this site"},
        {"https://", "this site"},
    };
    for (const Case& c : cases) {
        PickRequest request;
        request.origin = c.origin;
        EXPECT_EQ(request.siteName(), c.siteName) << c.origin;
    }
}

TEST(FrameEnvelopeDecode, ReadsTypeIdAndVersion) {
    struct Case {
        const char* payload;
        std::optional<FrameEnvelope> envelope;
    };
    const Case cases[] = {
        {R"({"type":"pick","id":"r1","v":1})", FrameEnvelope{"pick", "r1", 1}},
        {R"({"type":"pick","id":"r1","v":null})", FrameEnvelope{"pick", "r1", std::nullopt}},
        {R"({"type":"chunk","id":"","data":"AAAA"})", FrameEnvelope{"chunk", "", std::nullopt}},
        {R"({"type":"status","id":null})", FrameEnvelope{"status", std::nullopt, std::nullopt}},
        {R"({"type":"pick","id":5})", std::nullopt},
        {R"({"type":"pick","v":"1"})", std::nullopt},
        {R"({"type":"pick","v":1.5})", std::nullopt},
        {R"({"type":"pick","v":2})", std::nullopt},
        {R"({"id":"r1"})", std::nullopt},
        {"[]", std::nullopt},
        {"", std::nullopt},
        // Only the top level counts, and a repeated member counts as its last value.
        {R"({"type":"hello","type":"pick"})", FrameEnvelope{"pick", std::nullopt, std::nullopt}},
        {R"({"type":"pick","id":"r","v":1,"type":5})", std::nullopt},
        {R"({"type":"pick","id":"x","inner":{"id":5,"v":9,"type":[]}})", FrameEnvelope{"pick", "x", std::nullopt}},
        {R"({"type":{"type":"pick"}})", std::nullopt},
        {R"({"type":"pick","id":["a"]})", std::nullopt},
        {R"({"type":"pick","v":true})", std::nullopt},
        {R"({"type":"pick","v":1.0})", FrameEnvelope{"pick", std::nullopt, 1}},
        {R"({"type":"pick","v":1e0})", FrameEnvelope{"pick", std::nullopt, 1}},
        {R"({"type":"pick","v":9223372036854775809})", std::nullopt},
        {R"({"type":"pick"} {})", std::nullopt},
        {R"({"type":"pick")", std::nullopt},
        {R"("pick")", std::nullopt},
        {"{\"type\":\"pi\xff"
         "ck\"}",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameEnvelope::decode(c.payload), c.envelope) << c.payload;
    }
}

TEST(FrameEnvelopeDecode, ReadsTheEnvelopeOfAFrameOfManyMegabytes) {
    std::string payload = R"({"v":1,"type":"chunk","id":"r1","file":0,"data":")" + repeat("A", 5'000'000) + R"("})";
    EXPECT_EQ(FrameEnvelope::decode(payload), (FrameEnvelope{"chunk", "r1", 1}));
}

TEST(FrameBuilders, WriteCompactSortedJsonWithUnescapedSlashes) {
    struct Case {
        std::string built;
        const char* expected;
    };
    const Case cases[] = {
        {statusFrame("1.2", true, false), R"({"app":"1.2","paused":false,"ready":true,"type":"status","v":1})"},
        {statusFrame(std::nullopt, false, false), R"({"app":null,"paused":false,"ready":false,"type":"status","v":1})"},
        {errorFrame("a/b", BridgeError::tooLarge), R"({"id":"a/b","reason":"tooLarge","type":"error","v":1})"},
        {errorFrame("r1", BridgeError::unavailable), R"({"id":"r1","reason":"unavailable","type":"error","v":1})"},
        {openedFrame("r1"), R"({"id":"r1","type":"opened","v":1})"},
        {cancelFrame("r1"), R"({"id":"r1","type":"cancel","v":1})"},
        {endFrame("r\"1"), R"({"id":"r\"1","type":"end","v":1})"},
        {resultFrame("r1", {}), R"({"files":[],"id":"r1","type":"result","v":1})"},
        {resultFrame("r1", {{"photo.jpg", "image/jpeg", 123}, {"doc.pdf", "application/pdf", 0}}),
         R"({"files":[{"name":"photo.jpg","size":123,"type":"image/jpeg"},)"
         R"({"name":"doc.pdf","size":0,"type":"application/pdf"}],"id":"r1","type":"result","v":1})"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(FrameBuilders, ChunkFrameIsTheSevenPiecesInOrder) {
    EXPECT_EQ(chunkFrame("r1", 0, "AAEC"), R"({"v":1,"type":"chunk","id":"r1","file":0,"data":"AAEC"})");
    EXPECT_EQ(chunkFrame("a/b", 12, ""), R"({"v":1,"type":"chunk","id":"a/b","file":12,"data":""})");
    EXPECT_EQ(chunkFrame("say \"hi\"", 3, "QQ=="),
              R"({"v":1,"type":"chunk","id":"say \"hi\"","file":3,"data":"QQ=="})");
    // The hand-built frame is still JSON any reader accepts.
    auto parsed = nlohmann::json::parse(chunkFrame("x\\y", 2, "QUJD"));
    EXPECT_EQ(parsed["id"], "x\\y");
    EXPECT_EQ(parsed["file"], 2);
}

TEST(FrameBuilders, FileNamesThatAreNotUtf8StillGiveAFrame) {
    std::string frame = resultFrame("r1", {{"bad\xff.jpg", "image/jpeg", 1}});
    EXPECT_TRUE(nlohmann::json::accept(frame));
    EXPECT_NE(frame.find("bad\xEF\xBF\xBD.jpg"), std::string::npos);
}

TEST(BridgeErrorRawValues, RoundTrip) {
    for (BridgeError error : {BridgeError::unavailable, BridgeError::busy, BridgeError::paused, BridgeError::tooLarge,
                              BridgeError::failed}) {
        EXPECT_EQ(fromRaw<BridgeError>(rawValue(error)), error);
    }
    EXPECT_EQ(rawValue(BridgeError::tooLarge), "tooLarge");
    EXPECT_EQ(fromRaw<BridgeError>("TooLarge"), std::nullopt);
}

}  // namespace
}  // namespace vandrel
