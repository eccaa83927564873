// How a media name chooses the local file or the network, for names that are not network
// addresses (the network side has its own tests against a station on loopback).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input/MediaSource.h"
#include "platform/File.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

// Opens name and reads up to 16 bytes; false when the first read fails.
bool FirstRead(const char* name, std::string* bytes)
{
    auto source = std::make_unique<MediaSource>();
    source->Open(name, nullptr, true);
    char data[16] = {};
    uint32_t delivered = 0;
    bool ok = source->Read(data, sizeof data, &delivered) != 0;
    EXPECT_TRUE(source->IsLocal()) << (name != nullptr ? name : "(null)");
    source->Close();
    bytes->assign(data, delivered);
    return ok;
}

TEST(MediaSourceLocal, ShortAndOddNamesAreLocalPaths)
{
    media::TempDir dir;
    ASSERT_TRUE(media::WriteFile(dir.File("a.mp3"), {'s', 'h', 'o', 'r', 't'}));
    ASSERT_TRUE(media::WriteFile(dir.File("http:"), {'c', 'o', 'l', 'o', 'n'}));
    ASSERT_TRUE(media::WriteFile(dir.File("song.mp3"), {'l', 'o', 'n', 'g'}));
    std::vector<char> saved(4096);
    ASSERT_NE(getcwd(saved.data(), saved.size()), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    struct Case {
        const char* name;
        bool opens;
        const char* bytes;
    } cases[] = {
        {"a.mp3", true, "short"},     // five characters: a file like any other
        {"http:", true, "colon"},     // too short for an address, so a path
        {"song.mp3", true, "long"},
        {"b.mp3", false, ""},         // no such file
        {"ftp://host/a.mp3", false, ""},  // another scheme is a path that does not exist
        {"list.pls", false, ""},  // a medium, not a playlist: a path like any other
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        std::string bytes;
        EXPECT_EQ(FirstRead(c.name, &bytes), c.opens) << (c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(bytes, c.bytes) << (c.name != nullptr ? c.name : "(null)");
    }
    ASSERT_EQ(chdir(saved.data()), 0);
}

// https: names are fetched as http: ones are, and a playlist on disk is the receiver's to read:
// both open the network part, whose receiver here finds nothing and ends.
TEST(MediaSourceNetwork, HttpsNamesAndPlaylistsOnDiskOpenTheNetworkPart)
{
    media::TempDir dir;
    const struct {
        std::string name;
        bool directMedia;
    } cases[] = {
        {"https://127.0.0.1:9/a.mp3", true}, {"HTTPS:x", false},       {dir.File("missing.pls"), false},
        {dir.File("missing.M3U8"), false},   {"a.m3u", false},
    };
    for (const auto& c : cases) {
        const std::string& name = c.name;
        auto source = std::make_unique<MediaSource>();
        source->Open(name.c_str(), nullptr, c.directMedia);
        EXPECT_FALSE(source->IsLocal()) << name;
        char data[16];
        uint32_t delivered = 0;
        EXPECT_EQ(source->Read(data, sizeof data, &delivered), 0) << name;
        EXPECT_EQ(delivered, 0u) << name;
        source->Close();
    }
}

// Only a regular file is a local medium; anything else is refused at the open, without blocking
// on a FIFO that nobody writes and without reading a device that never ends. The stdio open of the
// Ogg Vorbis reader makes the same check.
TEST(MediaSourceLocal, OnlyRegularFilesOpen)
{
    media::TempDir dir;
    ASSERT_TRUE(media::WriteFile(dir.File("song.mp3"), {'s', 'o', 'n', 'g'}));
    ASSERT_EQ(symlink(dir.File("song.mp3").c_str(), dir.File("link.mp3").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo.mp3").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.File("folder.mp3").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.File("zero.mp3").c_str()), 0);

    struct Case {
        std::string name;
        bool opens;
    } cases[] = {
        {dir.File("song.mp3"), true},
        {dir.File("link.mp3"), true},  // a symlink to a regular file is that file
        {dir.File("fifo.mp3"), false},
        {dir.File("folder.mp3"), false},
        {dir.File("zero.mp3"), false},  // a device behind a symlink
        {"/dev/null", false},
    };
    for (const Case& c : cases) {
        std::string bytes;
        EXPECT_EQ(FirstRead(c.name.c_str(), &bytes), c.opens) << c.name;
        EXPECT_EQ(bytes, c.opens ? "song" : "") << c.name;

        std::FILE* stream = platform::OpenStreamForReading(c.name.c_str());
        EXPECT_EQ(stream != nullptr, c.opens) << "stdio: " << c.name;
        if (stream != nullptr) {
            char data[16] = {};
            EXPECT_EQ(std::string(data, std::fread(data, 1, sizeof data, stream)), "song") << c.name;
            std::fclose(stream);
        }
    }
}

}  // namespace
