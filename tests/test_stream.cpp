// The archive stream's read cache: every read, seek and position of a stream
// opened for reading must be exactly what the C library's own stream gives
// for the same calls, across buffer fills, backward seeks and the file's end,
// both with the file mapped whole and through the cache's own buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "archive/stream.h"
#include "platform/os.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

using archtest::Bytes;

// The C library takes forward slashes on every system.
std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

enum class Op { kRead, kSeekSet, kSeekCur, kSeekEnd };

struct Step {
    Op op;
    int32_t value;  // bytes to read, or the seek offset
};

class StreamCacheTest : public archtest::TempFolderTest {
protected:
    // Runs the steps on the cached stream and on a plain one of the same file
    // and compares every result, byte and position.
    // Both with the file mapped and read through the buffer.
    void RunBoth(const Bytes& contents, const std::vector<Step>& steps, const std::string& name) {
        std::string path = archtest::JoinPath(dir_, name);
        ASSERT_TRUE(archtest::WriteWholeFile(path, contents));
        for (bool mapped : {true, false}) {
            SCOPED_TRACE(mapped ? "mapped" : "buffered");
            AllowStreamMapping(mapped);
            FILE* cached = OpenShared(path.c_str(), "rb", 1);
            FILE* plain = std::fopen(Slashed(path).c_str(), "rb");
            if (cached != nullptr && plain != nullptr) CompareSteps(cached, plain, steps);
            EXPECT_NE(cached, nullptr);
            EXPECT_NE(plain, nullptr);
            CloseStream(cached);
            if (plain != nullptr) std::fclose(plain);
        }
        AllowStreamMapping(true);
    }

    void CompareSteps(FILE* cached, FILE* plain, const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); i++) {
            const Step& s = steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            if (s.op == Op::kRead) {
                std::vector<uint8_t> a(static_cast<size_t>(s.value)), b(a.size());
                size_t gotA = ReadBytes(cached, a.data(), a.size());
                size_t gotB = std::fread(b.data(), 1, b.size(), plain);
                ASSERT_EQ(gotA, gotB);
                a.resize(gotA);
                b.resize(gotB);
                ASSERT_EQ(a, b);
            } else {
                int origin = s.op == Op::kSeekSet   ? kSeekFromStart
                             : s.op == Op::kSeekCur ? kSeekFromCurrent
                                                    : kSeekFromEnd;
                int32_t before = StreamPosition(cached);
                int rcA = SeekStream(cached, s.value, origin);
                int rcB = std::fseek(plain, s.value, origin);
                ASSERT_EQ(rcA == 0, rcB == 0);
                if (rcA != 0) {
                    // A failed seek leaves the position alone. Some C
                    // libraries move theirs anyway; it is put back.
                    ASSERT_EQ(StreamPosition(cached), before);
                    std::fseek(plain, before, SEEK_SET);
                }
            }
            ASSERT_EQ(StreamPosition(cached), static_cast<int32_t>(std::ftell(plain)));
        }
    }
};

Bytes Pattern(size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return out;
}

TEST_F(StreamCacheTest, KnownWalksMatchTheLibraryStream) {
    const int32_t kBig = 200000;  // three buffer fills and a part
    const std::vector<std::vector<Step>> walks = {
        // Header reads, a step back to verify, a skip to the next block.
        {{Op::kRead, 7},
         {Op::kSeekSet, 2},
         {Op::kRead, 5},
         {Op::kSeekSet, 7},
         {Op::kRead, 30},
         {Op::kSeekCur, 900}},
        // Reads across every buffer boundary, then back to the start.
        {{Op::kRead, 65535}, {Op::kRead, 2}, {Op::kRead, 70000}, {Op::kSeekSet, 0}, {Op::kRead, 131073}},
        // The end: a read that runs out, seeks past the end and from it.
        {{Op::kSeekEnd, -10},
         {Op::kRead, 20},
         {Op::kRead, 5},
         {Op::kSeekEnd, 0},
         {Op::kSeekSet, kBig + 50},
         {Op::kRead, 4},
         {Op::kSeekCur, -60},
         {Op::kRead, 100}},
        // Seeks before the start fail and leave the position alone.
        {{Op::kRead, 40},
         {Op::kSeekCur, -41},
         {Op::kRead, 3},
         {Op::kSeekSet, 100},
         {Op::kSeekEnd, -kBig - 1},
         {Op::kRead, 8}},
    };
    Bytes data = Pattern(static_cast<size_t>(kBig));
    for (size_t w = 0; w < walks.size(); w++) {
        SCOPED_TRACE("walk " + std::to_string(w));
        RunBoth(data, walks[w], "walk" + std::to_string(w) + ".bin");
    }
}

TEST_F(StreamCacheTest, RandomWalksMatchTheLibraryStream) {
    Bytes data = Pattern(150001);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int walk = 0; walk < 20; walk++) {
        std::vector<Step> steps;
        for (int i = 0; i < 200; i++) {
            switch (next(4)) {
                case 0:
                    steps.push_back({Op::kRead, static_cast<int32_t>(next(next(2) ? 80000 : 64))});
                    break;
                case 1:
                    steps.push_back({Op::kSeekSet, static_cast<int32_t>(next(160000))});
                    break;
                case 2:
                    steps.push_back({Op::kSeekCur, static_cast<int32_t>(next(20000)) - 10000});
                    break;
                default:
                    steps.push_back({Op::kSeekEnd, -static_cast<int32_t>(next(1000))});
                    break;
            }
        }
        SCOPED_TRACE("random walk " + std::to_string(walk));
        RunBoth(data, steps, "random" + std::to_string(walk) + ".bin");
    }
}

TEST_F(StreamCacheTest, EveryCacheInUseFallsBackToTheLibrary) {
    std::string path = archtest::JoinPath(dir_, "many.bin");
    Bytes data = Pattern(1000);
    ASSERT_TRUE(archtest::WriteWholeFile(path, data));
    std::vector<FILE*> streams;
    for (int i = 0; i < 8; i++) {
        FILE* f = OpenShared(path.c_str(), "rb", 1);
        ASSERT_NE(f, nullptr);
        streams.push_back(f);
    }
    for (size_t i = 0; i < streams.size(); i++) {
        uint8_t b[3] = {};
        ASSERT_EQ(SeekStream(streams[i], static_cast<int32_t>(i * 10), kSeekFromStart), 0);
        ASSERT_EQ(ReadBytes(streams[i], b, 3), 3u);
        EXPECT_EQ(b[0], data[i * 10]);
        EXPECT_EQ(StreamPosition(streams[i]), static_cast<int32_t>(i * 10 + 3));
    }
    for (FILE* f : streams) CloseStream(f);
}

// A view holds exactly the file's bytes; an empty file and a folder give none,
// and their streams read through the buffer.
TEST_F(StreamCacheTest, MappedViewsHoldTheFileOrNothing) {
    struct Case {
        const char* name;
        size_t size;  // bytes written to the file
        bool folder;
        bool mapped;
    };
    const Case cases[] = {
        {"one.bin", 1, false, true},
        {"pages.bin", 100000, false, true},
        {"empty.bin", 0, false, false},
        {"folder", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = archtest::JoinPath(dir_, c.name);
        Bytes data = Pattern(c.size);
        if (c.folder) {
            ASSERT_EQ(OsCreateDirectory(path.c_str()), kOsOk);
        } else {
            ASSERT_TRUE(archtest::WriteWholeFile(path, data));
        }
        FILE* f = std::fopen(Slashed(path).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        size_t size = 12345;
        const uint8_t* view = OsMapFile(f, &size);
        std::fclose(f);  // the view outlives the stream
        EXPECT_EQ(view != nullptr, c.mapped);
        if (view != nullptr) {
            ASSERT_EQ(size, c.size);
            EXPECT_EQ(Bytes(view, view + size), data);
            OsUnmapFile(view, size);
        }
    }
}

#ifndef _WIN32
// A view read past the end of a file that another program cut short ends
// the process with one line that says so and status 1, not a bare SIGBUS.
TEST_F(StreamCacheTest, ViewOfAFileCutShortEndsWithOneLine) {
    std::string path = archtest::JoinPath(dir_, "cut.bin");
    ASSERT_TRUE(archtest::WriteWholeFile(path, Pattern(3 * 65536)));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FILE* f = std::fopen(Slashed(path).c_str(), "rb");
            size_t size = 0;
            const uint8_t* view = f != nullptr ? OsMapFile(f, &size) : nullptr;
            if (view == nullptr || truncate(Slashed(path).c_str(), 100) != 0) std::exit(7);
            unsigned sum = 0;
            for (size_t i = 0; i < size; i += 4096) sum += view[i];
            std::exit(sum == 12345 ? 8 : 9);  // not reached: the last pages are gone
        },
        ::testing::ExitedWithCode(1), "a file being read was cut short by another program");
}

// A stream that cannot be mapped, a device here, reads on through its buffer
// past the fill at which a regular file would be mapped.
TEST_F(StreamCacheTest, UnmappableStreamReadsThroughItsBuffer) {
    FILE* f = OpenShared("/dev/zero", "rb", 1);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> got(200000, 0xAA);
    EXPECT_EQ(ReadBytes(f, got.data(), got.size()), got.size());
    EXPECT_EQ(got, std::vector<uint8_t>(got.size(), 0));
    EXPECT_EQ(StreamPosition(f), 200000);
    CloseStream(f);
}
#endif

}  // namespace
