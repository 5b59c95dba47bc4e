// A card pulled out while tumbleload-cli refills it: one line says so, its bar never shows more
// than what landed, and the next device is refilled in full.
#include "CliFixture.h"
#include "ForwardingServices.h"
#include "Tmpfs.h"
#include "base/Text.h"
#include "cli/CommandLine.h"
#include "cli/Refill.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace tl {
namespace {

namespace fs = std::filesystem;

// Checks what a refill reports when the card on E: is pulled out, or fills up, part of the way
// through. The first test runs the real program as a child over a small pipe and detaches the card
// once a copy has been announced, so the number of landed files varies and is taken from the
// output. The second calls RefillOnce in this process, with FailingServices stepping in after
// exactly three copies, and reads the progress bars back from a temporary file. Both enlarge the
// library with AddSongs before refilling, and both use the card on F: to show that the next device
// still gets everything.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Long names make long lines, so that a child writing to a small pipe cannot run far ahead of
// what the test has read.
void AddSongs(test::CliDrives& d, int count) {
    // Numbering starts at 100 so that the names keep one width. A name is 5 + 3 + 1 + 230 + 4 =
    // 243 bytes, still under the 255 that common Linux file systems allow.
    for (int i = 0; i < count; ++i) {
        const std::string name =
            "song " + std::to_string(100 + i) + " " + std::string(230, 'x') + ".mp3";
        d.drives.temp().writeFile("drive-C/lib/" + name,
                                  std::string(1000, static_cast<char>('a' + i % 26)));
    }
}

TEST(CardPulledOut, TheCommandLineSaysSoOnceAndRefillsTheNextDevice) {
    test::CliDrives d;
    fs::remove_all(d.walkman()); // so that nothing is left where the card was
    test::Tmpfs walkman(d.drives.root('E'), 1024 * 1024);
    if (!walkman.mounted())
        GTEST_SKIP() << walkman.why();
    // The fixture made this folder before the mount, so it has to be made again on the card
    // itself. A folder left under the mount point would reappear after the detach and take further
    // copies.
    fs::create_directories(d.walkman());
    AddSongs(d, 90);
    const int songs = 95; // with the fixture's five

    // A line of the form "  copied E:\Music\" plus a long name is over 260 bytes, so a pipe of
    // 4096 bytes holds about 15 of them. The child then blocks on its output long before the 95th
    // copy.
    test::RunningCli cli({"--settings", d.ini().string(), "--run"}, 4096);
    ASSERT_TRUE(cli.waitFor("  copied E:\\Music\\"));
    ASSERT_TRUE(walkman.detach());
    // No line is expected to hold this character, so the call reads until the child closes its
    // output, and its false result needs no check.
    cli.waitFor("\x01"); // to the end of the output
    // Signal 0 delivers nothing, so the child ends by itself and this gives its own exit code.
    const int code = cli.stop(0);
    const std::string& out = cli.output();

    EXPECT_EQ(code, cli::ExitFailures) << out;
    const size_t landed = Count(out, "  copied E:\\Music\\");
    EXPECT_GE(landed, 1u);
    EXPECT_LT(landed, static_cast<size_t>(songs)) << "every copy landed before the card went";
    const std::string removed = "the device was removed after " + std::to_string(landed) + " of " +
                                std::to_string(songs) + " files\n";
    // With 12 copies announced, the line must read "after 12 of 95 files". The count in the
    // message therefore has to agree with the copies listed before it.
    EXPECT_EQ(Count(out, "Walkman: " + removed), 1u) << out;
    EXPECT_EQ(Count(out, "  failed: E:\\Music: " + removed), 1u) << out;
    // The removal is one failure for the whole device, and the files that were still to come get
    // no line of their own.
    EXPECT_EQ(Count(out, "failed:"), 1u) << out;
    EXPECT_EQ(Count(out, "1 failure."), 1u) << out;
    EXPECT_EQ(out.find("Walkman: done"), std::string::npos) << out;
    EXPECT_EQ(out.find("100%"), std::string::npos) << out;
    EXPECT_NE(
        out.find("Card (F:\\Card): deleted 0 files, copied " + std::to_string(songs) + " files"),
        std::string::npos)
        << out;
    EXPECT_EQ(test::CliDrives::filesIn(d.card()).size(), static_cast<size_t>(songs));
    // With the card detached, this path shows the folder beneath it, where a copy made too late
    // would have ended up.
    EXPECT_TRUE(test::EntriesOf(d.drives.root('E')).empty());
}

// Once `after` copies have landed on the card, pulls it out, or makes every later copy onto it
// fail as a full card does.
class FailingServices : public test::ForwardingServices {
public:
    FailingServices(Services& inner, test::Tmpfs& card, int after, bool pull)
        : ForwardingServices(inner), m_card(card), m_after(after), m_pull(pull) {}
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        // Once m_after is 0 it stays there, so later copies onto E: fail here without reaching the
        // real services, whether or not the card was pulled.
        if (destFolder[0] == u'E' && m_after == 0)
            return Error{std::make_error_code(std::errc::no_space_on_device), destFolder};
        auto copied = m_inner.CopyFileWith(source, destFolder, rules);
        // The order of the conditions matters: only a successful copy onto E: counts down, and it
        // does so before m_pull is looked at, so both modes stop after the same copy. Starting
        // from 3, the third copy brings it to 0.
        if (copied && destFolder[0] == u'E' && --m_after == 0 && m_pull)
            m_card.detach();
        return copied;
    }

private:
    test::Tmpfs& m_card;
    int m_after;
    bool m_pull;
};

TEST(CardPulledOut, ABarOnATerminalShowsOnlyWhatLanded) {
    for (const bool pull : {true, false}) {
        SCOPED_TRACE(pull ? "the card pulled out" : "the card full");
        test::CliDrives d;
        fs::remove_all(d.walkman());
        test::Tmpfs walkman(d.drives.root('E'), 1024 * 1024);
        if (!walkman.mounted())
            GTEST_SKIP() << walkman.why();
        fs::create_directories(d.walkman());
        AddSongs(d, 15);
        FailingServices services(d.drives.services(), walkman, 3, pull);
        SetParState state;
        ASSERT_EQ(cli::LoadForCommandLine(state, services, u"C:\\tumbleload.ini", stderr),
                  cli::SettingsLoad::Loaded);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);

        const cli::RefillResult result = cli::RefillOnce(state, services, {out, stderr, true, {}});
        std::fflush(out);
        std::rewind(out);
        std::string shown;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            shown.append(buffer, n);
        std::fclose(out);

        // The library holds 15 + 5 = 20 songs and 3 land. A full card fails for each of the other
        // 17, while a removed one is reported once.
        ASSERT_EQ(result.report.failures.size(), pull ? 1u : 17u);
        if (pull) {
            EXPECT_EQ(result.report.failures[0].reason,
                      u"the device was removed after 3 of 20 files");
        }
        // Each drawing of a bar begins at the line's start.
        size_t walkmanBars = 0, cardFull = 0;
        std::string last;
        // The marker is four bytes long (carriage return, escape, bracket, K), hence the at + 4.
        // The last drawing has no marker after it and takes the rest of the text.
        for (size_t at = shown.find("\r\x1b[K"); at != std::string::npos;) {
            const size_t next = shown.find("\r\x1b[K", at + 1);
            const std::string bar =
                shown.substr(at + 4, next == std::string::npos ? next : next - at - 4);
            if (bar.starts_with("Walkman  COPY")) {
                ++walkmanBars;
                EXPECT_EQ(bar.find("100%"), std::string::npos) << bar;
                last = bar;
            }
            if (bar.starts_with("Card  COPY") && bar.find("100%  20/20 files") != std::string::npos)
                ++cardFull;
            at = next;
        }
        // Without at least one drawing, the checks inside the loop would pass with nothing looked
        // at.
        EXPECT_GT(walkmanBars, 0u);
        // The last drawing has to stay at the three files that landed, and must not move on with
        // the copies that failed.
        EXPECT_NE(last.find("%  3/20 files"), std::string::npos) << last;
        EXPECT_EQ(last.find("left"), std::string::npos) << last;
        EXPECT_GT(cardFull, 0u) << shown;
        EXPECT_EQ(Count(shown, "Walkman: the device was removed after 3 of 20 files\n"),
                  pull ? 1u : 0u)
            << shown;
    }
}

} // namespace
} // namespace tl
