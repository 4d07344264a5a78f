// The panels' widgets on their own (under Xvfb): the chair mapper, the chat log's mark-up,
// the face picker, the column list, the flat button, the skinned splitter, the slide-in popup
// and its gradient, the hyperlink label, and the browser's host filter and link handlers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "framework/AdvertBetView.h"
#include "framework/GameChairMapper.h"
#include "framework/web/LinkHtmlCtrl.h"
#include "framework/widgets/ChatRichEdit.h"
#include "framework/widgets/ColumnListCtrl.h"
#include "framework/widgets/FacePickerWnd.h"
#include "framework/widgets/HyperlinkLabel.h"
#include "framework/widgets/SkinButton.h"
#include "framework/widgets/SkinSplitterWnd.h"
#include "framework/widgets/SlidePopupDlg.h"
#include "framework/wire/AdvertHostList.h"
#include "platform/ui/uithread.h"
#include "tests/framework/panels/PanelTestSupport.h"
#include "tests/platform/temp_folder.h"

namespace {

using namespace panels_test;

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tavo::ui::InitUi());
        tavo::ui::ClearQuitForTesting();
        ASSERT_TRUE(host.Open());
    }
    void TearDown() override {
        host.DestroyWindow();
        tavo::ui::PumpPending();
        tavo::ui::ClearQuitForTesting();
    }
    HostWnd host;
};

// --- Chair mapper ---

class CMapperApp : public CPanelTestApp {
public:
    explicit CMapperApp(int chair) {
        SetCommandLine("1|127.0.0.1|101|0|0|1001|0|" + std::to_string(chair) + "|0");
        ParseHallCommandLine();
    }
};

TEST(ChairMapper, PositionsAndChairsAtFourAndThreePlayerTables) {
    {
        CMapperApp app(2);
        CGameChairMapper m;
        // Own chair 2 of 4: the next chair sits at 0, the opposite at 1, the previous at 2.
        const int expected[4] = {1, 2, 3, 0};  // position of chairs 0..3
        for (int chair = 0; chair < 4; ++chair) {
            EXPECT_EQ(m.PositionFromChair(chair), expected[chair]) << chair;
            EXPECT_EQ(m.ChairFromPosition(expected[chair]), chair) << chair;
        }
        EXPECT_EQ(m.ChairFromPosition(4), -1);
        EXPECT_EQ(m.PrevChair(0), 3);
        EXPECT_EQ(m.NextPosition(3), 0);
        EXPECT_EQ(m.PrevPosition(0), 3);
        EXPECT_EQ(m.OppositePosition(3), 1);
    }
    {
        CMapperApp app(0);
        CGameChairMapper m;
        m.SetChairCount(3);
        EXPECT_EQ(m.PositionFromChair(1), 0);
        // Chair 2 is both the previous and the opposite chair: the previous wins.
        EXPECT_EQ(m.PositionFromChair(2), 2);
        EXPECT_EQ(m.ChairFromPosition(1), 2);
        EXPECT_EQ(m.ChairFromPosition(0), 1);
        EXPECT_EQ(m.ChairFromPosition(2), 2);
        EXPECT_EQ(m.PrevChair(0), 2);
        // The positions go round 3 -> 0 -> 2 -> 3, and back.
        EXPECT_EQ(m.NextPosition(3), 0);
        EXPECT_EQ(m.NextPosition(0), 2);
        EXPECT_EQ(m.NextPosition(2), 3);
        EXPECT_EQ(m.PrevPosition(3), 2);
        EXPECT_EQ(m.PrevPosition(2), 0);
        EXPECT_EQ(m.PrevPosition(0), 3);
    }
}

TEST(ChairMapper, SideChairsAndOtherPositions) {
    CMapperApp app(0);
    CGameChairMapper m;
    struct Case {
        int count, chair, a, b;
    };
    const Case cases[] = {{4, 0, 1, 3}, {4, 1, 0, 2}, {4, 2, 1, 3}, {4, 3, 0, 2},   {3, 0, 2, 3},
                          {3, 1, 0, 2}, {3, 2, 0, 3}, {3, 3, 0, 2}, {5, 0, -1, -1}, {4, 7, 9, 9}};
    for (const Case& c : cases) {
        m.SetChairCount(c.count);
        int a = 9, b = 9;
        m.GetSideChairs(c.chair, a, b);
        EXPECT_EQ(a, c.a) << c.count << " " << c.chair;
        EXPECT_EQ(b, c.b) << c.count << " " << c.chair;
    }
    const Case others[] = {{4, 0, 2, 1}, {4, 1, 0, 2}, {4, 2, 0, 1}, {3, 0, 2, 1},
                           {3, 2, 0, 1}, {3, 1, 0, 2}, {4, 3, 9, 9}};
    for (const Case& c : others) {
        m.SetChairCount(c.count);
        int a = 9, b = 9;
        m.GetOtherPositions(c.chair, a, b);
        EXPECT_EQ(a, c.a) << c.count << " " << c.chair;
        EXPECT_EQ(b, c.b) << c.count << " " << c.chair;
    }
}

// --- Chat log and mark-up ---

class ChatLogTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_TRUE(log.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE,
                               CRect(0, 0, 380, 260), &host, 100));
        log.SetDefaultFont();
        for (int n : {7, 12})
            faces.Write(std::to_string(n) + ".bmp", BmpFile(20, 20, RGB(200, 100, 0)));
        log.SetFaceFolder((faces.path() + "/").c_str());
    }
    void TearDown() override {
        log.DestroyWindow();
        WidgetTest::TearDown();
    }
    CString Text() {
        log.SetSel(0, -1);
        return log.GetSelText();
    }
    CHARFORMAT At(long pos) {
        log.SetSel(pos, pos + 1);
        CHARFORMAT cf{};
        cf.cbSize = sizeof(cf);
        log.GetSelectionCharFormat(cf);
        return cf;
    }
    LONG Pictures() {
        IRichEditOle* ole = log.GetIRichEditOle();
        const LONG n = ole->GetObjectCount();
        ole->Release();
        return n;
    }
    void Clear() {
        log.SetSel(0, -1);
        log.ReplaceSel("");
    }
    // The characters of the log's first line, one a position.
    std::vector<CString> FirstLineChars() {
        std::vector<CString> chars;
        const CString text = Text();
        for (int i = 0; i < text.GetLength() && text[i] != '\r';) {
            const int bytes = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
            chars.push_back(text.Mid(i, bytes));
            i += bytes;
        }
        return chars;
    }
    // The top of the row that holds the character at pos.
    int RowOf(long pos) {
        POINTL at{};
        log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), pos);
        return static_cast<int>(at.y);
    }
    CChatRichEdit log;
    TempFolder faces;
};

TEST_F(ChatLogTest, TagsSetTheFormatOfTheRunThatFollows) {
    struct Case {
        const char* markup;
        const char* text;  // what the log shows
        long pos;          // a character of the run looked at
        LONG height;
        COLORREF color;
        const char* face;
        DWORD effects;
    };
    const Case cases[] = {
        // The own chat line: the prefix in the default look, the text coloured, the end default.
        {" 我说: <c=8421440>hello<>\r\n", " 我说: hello\r", 6, 180, 8421440, "宋体", 0},
        {" 我说: <c=8421440>hello<>\r\n", " 我说: hello\r", 1, 180, 0, "宋体", 0},
        {"<c=255,e=b,s=300>big", "big", 1, 300, 255, "宋体", CFE_BOLD},
        // Keys in any order; the first "s=" after a letter is no key.
        {"<xs=300,c=32768>small", "small", 1, 180, 32768, "宋体", 0},
        {"<e=ubi,f=Arial>fmt", "fmt", 0, 180, 0, "Arial", CFE_UNDERLINE | CFE_BOLD | CFE_ITALIC},
        {"<e=qz>none", "none", 0, 180, 0, "宋体", 0},
        // A tag without keys gives the defaults and vanishes.
        {"<notify>news", "news", 0, 180, 0, "宋体", 0},
        {"plain text", "plain text", 3, 180, 0, "宋体", 0},
        // A '<' without '>' is shown.
        {"a<b c", "a<b c", 1, 180, 0, "宋体", 0},
        // Unusable sizes count as absent; a face name is cut to 31 characters.
        {"<s=abc>x", "x", 0, 180, 0, "宋体", 0},
        {"<s=-40>x", "x", 0, 180, 0, "宋体", 0},
        {"<c=99999999999,f=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789>y", "y", 0, 180, 0x7FFFFFFF,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        Clear();
        log.AppendText(c.markup);
        EXPECT_EQ(Text(), CString(c.text));
        const CHARFORMAT cf = At(c.pos);
        EXPECT_EQ(cf.yHeight, c.height);
        if (c.color != 0x7FFFFFFF) {
            EXPECT_EQ(cf.crTextColor, c.color);
        }
        EXPECT_STREQ(cf.szFaceName, c.face);
        EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_LINK), c.effects);
    }
}

TEST_F(ChatLogTest, TheSizeCapLowersLargeText) {
    log.SetMaxFontSize(200);
    log.AppendText("<c=255,e=b,s=300>big");
    EXPECT_EQ(At(1).yHeight, 200);
}

TEST_F(ChatLogTest, LinksAreStoredOnlyWhileEnabled) {
    log.SetLinksEnabled(FALSE);
    log.AppendText("<e=l,l=abc>off");
    EXPECT_EQ(At(0).dwEffects & CFE_LINK, 0u);
    EXPECT_TRUE(log.LookupLink("off").IsEmpty());
    log.SetLinksEnabled(TRUE);
    log.AppendText("<e=l,l=abc>on<e=l,l=http://x.example/a>site");
    EXPECT_NE(At(3).dwEffects & CFE_LINK, 0u);
    EXPECT_EQ(log.LookupLink("on"), CString("abc"));
    EXPECT_EQ(log.LookupLink("site"), CString("http://x.example/a"));
    // The value ends at the first comma; a later run of the same text takes its place.
    log.AppendText("<e=l,l=first,second>on");
    EXPECT_EQ(log.LookupLink("on"), CString("first"));
    // An overlong value keeps its first 255 characters.
    log.AppendText(CString("<e=l,l=") + CString('v', 400) + CString(">long"));
    EXPECT_EQ(log.LookupLink("long"), CString('v', 255));
}

TEST_F(ChatLogTest, FacesArePicturesOfTheFaceFolder) {
    log.AppendText("<><z=12>");
    EXPECT_EQ(Pictures(), 1);
    long start = 0, end = 0;
    log.SetSel(-1, -1);
    log.GetSel(start, end);
    EXPECT_EQ(end, 1);  // the picture, no text
    log.AppendText("<z=7>abc");
    EXPECT_EQ(Pictures(), 2);
    EXPECT_EQ(Text().Right(3), CString("abc"));
    // Faces without a picture, and numbers beyond three digits, insert nothing.
    log.AppendText("<><z=999><z=-5>x<z=7123>y<z=>z");
    EXPECT_EQ(Pictures(), 2);  // "z=7123" reads face 712, which has no picture
    EXPECT_EQ(Text().Right(3), CString("xyz"));
}

TEST_F(ChatLogTest, TheLogKeepsItsNewestLinesAndLinks) {
    log.SetLinksEnabled(TRUE);
    for (int i = 0; i < 700; ++i) {
        CString line;
        line.Format("<e=l,l=v%d>run%d<> line %d\r\n", i, i, i);
        log.AppendText(line);
    }
    // The oldest texts left the top of the log; the newest are all there.
    EXPECT_LE(log.GetLineCount(), static_cast<int>(CHAT_MAX_ENTRIES) + 1);
    EXPECT_GE(log.GetLineCount(), static_cast<int>(CHAT_KEEP_ENTRIES));
    EXPECT_EQ(Text().Find("line 0\r"), -1);
    EXPECT_NE(Text().Find("line 699\r"), -1);
    EXPECT_EQ(log.GetLinkCount(), CHAT_MAX_LINKS);
    EXPECT_EQ(log.LookupLink("run699"), CString("v699"));
    EXPECT_TRUE(log.LookupLink("run0").IsEmpty());
}

// A chat line longer than its row goes on from the speaker's row at any width of the log: its
// message breaks between Chinese characters, no row starts with a closing mark, and a Latin word
// goes whole to the next row. (The log broke a line only at a blank: the message went to the
// row below, and the name stood alone on its row.)
TEST_F(ChatLogTest, AMessageGoesOnFromTheSpeakersRow) {
    log.SetReadOnly(TRUE);
    const CString head = " 南山松[老松]说: ";
    const CString message =
        "今天的牌打得真好，我们再来一局吧！你们都hello准备好了吗？我先去倒杯热茶，马上就回来。";
    log.AppendText(head + "<c=8421440>" + message + "<>\r\n");
    const std::vector<CString> chars = FirstLineChars();
    ASSERT_EQ(chars.size(), 11u + 40u + 5u);
    const long first = 11, word = 31;  // the message's first character, "hello"
    ASSERT_EQ(chars[word], CString("h"));
    for (int width = 380; width >= 200; width -= 9) {
        SCOPED_TRACE(width);
        log.MoveWindow(0, 0, width, 260);
        log.SendMessage(WM_VSCROLL, SB_TOP);
        std::vector<int> rows;
        for (long pos = 0; pos < static_cast<long>(chars.size()); ++pos)
            rows.push_back(RowOf(pos));
        ASSERT_GT(rows.back(), rows.front());  // more than one row
        EXPECT_EQ(rows[first], rows[0]);
        for (long pos = 1; pos < static_cast<long>(chars.size()); ++pos) {
            if (rows[pos] == rows[pos - 1]) continue;
            for (const char* mark : {"，", "。", "！", "？"})
                EXPECT_NE(chars[pos], CString(mark)) << pos;
        }
        for (long pos = word; pos < word + 5; ++pos)
            EXPECT_EQ(rows[pos], rows[word]) << pos;
    }
}

// Words of letters of any script, numbers with their units or signs and pairs of dashes or dots
// stay whole on a row of the chat log at any width, and a message still goes on from the
// speaker's row. (A row could start before any letter from U+0080 up: "zh" | "ēnde", "—" |
// "—", "30" | "℃".)
TEST_F(ChatLogTest, WordsNumbersAndDashesStayWholeOnARow) {
    log.SetReadOnly(TRUE);
    const CString head = " 南山松[老松]说: ";
    const struct {
        const char* message;
        std::vector<const char*> whole;  // pieces that never break
    } cases[] = {
        {"wǒ zhēnde tàihǎole, nǐ ne? wǒ juéde lǜsè de bǐjiào hǎokàn",
         {"zhēnde", "tàihǎole,", "juéde", "lǜsè", "bǐjiào", "hǎokàn"}},
        {"Привет, как дела? Сегодня хорошая погода, давайте играть",
         {"Привет,", "дела?", "Сегодня", "хорошая", "погода,", "давайте", "играть"}},
        {"καλημερα κοσμε, γραμματα και λεξη, αλφα βητα γαμμα δελτα εψιλον ζητα ητα θητα",
         {"καλημερα", "κοσμε,", "γραμματα", "λεξη,", "δελτα", "εψιλον"}},
        {"今天天气很好——我们去打牌吧……外面30℃，涨了50%，我用Windows95玩麻将",
         {"——", "……", "30℃，", "50%，", "Windows95"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Clear();
        log.AppendText(head + "<c=8421440>" + c.message + "<>\r\n");
        const std::vector<CString> chars = FirstLineChars();
        const CString line = Text();
        // Each piece's first character and the one after its last.
        std::vector<std::pair<long, long>> pieces;
        for (const char* piece : c.whole) {
            const int offset = line.Find(piece);
            ASSERT_GE(offset, 0) << piece;
            long at = 0, end = 0;
            for (int bytes = 0; bytes < offset; ++at)
                bytes += chars[at].GetLength();
            for (int bytes = 0; bytes < static_cast<int>(std::strlen(piece)); ++end)
                bytes += chars[at + end].GetLength();
            pieces.emplace_back(at, at + end);
        }
        for (int width = 380; width >= 180; width -= 7) {
            SCOPED_TRACE(width);
            log.MoveWindow(0, 0, width, 260);
            log.SendMessage(WM_VSCROLL, SB_TOP);
            ASSERT_GT(RowOf(static_cast<long>(chars.size()) - 1), RowOf(0));  // more than one row
            EXPECT_EQ(RowOf(11), RowOf(0));  // the message's first character
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                for (long pos = pieces[k].first + 1; pos < pieces[k].second; ++pos)
                    EXPECT_EQ(RowOf(pos), RowOf(pieces[k].first)) << c.whole[k];
            }
        }
    }
}

// A log at its cap (CHAT_MAX_ENTRIES texts) of the longest lines the game writes: a view at its
// end stays at its end through resizes and new lines (also when the oldest texts leave), the
// top is the text's top, and a reader scrolled up keeps their place. (Past the toolkit's 20,000
// positions a resize laid out only the lines in view and left the view where it had been: the
// log no longer followed new lines.)
TEST_F(ChatLogTest, AFullLogOfTheLongestLinesKeepsItsEndAndAReadersPlace) {
    log.SetReadOnly(TRUE);
    log.SetMaxFontSize(300);
    // A highlighted player's chat line: a name and a nickname as long as a player's record holds
    // (31 and 15 bytes), the highlighted 15-point bold, and a chat text of CHAT_TEXT_MAX bytes (a
    // number, Chinese characters, a face).
    int written = 0;
    const auto append = [&] {
        CString text;
        text.Format("%04d", written++);
        for (int i = 0; i < 25; ++i)
            text += "麻";
        text += "<><z=7>";
        CString line;
        line.Format(" %s[%s]说: <c=255,e=b,s=300>%s\r\n", "abcdefghijklmnopqrstuvwxyz01234",
                    "ABCDEFGHIJKLMNO", text.GetString());
        log.AppendText(line);
    };
    const auto placeOf = [&](long pos) {
        POINTL at{};
        log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), pos);
        return static_cast<int>(at.y);
    };
    const auto length = [&] {
        long start = 0, end = 0;
        log.SetSel(-1, -1);
        log.GetSel(start, end);
        return end;
    };
    const auto expectAtEnd = [&](const std::string& when) {
        SCOPED_TRACE(when);
        SCROLLINFO bar{};
        bar.cbSize = sizeof bar;
        bar.fMask = SIF_ALL;
        ASSERT_TRUE(::GetScrollInfo(log.m_hWnd, SB_VERT, &bar));
        EXPECT_GT(bar.nPos + static_cast<int>(bar.nPage), bar.nMax);
        // The last line in view (its end, before the face at its foot).
        CRect client;
        log.GetClientRect(&client);
        const int last = placeOf(length() - 1);
        EXPECT_GE(last, 0);
        EXPECT_LE(last + 20, client.Height());
    };
    for (std::size_t i = 0; i < CHAT_MAX_ENTRIES; ++i)
        append();
    // Every text is as long: its length in positions.
    const long each = length() / static_cast<long>(CHAT_MAX_ENTRIES);
    ASSERT_EQ(length(), each * static_cast<long>(CHAT_MAX_ENTRIES));
    ASSERT_GT(length(), 20000);
    expectAtEnd("full");
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{380, 130}, Size{300, 260}, Size{380, 60}, Size{380, 260}}) {
        log.MoveWindow(0, 0, size.width, size.height);
        tavo::ui::PumpPending();
        expectAtEnd("resized to " + std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    log.SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(placeOf(0), 0);
    log.SendMessage(WM_VSCROLL, SB_BOTTOM);
    // The oldest texts leave at the next one; the log fills up again.
    const std::size_t refill = CHAT_MAX_ENTRIES - CHAT_KEEP_ENTRIES;
    for (std::size_t n = 0; n <= refill; ++n) {
        append();
        if (n == 0 || n == refill) expectAtEnd("new text " + std::to_string(n));
    }
    ASSERT_EQ(length(), each * static_cast<long>(CHAT_MAX_ENTRIES));

    // A reader with the tenth text from the end at the top of the view.
    const int read = static_cast<int>(CHAT_MAX_ENTRIES) - 10;
    // (Each step up moves the view by a line: as many steps as the log has lines reach its top.)
    for (int steps = log.GetLineCount(); placeOf(each * read) < 0 && steps > 0; --steps)
        log.SendMessage(WM_VSCROLL, SB_LINEUP);
    ASSERT_EQ(placeOf(each * read), 0) << "no line step brought the text to the view's top";
    for (const int height : {130, 260}) {
        log.MoveWindow(0, 0, 380, height);
        tavo::ui::PumpPending();
        EXPECT_EQ(placeOf(each * read), 0) << height;
    }
    // A new text: the oldest leave, the reader's text with them up.
    append();
    const long gone = static_cast<long>(CHAT_MAX_ENTRIES - CHAT_KEEP_ENTRIES) + 1;
    ASSERT_EQ(length(), each * static_cast<long>(CHAT_KEEP_ENTRIES));
    EXPECT_EQ(placeOf(each * (read - gone)), 0);
}

// --- Face picker ---

class CFaceOwner : public CWnd {
public:
    std::vector<int> chosen;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_GAME_FACE_CHOSEN) chosen.push_back(static_cast<int>(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(WidgetTest, FacePickerShowsTheFolderAndReportsTheChoice) {
    TempFolder folder;
    for (int n = 1; n <= 23; ++n)
        folder.Write(std::to_string(n) + ".bmp", BmpFile(20, 20, RGB(10 * n, 100, 200)));
    folder.Write("0.bmp", BmpFile(20, 20, 0));
    folder.Write("abc.bmp", BmpFile(20, 20, 0));
    folder.Write("24.bmp", BmpFile(20, 20, 0));
    chmod((folder / "24.bmp").c_str(), 0444);  // read-only: not shown
    folder.Write("25.bmp", "not a picture");
    folder.Write("face.ini", "[Remark]\r\n7=微笑\r\n");
    CFaceOwner owner;
    ASSERT_TRUE(
        owner.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 0, 0, 1, 1, host.m_hWnd, nullptr));
    CFacePickerWnd picker;
    picker.SetOwner(&owner);
    picker.SetFaceFolder((folder.path() + "/").c_str());
    ASSERT_TRUE(picker.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_BORDER, 0, 0, 0, 0,
                                host.m_hWnd, nullptr));
    EXPECT_EQ(picker.GetFaceCount(), 23);
    int w = 0, h = 0;
    picker.GetPopupSize(w, h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 72);
    CWnd* seven = picker.GetDlgItem(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(picker.GetDlgItem(24), nullptr);
    auto* button = dynamic_cast<CSkinButton*>(seven);
    ASSERT_NE(button, nullptr);
    CString tip;
    button->GetTooltip()->GetText(tip, button, 1);
    EXPECT_EQ(tip, CString("微笑"));
    picker.ShowWindow(SW_SHOW);
    // A click on face 7: the popup hides, the owner hears the number once.
    button->SendMessage(BM_CLICK);
    tavo::ui::PumpPending();
    EXPECT_EQ(owner.chosen, std::vector<int>{7});
    EXPECT_FALSE(picker.IsWindowVisible());
    picker.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(WidgetTest, FacePickerOfAnEmptyOrDamagedFolder) {
    TempFolder folder;
    folder.Write("face.ini", std::string("\0\xff[Remark\x01\n7", 11));
    folder.Write("3.bmp", BmpFile(20, 20, 0));
    CFacePickerWnd picker;
    picker.SetFaceFolder((folder.path() + "/").c_str());
    ASSERT_TRUE(
        picker.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 0, 0, host.m_hWnd, nullptr));
    EXPECT_EQ(picker.GetFaceCount(), 1);
    picker.DestroyWindow();
    CFacePickerWnd none;
    none.SetFaceFolder("/no/such/folder/");
    ASSERT_TRUE(
        none.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 0, 0, host.m_hWnd, nullptr));
    int w = 0, h = 0;
    none.GetPopupSize(w, h);
    EXPECT_EQ(h, 0);
    none.DestroyWindow();
}

// --- Column list ---

class CFixedList : public CColumnListCtrl {
public:
    void Fix(int column) { m_fixed[column] = 1; }
};

TEST_F(WidgetTest, ColumnListFindsColumnsByTheSpecificationAndRowsByData) {
    CFixedList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &host, 1));
    EXPECT_EQ(list.FindItemByData(5), -1);
    list.SetColumnSpec("Name|140|0|Score|60|2|");
    list.CreateColumns();
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
    EXPECT_EQ(list.FindColumn("score"), 1);
    EXPECT_EQ(list.FindColumn("NAME"), 0);
    // A caption the header shows but the specification lacks is not found.
    list.InsertColumn(2, "Extra", LVCFMT_LEFT, 40);
    EXPECT_EQ(list.FindColumn("Extra"), -1);
    // Five fields make one column; a second call leaves only its own columns.
    list.SetColumnSpec("A|50|0|B|60");
    list.CreateColumns();
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 1);
    HDITEM hd{};
    char text[16] = {};
    hd.mask = HDI_TEXT | HDI_WIDTH;
    hd.pszText = text;
    hd.cchTextMax = sizeof text;
    list.GetHeaderCtrl()->GetItem(0, &hd);
    EXPECT_STREQ(text, "A");
    EXPECT_EQ(hd.cxy, 50);
    for (int i = 0; i < 3; ++i) {
        list.InsertItem(i, "row");
        list.SetItemData(i, static_cast<DWORD_PTR>(100 + i));
        list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    }
    EXPECT_EQ(list.FindItemByData(102), 2);
    list.ClearSelection();
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    // A fixed column keeps its width when its divider is dragged.
    list.Fix(0);
    EXPECT_TRUE(list.IsColumnFixed(0));
    EXPECT_FALSE(list.IsColumnFixed(300));
    CHeaderCtrl* header = list.GetHeaderCtrl();
    header->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 5));
    header->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 5));
    header->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(90, 5));
    header->GetItem(0, &hd);
    EXPECT_EQ(hd.cxy, 50);
    list.DestroyWindow();
}

class CSortedHeader : public CSortHeaderCtrl {
public:
    void Sort(int column, BOOL ascending) {
        m_nSortColumn = column;
        m_bAscending = ascending;
    }
};

TEST_F(WidgetTest, OwnerDrawnHeaderItemsShowTheirTextAndTheSortTriangle) {
    CColumnListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &host, 1));
    list.SetColumnSpec("Name|140|2|");
    list.CreateColumns();
    CSortedHeader header;
    ASSERT_TRUE(header.SubclassWindow(list.GetHeaderCtrl()->m_hWnd));
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.Attach(CreateBitmap(140, 24, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&canvas);
    DRAWITEMSTRUCT dis{ODT_HEADER,      0, 0, ODA_DRAWENTIRE, 0, header.m_hWnd, mem.GetSafeHdc(),
                       {0, 0, 140, 24}, 0};
    auto count = [&](COLORREF c, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = x0; x < x1; ++x)
                if (mem.GetPixel(x, y) == c) ++n;
        return n;
    };
    header.DrawItem(&dis);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_GT(count(face, 0, 140), 140 * 24 / 2);              // the item's ground
    EXPECT_GT(count(GetSysColor(COLOR_BTNTEXT), 40, 100), 0);  // the centred caption
    EXPECT_EQ(count(GetSysColor(COLOR_BTNSHADOW), 100, 140), 0);
    // On the sort column a triangle stands at the right.
    header.Sort(0, TRUE);
    header.DrawItem(&dis);
    EXPECT_GT(count(GetSysColor(COLOR_BTNSHADOW), 100, 140), 0);
    mem.SelectObject(old);
    header.UnsubclassWindow();
    list.DestroyWindow();
}

// --- Flat button ---

TEST_F(WidgetTest, FlatButtonColoursShadesAndStyles) {
    CSkinButton b;
    ASSERT_TRUE(b.Create("ok", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 24), &host, 10));
    EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    struct Case {
        short shade;
        DWORD result;
        COLORREF after;
    };
    const Case cases[] = {{20, 0, RGB(255, 105, 15)},
                          {-20, 0, RGB(240, 90, 0)},
                          {256, SKINBUTTON_BAD_SHADE, RGB(250, 100, 10)},
                          {-256, SKINBUTTON_BAD_SHADE, RGB(250, 100, 10)}};
    for (const Case& c : cases) {
        b.SetColor(SKINBUTTON_BK_NORMAL, RGB(250, 100, 10));
        EXPECT_EQ(b.OffsetColor(SKINBUTTON_BK_NORMAL, c.shade), c.result) << c.shade;
        COLORREF now = 0;
        b.GetColor(SKINBUTTON_BK_NORMAL, &now);
        EXPECT_EQ(now, c.after) << c.shade;
    }
    EXPECT_EQ(b.SetColor(6, RGB(1, 2, 3)), SKINBUTTON_BAD_INDEX);
    EXPECT_EQ(b.OffsetColor(6, 1), SKINBUTTON_BAD_INDEX);
    EXPECT_EQ(b.SetPressedStyle(2), SKINBUTTON_BAD_PRESSED_STYLE);
    EXPECT_EQ(b.SetPressedStyle(1), SKINBUTTON_OK);
    // A system colour change brings back the system button colours.
    b.SendMessage(WM_SYSCOLORCHANGE);
    for (BYTE i = 0; i < SKINBUTTON_COLORS; ++i) {
        COLORREF c = 0;
        b.GetColor(i, &c);
        EXPECT_EQ(c, GetSysColor(i % 2 ? COLOR_BTNTEXT : COLOR_BTNFACE)) << int(i);
    }
    // BM_SETSTYLE keeps it owner-drawn; a default push style makes it the default button.
    b.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_TRUE(b.IsDefault());
    EXPECT_NE(b.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON, 0);
    b.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_FALSE(b.IsDefault());
    // A double click arrives as a second press.
    MSG msg{b.m_hWnd, WM_LBUTTONDBLCLK, 0, 0, 0, {}};
    b.PreTranslateMessage(&msg);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
    b.DestroyWindow();
}

TEST_F(WidgetTest, CheckBoxButtonsToggleAndClicksReachTheParent) {
    CSkinButton box;
    ASSERT_TRUE(
        box.Create("c", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 60, 24), &host, 11));
    EXPECT_TRUE(box.IsCheckBox());
    box.SendMessage(BM_CLICK);
    tavo::ui::PumpPending();
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), 1);
    EXPECT_EQ(host.Count(WM_COMMAND), 1);
    box.SendMessage(BM_SETCHECK, 0);
    EXPECT_EQ(box.GetCheck(), 0);
    box.DestroyWindow();
}

// The colour of the button's middle after painting.
COLORREF PaintedMiddle(CSkinButton& b) {
    b.Invalidate();
    b.UpdateWindow();
    CClientDC dc(&b);
    CRect r;
    b.GetClientRect(&r);
    return dc.GetPixel(r.Width() / 2, r.Height() / 2);
}

TEST_F(WidgetTest, IconsShowTheirGreyCopyUnlessHovered) {
    // A red 16 x 16 icon.
    ICONINFO info{TRUE, 8, 8, CreateBitmap(16, 16, 1, 1, nullptr), nullptr};
    HDC dc = CreateCompatibleDC(nullptr);
    info.hbmColor = CreateBitmap(16, 16, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    RECT all{0, 0, 16, 16};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(red);
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);

    CSkinButton b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 40), &host, 12));
    ASSERT_EQ(b.SetIcon(icon, reinterpret_cast<HICON>(static_cast<INT_PTR>(-2))), SKINBUTTON_OK);
    ASSERT_NE(b.GetIconOut(), nullptr);
    // 0.299 x 255 = 76: the grey copy of red.
    EXPECT_EQ(PaintedMiddle(b), RGB(76, 76, 76));
    // A button without a second icon shows its one icon, disabled in the disabled look.
    CSkinButton one;
    ASSERT_TRUE(one.Create("", WS_CHILD | WS_VISIBLE, CRect(50, 0, 90, 40), &host, 13));
    one.SetIcon(CopyIcon(icon), nullptr);
    EXPECT_EQ(PaintedMiddle(one), RGB(255, 0, 0));
    one.EnableWindow(FALSE);
    EXPECT_NE(PaintedMiddle(one), RGB(255, 0, 0));
    // An icon that cannot be read leaves no icons.
    EXPECT_EQ(b.SetIcon(reinterpret_cast<HICON>(static_cast<INT_PTR>(0x7777)), nullptr),
              SKINBUTTON_NO_ICON_INFO);
    EXPECT_EQ(b.GetIconIn(), nullptr);
    one.DestroyWindow();
    b.DestroyWindow();
}

// --- Splitter ---

// A 4 x 4 bitmap whose top-left pixel is blue and the rest green.
HBITMAP MarkedTile() {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT r{0, 0, 4, 4};
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(dc, &r, green);
    SetPixel(dc, 0, 0, RGB(0, 0, 255));
    SelectObject(dc, old);
    DeleteObject(green);
    DeleteDC(dc);
    return bmp;
}

class CDrawSplitter : public CSkinSplitterWnd {
public:
    void Draw(CDC* dc, ESplitType type, const CRect& r) { OnDrawSplitter(dc, type, r); }
};

TEST_F(WidgetTest, SplitterStylesDrawBarsAndBorders) {
    CDrawSplitter s;
    HBITMAP vertical = MarkedTile();
    HBITMAP horizontal = CreateBitmap(4, 4, 1, 32, nullptr);  // black
    s.SetBitmaps(vertical, horizontal);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.Attach(CreateBitmap(64, 400, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&canvas);
    // Style 2: a tall bar is tiled with the vertical bitmap, on the grid of the DC's origin, so
    // two bars line up.
    s.SetStyle(SPLITTER_STYLE_BITMAP);
    s.Draw(&mem, CSplitterWnd::splitBar, CRect(10, 0, 15, 300));
    s.Draw(&mem, CSplitterWnd::splitBar, CRect(30, 2, 35, 300));
    EXPECT_EQ(mem.GetPixel(12, 4), RGB(0, 0, 255));
    EXPECT_EQ(mem.GetPixel(32, 4), RGB(0, 0, 255));
    EXPECT_EQ(mem.GetPixel(13, 4), RGB(0, 200, 0));
    EXPECT_EQ(mem.GetPixel(12, 296), RGB(0, 0, 255));
    // A wide bar takes the horizontal bitmap.
    s.Draw(&mem, CSplitterWnd::splitBar, CRect(0, 350, 64, 355));
    EXPECT_EQ(mem.GetPixel(8, 352), RGB(0, 0, 0));
    // Style 3: the corner bitmap at the bar's top-left.
    HBITMAP corner = CreateBitmap(2, 2, 1, 32, nullptr);
    s.SetCornerBitmap(corner);
    s.SetStyle(SPLITTER_STYLE_CORNER);
    s.Draw(&mem, CSplitterWnd::splitBar, CRect(41, 5, 46, 300));
    EXPECT_EQ(mem.GetPixel(41, 5), RGB(0, 0, 0));
    EXPECT_EQ(mem.GetPixel(44, 8), RGB(0, 0, 255));
    // Style 0: sunken borders; style 4: flat ones in the bar colour; style 9: nothing.
    mem.FillSolidRect(0, 0, 64, 400, RGB(9, 9, 9));
    s.SetStyle(SPLITTER_STYLE_SUNKEN);
    s.Draw(&mem, CSplitterWnd::splitBorder, CRect(0, 0, 20, 20));
    EXPECT_EQ(mem.GetPixel(0, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(mem.GetPixel(19, 5), GetSysColor(COLOR_BTNHILIGHT));
    s.SetStyle(SPLITTER_STYLE_FLAT);
    s.SetBarColor(RGB(1, 2, 3));
    s.Draw(&mem, CSplitterWnd::splitBorder, CRect(30, 0, 50, 20));
    EXPECT_EQ(mem.GetPixel(30, 5), RGB(1, 2, 3));
    EXPECT_EQ(mem.GetPixel(49, 5), RGB(1, 2, 3));
    s.Draw(&mem, CSplitterWnd::splitBar, CRect(0, 100, 5, 150));
    EXPECT_EQ(mem.GetPixel(2, 120), RGB(1, 2, 3));
    s.SetStyle(9);
    s.Draw(&mem, CSplitterWnd::splitBar, CRect(0, 200, 5, 250));
    EXPECT_EQ(mem.GetPixel(2, 220), RGB(9, 9, 9));
    mem.SelectObject(old);
    DeleteObject(vertical);
    DeleteObject(horizontal);
    DeleteObject(corner);
}

TEST(SplitterLayout, RowsTooSmallForTheirMinimumGiveTheirSpaceToThePreviousRow) {
    struct Case {
        std::vector<CSplitterWnd::CRowColInfo> rows;  // min, ideal
        int space;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {{{0, 100, 0}, {0, 50, 0}, {0, 0, 0}}, 300, {100, 50, 140}},
        // The third row needs 60 but only 40 are left: it vanishes, the second grows by 42.
        {{{0, 200, 0}, {0, 50, 0}, {60, 0, 0}}, 300, {200, 92, 0}},
        // A row whose ideal is below its minimum takes nothing.
        {{{50, 10, 0}, {0, 0, 0}}, 100, {0, 95}},
        // A gap too small for a bar goes to the row before it.
        {{{0, 97, 0}, {0, 0, 0}}, 100, {97, 0}},
        {{{0, 100, 0}, {0, 0, 0}}, -5, {0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<CSplitterWnd::CRowColInfo> rows = c.rows;
        LayoutSplitterLine(rows.data(), static_cast<int>(rows.size()), c.space, 5);
        std::vector<int> sizes;
        for (const auto& r : rows)
            sizes.push_back(r.nCurSize);
        EXPECT_EQ(sizes, c.sizes) << c.space;
    }
}

// --- Slide-in popup and gradient ---

TEST(Gradient, BandsOfStopsSegmentsAndPhases) {
    CGradientPainter p;
    p.SetStops(3, RGB(0, 128, 128), RGB(0, 128, 128), RGB(255, 255, 255));
    GradientBands bands;
    p.BuildBands(bands, 0, 120, 0, -1, GRADIENT_UNLIMITED);
    int length = 0;
    for (const GradientBand& b : bands)
        length += b.second;
    EXPECT_EQ(length, 120);
    EXPECT_EQ(bands[0], GradientBand(RGB(0, 128, 128), 60));  // the upper half in colour 1
    EXPECT_EQ(GetRValue(bands.back().first), 250);            // 59 steps of 4.25 from 0
    // Black to white over 100 pixels: 100 bands of one pixel; over 600: 255 of 2 or 3.
    CGradientPainter bw;
    bw.SetStops(2, RGB(0, 0, 0), RGB(255, 255, 255));
    GradientBands narrow, wide;
    bw.BuildSegment(narrow, RGB(0, 0, 0), RGB(255, 255, 255), 100, 0, -1, GRADIENT_UNLIMITED);
    EXPECT_EQ(narrow.size(), 100u);
    for (const GradientBand& b : narrow)
        EXPECT_EQ(b.second, 1);
    bw.BuildSegment(wide, RGB(0, 0, 0), RGB(255, 255, 255), 600, 0, -1, GRADIENT_UNLIMITED);
    EXPECT_EQ(wide.size(), 255u);
    int total = 0;
    for (const GradientBand& b : wide) {
        EXPECT_GE(b.second, 2);
        EXPECT_LE(b.second, 3);
        total += b.second;
    }
    EXPECT_EQ(total, 600);
    // A palette device's limit, shared among the segments.
    CGradientPainter four;
    four.SetStops(3, RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0));
    GradientBands limited;
    four.BuildBands(limited, 0, 1000, 0, -1, 236);
    EXPECT_LE(limited.size(), 236u);
    // A part of the length, and a shifted pattern that keeps the whole length.
    GradientBands part, shifted;
    bw.BuildBands(part, 0, 100, 10, 20, GRADIENT_UNLIMITED);
    EXPECT_EQ(part.size(), 10u);
    EXPECT_EQ(part[0].first, RGB(25, 25, 25));
    bw.BuildBands(shifted, 30, 100, 0, -1, GRADIENT_UNLIMITED);
    total = 0;
    for (const GradientBand& b : shifted)
        total += b.second;
    EXPECT_EQ(total, 100);
    EXPECT_EQ(shifted[0].first, RGB(178, 178, 178));  // the last 30 pixels come first
}

TEST(Gradient, BandRectsFollowTheDirection) {
    CGradientPainter p;
    const RECT r{10, 20, 110, 220};
    struct Case {
        int direction, a, b;
        RECT out;
    };
    const Case cases[] = {{0, 5, 15, {15, 20, 25, 220}},   {1, 5, 15, {95, 20, 105, 220}},
                          {2, 5, 15, {10, 25, 110, 35}},   {3, 5, 15, {10, 205, 110, 215}},
                          {2, 50, -1, {10, 70, 110, 220}}, {0, 0, -1, {10, 20, 110, 220}}};
    for (const Case& c : cases) {
        p.m_nDirection = c.direction;
        RECT out{};
        p.BandRect(&out, r, c.a, c.b);
        EXPECT_EQ(CRect(out), CRect(c.out)) << c.direction << " " << c.a;
    }
}

class CCountingPopup : public CSlidePopupDlg {
public:
    static inline int halfIn = 0, done = 0, twoThirdsOut = 0, halfOut = 0, alive = 0;
    CCountingPopup() { ++alive; }
    ~CCountingPopup() override { --alive; }
    void OnSlideInHalf() override { ++halfIn; }
    void OnSlideInDone() override { ++done; }
    void OnSlideOutTwoThirds() override { ++twoThirdsOut; }
    void OnSlideOutHalf() override { ++halfOut; }
    // The popup's own rectangle, as it moves its window on each tick.
    int Height() const { return GetPopupRect().bottom - GetPopupRect().top; }
    // The heights the popup gave its window on its ticks (the toolkit may report sizes of its
    // own too: only the popup's moves are recorded).
    static inline std::vector<int> moves;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER) ++inTimer;
        if (message == WM_WINDOWPOSCHANGING && lParam && inTimer) {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!(pos->flags & SWP_NOSIZE)) moves.push_back(pos->cy);
        }
        // The popup may be gone after its own timer (it deletes itself): only statics here.
        const LRESULT result = CSlidePopupDlg::WindowProc(message, wParam, lParam);
        if (message == WM_TIMER) --inTimer;
        return result;
    }
    static inline int inTimer = 0;
};

// Heights from `from` to `to` in steps of 5.
std::vector<int> Heights(int from, int to) {
    std::vector<int> v;
    for (int h = from; from <= to ? h <= to : h >= to; h += from <= to ? 5 : -5)
        v.push_back(h);
    return v;
}

class PopupTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        CSlidePopupDlg::ResetHooksForTesting();
        CCountingPopup::halfIn = CCountingPopup::done = 0;
        CCountingPopup::twoThirdsOut = CCountingPopup::halfOut = 0;
        CCountingPopup::moves.clear();
    }
    // One step of the slide timer's period.
    static void Tick() { Advance(20, 20); }
    // Runs the slide timer (20 ms steps of the driven clock) until done() or 2000 steps.
    static bool TicksUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            Advance(20, 20);
        return done();
    }
};

TEST_F(PopupTest, RisesStaysAndSinksOnTheDrivenClock) {
    auto* popup = new CCountingPopup;
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(popup->GetLeft(), work.right - 10 * CSlidePopupDlg::GetOpenCount() - 250);
    popup->SetColor1(RGB(0, 128, 128));
    ASSERT_TRUE(popup->Popup(148, nullptr, host.m_hWnd));
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 1);
    // A second popup made while the first is up stands 10 pixels further left.
    auto* second = new CCountingPopup;
    EXPECT_EQ(second->GetLeft(), work.right - 10 - 250);
    delete second;
    // 5 pixels a tick out of the work area's bottom; on the 24th tick it is fully up and the
    // window keeps the 115 pixels of the tick before.
    ASSERT_TRUE(TicksUntil([] { return CCountingPopup::done == 1; }));
    EXPECT_EQ(CCountingPopup::moves, Heights(5, 115));
    EXPECT_EQ(popup->GetPopupRect().bottom, work.bottom);
    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_EQ(CCountingPopup::halfIn, 1);
    // After the display time it sinks from there and goes with its window.
    CCountingPopup::moves.clear();
    ASSERT_TRUE(TicksUntil([] { return CCountingPopup::alive == 0; }));
    EXPECT_EQ(CCountingPopup::moves, Heights(115, 5));
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 0);
    EXPECT_EQ(CCountingPopup::twoThirdsOut, 1);
    EXPECT_EQ(CCountingPopup::halfOut, 1);
}

TEST_F(PopupTest, HidingDuringTheRiseAndARaisedBaseline) {
    auto* popup = new CCountingPopup;
    popup->SetBottomOffset(40);
    popup->SetSize(200, 100);
    ASSERT_TRUE(popup->Popup(148, nullptr, host.m_hWnd));
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    ASSERT_TRUE(TicksUntil([] { return CCountingPopup::moves.size() >= 4; }));
    const RECT& r = popup->GetPopupRect();
    EXPECT_EQ(r.bottom, work.bottom - 40);
    EXPECT_EQ(r.right - r.left, 200);
    // Hiding reverses it at once: no display time passes.
    const int height = popup->Height();
    ASSERT_LT(height, 100);
    popup->StartHide();
    CCountingPopup::moves.clear();
    ASSERT_TRUE(TicksUntil([] { return CCountingPopup::alive == 0; }));
    EXPECT_EQ(CCountingPopup::moves, Heights(height - 5, 5));
    EXPECT_EQ(CCountingPopup::done, 0);
}

TEST_F(PopupTest, APopupGoesWithTheWindowItBelongsTo) {
    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    auto* popup = new CCountingPopup;
    ASSERT_TRUE(popup->Popup(148, nullptr, owner.m_hWnd));
    Tick();
    owner.DestroyWindow();
    Tick();
    EXPECT_EQ(CCountingPopup::alive, 0);
    // A popup whose layout is missing frees itself.
    auto* broken = new CCountingPopup;
    EXPECT_FALSE(broken->Popup(99999, nullptr, host.m_hWnd));
    EXPECT_EQ(CCountingPopup::alive, 0);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 0);
}

TEST_F(PopupTest, StaticsShowTheGradientThrough) {
    auto* popup = new CCountingPopup;
    popup->SetColor1(RGB(0, 0, 200));
    popup->SetColor2(RGB(0, 0, 200));
    ASSERT_TRUE(popup->Popup(148, nullptr, host.m_hWnd));
    for (int i = 0; i < 24; ++i)
        Tick();
    CWnd* label = popup->GetDlgItem(IDC_STATIC);
    ASSERT_NE(popup->GetDlgItem(1015), nullptr);
    (void)label;
    CDC* dc = popup->GetDC();
    const HBRUSH brush = reinterpret_cast<HBRUSH>(
        popup->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                           reinterpret_cast<LPARAM>(popup->GetDlgItem(1015)->m_hWnd)));
    EXPECT_EQ(brush, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(dc->GetBkMode(), TRANSPARENT);
    popup->ReleaseDC(dc);
    popup->DestroyWindow();
    EXPECT_EQ(CCountingPopup::alive, 0);
}

// --- Hyperlink label ---

class CLabelDialog : public CDialog {
public:
    CLabelDialog() : CDialog(148) {}
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1017, label); }
    CHyperlinkLabel label;
};

TEST_F(WidgetTest, HyperlinkLabelColoursCursorHoverAndTooltip) {
    CLabelDialog dialog;
    ASSERT_TRUE(dialog.Create(148, &host));
    dialog.UpdateData(FALSE);
    CHyperlinkLabel& label = dialog.label;
    ASSERT_NE(label.GetSafeHwnd(), nullptr);
    EXPECT_NE(label.GetStyle() & SS_NOTIFY, 0u);
    EXPECT_EQ(label.GetLinkColor(), 0xEE0000u);
    EXPECT_NE(label.GetCursor(), nullptr);  // the hand cursor
    label.SetColors(RGB(1, 2, 3), 0, 0xFFFFFFFF);
    EXPECT_EQ(label.GetHoverColor(), GetSysColor(COLOR_HIGHLIGHT));
    // The tooltip keeps the text the control had when it was subclassed.
    label.SetWindowText("changed");
    CString tip;
    label.GetTooltip().GetText(tip, &label, 1);
    EXPECT_EQ(tip, CString("同意"));
    // Hovering: the first move enters (and captures), a move outside leaves.
    CDC* dc = label.GetDC();
    auto textColor = [&] {
        dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                           reinterpret_cast<LPARAM>(label.m_hWnd));
        return dc->GetTextColor();
    };
    EXPECT_EQ(textColor(), RGB(1, 2, 3));
    label.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(label.IsHovering());
    EXPECT_EQ(CWnd::GetCapture(), &label);
    EXPECT_EQ(textColor(), GetSysColor(COLOR_HIGHLIGHT));
    label.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(500, 2));
    EXPECT_FALSE(label.IsHovering());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    label.ReleaseDC(dc);
    // Without a cursor the label leaves the pointer's cursor alone.
    EXPECT_TRUE(label.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(label.m_hWnd), HTCLIENT));
    label.SetCursor(nullptr);
    EXPECT_FALSE(label.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(label.m_hWnd), HTCLIENT));
    dialog.DestroyWindow();
}

// --- Host filter and link handlers ---

class HostFilterTest : public WidgetTest {
protected:
    void WriteList(const std::vector<std::string>& hosts, const std::string& extra = "") {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(EncodeHostList(hosts, &bytes));
        files.Write("domain.dat", std::string(bytes.begin(), bytes.end()) + extra);
        view.SetUrlListFile((files / "domain.dat").c_str());
    }
    TempFolder files;
    CFixHtmlView view;
};

TEST_F(HostFilterTest, HostsOnTheListPassAndAllOthersAreRefused) {
    WriteList({"allowed.example", "127.0.0.1:8080"});
    struct Case {
        const char* url;
        BOOL allowed;
    };
    const Case cases[] = {
        {"http://allowed.example/page.htm", TRUE},
        {"http://www.allowed.example/", TRUE},   // one more label
        {"http://a.b.allowed.example/x", TRUE},  // the last two labels
        {"HTTP://WWW.ALLOWED.EXAMPLE/X", TRUE},  // case does not matter
        {"http://127.0.0.1:8080/advert/a.htm", TRUE},
        {"http://127.0.0.1:8081/advert/a.htm", FALSE},
        {"http://allowed.example.evil.test/", FALSE},
        {"javascript:void(0)", TRUE},
        {"JavaScript:go()", TRUE},
        {"about:blank", FALSE},
        {"https://allowed.example/", FALSE},  // only http addresses have a host here
        {"http:///x", FALSE},
        // The host ends where the browser ends it; the user part is not the host.
        {"http://evil.test?.allowed.example", FALSE},
        {"http://evil.test#.allowed.example", FALSE},
        {"http://evil.test\\.allowed.example", FALSE},
        {"http://allowed.example@evil.test/", FALSE},
        {"http://user:pw@www.allowed.example/", TRUE},
        {"http://javascript:x@evil.test/", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.IsUrlAllowed(c.url), c.allowed) << c.url;
    // With the check on, a refused navigation is cancelled; with it off every one proceeds.
    CByteArray post;
    BOOL cancel = FALSE;
    view.OnBeforeNavigate2("http://evil.test/", 0, "", post, "", &cancel);
    EXPECT_FALSE(cancel);
    view.EnableUrlCheck(TRUE);
    view.OnBeforeNavigate2("http://evil.test/", 0, "", post, "", &cancel);
    EXPECT_TRUE(cancel);
    cancel = FALSE;
    view.OnBeforeNavigate2("http://www.allowed.example/", 0, "", post, "", &cancel);
    EXPECT_FALSE(cancel);
}

TEST_F(HostFilterTest, DamagedOrMissingListsRefuse) {
    // 130 bytes: two records and a piece.
    WriteList({"a.example", "b.example"}, "xy");
    CStringList list;
    EXPECT_EQ(view.LoadUrlList(&list), 2);
    EXPECT_EQ(list.GetHead(), CString("a.example"));
    // Records that are not the list's: text that matches nothing, never a read past them.
    files.Write("domain.dat", std::string(128, '\x41'));
    CStringList garbage;
    EXPECT_EQ(view.LoadUrlList(&garbage), 2);
    for (POSITION p = garbage.GetHeadPosition(); p;)
        EXPECT_LE(garbage.GetNext(p).GetLength(), HOST_LIST_RECORD_SIZE);
    EXPECT_FALSE(view.IsUrlAllowed("http://a.example/"));
    view.SetUrlListFile((files / "none.dat").c_str());
    EXPECT_FALSE(view.IsUrlAllowed("http://a.example/"));
    EXPECT_TRUE(view.IsUrlAllowed("javascript:x"));
    std::string host;
    unsigned char record[HOST_LIST_RECORD_SIZE];
    EXPECT_FALSE(EncodeHostRecord(std::string(64, 'h').c_str(), record));
    ASSERT_TRUE(EncodeHostRecord(std::string(63, 'h').c_str(), record));
    ASSERT_TRUE(DecodeHostRecord(record, &host));
    EXPECT_EQ(host, std::string(63, 'h'));
}

TEST(LinkHandler, SchemesAndTheirHttpForm) {
    struct Case {
        const char* url;
        BOOL oldScheme, newScheme, app, http, blank;
    };
    const Case cases[] = {
        {"qemold:abc", TRUE, FALSE, FALSE, FALSE, FALSE},
        {"QEMNEW://x/y", FALSE, TRUE, FALSE, FALSE, FALSE},
        {"qemapp:run", FALSE, FALSE, TRUE, FALSE, FALSE},
        {"http://a/", FALSE, FALSE, FALSE, TRUE, FALSE},
        {"about:blank", FALSE, FALSE, FALSE, FALSE, TRUE},
        {"qem", FALSE, FALSE, FALSE, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        CLinkHandler h(nullptr, c.url);
        EXPECT_EQ(h.IsOldScheme(), c.oldScheme) << c.url;
        EXPECT_EQ(h.IsNewScheme(), c.newScheme) << c.url;
        EXPECT_EQ(h.IsAppScheme(), c.app) << c.url;
        EXPECT_EQ(h.IsHttp(), c.http) << c.url;
        EXPECT_EQ(h.IsBlank(), c.blank) << c.url;
        // No window to carry a taken link: nothing is posted.
        EXPECT_FALSE(h.Handle()) << c.url;
    }
    EXPECT_EQ(CLinkHandler(nullptr, "qemnew://game/1").ToHttp(), CString("http://game/1"));
    EXPECT_EQ(CLinkHandler(nullptr, "nocolon").ToHttp(), CString("http"));
}

// The advert panel lays its browser and its score list out below the tab strip when it makes
// them (its initial update), not only at a resize: made after the panel's first size, the list
// stayed of its creation size (nothing) where the frame keeps its first size (an 800 x 600
// screen), and the score tab showed an empty pane.
TEST_F(WidgetTest, TheAdvertPanelsChildrenFillItBelowTheTabsFromItsInitialUpdate) {
    auto* panel = static_cast<CAdvertBetView*>(RUNTIME_CLASS(CAdvertBetView)->CreateObject());
    ASSERT_TRUE(
        panel->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 180, 200), &host, 7));
    panel->OnInitialUpdate();
    auto placeOf = [panel](CWnd& child) {
        CRect r;
        child.GetWindowRect(&r);
        panel->ScreenToClient(&r);
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
               std::to_string(r.Width()) + "x" + std::to_string(r.Height());
    };
    const std::string below = "0," + std::to_string(panel->GetTabHeight()) + " 180x" +
                              std::to_string(200 - panel->GetTabHeight());
    ASSERT_TRUE(panel->GetScoreList().GetSafeHwnd());
    EXPECT_EQ(placeOf(panel->GetScoreList()), below);
    if (panel->GetBrowser().GetSafeHwnd()) {
        EXPECT_EQ(placeOf(panel->GetBrowser()), below);
    }
    // A later size moves them as before.
    panel->MoveWindow(0, 0, 160, 240);
    CRect client;
    panel->GetClientRect(&client);
    EXPECT_EQ(placeOf(panel->GetScoreList()),
              "0," + std::to_string(panel->GetTabHeight()) + " " + std::to_string(client.Width()) +
                  "x" + std::to_string(client.Height() - panel->GetTabHeight()));
    panel->DestroyWindow();
}

class CRecordingLinkCtrl : public CAdvertHtmlCtrl {
public:
    std::vector<std::pair<std::string, BOOL>> navigations;
    void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR frame, CByteArray& post, LPCSTR headers,
                           BOOL* cancel) override {
        CAdvertHtmlCtrl::OnBeforeNavigate2(url, flags, frame, post, headers, cancel);
        navigations.emplace_back(url, *cancel);
    }
};

TEST_F(WidgetTest, TakenLinksComeBackThroughTheQueueAndFlagsOfTheAdvertControl) {
    CRecordingLinkCtrl ctrl;
    ASSERT_TRUE(
        ctrl.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &host, 50));
    CByteArray post;
    for (const char* url :
         {"QEMNEW:go", "qemold:go", "qemapp:x", "http://a.example/", "about:blank"}) {
        BOOL cancel = FALSE;
        ctrl.OnBeforeNavigate2(url, 0, "", post, "", &cancel);
    }
    EXPECT_EQ(ctrl.navigations[0].second, TRUE);
    EXPECT_EQ(ctrl.navigations[1].second, TRUE);
    EXPECT_EQ(ctrl.navigations[2].second, FALSE);  // the check is off: all others go on
    EXPECT_EQ(ctrl.navigations[3].second, FALSE);
    EXPECT_EQ(ctrl.GetPendingCount(), 2);
    tavo::ui::PumpPending();
    EXPECT_EQ(ctrl.GetPendingCount(), 0);
    // A message that names no handler of this control is ignored.
    ctrl.SendMessage(WM_GAME_RUN_LINK, 12345);
    // The loaded flag: a real page without an error before it; the owner's callback is called
    // once, when it turns on (the control knows nothing of its parent).
    int loadedCalls = 0;
    ctrl.SetOnLoaded([&loadedCalls] { ++loadedCalls; });
    ctrl.OnDocumentComplete("about:blank");
    EXPECT_FALSE(ctrl.IsLoaded());
    ctrl.OnDocumentComplete("");
    EXPECT_FALSE(ctrl.IsLoaded());
    EXPECT_EQ(loadedCalls, 0);
    ctrl.OnDocumentComplete("http://a.example/");
    EXPECT_TRUE(ctrl.IsLoaded());
    ctrl.OnDocumentComplete("http://a.example/again");
    EXPECT_EQ(loadedCalls, 1);
    CRecordingLinkCtrl failed;
    ASSERT_TRUE(failed.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &host, 51));
    BOOL cancel = TRUE;
    failed.OnNavigateError("http://a.example/", "", 404, &cancel);
    EXPECT_FALSE(cancel);  // the browser shows its error page
    failed.SetOnLoaded([&loadedCalls] { ++loadedCalls; });
    failed.OnDocumentComplete("http://a.example/");
    EXPECT_FALSE(failed.IsLoaded());
    EXPECT_EQ(loadedCalls, 1);
    CRecordingLinkCtrl cancelled;
    ASSERT_TRUE(cancelled.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &host, 52));
    cancelled.OnBeforeNavigate2("res://ieframe.dll/NAVCANCL.HTM", 0, "", post, "", &cancel);
    cancelled.OnDocumentComplete("http://a.example/");
    EXPECT_TRUE(cancelled.IsFailed());
    EXPECT_FALSE(cancelled.IsLoaded());
    // A control that goes while a taken link waits in the queue frees it (no leak).
    BOOL c2 = FALSE;
    ctrl.OnBeforeNavigate2("qemnew:late", 0, "", post, "", &c2);
    EXPECT_EQ(ctrl.GetPendingCount(), 1);
    ctrl.DestroyWindow();
    EXPECT_EQ(ctrl.GetPendingCount(), 0);
    failed.DestroyWindow();
    cancelled.DestroyWindow();
}

}  // namespace
