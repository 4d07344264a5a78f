// Helpers of the script tests: records of flat statements driven statement by statement, and an
// interpreter that keeps what it shows and offers the probe function "记", which keeps the
// parameter list of every call.
#pragma once

#include "engine/script/ScriptInterpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace script_test {

// The texts of a record's parameter list.
inline std::vector<std::string> Params(const ScriptRecord& r) {
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < r.GetParamCount(); ++i)
        texts.push_back(r.ParamAt(i)->Text());
    return texts;
}

// A local's text, or "<none>".
inline std::string Local(const ScriptRecord& r, const std::string& name) {
    const ScriptValue* v = r.FindLocal(name);
    return v ? v->Text() : "<none>";
}

// A record of the given flat statements between a header and the end.
inline ScriptRecord Flat(const std::string& body, ScriptVariables* globals = nullptr) {
    ScriptRecord r(globals);
    EXPECT_TRUE(r.SetText(ScriptValue("脚本开始 t();\r\n" + body + "\r\n脚本结束;\r\n")));
    return r;
}

// Executes statements until one answers other than 10500.
inline ScriptResult Execute(ScriptRecord& r) {
    for (int i = 0; i < 100000; ++i) {
        const ScriptResult result = r.ExecuteStatement();
        if (result != SR_NEXT) return result;
    }
    ADD_FAILURE() << "the script did not stop";
    return SR_NEXT;
}

class TestInterpreter : public ScriptInterpreter {
public:
    void ReportError(const ScriptValue& text) override {
        if (!text.IsEmpty()) reports.push_back(text.Text());
    }
    ScriptResult OnUnknownFunction(ScriptRecord* record) override {
        if (record->CallNameText() != "记") return SR_UNKNOWN;
        probes.push_back(Params(*record));
        return SR_NEXT;
    }

    // Loads source as one script named t (header and end added) and runs it with arguments.
    ScriptResult RunBody(const std::string& body, const std::string& arguments = "",
                         const std::string& parameters = "") {
        const std::string text = "脚本开始 t(" + parameters + ");\r\n" + body + "\r\n脚本结束;";
        EXPECT_EQ(LoadScripts(ScriptValue(text)), 1) << text;
        return RunScriptByName(ScriptValue("t"), ScriptValue(arguments));
    }
    // The probes' texts, one list per call, joined with "," and separated by "|".
    std::string ProbeText() const {
        std::string text;
        for (std::size_t i = 0; i < probes.size(); ++i) {
            if (i) text += '|';
            for (std::size_t j = 0; j < probes[i].size(); ++j) {
                if (j) text += ',';
                text += probes[i][j];
            }
        }
        return text;
    }

    std::vector<std::string> reports;
    std::vector<std::vector<std::string>> probes;
};

}  // namespace script_test
