// Where lines break: the shared rule (tavo::text::LineStarts: the Unicode line-breaking
// algorithm through ICU, with Chinese closing and opening marks on top) against the hand-written
// rule it replaced (a line may start after a blank or before any character from U+0080 up), in
// turn within every iteration on the same text, so that all see the same load of the machine.
//
// The text: chat lines of pinyin, Russian, Chinese and Latin with dashes, units and marks, as
// the chat log's paragraphs (600, the log's cap, of about 65 characters) and joined into one
// long paragraph, broken at a width of 300 pixels (12 for a character from U+2000 up, 6 for
// others). The shared rule runs twice: finding where lines may start and fitting the lines (a
// paragraph laid out for the first time, DrawText), and fitting them at places kept from before
// (the rich edit control's paragraphs at a resize: their text is the same). Counters: milliseconds
// per text and nanoseconds per character for each (this thread's processor time), and each of the
// shared rule's over the hand-written one's. Goals: with the places kept at most 2 times the
// hand-written rule (a resize of the chat log costs what it cost); found anew for a full log's
// paragraphs in at most 2 ms, a fifth of a resize of that log (bench/framework/chat_bench.cpp).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ThreadClock.h"
#include "platform/ui/text_internal.h"

namespace {

using tavo::text::BreakChar;
using tavo::text::LineFill;

// The rule before the library's, as it was (a copy kept here to be raced, not to be used): a
// line may start after a blank or an object, or before any character from U+0080 up, never at a
// blank, before a closing mark nor after an opening one; each place is judged as a line's end is
// searched (judged for the whole paragraph first, as the shared rule's places are found, it
// costs four times as much).
namespace today {

bool MayStartLine(const std::vector<BreakChar>& chars, std::size_t b) {
    const char32_t prev = chars[b - 1].cp, at = chars[b].cp;
    if (at == ' ' || tavo::text::NeverStartsLine(at) || tavo::text::NeverEndsLine(prev))
        return false;
    return prev == ' ' || prev == tavo::text::kObject || at >= 0x80;
}

// As full as the width allows (the rich edit control's lines).
std::vector<std::size_t> LineStarts(const std::vector<BreakChar>& chars, int width) {
    std::vector<std::size_t> starts{0};
    const std::size_t n = chars.size();
    std::size_t start = 0;
    while (true) {
        int w = 0;
        std::size_t i = start;
        for (; i < n; ++i) {
            if (chars[i].cp != ' ' && w + chars[i].advance > width && i > start) break;
            w += chars[i].advance;
        }
        if (i >= n) break;
        std::size_t end = i;
        for (std::size_t b = i; b > start; --b) {
            if (MayStartLine(chars, b)) {
                end = b;
                break;
            }
        }
        if (end == i && end - 1 > start &&
            (tavo::text::NeverStartsLine(chars[end].cp) ||
             tavo::text::NeverEndsLine(chars[end - 1].cp)))
            --end;
        while (end < n && chars[end].cp == ' ')
            ++end;
        if (end >= n) break;
        starts.push_back(end);
        start = end;
    }
    return starts;
}

}  // namespace today

constexpr int kWidth = 300;
constexpr int kParagraphs = 600;

std::vector<BreakChar> CharsOf(std::u32string_view text) {
    std::vector<BreakChar> chars;
    for (char32_t cp : text)
        chars.push_back({cp, cp >= 0x2000 ? 12 : 6});
    return chars;
}

// The chat log's paragraphs: a speaker and a message, the messages taken in turn.
std::vector<std::vector<BreakChar>> ChatParagraphs() {
    static constexpr std::u32string_view kMessages[] = {
        U"wǒ zhēnde juéde jīntiān de pái tàihǎole, nǐmen ne? zàilái yī jú ba",
        U"Привет всем! Сегодня хорошая погода, давайте играть ещё",
        U"今天的牌打得真好——我们再来一局吧……外面30℃，涨了50%，你们都准备好了吗？",
        U"我用Windows95玩麻将，e.g. x-ray 3.14 (well-known) “好”和「对」",
    };
    std::vector<std::vector<BreakChar>> paragraphs;
    for (int i = 0; i < kParagraphs; ++i) {
        std::u32string line = U" 南山松[老松]说: ";
        line += kMessages[i % 4];
        paragraphs.push_back(CharsOf(line));
    }
    return paragraphs;
}

void BM_LineStartsLibraryAndHandWritten(benchmark::State& state) {
    const bool joined = state.range(0) != 0;
    std::vector<std::vector<BreakChar>> paragraphs = ChatParagraphs();
    if (joined) {
        std::vector<BreakChar> all;
        for (const auto& p : paragraphs)
            all.insert(all.end(), p.begin(), p.end());
        paragraphs = {all};
    }
    std::size_t chars = 0;
    for (const auto& p : paragraphs)
        chars += p.size();

    std::vector<std::vector<bool>> kept;  // each paragraph's LineBreaks, as the rich edit keeps
    for (const auto& p : paragraphs)
        kept.push_back(tavo::text::LineBreaks(p));

    double library = 0, keptBreaks = 0, handWritten = 0;
    std::size_t lines = 0;
    const auto timed = [&](double& total, auto run) {
        const double start = ThreadSeconds();
        for (std::size_t k = 0; k < paragraphs.size(); ++k)
            lines += run(k).size();
        total += ThreadSeconds() - start;
    };
    for (auto _ : state) {
        timed(library, [&](std::size_t k) {
            return tavo::text::LineStarts(paragraphs[k], kWidth, LineFill::kFull);
        });
        timed(keptBreaks, [&](std::size_t k) {
            return tavo::text::LineStarts(paragraphs[k], kept[k], kWidth, LineFill::kFull);
        });
        timed(handWritten, [&](std::size_t k) { return today::LineStarts(paragraphs[k], kWidth); });
    }
    benchmark::DoNotOptimize(lines);
    const double n = static_cast<double>(state.iterations());
    const double perChar = 1e9 / (n * static_cast<double>(chars));
    state.counters["library_ms"] = library / n * 1e3;
    state.counters["kept_ms"] = keptBreaks / n * 1e3;
    state.counters["hand_ms"] = handWritten / n * 1e3;
    state.counters["library_ns_per_char"] = library * perChar;
    state.counters["kept_ns_per_char"] = keptBreaks * perChar;
    state.counters["hand_ns_per_char"] = handWritten * perChar;
    state.counters["x_hand"] = library / handWritten;
    state.counters["x_hand_kept"] = keptBreaks / handWritten;
}
// 0: the chat log's 600 paragraphs; 1: the same text as one paragraph.
BENCHMARK(BM_LineStartsLibraryAndHandWritten)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
