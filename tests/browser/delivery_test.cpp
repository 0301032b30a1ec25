/*
 * Exercises how files are sent to a browser page as JSON frames: a result that announces names and
 * sizes, base64 chunks in file order, then an end, or an error once something fails. The first
 * tests run the streamer with a recorder in place of the socket, which can refuse frames or change
 * a file between two of them. The later ones send through a connection's queue and read the other
 * end of a socket pair, where a failed delivery must also shut the socket down. The outcome comes
 * through a completion callback, so those tests wait on a promise.
 */
#include "browser/delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/base64/base64.h"
#include "browser/bridge_connection.h"
#include "tests/browser/bridge_test_support.h"

namespace vandrel {
namespace {

using nlohmann::json;
using testing::TempFolder;

// sha256sum of a file, computed by the coreutils program.
std::string sha256OfFile(const std::filesystem::path& path) {
    std::string command = "sha256sum '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char digest[65] = {};
    if (pipe) {
        if (std::fread(digest, 1, 64, pipe) != 64) digest[0] = 0;
        ::pclose(pipe);
    }
    return digest;
}

std::string sha256Of(const std::string& bytes, const std::filesystem::path& scratch) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before sha256sum opens it. Truncating lets one scratch path serve many calls.
    std::ofstream(scratch, std::ios::binary | std::ios::trunc) << bytes;
    return sha256OfFile(scratch);
}

std::filesystem::path fileOfBytes(const std::filesystem::path& path, std::size_t size) {
    std::string bytes(size, '\0');
    // The bytes depend only on their index, so the same size gives the same content again. The i /
    // 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 600000 is
    // (64 + 2390) & 0xFF = 150, so swapped or repeated chunks change the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A file of `size` zero bytes that takes no disk space.
std::filesystem::path sparseFile(const std::filesystem::path& path, std::uint64_t size) {
    std::ofstream(path, std::ios::binary).flush();
    std::filesystem::resize_file(path, size);
    return path;
}

DeliveryFile deliveryFile(const std::filesystem::path& path) {
    return {path.filename().string(), mimeTypeForFileName(path.filename().string()), path};
}

// Records every frame; `acceptFrames` says how many frames may be written.
struct RecordingEmit {
    std::vector<json> frames;
    // Counts frames over the recorder's whole life; at the limit the emit returns false, as a
    // failed write would, and the frame is not recorded.
    std::size_t acceptFrames = SIZE_MAX;
    std::function<void(const json&)> onFrame;

    DeliveryStreamer streamer() {
        DeliveryStreamer streamer;
        streamer.emit = [this](std::string_view payload) {
            if (frames.size() >= acceptFrames) return false;
            frames.push_back(json::parse(payload));
            // Runs before the emit returns, so a change made to a file here falls after this frame
            // and before the streamer goes on to the next.
            if (onFrame) onFrame(frames.back());
            return true;
        };
        return streamer;
    }

    std::vector<std::string> types() const {
        std::vector<std::string> types;
        for (const json& frame : frames) types.push_back(frame["type"]);
        return types;
    }
};

TEST(DeliveryStreamer, NoFilesGiveAnEmptyResultThenEnd) {
    RecordingEmit recording;
    EXPECT_TRUE(recording.streamer().stream("r1", {}));
    ASSERT_EQ(recording.types(), (std::vector<std::string>{"result", "end"}));
    EXPECT_EQ(recording.frames[0]["files"], json::array());
    EXPECT_EQ(recording.frames[1], (json{{"id", "r1"}, {"type", "end"}, {"v", 1}}));
}

TEST(DeliveryStreamer, FilesAreChunkedAtSixHundredThousandBytesAndReassembleExactly) {
    TempFolder folder;
    struct Case {
        std::size_t size;
        std::size_t chunks;
    };
    // Chunks are the size divided by 600000, rounded up: an empty file has none, 600001 bytes give
    // 600000 + 1, and 1500000 give 600000 + 600000 + 300000.
    const Case cases[] = {{0, 0}, {1, 1}, {600000, 1}, {600001, 2}, {1500000, 3}};
    std::vector<DeliveryFile> files;
    for (const Case& c : cases) {
        files.push_back(deliveryFile(fileOfBytes(folder.path() / ("f" + std::to_string(c.size) + ".bin"), c.size)));
    }
    RecordingEmit recording;
    ASSERT_TRUE(recording.streamer().stream("r1", files));

    const json& result = recording.frames.front();
    ASSERT_EQ(result["files"].size(), std::size(cases));
    std::vector<std::string> reassembled(std::size(cases));
    std::vector<std::size_t> chunkCounts(std::size(cases));
    std::size_t lastFile = 0;
    for (std::size_t i = 1; i + 1 < recording.frames.size(); ++i) {
        const json& chunk = recording.frames[i];
        ASSERT_EQ(chunk["type"], "chunk");
        std::size_t file = chunk["file"];
        ASSERT_GE(file, lastFile) << "chunks come in file order";
        lastFile = file;
        std::string data = chunk["data"];
        // Base64 turns 3 bytes into 4 characters, so a full chunk of 600000 bytes is exactly
        // 800000.
        EXPECT_LE(data.size(), 800000u);
        // Each chunk is decoded by itself, so its base64 must be complete and not run on into the
        // next.
        reassembled[file] += decodeBase64(data).value();
        ++chunkCounts[file];
    }
    EXPECT_EQ(recording.frames.back()["type"], "end");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(result["files"][i]["size"], cases[i].size);
        EXPECT_EQ(result["files"][i]["name"], files[i].name);
        EXPECT_EQ(chunkCounts[i], cases[i].chunks) << cases[i].size;
        EXPECT_EQ(sha256Of(reassembled[i], folder.path() / "scratch"), sha256OfFile(files[i].location))
            << cases[i].size;
    }
}

TEST(DeliveryStreamer, TotalIsCappedAtFiveHundredTwelveMillionBytes) {
    TempFolder folder;
    std::vector<DeliveryFile> exact = {
        deliveryFile(sparseFile(folder.path() / "a.bin", 200000000)),
        deliveryFile(sparseFile(folder.path() / "b.bin", 200000000)),
        deliveryFile(sparseFile(folder.path() / "c.bin", 112000000)),
    };
    RecordingEmit atCap;
    atCap.acceptFrames = 1;  // the result frame, then stop before streaming half a gigabyte
    // False comes from the refused second frame, not from the cap: the result was announced, and
    // going over the cap gives an error instead.
    EXPECT_FALSE(atCap.streamer().stream("r1", exact));
    ASSERT_EQ(atCap.types(), std::vector<std::string>{"result"});
    EXPECT_EQ(atCap.frames[0]["files"][2]["size"], 112000000);

    std::vector<DeliveryFile> over = exact;
    // Regrows c.bin by one byte to make the total 512000001. Both lists name the same path, so
    // `exact` must not be streamed after this.
    over[2] = deliveryFile(sparseFile(folder.path() / "c.bin", 112000001));
    RecordingEmit overCap;
    EXPECT_FALSE(overCap.streamer().stream("r1", over));
    ASSERT_EQ(overCap.types(), std::vector<std::string>{"error"});
    EXPECT_EQ(overCap.frames[0]["reason"], "tooLarge");
}

TEST(DeliveryStreamer, FilesThatAreNotRegularFailBeforeAnyResultAndCloseEverything) {
    TempFolder folder;
    std::filesystem::path good = fileOfBytes(folder.path() / "good.jpg", 10);
    std::filesystem::create_directories(folder.path() / "folder");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    for (const char* bad : {"folder", "fifo", "missing"}) {
        std::size_t descriptorsBefore = testing::openDescriptorCount();
        RecordingEmit recording;
        // The good file goes first, so any descriptor already opened for it must be released too
        // when the second file is turned down.
        EXPECT_FALSE(recording.streamer().stream("r1", {deliveryFile(good), deliveryFile(folder.path() / bad)}));
        ASSERT_EQ(recording.types(), std::vector<std::string>{"error"}) << bad;
        EXPECT_EQ(recording.frames[0]["reason"], "failed");
        EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore) << bad;
    }
}

TEST(DeliveryStreamer, FileShortenedAfterTheResultFailsAfterTheChunksSent) {
    TempFolder folder;
    std::filesystem::path path = fileOfBytes(folder.path() / "shrinks.bin", 1500000);
    RecordingEmit recording;
    recording.onFrame = [&](const json& frame) {
        // The first chunk has taken 600000 bytes, so only 100000 of the 600000 due in the second
        // remain. That shortfall must give an error, not a smaller chunk.
        if (frame["type"] == "chunk") std::filesystem::resize_file(path, 700000);
    };
    EXPECT_FALSE(recording.streamer().stream("r1", {deliveryFile(path)}));
    EXPECT_EQ(recording.types(), (std::vector<std::string>{"result", "chunk", "error"}));
    EXPECT_EQ(recording.frames.back()["reason"], "failed");
}

TEST(DeliveryStreamer, FileGrowingAfterTheResultIsSentUpToItsAnnouncedSize) {
    TempFolder folder;
    std::filesystem::path path = fileOfBytes(folder.path() / "grows.bin", 1000);
    RecordingEmit recording;
    recording.onFrame = [&](const json& frame) {
        // The file grows to 6000 bytes after 1000 were announced; the page must get just those
        // 1000, as the size in the result cannot be taken back.
        if (frame["type"] == "result") std::ofstream(path, std::ios::app) << std::string(5000, 'x');
    };
    EXPECT_TRUE(recording.streamer().stream("r1", {deliveryFile(path)}));
    ASSERT_EQ(recording.types(), (std::vector<std::string>{"result", "chunk", "end"}));
    EXPECT_EQ(decodeBase64(recording.frames[1]["data"].get<std::string>()).value().size(), 1000u);
}

// A person's own file sent as it is must be the version that was checked, from its first byte to
// its last. Written or replaced before the delivery, it fails before any result; written while its
// chunks go, the page gets "failed" in place of "end". A change of metadata alone is no change.
TEST(DeliveryStreamer, AFileSentAsItIsIsOnlyEverTheVersionThatWasChecked) {
    // Sets both times a minute ahead. Without this, a rewrite in the same clock tick as the first
    // write could leave the modification time unchanged.
    const auto later = [](const std::filesystem::path& file) {
        const timespec then{::time(nullptr) + 60, 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    const auto rewrite = [&](const std::filesystem::path& file) {
        fileOfBytes(file, 1500000);  // the same bytes and size, written again
        later(file);
    };
    struct Case {
        std::string change;
        std::string when;  // "before", or the frame type after which it happens
        std::function<void(const std::filesystem::path&)> make;
        std::vector<std::string> frames;
    };
    // chmod moves the inode's change time but not its modification time or bytes, so the last case
    // must still finish with an end. The rewrite during the chunks is reported only after the
    // third.
    const std::vector<Case> cases = {
        {"written again", "before", rewrite, {"error"}},
        {"replaced",
         "before",
         [](const std::filesystem::path& file) {
             fileOfBytes(file.parent_path() / "new", 1500000);
             std::filesystem::rename(file.parent_path() / "new", file);
         },
         {"error"}},
        {"written again", "chunk", rewrite, {"result", "chunk", "chunk", "chunk", "error"}},
        {"mode changed",
         "chunk",
         [](const auto& file) { ::chmod(file.c_str(), 0600); },
         {"result", "chunk", "chunk", "chunk", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change + " " + c.when);
        TempFolder folder;
        const std::filesystem::path path = fileOfBytes(folder.path() / "photo.jpg", 1500000);
        DeliveryFile file = deliveryFile(path);
        file.checked = currentStamp(path);
        ASSERT_TRUE(file.checked);
        if (c.when == "before") c.make(path);
        RecordingEmit recording;
        bool changed = false;
        recording.onFrame = [&](const json& frame) {
            // Makes the change once, although three chunk frames come; "before" matches no frame
            // type, so in those cases nothing happens here.
            if (changed || frame["type"] != c.when) return;
            c.make(path);
            changed = true;
        };
        EXPECT_EQ(recording.streamer().stream("r1", {file}), c.frames.back() == "end");
        EXPECT_EQ(recording.types(), c.frames);
        if (c.frames.back() == "error") {
            EXPECT_EQ(recording.frames.back()["reason"], "failed");
        }
    }
}

TEST(DeliveryStreamer, FailedWriteEndsTheDeliveryWithoutAnotherFrame) {
    TempFolder folder;
    std::filesystem::path path = fileOfBytes(folder.path() / "a.bin", 2000000);
    std::size_t descriptorsBefore = testing::openDescriptorCount();
    RecordingEmit recording;
    // 2000000 bytes need four chunks, so the refusal comes at the second, with the file only
    // partly read; its descriptor must still be closed.
    recording.acceptFrames = 2;
    EXPECT_FALSE(recording.streamer().stream("r1", {deliveryFile(path)}));
    EXPECT_EQ(recording.types(), (std::vector<std::string>{"result", "chunk"}));
    EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST(MimeTypeForFileName, OwnFormatsThenTheSharedDatabaseThenOctetStream) {
    struct Case {
        const char* name;
        const char* mimeType;
    };
    const Case cases[] = {
        {"photo.jpg", "image/jpeg"},
        {"photo.JPEG", "image/jpeg"},
        {"scan.heic", "image/heic"},
        {"scan.png", "image/png"},
        {"scan.tif", "image/tiff"},
        {"scan.webp", "image/webp"},
        {"doc.pdf", "application/pdf"},
        {"bundle.zip", "application/zip"},
        {"anim.gif", "image/gif"},
        {"notes.txt", "text/plain"},
        {"README", "application/octet-stream"},
        {"archive.unknownextension", "application/octet-stream"},
        {".hidden", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(mimeTypeForFileName(c.name), c.mimeType) << c.name;
}

// ---- deliveries through a connection's write queue, read by a real socket peer ----

struct PeerReader {
    int fd;
    std::vector<json> frames;
    bool endOfStream = false;

    // Reads until `count` frames are in or the stream ends.
    void read(std::size_t count = SIZE_MAX) {
        // `count` is a total, not an increase: after read(2), read(5) takes three more. A read
        // blocks while the peer is silent, so waiting for too many frames hangs the test.
        while (frames.size() < count) {
            FrameRead next = readFrame(fd, FrameCaps::fromApplication);
            if (!next.payload) {
                endOfStream = true;
                return;
            }
            frames.push_back(json::parse(*next.payload));
        }
    }
    std::vector<std::string> types() const {
        std::vector<std::string> types;
        for (const json& frame : frames) types.push_back(frame["type"]);
        return types;
    }
};

class ConnectionDelivery : public ::testing::Test {
protected:
    ConnectionDelivery()
        : connection_(std::make_shared<BridgeConnection>(std::make_shared<FramedSocket>(pair_.take(0)), std::nullopt)) {
    }

    TempFolder folder_;
    // Must be declared before `connection_` and `peer_`, whose initialisers take its descriptors;
    // members are set up in declaration order. take(0) hands that side to the connection's socket.
    testing::SocketPair pair_;
    std::shared_ptr<BridgeConnection> connection_;
    PeerReader peer_{pair_.fds[1], {}, false};
    std::promise<bool> completed_;

    // The callback writes to `completed_` through `this`, so a test must wait for the future
    // before the fixture goes. It may run only once: a second set_value throws.
    std::function<void(bool)> completion() {
        return [this](bool delivered) { completed_.set_value(delivered); };
    }
};

TEST_F(ConnectionDelivery, StatusSentDuringALargeDeliveryArrivesAfterItsEnd) {
    std::filesystem::path big = sparseFile(folder_.path() / "big.bin", 20'000'000);
    connection_->deliver({deliveryFile(big)}, "r1", completion());
    peer_.read(2);  // the delivery is now under way and blocked on the socket
    connection_->send(statusFrame("1.0", true, false));
    // With 600000-byte chunks this is 33 + 1 = 34. The + 1 rounds up, which is right only because
    // 20000000 is not a multiple of the chunk size.
    std::size_t chunks = 20'000'000 / BridgeLimits::chunkBytes + 1;
    peer_.read(1 + chunks + 2);
    std::vector<std::string> types = peer_.types();
    ASSERT_EQ(types.size(), chunks + 3);
    EXPECT_EQ(types[chunks + 1], "end");
    EXPECT_EQ(types[chunks + 2], "status");
    EXPECT_TRUE(completed_.get_future().get());
}

TEST_F(ConnectionDelivery, FileShortenedDuringTheDeliveryEndsWithFailedAndShutsTheSocketDown) {
    // Five full chunks are about 4 MB of base64, more than a socket buffer usually holds, so the
    // connection is still sending when the file is emptied.
    std::filesystem::path path = fileOfBytes(folder_.path() / "a.bin", 5 * BridgeLimits::chunkBytes);
    connection_->deliver({deliveryFile(path)}, "r1", completion());
    peer_.read(1);
    ASSERT_EQ(peer_.types(), std::vector<std::string>{"result"});
    std::filesystem::resize_file(path, 0);
    // Without a count this returns only at the end of the stream, so a connection that kept its
    // socket open would hang here.
    peer_.read();
    EXPECT_TRUE(peer_.endOfStream);
    EXPECT_EQ(peer_.types().back(), "error");
    EXPECT_EQ(peer_.frames.back()["reason"], "failed");
    // A full delivery would be a result, five chunks and an end, seven frames. How many chunks
    // went out before the cut depends on timing, so only the bound is fixed.
    EXPECT_LT(peer_.frames.size(), 7u);
    EXPECT_FALSE(completed_.get_future().get());
}

TEST_F(ConnectionDelivery, FifoFailsPromptlyAndShutsTheSocketDown) {
    ASSERT_EQ(::mkfifo((folder_.path() / "fifo").c_str(), 0600), 0);
    connection_->deliver({deliveryFile(folder_.path() / "fifo")}, "r1", completion());
    peer_.read();
    EXPECT_EQ(peer_.types(), std::vector<std::string>{"error"});
    EXPECT_TRUE(peer_.endOfStream);
    EXPECT_FALSE(completed_.get_future().get());
}

TEST_F(ConnectionDelivery, AnswersAreWrittenInQueueOrder) {
    connection_->sendOpened("r1");
    connection_->sendCancel("r1");
    connection_->sendError("r2", BridgeError::paused);
    connection_->deliver({}, "r3", completion());
    peer_.read(5);
    EXPECT_EQ(peer_.types(), (std::vector<std::string>{"opened", "cancel", "error", "result", "end"}));
    EXPECT_EQ(peer_.frames[2]["reason"], "paused");
    EXPECT_TRUE(completed_.get_future().get());
}

TEST_F(ConnectionDelivery, FailedWriteShutsTheSocketDown) {
    ::shutdown(pair_.fds[1], SHUT_RD);  // the peer stops reading: our writes fail with EPIPE
    connection_->send(statusFrame("1.0", true, false));
    // Queued after a send that fails, this delivery must still complete, with false; a dropped
    // completion would leave get() waiting for ever.
    connection_->deliver({}, "r1", completion());
    EXPECT_FALSE(completed_.get_future().get());
    // Shut down both ways: the peer sees the end of the stream when it writes.
    EXPECT_EQ(::send(pair_.fds[1], "x", 1, MSG_NOSIGNAL), -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST_F(ConnectionDelivery, LastReferenceDroppedInTheCompletionIsSafe) {
    std::promise<void> done;
    auto connection = std::move(connection_);
    BridgeConnection* raw = connection.get();
    // `keep` is a second strong reference, and `mutable` lets the callback reset it. If it is the
    // last one, the connection is destroyed while its own completion is running.
    raw->deliver({}, "r1", [keep = connection, &done](bool) mutable {
        keep.reset();
        done.set_value();
    });
    connection.reset();  // the completion now holds the only reference
    done.get_future().get();
    peer_.read(2);
    EXPECT_EQ(peer_.types(), (std::vector<std::string>{"result", "end"}));
}

}  // namespace
}  // namespace vandrel
