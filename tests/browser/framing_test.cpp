/*
 * Tests frames made of a four-byte length header and a payload, as they are read, written and cut
 * short on real descriptors. The parameterised tests run once over a socket pair and once over a
 * pipe, behind one small wrapper; the rest use sockets alone. Reading tells a clean end between
 * frames from a stream that breaks off inside one, and writing must keep frames whole under
 * threads, interrupts, time limits and a closed peer. Tests that read to the end must close the
 * writing side first, or they would wait for ever.
 */
#include "browser/framing.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <thread>

#include "tests/browser/bridge_test_support.h"

namespace vandrel {
namespace {

using testing::framed;
using testing::header;
using testing::Pipe;
using testing::readToEnd;
using testing::SocketPair;
using testing::writeRaw;

// Both kinds of stream the frames travel on.
enum class Stream { socketPair, pipe };

class FrameStream {
public:
    explicit FrameStream(Stream kind) : kind_(kind) {}
    int readEnd() const { return kind_ == Stream::pipe ? pipe_.fds[0] : pair_.fds[0]; }
    int writeEnd() const { return kind_ == Stream::pipe ? pipe_.fds[1] : pair_.fds[1]; }
    // Closes a pipe's descriptor, but only shuts down writing on a socket, whose descriptor stays
    // open. The reader sees the end of the stream either way.
    void closeWriteEnd() {
        if (kind_ == Stream::pipe) pipe_.closeSide(1);
        else ::shutdown(pair_.fds[1], SHUT_WR);
    }

private:
    Stream kind_;
    Pipe pipe_;
    SocketPair pair_;
};

class FramingOnStream : public ::testing::TestWithParam<Stream> {};

TEST_P(FramingOnStream, StreamEndingAtOnceIsACleanEnd) {
    FrameStream stream(GetParam());
    stream.closeWriteEnd();
    FrameRead read = readFrame(stream.readEnd(), 1024);
    EXPECT_TRUE(read.atCleanEnd());
}

TEST_P(FramingOnStream, StreamEndingInsideTheHeaderIsTruncated) {
    for (std::size_t bytes : {1, 2, 3}) {
        FrameStream stream(GetParam());
        // The header is four bytes, so these prefixes all stop short of a length. One byte is
        // enough to turn a clean end into a truncated one.
        writeRaw(stream.writeEnd(), header(5).substr(0, bytes));
        stream.closeWriteEnd();
        FrameRead read = readFrame(stream.readEnd(), 1024);
        EXPECT_EQ(read.failure, IOFailure::truncated()) << bytes << " header bytes";
        EXPECT_FALSE(read.payload);
    }
}

TEST_P(FramingOnStream, StreamEndingInsideThePayloadIsTruncated) {
    // With "" the stream ends right between header and payload. That is still truncated, not a
    // clean end, because ten bytes were promised.
    for (std::string_view sent : {"", "abcd"}) {
        FrameStream stream(GetParam());
        writeRaw(stream.writeEnd(), header(10) + std::string(sent));
        stream.closeWriteEnd();
        EXPECT_EQ(readFrame(stream.readEnd(), 1024).failure, IOFailure::truncated()) << sent.size();
    }
}

TEST_P(FramingOnStream, EmptyFrameIsFollowedByTheNextOne) {
    FrameStream stream(GetParam());
    writeRaw(stream.writeEnd(), header(0) + framed("{}"));
    stream.closeWriteEnd();
    // An empty payload is a present but empty string, unlike the missing payload of an end or a
    // failure.
    EXPECT_EQ(readFrame(stream.readEnd(), 1024).payload, std::string());
    EXPECT_EQ(readFrame(stream.readEnd(), 1024).payload, std::string("{}"));
    EXPECT_TRUE(readFrame(stream.readEnd(), 1024).atCleanEnd());
}

TEST_P(FramingOnStream, FrameOfExactlyTheCapIsRead) {
    FrameStream stream(GetParam());
    std::string payload(100, 'x');
    std::thread writer([&] { writeRaw(stream.writeEnd(), framed(payload)); });
    FrameRead read = readFrame(stream.readEnd(), payload.size());
    writer.join();
    EXPECT_EQ(read.payload, payload);
}

TEST_P(FramingOnStream, FrameOverTheCapConsumesNothingBeyondTheHeader) {
    FrameStream stream(GetParam());
    std::string payload = "0123456789a";
    writeRaw(stream.writeEnd(), framed(payload));
    stream.closeWriteEnd();
    FrameRead read = readFrame(stream.readEnd(), payload.size() - 1);
    // Eleven bytes against a cap of ten: the failure carries the announced length, and all eleven
    // stay in the stream.
    EXPECT_EQ(read.failure, IOFailure::tooLarge(static_cast<std::uint32_t>(payload.size())));
    EXPECT_EQ(readToEnd(stream.readEnd()), payload);
}

TEST_P(FramingOnStream, PayloadArrivingOneByteAtATimeIsAssembled) {
    FrameStream stream(GetParam());
    std::string bytes = framed("{\"type\":\"hello\"}");
    // 20 separate writes, 4 for the header and 16 for the payload, so the reader must cope with
    // short reads in both parts.
    std::thread writer([&] {
        for (char byte : bytes) {
            writeRaw(stream.writeEnd(), std::string_view(&byte, 1));
            std::this_thread::yield();
        }
    });
    FrameRead read = readFrame(stream.readEnd(), 1024);
    writer.join();
    EXPECT_EQ(read.payload, std::string("{\"type\":\"hello\"}"));
}

TEST_P(FramingOnStream, EmptyPayloadWritesExactlyFourZeroBytes) {
    FrameStream stream(GetParam());
    FrameWriter writer(stream.writeEnd());
    EXPECT_TRUE(writer.writeFrame(""));
    stream.closeWriteEnd();
    EXPECT_EQ(readToEnd(stream.readEnd()), std::string(4, '\0'));
}

// Frames written by two threads through one writer come out whole and in each
// thread's own order.
TEST_P(FramingOnStream, ConcurrentWritersInterleaveOnlyAtFrameBoundaries) {
    FrameStream stream(GetParam());
    FrameWriter writer(stream.writeEnd());
    constexpr int framesPerThread = 1000;
    auto payloadOf = [](char thread, int index) {
        std::string text = std::string(1, thread) + ":" + std::to_string(index) + ":";
        // The filler runs from 0 to 96 * 41 = 3936 bytes, so frame sizes vary. The prefix names
        // the thread and the index, for instance "a:98:" followed by 41 letters, so a torn or
        // reordered frame does not match.
        return text + std::string(static_cast<std::size_t>(index % 97) * 41, thread);
    };
    std::atomic<bool> allWritten = true;
    auto writeAll = [&](char thread) {
        for (int i = 0; i < framesPerThread; ++i) {
            if (!writer.writeFrame(payloadOf(thread, i))) allWritten = false;
        }
    };
    std::thread a(writeAll, 'a');
    std::thread b(writeAll, 'b');

    int next[2] = {0, 0};
    // Reads while both threads still write: about 4 MB in all does not fit the stream's usual
    // buffer, so joining first would deadlock.
    for (int received = 0; received < 2 * framesPerThread; ++received) {
        FrameRead read = readFrame(stream.readEnd(), 1 << 20);
        ASSERT_TRUE(read.payload);
        char thread = (*read.payload)[0];
        ASSERT_TRUE(thread == 'a' || thread == 'b');
        int& expected = next[thread - 'a'];
        ASSERT_EQ(*read.payload, payloadOf(thread, expected));
        ++expected;
    }
    a.join();
    b.join();
    EXPECT_TRUE(allWritten);
}

INSTANTIATE_TEST_SUITE_P(Streams, FramingOnStream, ::testing::Values(Stream::socketPair, Stream::pipe),
                         [](const auto& info) { return info.param == Stream::pipe ? "pipe" : "socketPair"; });

// Must be a real handler, even an empty one: ignoring the signal would interrupt nothing, and its
// default action ends the process.
void ignoreAlarm(int) {}

// An interval timer firing every 100 microseconds interrupts blocked reads and
// writes on both sides; every frame still arrives whole.
TEST(Framing, SignalsEvery100MicrosecondsLoseNoByte) {
    struct sigaction action {};
    action.sa_handler = ignoreAlarm;  // no SA_RESTART: calls fail with EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    // First the repeat interval, then the time to the first alarm, each as seconds and
    // microseconds. The handler has to be in place before the timer starts.
    itimerval every100us{{0, 100}, {0, 100}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every100us, nullptr), 0);

    SocketPair pair;
    constexpr int frames = 200;
    auto payloadOf = [](int index) {
        // Sizes run from 0 for index 0 to 199 * 997 = 198403, below the modulus. Together that is
        // nearly 20 MB, so the two sides have to wait for each other many times.
        std::string payload(static_cast<std::size_t>(index) * 997 % 300000, '\0');
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 31 + index) & 0xFF);
        return payload;
    };
    std::atomic<bool> allWritten = true;
    std::thread writerThread([&] {
        FrameWriter writer(pair.fds[1]);
        for (int i = 0; i < frames; ++i) {
            if (!writer.writeFrame(payloadOf(i))) allWritten = false;
        }
    });
    int intact = 0;
    for (int i = 0; i < frames; ++i) {
        FrameRead read = readFrame(pair.fds[0], 1 << 20);
        if (read.payload && *read.payload == payloadOf(i)) ++intact;
    }
    writerThread.join();

    // The timer stops before the old handler comes back; a late alarm would otherwise meet
    // whatever action was set before.
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    EXPECT_TRUE(allWritten);
    EXPECT_EQ(intact, frames);
}

TEST(Framing, WriteAllOfOneByteWritesOneByte) {
    SocketPair pair;
    EXPECT_EQ(writeAll(pair.fds[1], "A"), std::nullopt);
    ::close(pair.take(1));
    EXPECT_EQ(readToEnd(pair.fds[0]), "A");
}

// With SIGPIPE at its default action a raised signal would kill the test process.
TEST(Framing, WritingToAClosedPeerFailsWithEpipeAndTheProcessSurvives) {
    auto previous = ::signal(SIGPIPE, SIG_DFL);
    SocketPair pair;
    ::close(pair.take(0));
    EXPECT_EQ(writeAll(pair.fds[1], "A"), IOFailure::system(EPIPE));
    FrameWriter writer(pair.fds[1]);
    EXPECT_FALSE(writer.writeFrame("{}"));
    ::signal(SIGPIPE, previous);
}

// The limit is for the whole frame: a peer that takes a few bytes now and then
// (each send() makes progress) or none at all still fails the frame once it is up.
TEST(Framing, AFrameOverItsTimeLimitFailsHoweverThePeerReads) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::size_t bytesPerRead;  // 0: the peer never reads
    };
    for (const Case& c : {Case{"stops reading", 0}, Case{"trickles", 4096}}) {
        SocketPair pair;
        std::atomic<bool> writing = true;
        std::atomic<std::size_t> taken = 0;
        std::thread reader([&] {
            std::string buffer(c.bytesPerRead, '\0');
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (writing && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(20ms);
                if (c.bytesPerRead == 0) continue;
                const ssize_t got = ::recv(pair.fds[0], buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got > 0) taken += static_cast<std::size_t>(got);
            }
        });
        FrameWriter writer(pair.fds[1]);
        // In 300 ms the trickling peer makes about 15 reads, some 60 KB of 2 MB. Each makes room
        // for more, so a limit renewed at every send would not run out.
        writer.setTimeLimit(300ms);
        const std::string frame(2 << 20, 'x');  // at 4 KB every 20 ms, ten seconds of reading
        EXPECT_FALSE(writer.writeFrame(frame)) << c.name;
        writing = false;
        reader.join();
        EXPECT_LT(taken.load(), frame.size() / 2) << c.name;
    }
}

TEST(Framing, ADeliveryDeadlineEndsFramesThatEachFitTheirLimit) {
    using namespace std::chrono_literals;
    SocketPair pair;
    FrameWriter writer(pair.fds[1]);
    writer.setTimeLimit(10s);
    const std::string frame(1 << 20, 'x');
    // The limit alone would allow ten seconds; the deadline comes first and must win. One megabyte
    // with no reader is taken to be more than the socket buffer holds.
    EXPECT_FALSE(writer.writeFrame(frame, FrameWriter::Clock::now() + 200ms)) << "nobody reads";
    EXPECT_FALSE(writer.writeFrame("{}", FrameWriter::Clock::now() - 1ms)) << "a deadline already past";
}

TEST(Framing, ReadLoopHandsOverEveryFrameThenShutsDownThenEndsOnce) {
    struct Case {
        const char* name;
        std::string tail;  // what follows two whole frames
    };
    // All three tails must look the same to the caller: two payloads, then one end. The second
    // promises 50 bytes and brings 3, the third has 2000 against a cap of 1024.
    const Case cases[] = {
        {"clean end", ""},
        {"truncated frame", header(50) + "abc"},
        {"frame over the cap", framed(std::string(2000, 'x'))},
    };
    for (const Case& c : cases) {
        SocketPair pair;
        writeRaw(pair.fds[1], framed("one") + framed("two") + c.tail);
        ::shutdown(pair.fds[1], SHUT_WR);
        FramedSocket socket(pair.take(0));
        std::vector<std::string> events;
        bool shutDownBeforeEnd = false;
        socket.readLoop(
            1024, [&](std::string payload) { events.push_back(payload); },
            [&] {
                events.push_back("end");
                // The peer closed only its writing side, so this send can fail with EPIPE only if
                // our own side is already shut down when the end callback runs.
                shutDownBeforeEnd = ::send(socket.fd(), "x", 1, MSG_NOSIGNAL) < 0 && errno == EPIPE;
            });
        EXPECT_EQ(events, (std::vector<std::string>{"one", "two", "end"})) << c.name;
        EXPECT_TRUE(shutDownBeforeEnd) << c.name;
    }
}

TEST(Framing, FramedSocketClosesItsDescriptorWhenReleased) {
    SocketPair pair;
    int fd = pair.take(0);
    {
        FramedSocket socket(fd);
        socket.shutdown();
        EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "shutting down leaves the descriptor open";
    }
    // F_GETFD fails with EBADF on a closed descriptor. The test opens nothing in between, so the
    // number is not reused.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace vandrel
