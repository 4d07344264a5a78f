// tavo-sideclient: the table client of this game (its application, frame, panes and scene) with a
// control channel for the side panes' scenario test. The hall's command line starts it as it
// starts the client. It reports on standard output (texts in GBK), one event a line:
//   entered                  the table was entered
//   chat TEXT                a line appended to the chat log (line ends removed)
//   result                   a hand's result dialog was shown
//   popups N                 slide-in popups up now
//   request-dialog           the leave-request dialog was shown (and is answered as told)
// and answers each command of standard input with one line:
//   fast MS                  from now on the clock moves MS more on every poll (10 a second)
//   start                    the start command; auto: auto-play on
//   say TEXT                 TEXT typed into the chat input and sent
//   vote USER 0|1            the answer to USER's leave request, as the popup gives it
//   ask-leave REASON         the window closed; the leave request asked with REASON
//   ask-tiles                a looker's request to see the watched player's tiles
//   board                    "board TITLE... | TOTAL..." of the score board
//   bubbles                  "bubbles V0 V1 V2 V3": the speech bubbles shown per position
//   faces POS                "faces POS N": the tiles whose faces the table shows in POS's hand
//   close-result             the result dialog closed with its OK button
//   exit                     the program ends at once
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "mahjong/GameDialogs.h"
#include "mahjong/LeaveVote.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "platform/ui/uithread.h"

CGameAppEx theApp;

namespace {

std::mutex g_outLock;
int g_fastMs = 0;
bool g_entered = false;
std::string g_chatSeen;
CGameResultDlg* g_lastResult = nullptr;
int g_popups = 0;
std::string g_leaveReason;

void Print(const std::string& line) {
    std::lock_guard lock(g_outLock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

CGameFrameEx* Frame() {
    return dynamic_cast<CGameFrameEx*>(theApp.m_pMainWnd);
}

CString LogText(CChatView* chat) {
    CChatRichEdit& log = chat->GetLog();
    CHARRANGE saved{};
    log.GetSel(saved);
    log.SetSel(0, -1);
    CString text = log.GetSelText();
    log.SetSel(saved);
    return text;
}

// Runs on the UI thread ten times a second.
void Poll() {
    if (g_fastMs) AdvanceTickCountForTesting(static_cast<DWORD>(g_fastMs));
    CGameFrameEx* frame = Frame();
    if (!frame || !frame->GetSafeHwnd()) return;
    auto* view = dynamic_cast<CMJGameTableView2*>(frame->GetTableView());
    if (!g_entered && view && view->IsStarted()) {
        g_entered = true;
        Print("entered");
    }
    if (auto* chat = dynamic_cast<CChatView*>(frame->GetChatView())) {
        const std::string text = LogText(chat).GetString();
        if (text.size() > g_chatSeen.size() &&
            text.compare(0, g_chatSeen.size(), g_chatSeen) == 0) {
            std::string added = text.substr(g_chatSeen.size());
            std::size_t start = 0;
            while (start < added.size()) {
                std::size_t end = added.find_first_of("\r\n", start);
                if (end == std::string::npos) end = added.size();
                if (end > start) Print("chat " + added.substr(start, end - start));
                start = end + 1;
            }
            g_chatSeen = text;
        }
    }
    CGameResultDlg* result = theApp.GetGame()->m_pResultDlg;
    if (result && result != g_lastResult) Print("result");
    g_lastResult = result;
    if (CSlidePopupDlg::GetOpenCount() != g_popups) {
        g_popups = CSlidePopupDlg::GetOpenCount();
        Print("popups " + std::to_string(g_popups));
    }
}

std::string Board() {
    CGameFrameEx* frame = Frame();
    auto* board = frame ? dynamic_cast<CAdvertBetViewEx*>(frame->GetAdvertView()) : nullptr;
    if (!board) return "board none";
    CColumnListCtrl& list = board->GetScoreList();
    std::string out = "board";
    CHeaderCtrl* header = list.GetHeaderCtrl();
    for (int c = 2; header && c < header->GetItemCount(); ++c) {
        char title[64] = {};
        HDITEM item{};
        item.mask = HDI_TEXT;
        item.pszText = title;
        item.cchTextMax = sizeof(title);
        header->GetItem(c, &item);
        out += std::string(" ") + title;
    }
    out += " |";
    for (int row = 0; row < list.GetItemCount(); ++row)
        out += " " + std::string(list.GetItemText(row, 1).GetString());
    return out;
}

std::string Command(const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    CMJGameEx* game = theApp.GetGame();
    CGameFrameEx* frame = Frame();
    if (verb == "exit") {
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (verb == "fast") {
        g_fastMs = std::atoi(rest.c_str());
        return "ok";
    }
    if (!frame || !frame->GetSafeHwnd()) return "error no window";
    if (verb == "start") {
        game->OnStart();
        return "ok";
    }
    if (verb == "auto") {
        if (game->m_nAutoPlay < 3) game->ToggleAutoPlay();
        return "ok";
    }
    if (verb == "say") {
        auto* chat = dynamic_cast<CChatView*>(frame->GetChatView());
        chat->GetInputBox().SetWindowText(rest.c_str());
        chat->SendInputText();
        return "ok";
    }
    if (verb == "vote") {
        int user = 0, agree = 0;
        if (std::sscanf(rest.c_str(), "%d %d", &user, &agree) != 2) return "error vote USER 0|1";
        frame->GetPlayerView()->PostMessage(WM_GAME_EXIT_VOTE_ANSWER, static_cast<WPARAM>(user),
                                            agree);
        return "ok";
    }
    if (verb == "ask-leave") {
        g_leaveReason = rest;
        frame->PostMessage(WM_CLOSE);
        return "ok";
    }
    if (verb == "ask-tiles") {
        game->AskKanpai();
        return "ok";
    }
    if (verb == "board") return Board();
    if (verb == "bubbles") {
        std::string out = "bubbles";
        for (PlaneEntity* bubble : game->m_apBubble)
            out += bubble && bubble->IsVisible() ? " 1" : " 0";
        return out;
    }
    if (verb == "faces") {
        const int position = std::atoi(rest.c_str());
        if (position < 0 || position > 3) return "error faces 0..3";
        int known = 0;
        for (const TileRecord& record : game->m_hands[position])
            known += record.bUsed && record.nTile >= 0 && record.nTile != TILE_UNKNOWN ? 1 : 0;
        return "faces " + std::to_string(position) + " " + std::to_string(known);
    }
    if (verb == "close-result") {
        if (!game->m_pResultDlg) return "error no result";
        game->m_pResultDlg->SendMessage(WM_COMMAND, IDOK);
        return "ok";
    }
    return "error unknown command";
}

}  // namespace

int main(int argc, char** argv) {
    // The leave request: the reason typed and asked for, as the player would.
    CExitRequestDlg::SetShownHookForTesting(
        [](CExitRequestDlg* dialog, void*) {
            Print("request-dialog");
            dialog->SetDlgItemText(static_cast<int>(IDC_EXIT_REASON), g_leaveReason.c_str());
            dialog->PostMessage(WM_COMMAND, IDC_EXIT_ASK);
        },
        nullptr);
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            tavo::ui::PostToUiThread([line] { Print(Command(line)); });
        }
    }).detach();
    std::thread([] {
        for (;;) {
            ::Sleep(100);
            // Until the UI thread runs, a post would run here.
            if (tavo::ui::UiThreadId() != 0) tavo::ui::PostToUiThread(Poll);
        }
    }).detach();
    return AfxWinMain(argc, argv);
}
