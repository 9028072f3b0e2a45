#include "config/config_watcher.hpp"

#include "core/main_logger.hpp"
#include "base/unique_fd.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/settings/watcher_steps.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>

namespace quenda {
namespace {

using namespace std::chrono_literals;

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Records what the watcher did: the contents it applied on each reload and the handler calls.
class ConfigWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.Path() / "deployment.json";
        writeFile(file, "first");
        ASSERT_EQ(::pipe(logPipe), 0);
        PlainLoggerInstance().SetOutput(logPipe[1]);
    }
    void TearDown() override {
        watcher.reset();
        PlainLoggerInstance().resetForTest();
        ::close(logPipe[0]);
        ::close(logPipe[1]);
    }

    void start(const std::filesystem::path& watched) {
        auto started = ConfigWatcher::Start(
            watched,
            [watched]() -> Result<nlohmann::json> {
                std::ifstream in(watched);
                std::string text((std::istreambuf_iterator<char>(in)), {});
                if (text.starts_with("broken")) return Fail("bad content");
                return nlohmann::json(text);
            },
            [this](nlohmann::json document) {
                std::lock_guard lock(mutex);
                reads.push_back(document.get<std::string>());
            },
            [this] { ++changes; });
        ASSERT_TRUE(started.has_value()) << started.error().Text();
        watcher = std::move(*started);
    }

    bool readSeen(const std::string& text) {
        std::lock_guard lock(mutex);
        return std::find(reads.begin(), reads.end(), text) != reads.end();
    }

    std::string plainLog() {
        std::string out;
        char buf[4096];
        ::fcntl(logPipe[0], F_SETFL, O_NONBLOCK);
        ssize_t n;
        while ((n = ::read(logPipe[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }

    // Declared first so it outlives the watcher: the watcher's thread reports to it until joined.
    testing::WatcherSteps steps;
    testing::TempDir dir;
    std::filesystem::path file;
    int logPipe[2] = {-1, -1};
    std::unique_ptr<ConfigWatcher> watcher;
    std::mutex mutex;
    std::vector<std::string> reads;
    std::atomic<int> changes{0};
};

TEST_F(ConfigWatcherTest, ReloadsWhenTheFileIsWritten) {
    start(file);
    writeFile(file, "second");
    EXPECT_TRUE(steps.WaitUntil([&] { return readSeen("second"); }));
    EXPECT_GT(changes.load(), 0);
}

TEST_F(ConfigWatcherTest, ReloadsWhenTheFileIsCreatedAgain) {
    start(file);
    writeFile(dir.Path() / "next.tmp", "replaced");
    std::filesystem::rename(dir.Path() / "next.tmp", file);
    EXPECT_TRUE(steps.WaitUntil([&] { return readSeen("replaced"); }));
}

TEST_F(ConfigWatcherTest, ReloadsWhenTheLinkTargetChanges) {
    writeFile(dir.Path() / "a.json", "target a");
    writeFile(dir.Path() / "b.json", "target b");
    auto link = dir.Path() / "linked.json";
    std::filesystem::create_symlink("a.json", link);
    start(link);
    // Swap the link atomically, as configuration managers do.
    std::filesystem::create_symlink("b.json", dir.Path() / "link.tmp");
    std::filesystem::rename(dir.Path() / "link.tmp", link);
    EXPECT_TRUE(steps.WaitUntil([&] { return readSeen("target b"); }));
}

TEST_F(ConfigWatcherTest, FailedReloadIsReportedAndTheHandlerStillRuns) {
    start(file);
    writeFile(file, "broken now");
    // The failure is logged before the handler runs, within the same batch.
    ASSERT_TRUE(steps.WaitUntil([&] { return changes.load() > 0; }));
    EXPECT_NE(plainLog().find("error reading config file: bad content\n"), std::string::npos);
}

TEST_F(ConfigWatcherTest, RemovalEndsWatching) {
    start(file);
    std::filesystem::remove(file);
    // The watcher stops on the removal; a file written anew afterwards is not read.
    ASSERT_TRUE(steps.WaitForEnd());
    writeFile(file, "after removal");
    EXPECT_FALSE(readSeen("after removal"));
}

TEST_F(ConfigWatcherTest, OtherFilesInTheDirectoryAreIgnored) {
    start(file);
    writeFile(dir.Path() / "unrelated.json", "other");
    writeFile(file, "mine");
    EXPECT_TRUE(steps.WaitUntil([&] { return readSeen("mine"); }));
    EXPECT_FALSE(readSeen("other"));
}

// An editor or a tool that truncates the file and writes it again in one open, once or many
// times back to back: the watcher never takes the file while it is empty or half written, and
// reads it again only once it is closed and has been quiet for a short moment. The fake clock
// shows where the watcher is: a write drops the quiet period, each close starts a new one.
TEST_F(ConfigWatcherTest, FileSavedInPlaceIsNeverTakenHalfWritten) {
    testing::FakeClock clock;
    const std::string content = "the whole file";
    writeFile(file, content);
    start(file);
    size_t closes = 0;
    size_t expectedReads = 0;
    auto save = [&](bool lookWhileEmpty) {
        UniqueFd fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        // The watcher handles the truncation while the file is empty and still open.
        if (lookWhileEmpty) {
            ASSERT_TRUE(clock.WaitForNoPendingAlarm());
        }
        ASSERT_EQ(::write(fd.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ++closes;
    };
    auto quietMomentPasses = [&] {
        ASSERT_TRUE(clock.WaitForAlarmsMade(closes));  // every close has been seen
        clock.Advance(100ms);
        ++expectedReads;
        ASSERT_TRUE(steps.WaitUntil([&] {
            std::lock_guard lock(mutex);
            return reads.size() >= expectedReads;
        }));
    };
    for (int round = 0; round < 30 && !readSeen(""); ++round) {
        SCOPED_TRACE(round);
        const bool quietPeriodRuns = clock.PendingAlarms() == 1;
        save(quietPeriodRuns);
        ASSERT_TRUE(clock.WaitForAlarmsMade(closes));
        if (round % 5 == 4) quietMomentPasses();
    }
    // Back to back, with no pause in between: one read of the whole file once all is quiet.
    for (int again = 0; again < 20; ++again) save(false);
    quietMomentPasses();

    std::lock_guard lock(mutex);
    EXPECT_EQ(reads, std::vector<std::string>(expectedReads, content));
}

TEST(ConfigWatcherSetupTest, FailsWhenTheDirectoryCannotBeWatched) {
    auto started = ConfigWatcher::Start(
        "/nonexistent-quenda-dir/deployment.json", [] { return Result<nlohmann::json>(nlohmann::json::object()); },
        [](nlohmann::json) {}, [] {});
    ASSERT_FALSE(started.has_value());
    EXPECT_NE(started.error().Text().find("No such file or directory"), std::string::npos) << started.error().Text();
}

}  // namespace
}  // namespace quenda
