// The archive stream's read cache: every read, seek and position of a stream
// opened for reading must be exactly what the C library's own stream gives
// for the same calls, across buffer fills, backward seeks and the file's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/stream.h"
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
    void RunBoth(const Bytes& contents, const std::vector<Step>& steps, const std::string& name) {
        std::string path = archtest::JoinPath(dir_, name);
        ASSERT_TRUE(archtest::WriteWholeFile(path, contents));
        FILE* cached = OpenShared(path.c_str(), "rb", 1);
        FILE* plain = std::fopen(Slashed(path).c_str(), "rb");
        if (cached != nullptr && plain != nullptr) CompareSteps(cached, plain, steps);
        EXPECT_NE(cached, nullptr);
        EXPECT_NE(plain, nullptr);
        CloseStream(cached);
        if (plain != nullptr) std::fclose(plain);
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

}  // namespace
