// The script interpreter on its hot path: the translated loop
//     i = 0; 当 (i < 1000000) { i = i + 1; }
// run to its end, raced against the same loop written in C++ over ScriptValue (the bound).
// Goal: the script takes at most 100 times as long. Both run in one program run; the table
// shows statements per second and the ratio, and a last line compares the ratio with the goal.
#include "engine/script/ScriptInterpreter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr double kGoal = 100.0;

const char kScript[] =
    "脚本开始 循环();\r\n"
    "i = 0;\r\n"
    "当 (i < 1000000) { i = i + 1; }\r\n"
    "脚本结束;\r\n";

// The statements one run executes, counted once on a copy of the loaded script.
std::uint64_t CountStatements(const ScriptInterpreter& interpreter) {
    ScriptRecord record = *interpreter.FindScript("循环");
    std::uint64_t count = 0;
    for (;;) {
        ++count;
        if (record.ExecuteStatement() != SR_NEXT) return count;
    }
}

void CppLoop(benchmark::State& state) {
    for (auto _ : state) {
        ScriptValue i(0);
        const ScriptValue limit(1000000);
        const ScriptValue one(1);
        while (i < limit)
            i = i + one;
        benchmark::DoNotOptimize(i.Text().data());
        if (i.ToInt() != 1000000) state.SkipWithError("the loop did not count to its end");
    }
}

void ScriptLoop(benchmark::State& state) {
    ScriptInterpreter interpreter;
    if (interpreter.LoadScripts(ScriptValue(kScript)) != 1) {
        state.SkipWithError("the script did not load");
        return;
    }
    const std::uint64_t statements = CountStatements(interpreter);
    for (auto _ : state) {
        if (interpreter.RunScriptByName(ScriptValue("循环"), ScriptValue()) != SR_END) {
            state.SkipWithError("the loop did not run to its end");
            return;
        }
    }
    state.counters["statements/s"] = benchmark::Counter(
        static_cast<double>(statements) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The bound runs first, so that the script's row can carry its ratio.
BENCHMARK(CppLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptLoop)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown = runs;
        for (auto& run : shown) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
            if (run.benchmark_name() == "ScriptLoop" && Ratio() > 0) {
                run.counters["ratio"] = benchmark::Counter(Ratio());
                run.counters["goal"] = benchmark::Counter(kGoal);
            }
        }
        ConsoleReporter::ReportRuns(shown);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\n";
        if (Ratio() > 0) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "ratio ScriptLoop against CppLoop: %.1fx the time (goal <= %.0fx)%s\n",
                          Ratio(), kGoal, Ratio() <= kGoal ? "" : "  MISSED");
            out << line;
        }
        out.flush();
    }

private:
    double Ratio() const {
        auto ours = seconds_.find("ScriptLoop"), bound = seconds_.find("CppLoop");
        if (ours == seconds_.end() || bound == seconds_.end() || bound->second <= 0) return 0;
        return ours->second / bound->second;
    }
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
