// The built-in functions against a test scene: entities created, moved, linked, drawn on and read
// back by scripts; waits resumed by the driven clock; the engine's own interpreter reached through
// the resource manager.
#include "engine/core/EntityKinds.h"
#include "engine/script/ScriptInterpreter.h"
#include "engine_scene.h"
#include "script_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using script_test::TestInterpreter;

namespace {

// The call-error texts of the built-ins for the script t.
std::string CallError(const char* function, const char* tail) {
    return std::string("<color=255>脚本<rgb=0,0,255;>t<rgb=255,255,255>调用函数<rgb=0,255,0>") +
           function + "<rgb=255,255,255>" + tail;
}
std::string Missing(const char* function) {
    return CallError(function, "参数不足!");
}
std::string Failed(const char* function) {
    return CallError(function, "失败!");
}
std::string Illegal(const char* function) {
    return CallError(function, "失败,参数不合法!");
}

class ScriptScene : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Four frames of 40 x 30, each frame its own colour (blue 0x30, 0x60, 0x90, 0xC0).
        ASSERT_NE(AddTestImage("四帧", 40, 30, 4,
                               [](int, int, int f) { return 0xFF000000u | (0x30u * (f + 1)); }),
                  0u);
    }
    // A fresh probing interpreter of the scene's core, made as the system makes its own (a
    // script name loads once per interpreter), with the scripts of preload.
    TestInterpreter* Fresh(const std::string& preload = "") {
        interpreter = new TestInterpreter;
        Core()->RegisterObject(interpreter);
        interpreter->AttachCore(Core());
        interpreter->SetControlRecord(Core()->NewControl());
        interpreter->EnableCreateFunctions();
        interpreter->EnableEntityFunctions();
        interpreter->EnableResourceFunctions();
        if (!preload.empty()) {
            EXPECT_GT(interpreter->LoadScripts(ScriptValue(preload)), 0);
        }
        return interpreter;
    }
    // Runs body as the script t of a fresh interpreter; the probes of that run.
    std::string Run(const std::string& body, ScriptResult expected = SR_END,
                    const std::string& preload = "") {
        Fresh(preload);
        EXPECT_EQ(interpreter->RunBody(body), expected) << body;
        return interpreter->ProbeText();
    }
    // The id a script leaves in its first probe.
    std::uint32_t Id(const std::string& probes) {
        return static_cast<std::uint32_t>(std::stoul(probes.substr(0, probes.find('|'))));
    }
    Entity* Find(std::uint32_t id) { return Core()->FindEntity(id); }
    std::uint32_t CanvasPixel(std::uint32_t planeId, int x, int y) {
        auto* plane = static_cast<PlaneEntity*>(Find(planeId));
        return plane->GetPixels()[y * plane->Canvas()->width + x];
    }

    TestInterpreter* interpreter = nullptr;  // the latest; owned by the core
};

}  // namespace

TEST_F(ScriptScene, CreateFunctionsMakeHiddenEntitiesFarOutside) {
    Entity* plane = Find(Id(Run("记(创建平面(100, 50, 0, 3));")));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetKind(), BIT_PLANE);
    EXPECT_EQ(plane->GetWidth(), 100);
    EXPECT_EQ(plane->GetHeight(), 50);
    EXPECT_EQ(plane->GetX(), -100000);
    EXPECT_EQ(plane->GetY(), -100000);
    EXPECT_EQ(plane->GetLayer(), 3);
    EXPECT_FALSE(plane->IsVisible());
    EXPECT_EQ(CanvasPixel(plane->GetId(), 5, 5) & 0xFFFFFF, 0u);  // black
    EXPECT_NE(CanvasPixel(plane->GetId(), 5, 5) >> 24, 0u);

    Entity* clear = Find(Id(Run("记(创建平面(100, 50));")));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->GetLayer(), 4);
    EXPECT_EQ(CanvasPixel(clear->GetId(), 5, 5) >> 24, 0u);  // transparent

    // Frame 2 of four: one frame's size, its source two frames down.
    Entity* picture = Find(Id(Run("记(创建图片(四帧, 2));")));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetKind(), BIT_SINGLE);
    EXPECT_EQ(picture->GetWidth(), 40);
    EXPECT_EQ(picture->GetHeight(), 30);
    EXPECT_EQ(static_cast<ImageEntity*>(picture)->Data()->srcY, 60);
    EXPECT_EQ(picture->GetLayer(), 4);
    EXPECT_FALSE(picture->IsVisible());
    EXPECT_EQ(Find(Id(Run("记(创建图片(四帧, 0, 2));")))->GetLayer(), 2);
    EXPECT_EQ(Core()->EntityCount(), 4u);

    struct Case {
        const char* body;
        std::string report;
    } refused[] = {
        {"创建平面(5);", Missing("创建平面")},
        {"创建图片();", Missing("创建图片")},
        // Sizes the engine refuses are refused before anything is allocated.
        {"创建平面(100000, 100000);", Failed("创建平面")},
        {"创建平面(abc, 10);", Failed("创建平面")},
        {"创建平面(10, 10, 0, 9);", Failed("创建平面")},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Run(c.body, SR_ERROR), "") << c.body;
        EXPECT_EQ(interpreter->reports, std::vector<std::string>{c.report}) << c.body;
    }
    EXPECT_EQ(Core()->EntityCount(), 4u);
}

TEST_F(ScriptScene, OperateAndReadEntities) {
    const std::string probes = Run(
        "p = 创建平面(40, 30); 记(p);\r\n"
        "操作实体(p, 坐标, 10, 20, 位移, 1, 1, 显示, 半透明, 0.5, 图层, 3, 图层升降, 2, 角度, 30,"
        " 旋转, 15, 宽高, 50, 40, 放缩, 2, 2);\r\n"
        "读取实体(p, 坐标, 左边, 右边, 上边, 下边, 宽度, 高度, 显示, 半透明, 图层, 角度, 老爸, "
        "类型);"
        "\r\n函数 记;\r\n"
        "操作实体(p, 隐藏); 读取实体(p, 显示); 函数 记;");
    const std::uint32_t id = Id(probes);
    EXPECT_EQ(probes.substr(probes.find('|') + 1),
              "11,21,-15,37,0,42,52,42,TRUE,0.500000,5,45.000000,0,4096|FALSE");
    Entity* e = Find(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetX(), 11);
    EXPECT_DOUBLE_EQ(e->GetAlpha(), 0.5);
    // Values read back are texts, in the order of the words.
    Run("读取实体(" + std::to_string(id) + ", 宽度, 坐标); 函数 记;");
    EXPECT_EQ(interpreter->probes.back(), (std::vector<std::string>{"52", "11", "21"}));

    // Turning about a point moves the centre and turns the entity.
    Run("操作实体(" + std::to_string(id) + ", 坐标, 10, 0, 角度, 0, 绕点旋转, 0, 0, 90);");
    EXPECT_EQ(e->GetX(), 0);
    EXPECT_EQ(e->GetY(), -10);
    EXPECT_DOUBLE_EQ(e->GetAngle(), 90.0);

    // "删除" ends the call at once: later words are not read.
    EXPECT_EQ(Run("操作实体(" + std::to_string(id) + ", 删除, 飞); 记(on);"), "on");
    EXPECT_EQ(Find(id), nullptr);
}

TEST_F(ScriptScene, EntityFunctionsReportTheirErrors) {
    const std::string p = std::to_string(Id(Run("记(创建平面(40, 30));")));
    const std::string q = std::to_string(Id(Run("记(创建图片(四帧));")));
    struct Case {
        std::string body;
        std::string report;
    } cases[] = {
        {"操作实体(" + p + ");", Missing("操作实体")},
        {"操作实体(" + p + ", 坐标, 10);", Missing("操作实体")},
        {"操作实体(" + p + ", 飞);", Illegal("操作实体")},
        {"操作实体(99999, 显示);", Failed("操作实体")},
        {"读取实体(" + p + ", 儿子);", Missing("读取实体")},
        {"读取实体(" + p + ", 儿子, 5);", Failed("读取实体")},
        {"读取实体(" + p + ", 颜色);", Illegal("读取实体")},
        {"绑定实体(" + p + ");", Missing("绑定实体")},
        {"绑定实体(" + p + ", 99999);", Failed("绑定实体")},
        {"绑定实体(" + p + ", " + q + ", 飞);", Illegal("绑定实体")},
        {"绑定实体(" + p + ", " + p + ");", Failed("绑定实体")},  // ours: under itself
        {"解除绑定(0, " + q + ");", Failed("解除绑定")},
        {"贴图(" + q + ", 四帧);", Failed("贴图")},
        {"操作图片(" + p + ", 切帧);", Failed("操作图片")},
        {"操作图片(" + q + ", 载入);", Missing("操作图片")},
        {"操作图片(" + q + ", 背景色);", Missing("操作图片")},
        {"操作平面(" + q + ", 底色, 0);", Failed("操作平面")},
        {"操作平面(" + p + ", 宽高, 5);", Missing("操作平面")},
        {"操作平面(" + p + ", 文字, 5, 5);", Missing("操作平面")},
        {"操作平面(" + p + ", 飞);", Illegal("操作平面")},
        // Ours: a canvas is not rescaled beyond the engine's bounds.
        {"操作平面(" + p + ", 宽高, 100000, 100000);", Illegal("操作平面")},
        {"操作平面(" + p + ", 宽高, 0, 10);", Illegal("操作平面")},
        // A command that the picture group does not know goes on to the other functions.
        {"操作图片(" + q + ", 飞);",
         "<color=255>脚本<rgb=0,0,255;>t<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>"
         "操作图片"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.body + " 记(after);", SR_ERROR), "") << c.body;
        EXPECT_EQ(interpreter->reports, std::vector<std::string>{c.report}) << c.body;
    }
    EXPECT_EQ(static_cast<PlaneEntity*>(Find(std::stoul(p)))->Canvas()->width, 40);
}

TEST_F(ScriptScene, BindAndUnbindEntities) {
    const std::string probes =
        Run("a = 创建平面(20, 20); b = 创建平面(10, 10); c = 创建平面(10, 10); 记(a, b, c);\r\n"
            "绑定实体(a, b); 绑定实体(a, c, 位置, 删除);\r\n"
            "读取实体(a, 儿子, 0, 儿子, 1); 函数 记; 读取实体(b, 老爸); 函数 记;\r\n"
            "操作实体(a, 坐标, 0, 0, 显示);\r\n"
            "绑定实体(c, a);",  // ours: a link that closes a loop is refused
            SR_ERROR);
    const std::vector<std::string> ids = interpreter->probes.at(0);
    Entity* a = Find(std::stoul(ids[0]));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetChildCount(), 2u);
    EXPECT_EQ(a->GetChildLink(0)->flags, 0x1802Eu);
    EXPECT_EQ(a->GetChildLink(1)->flags, 0x18003u);
    EXPECT_EQ(interpreter->probes.at(1), (std::vector<std::string>{ids[1], ids[2]}));
    EXPECT_EQ(interpreter->probes.at(2), (std::vector<std::string>{ids[0]}));
    // The children moved with the parent; only the standard link shows with it.
    EXPECT_EQ(Find(std::stoul(ids[1]))->GetX(), 0);
    EXPECT_TRUE(Find(std::stoul(ids[1]))->IsVisible());
    EXPECT_FALSE(Find(std::stoul(ids[2]))->IsVisible());
    EXPECT_EQ(interpreter->reports, std::vector<std::string>{Failed("绑定实体")});
    EXPECT_EQ(a->GetParent(), nullptr);

    struct Word {
        const char* words;
        std::uint32_t flags;
    } words[] = {{"半透明", 0x8},   {"显示", 0x4},     {"放缩", 0x40},       {"刷新", 0x20},
                 {"全部", 0x1C06F}, {"标准", 0x1802E}, {"记忆显示", 0x1000}, {"显示, 半透明", 0xC}};
    for (const auto& w : words) {
        Run("绑定实体(" + ids[0] + ", " + ids[1] + ", " + w.words + ");");
        EXPECT_EQ(a->GetChildLink(a->GetChildCount() - 1)->flags, w.flags) << w.words;
    }

    // Unbinding leaves the child; the destroy link takes its child with the parent.
    Run("解除绑定(" + ids[0] + ", " + ids[1] + ", 12345);");
    EXPECT_EQ(a->GetChildCount(), 1u);
    EXPECT_EQ(Find(std::stoul(ids[1]))->GetParent(), nullptr);
    Run("操作实体(" + ids[0] + ", 删除);");
    EXPECT_EQ(Find(std::stoul(ids[2])), nullptr);
    EXPECT_NE(Find(std::stoul(ids[1])), nullptr);
}

TEST_F(ScriptScene, DrawIntoPlanes) {
    const std::string p = std::to_string(Id(Run("记(创建平面(100, 50));")));
    const std::uint32_t plane = std::stoul(p);
    // The name alone: frame 0 stretched over the whole canvas.
    Run("贴图(" + p + ", 四帧);");
    EXPECT_TRUE(Near(CanvasPixel(plane, 0, 0) & 0xFFFFFF, 0x30));
    EXPECT_TRUE(Near(CanvasPixel(plane, 99, 49) & 0xFFFFFF, 0x30));
    // Frame 2 at (10, 10), 20 x 20.
    Run("贴图(" + p + ", 四帧, 2, 10, 10, 20, 20);");
    EXPECT_TRUE(Near(CanvasPixel(plane, 15, 15) & 0xFFFFFF, 0x90));
    EXPECT_TRUE(Near(CanvasPixel(plane, 40, 15) & 0xFFFFFF, 0x30));

    Run("操作平面(" + p + ", 底色, RGB(255, 0, 0), 边界色, RGB(0, 255, 0), 背景色, 65535);");
    EXPECT_EQ(CanvasPixel(plane, 50, 25) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(CanvasPixel(plane, 0, 25) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(static_cast<PlaneEntity*>(Find(plane))->Canvas()->drawKey, 65535u);

    Run("操作平面(" + p + ", 贴图, 0, 0, 四帧, 3);");
    EXPECT_TRUE(Near(CanvasPixel(plane, 50, 25) & 0xFFFFFF, 0xC0));
    Run("操作平面(" + p + ", 底色, 0, 文字, 5, 5, \"<color=16777215>字\");");
    int lit = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            lit += (CanvasPixel(plane, x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 5);

    // The canvas is rescaled; the entity keeps its size.
    Run("操作平面(" + p + ", 宽高, 120, 60);");
    EXPECT_EQ(static_cast<PlaneEntity*>(Find(plane))->Canvas()->width, 120);
    EXPECT_EQ(static_cast<PlaneEntity*>(Find(plane))->Canvas()->height, 60);
    EXPECT_EQ(Find(plane)->GetWidth(), 100);
}

TEST_F(ScriptScene, OperatePictures) {
    const std::string q = std::to_string(Id(Run("记(创建图片(四帧));")));
    auto* image = static_cast<ImageEntity*>(Find(std::stoul(q)));
    struct Case {
        const char* command;
        std::uint32_t frame;
    } frames[] = {{"切帧", 1}, {"切帧, 2", 3}, {"跳帧", 1}, {"跳帧, 3", 3}, {"切帧", 0}};
    for (const auto& c : frames) {
        Run("操作图片(" + q + ", " + c.command + ");");
        EXPECT_EQ(image->GetFrame(), c.frame) << c.command;
    }
    Run("操作图片(" + q + ", 背景色, 255);");
    EXPECT_EQ(image->GetBackColor(), 255u);
    Run("操作图片(" + q + ", 载入, 四帧, 1);");
    EXPECT_EQ(image->Data()->srcY, 30);

    // Playing modes: time, frames, loops, anything else (or a missing count) endless.
    struct Play {
        const char* words;
        std::uint32_t mode;
        std::int32_t count;
    } plays[] = {{"时间, 300", 2, 300},
                 {"帧数, 5", 1, 5},
                 {"轮数, 2", 0, 2},
                 {"永远, 2", 0, -1},
                 {"时间", 0, -1}};
    for (const auto& play : plays) {
        Core()->StopEntityApplies(image->GetId(), 10, 2);
        Core()->Update();
        Run("操作图片(" + q + ", 播放, " + play.words + ");");
        Core()->ProcessRequests();
        ASSERT_EQ(Core()->ApplyCount(), 1u) << play.words;
        const ApplyParams& params = Core()->Applies().front().params;
        EXPECT_EQ(params.w[7], play.mode) << play.words;
        EXPECT_EQ(params.I(8), play.count) << play.words;
    }
}

TEST_F(ScriptScene, WaitsResumeOnTheDrivenClock) {
    EXPECT_EQ(Run("记(before); 等待(100); 记(after);", SR_SUSPEND), "before");
    EXPECT_EQ(interpreter->GetRunningCount(), 1u);
    int ticks = 0;
    while (interpreter->probes.size() < 2 && ticks < 20) {
        Tick(10);
        ++ticks;
    }
    EXPECT_EQ(interpreter->ProbeText(), "before|after");
    EXPECT_GE(ticks, 10);  // not before the delay has passed
    EXPECT_EQ(interpreter->GetRunningCount(), 0u);

    // A caller of a waiting script waits with it and then receives its results.
    const std::string slow = "脚本开始 慢(n);\r\n 等待(n);\r\n 传出 r1, r2;\r\n脚本结束;";
    EXPECT_EQ(Run("x = 慢(50); 传入 y, z; 记(y, z); 记(done);", SR_SUSPEND, slow), "");
    EXPECT_EQ(interpreter->GetRunningCount(), 2u);
    Frames(5);
    EXPECT_EQ(interpreter->ProbeText(), "r1,r2|done");
    EXPECT_EQ(interpreter->GetRunningCount(), 0u);

    // "并行": the caller goes on at once; the callee starts when event 132 is pumped and its
    // results are lost.
    EXPECT_EQ(Run("并行; 慢(0); 记(gone);", SR_END, slow), "gone");
    EXPECT_EQ(interpreter->GetRunningCount(), 1u);
    Frames(3);
    EXPECT_EQ(interpreter->GetRunningCount(), 0u);
    EXPECT_EQ(interpreter->ProbeText(), "gone");

    // A text reads as 0 ms: the script goes on at the next frame.
    EXPECT_EQ(Run("WAIT(abc); 记(woke);", SR_SUSPEND), "");
    Frames(2);
    EXPECT_EQ(interpreter->ProbeText(), "woke");
    EXPECT_TRUE(interpreter->reports.empty());
}

TEST_F(ScriptScene, ScriptsStartedInOnePumpShareOneBudget) {
    // Three parallel starts reach the same pump; each loop takes about 800 statements.
    Fresh("脚本开始 长();\r\n i = 0; 当 (i < 100) { i = i + 1; } 记(done);\r\n脚本结束;");
    interpreter->SetStatementLimit(1000);
    EXPECT_EQ(interpreter->RunBody("并行; 长(); 并行; 长(); 并行; 长();"), SR_END);
    Tick();
    EXPECT_EQ(interpreter->ProbeText(), "done");
    EXPECT_EQ(interpreter->reports, std::vector<std::string>{"脚本长执行超过1000条语句,已中止!"});
    EXPECT_EQ(interpreter->GetRunningCount(), 0u);
}

TEST_F(ScriptScene, ScriptsThatMultiplyStayWithinTheInstanceLimit) {
    // Each instance starts two more: their number doubles with every pump up to the limit, where
    // the starts that find no room fail. The limit is shown once.
    Fresh("脚本开始 炸();\r\n 并行;\r\n 炸();\r\n 并行;\r\n 炸();\r\n脚本结束;");
    interpreter->SetInstanceLimit(50);
    EXPECT_EQ(interpreter->RunScriptByName(ScriptValue("炸"), ScriptValue()), SR_END);
    for (int i = 0; i < 20; ++i) {
        Tick();
        EXPECT_LE(interpreter->GetRunningCount(), 50u);
        EXPECT_LE(Core()->EventCount(), 50u);
    }
    EXPECT_EQ(interpreter->reports,
              std::vector<std::string>{"脚本炸调用炸失败,运行中的脚本超过50个!"});
}

TEST_F(ScriptScene, SystemAndResourceFunctions) {
    EXPECT_EQ(Run("x = 获取当前屏幕大小(); 记(x); 获取当前屏幕大小(); 传入 w, h; 记(w, h);"),
              "320|320,240");
    EXPECT_EQ(Run("播放音效(none.wav); 记(on);"), "on");
    EXPECT_EQ(Run("等待();", SR_ERROR), "");
    EXPECT_EQ(interpreter->reports, std::vector<std::string>{Missing("等待")});

    Run("设置资源目录(scriptimg);");
    const std::string dir = ResourceManager::GetInstance()->GetResPath();
    EXPECT_EQ(dir, std::string(GetProgramDir()) + "scriptimg\\");
    // Two files registered under their stems; a name registered before is not registered again.
    CreateDirectory((dir + ".").c_str(), nullptr);
    for (const char* name : {"imga.png", "imgb.png"}) {
        FILE* f = FOpen((dir + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string png = PngBytes(2, 2, std::vector<std::uint32_t>(4, 0xFF0000FF));
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    const std::uint32_t before = ResourceManager::GetInstance()->GetResCount();
    Run("动态加载(imga.png, imgb.png, 四帧.png);");
    EXPECT_EQ(ResourceManager::GetInstance()->GetResCount(), before + 2);
    EXPECT_NE(ResourceManager::GetInstance()->FindImage("imga"), 0u);
    EXPECT_NE(ResourceManager::GetInstance()->FindImage("imgb"), 0u);
    Run("动态加载(imga.png);");
    EXPECT_EQ(ResourceManager::GetInstance()->GetResCount(), before + 2);
    EXPECT_TRUE(interpreter->reports.empty());
}

TEST_F(ScriptScene, TheEnginesInterpreterLoadsFilesAndShowsErrorsInItsMessageBox) {
    ScriptInterpreter* own = EngineSystem::GetInterpreter();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetGroupFlags(), 7u);
    FILE* f = FOpen("脚本文件.script", "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = "脚本开始 坏();\r\n 无此函数();\r\n脚本结束;\r\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ASSERT_NE(ResourceManager::GetInstance()->AddRes("脚本文件.script", "文件", ".script", 1, 0),
              0u);
    EXPECT_EQ(own->GetScriptCount(), 1u);

    while (Core()->EventCount())
        FreeEventParam(Core()->PopEvent().param);
    EXPECT_EQ(own->RunScriptByName(ScriptValue("坏"), ScriptValue()), SR_ERROR);
    ASSERT_EQ(Core()->EventCount(), 1u);
    const EventRecord shown = Core()->PopEvent();
    EXPECT_EQ(shown.code, SYSCMD_SHOW_TEXT);
    EXPECT_STREQ(static_cast<const char*>(shown.param),
                 "<color=255>脚本<rgb=0,0,255;>坏<rgb=255,255,255>调用了一个不支持的函数"
                 "<rgb=0,255,0>无此函数");
    // The pump shows it and frees the copy.
    EXPECT_EQ(Core()->PostEventTo(0, shown.code, shown.param, 0), 1u);
    const std::size_t live = LiveEventParams();
    Tick();
    EXPECT_EQ(LiveEventParams(), live - 1);

    // Events 131 and 132 for an instance that is gone are ignored.
    ScriptRecord stranger;
    EventRecord stale{CE_SCRIPTWAKE, &stranger, 0};
    EXPECT_EQ(own->OnMessage(&stale), 0u);
    EventRecord other{97, nullptr, 0};
    EXPECT_EQ(own->OnMessage(&other), 1u);
}

TEST_F(ScriptScene, AnEndingInstanceSendsItsCompletionEvent) {
    class Completing : public TestInterpreter {
    public:
        ScriptResult OnUnknownFunction(ScriptRecord* record) override {
            if (record->CallNameText() != "完成") return TestInterpreter::OnUnknownFunction(record);
            void* param = NewEventParam(4);
            std::memcpy(param, "abc", 4);
            record->m_completion = CompletionEvent(EventRecord{200, param, 0});
            return SR_NEXT;
        }
    };
    auto completing = [&] {
        auto* made = new Completing;
        Core()->RegisterObject(made);
        made->AttachCore(Core());
        return made;
    };
    const std::size_t live = LiveEventParams();
    EXPECT_EQ(completing()->RunBody("完成();"), SR_END);
    Tick();
    ASSERT_EQ(scene.Codes(), std::vector<std::uint32_t>{200});
    EXPECT_EQ(LiveEventParams(), live);  // the game's result freed the block
    // A failed instance never sends it, and its block is freed with it.
    EXPECT_EQ(completing()->RunBody("完成(); 无此函数();"), SR_ERROR);
    Tick();
    EXPECT_EQ(scene.Codes().size(), 1u);
    EXPECT_EQ(LiveEventParams(), live);
}
