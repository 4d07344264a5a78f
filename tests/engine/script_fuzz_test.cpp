// Seeded mutations of the test scripts through the loader, the translator and the run loop:
// every input ends with a result code, whatever its bytes.
#include "engine/script/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Shows nothing; knows the tests' probe function.
class QuietInterpreter : public ScriptRuntime {
public:
    void ReportError(const ScriptValue&) override { ++reports; }
    // Answers the probe with SR_NEXT so that the seeds run through; another name gets SR_UNKNOWN,
    // which sends misspelt calls made by the mutations down the failure path.
    ScriptResult OnUnknownFunction(ScriptRecord* record) override {
        return record->CallNameText() == "记" ? SR_NEXT : SR_UNKNOWN;
    }
    int reports = 0;
};

std::vector<std::string> Seeds() {
    std::vector<std::string> seeds;
    const std::filesystem::path dir =
        std::filesystem::path(TAVO_SOURCE_DIR) / "tests/engine/data/scripts";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Binary mode keeps "\r\n" and bytes outside ASCII as they stand in the file.
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

// Applies one to six edits in a row to its own copy of the text. Each edit works on the result of
// the one before, so the text may already be empty when the next one starts.
std::string Mutate(std::string text, const std::vector<std::string>& seeds, std::mt19937& rng) {
    static const char* const kFragments[] = {
        "脚本开始 ",   "脚本结束;",  "如果 (", "否则",        "当 (",
        "从 (",        "{",          "}",      "(",           ")",
        ";",           ",",          "\"",     "//",          "\n",
        "=",           "-",          "==",     "%ForStart%;", "%WhileStart%;",
        "%ForBeGin%;", "跳出;",      "匹配 ",  "匹配完毕;",   "标记 ",
        "跳转 ",       "传入 ",      "传出 ",  "运算 ",       "函数 ",
        "并行;",       "RUNSCRIPT(", "记(",    "全局变量 ",   "变量 ",
        "返回;",       "1",          "0",      "\xb0"};
    // Gives an index from 0 to n - 1, and 0 for n = 0, where the modulo would divide by zero.
    auto pick = [&](std::size_t n) { return n ? static_cast<std::size_t>(rng() % n) : 0; };
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
        // The end of the text counts as a position too: insert, erase and resize accept at ==
        // size(), while anything beyond it would make insert and erase throw.
        const std::size_t at = pick(text.size() + 1);
        switch (rng() % 6) {
            case 0:
                // Draws its own index, because at may be one past the last byte.
                if (!text.empty()) text[pick(text.size())] = static_cast<char>(rng());
                break;
            case 1:
                text.insert(at, kFragments[pick(std::size(kFragments))]);
                break;
            case 2:
                // Takes out 0 to 15 bytes; erase stops at the end of the text by itself.
                text.erase(at, pick(16));
                break;
            case 3: {
                const std::size_t length = pick(64);
                // substr returns a copy, so inserting a piece of the text into itself reads no
                // moved bytes.
                text.insert(at, text.substr(pick(text.size() + 1), length));
                break;
            }
            case 4: {
                const std::string& other = seeds[pick(seeds.size())];
                text.insert(at, other.substr(pick(other.size() + 1), pick(128)));
                break;
            }
            default:
                // Cuts the tail off; at never exceeds the size, so nothing is padded.
                text.resize(at);
                break;
        }
    }
    return text;
}

}  // namespace

TEST(ScriptFuzz, SeedScriptsLoad) {
    for (const std::string& seed : Seeds()) {
        QuietInterpreter interpreter;
        EXPECT_GT(interpreter.LoadScripts(ScriptValue(seed)), 0) << seed;
        EXPECT_EQ(interpreter.reports, 0) << seed;
    }
}

TEST(ScriptFuzz, MutatedScriptsEndWithAResult) {
    const std::vector<std::string> seeds = Seeds();
    // Must stop the test here, since the seed index below is taken modulo seeds.size().
    ASSERT_FALSE(seeds.empty());
    std::mt19937 rng(20210521);
    int outcome[3] = {};  // load results -1, 0 and above
    for (int n = 0; n < 10000; ++n) {
        const std::string input = Mutate(seeds[n % seeds.size()], seeds, rng);
        QuietInterpreter interpreter;
        // Bounds each run: a mutation can easily build an endless loop or a script that calls
        // itself, and there are 10000 inputs.
        interpreter.SetStatementLimit(2000);
        interpreter.SetCallDepthLimit(8);
        const std::int32_t loaded = interpreter.LoadScripts(ScriptValue(input));
        ASSERT_GE(loaded, -1) << input;
        ++outcome[loaded < 0 ? 0 : loaded == 0 ? 1 : 2];
        // The names are copied first, so that no iteration over the interpreter's scripts is open
        // while they run.
        std::vector<std::string> names;
        for (const auto& script : interpreter.Scripts())
            names.push_back(script.first);
        for (const std::string& name : names) {
            const ScriptResult r =
                interpreter.RunScriptByName(ScriptValue(name), ScriptValue("1,2"));
            // SR_NEXT, SR_UNKNOWN and SR_CALL are missing on purpose: they are answers between
            // steps, and a finished run must not hand them out.
            EXPECT_TRUE(r == SR_END || r == SR_SUSPEND || r == SR_ERROR || r == SR_WAIT)
                << r << " " << input;
        }
    }
    // The mutations reach every outcome of the loader: failed, empty and loaded files.
    EXPECT_GT(outcome[0], 0);
    EXPECT_GT(outcome[1], 0);
    // At least a tenth of the inputs has to load, or the run loop would hardly be tested.
    EXPECT_GT(outcome[2], 1000);
}
