// The room's notice from the platform's web server: fetched when the table is entered and at
// every notice interval, accepted only when it begins with "<notify>" (in any case), one
// download at a time, and a download that outlives its frame.
#include <gtest/gtest.h>

#include "tests/framework/ClientFixture.h"

namespace {

class NoticeTest : public ClientTest {
protected:
    // Starts the tools with a notice page of this text (none when null).
    bool StartWithNotice(const char* text, const std::string& roomExtra = "", bool silent = false) {
        ToolSetup setup;
        setup.webRoot = files / "pages";
        setup.webSilent = silent;
        setup.tables = DefaultTables(roomExtra);
        std::filesystem::create_directories(files / "pages/notify/game");
        if (text) files.Write("pages/notify/game/1.txt", text);  // the web server serves GBK
        return StartTools(setup);
    }
    bool LogHas(const char* text) { return ClientLog().find(text) != std::string::npos; }
};

TEST_F(NoticeTest, ANoticeIsShownOnEnteringAndAtEveryInterval) {
    ASSERT_TRUE(StartWithNotice(reinterpret_cast<const char*>(u8"<NOTIFY><c=255>通知\r\n")));
    ASSERT_TRUE(Enter(1001));
    ASSERT_TRUE(Until([this] { return ChatView()->notices.size() == 1; }));
    EXPECT_EQ(ChatView()->notices[0], "<NOTIFY><c=255>通知\r\n");
    // The local copy is deleted once it was read.
    EXPECT_FALSE(std::filesystem::exists(ProgramFolderFile("temp/7_1.txt")));
    files.Write("pages/notify/game/1.txt", "<notify>second");
    AdvanceClock(600 * 1000);
    ASSERT_TRUE(Until([this] { return ChatView()->notices.size() == 2; }));
    EXPECT_EQ(ChatView()->notices[1], "<notify>second");
}

TEST_F(NoticeTest, OnlyNoticesThatBeginWithTheTagAreShown) {
    struct Case {
        const char* text;  // null: no page at all
        const char* log;
    };
    const Case cases[] = {
        {"plain text, no tag", "does not begin with <notify>"},
        {"<not", "does not begin with <notify>"},
        {"", "is empty"},
        {nullptr, "download failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? (*c.text ? c.text : "(empty)") : "(missing)");
        EndClient();
        hall.Stop();
        web.Stop();
        server.Stop();
        commandLines.clear();
        std::filesystem::remove(ClientLogPath());
        std::filesystem::remove_all(files / "pages");
        ASSERT_TRUE(StartWithNotice(c.text));
        ASSERT_TRUE(Enter(1001));
        ASSERT_TRUE(Until([&] { return LogHas(c.log); })) << ClientLog();
        Until([] { return false; }, 100);
        EXPECT_TRUE(ChatView()->notices.empty());
    }
}

TEST_F(NoticeTest, AnIntervalOfZeroFetchesOnlyOnEntering) {
    ASSERT_TRUE(StartWithNotice("<notify>once", "NoticeSeconds = 0\n"));
    ASSERT_TRUE(Enter(1001));
    ASSERT_TRUE(Until([this] { return ChatView()->notices.size() == 1; }));
    AdvanceClock(3600 * 1000);
    Until([] { return false; }, 200);
    EXPECT_EQ(ChatView()->notices.size(), 1u);
    EXPECT_FALSE(Frame()->IsNoticeDownloadRunning());
}

TEST_F(NoticeTest, ASilentServerHoldsOneDownloadThatOutlivesTheFrame) {
    ASSERT_TRUE(StartWithNotice("<notify>never", "", true));
    ASSERT_TRUE(Enter(1001));
    ASSERT_TRUE(Frame()->IsNoticeDownloadRunning());
    // The next interval starts no second download while the first still waits.
    AdvanceClock(600 * 1000);
    ASSERT_TRUE(Until([this] { return LogHas("notice download still running"); })) << ClientLog();
    // The frame goes while its download waits; the download then fails (the server is
    // stopped) and finds no frame to tell.
    ASSERT_TRUE(CloseFrame());
    web.Stop();
    ASSERT_TRUE(Until([this] { return LogHas("download failed"); }));
    EXPECT_TRUE(ChatView() == nullptr);
}

}  // namespace
