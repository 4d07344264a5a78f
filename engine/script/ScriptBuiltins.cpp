// The built-in function groups that call the engine: system (always on; the functions that need
// no engine are the runtime's), create, entity and resource (switched on by the engine system).
// Each compares the call name with its own names; 15000 for a name it does not know. Arguments
// are the caller's parameters; results are left in its parameter list.
#include "engine/base/EngineUtil.h"
#include "engine/core/EngineCore.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/Entity.h"
#include "engine/core/EntityKinds.h"
#include "engine/script/ScriptInterpreter.h"
#include "engine/script/ScriptScan.h"

#include <string>
#include <string_view>

namespace {

constexpr std::int32_t kHidden = -100000;  // where created entities wait to be placed
constexpr std::uint32_t kColorKey = 0xff00ff;
constexpr std::int32_t kDefaultLayer = 4;

// The call's arguments, read as the built-ins read them.
class Args {
public:
    explicit Args(const ScriptRecord* record) : m_record(record) {}
    std::uint32_t Count() const { return m_record->GetParamCount(); }
    bool Has(std::uint32_t index) const { return index < Count(); }
    std::int32_t Int(std::uint32_t index) const { return m_record->ParamAt(index)->ToInt(); }
    std::uint32_t Uint(std::uint32_t index) const { return static_cast<std::uint32_t>(Int(index)); }
    double Double(std::uint32_t index) const { return m_record->ParamAt(index)->ToDouble(); }
    const std::string& Text(std::uint32_t index) const { return m_record->ParamAt(index)->Text(); }
    std::int32_t IntOr(std::uint32_t index, std::int32_t fallback) const {
        return Has(index) ? Int(index) : fallback;
    }

private:
    const ScriptRecord* m_record;
};

// Link words of "绑定实体" and the child flags each adds.
std::uint32_t LinkFlags(std::string_view word) {
    static constexpr struct {
        std::string_view word;
        std::uint32_t flags;
    } kLinks[] = {
        {"位置", 0x18002}, {"半透明", 0x8},   {"显示", 0x4},
        {"放缩", 0x40},    {"刷新", 0x20},    {"删除", 0x1},
        {"全部", 0x1C06F}, {"标准", 0x1802E}, {"记忆显示", 0x1000},
    };
    for (const auto& link : kLinks) {
        if (link.word == word) return link.flags;
    }
    return 0;
}

ImageFrame FrameByName(const std::string& name, std::int32_t frame) {
    ImageFrame out{};
    EngineSystem::GetImageFrameByName(&out, name.c_str(), frame);
    return out;
}

// Appends one value of "读取实体" to its list.
void AppendValue(std::string& text, const std::string& value) {
    if (!text.empty()) text += ',';
    text += value;
}

// One word of a command list: how many arguments follow it and what it does with them (at is
// the index of the first); false when an argument is not acceptable. A null action ends the
// list at once ("删除").
template <typename T>
struct Command {
    std::string_view word;
    std::uint32_t count;
    bool (*run)(T* target, const Args& args, std::uint32_t at);
};

enum class ListEnd { Done, Missing, Illegal, Stopped };

// Runs the command list that follows parameter 0, in order.
template <typename T, std::size_t N>
ListEnd RunCommands(T* target, const Args& args, const Command<T> (&table)[N]) {
    for (std::uint32_t i = 1; i < args.Count(); ++i) {
        const Command<T>* command = nullptr;
        for (const auto& c : table) {
            if (c.word == args.Text(i)) command = &c;
        }
        if (!command) return ListEnd::Illegal;
        if (!command->run) return ListEnd::Stopped;
        if (i + command->count >= args.Count()) return ListEnd::Missing;
        if (!command->run(target, args, i + 1)) return ListEnd::Illegal;
        i += command->count;
    }
    return ListEnd::Done;
}

// The commands of "操作实体".
const Command<Entity> kEntityCommands[] = {
    {"坐标", 2,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->SetPosition(a.Int(i), a.Int(i + 1));
         return true;
     }},
    {"位移", 2,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->MoveBy(a.Int(i), a.Int(i + 1));
         return true;
     }},
    {"显示", 0,
     [](Entity* e, const Args&, std::uint32_t) {
         e->Show();
         return true;
     }},
    {"隐藏", 0,
     [](Entity* e, const Args&, std::uint32_t) {
         e->Hide();
         return true;
     }},
    {"半透明", 1,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->SetAlpha(a.Double(i));
         return true;
     }},
    {"图层", 1,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->SetZ(a.Int(i));
         return true;
     }},
    {"图层升降", 1,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->AddZ(a.Int(i));
         return true;
     }},
    {"角度", 1,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->SetAngle(a.Double(i));
         return true;
     }},
    {"旋转", 1,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->AddAngle(a.Double(i));
         return true;
     }},
    {"绕点旋转", 3,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->OrbitAbout(a.Int(i), a.Int(i + 1), a.Double(i + 2));
         return true;
     }},
    {"宽高", 2,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->SetSize(a.Int(i), a.Int(i + 1));
         return true;
     }},
    {"放缩", 2,
     [](Entity* e, const Args& a, std::uint32_t i) {
         e->AddSize(a.Int(i), a.Int(i + 1));
         return true;
     }},
    {"删除", 0, nullptr},
};

// The commands of "操作平面".
const Command<PlaneEntity> kPlaneCommands[] = {
    {"宽高", 2,
     [](PlaneEntity* p, const Args& a, std::uint32_t i) {
         // A canvas is only rescaled within the engine's bounds: any text could ask for
         // width x height x 4 bytes otherwise.
         const std::int32_t w = a.Int(i), h = a.Int(i + 1);
         if (w < 1 || h < 1 || w > PlaneEntity::kMaxSide || h > PlaneEntity::kMaxSide) {
             return false;
         }
         p->SetSize(w, h);
         return true;
     }},
    {"底色", 1,
     [](PlaneEntity* p, const Args& a, std::uint32_t i) {
         p->SetBackground(a.Uint(i));
         return true;
     }},
    {"背景色", 1,
     [](PlaneEntity* p, const Args& a, std::uint32_t i) {
         p->SetKeyColor(a.Uint(i));
         return true;
     }},
    {"边界色", 1,
     [](PlaneEntity* p, const Args& a, std::uint32_t i) {
         p->SetBorder(a.Uint(i));
         return true;
     }},
    {"文字", 3,
     [](PlaneEntity* p, const Args& a, std::uint32_t i) {
         p->DrawText(a.Int(i), a.Int(i + 1), a.Text(i + 2).c_str());
         return true;
     }},
    {"贴图", 4,
     [](PlaneEntity* p, const Args& a, std::uint32_t i) {
         p->DrawImage(a.Int(i), a.Int(i + 1), FrameByName(a.Text(i + 2), a.Int(i + 3)), 0, 0, 0.0,
                      1.0, kColorKey);
         return true;
     }},
};

// The attributes of "读取实体" that give one value ("坐标" gives two, "儿子" takes an index).
const struct {
    std::string_view word;
    std::string (*read)(const Entity* e);
} kAttributes[] = {
    {"左边", [](const Entity* e) { return ScriptValue::IntText(e->GetLeft()); }},
    {"右边", [](const Entity* e) { return ScriptValue::IntText(e->GetRight()); }},
    {"上边", [](const Entity* e) { return ScriptValue::IntText(e->GetTop()); }},
    {"下边", [](const Entity* e) { return ScriptValue::IntText(e->GetBottom()); }},
    {"宽度", [](const Entity* e) { return ScriptValue::IntText(e->GetWidth()); }},
    {"高度", [](const Entity* e) { return ScriptValue::IntText(e->GetHeight()); }},
    {"显示", [](const Entity* e) { return std::string(e->IsVisible() ? "TRUE" : "FALSE"); }},
    {"半透明", [](const Entity* e) { return ScriptValue::DoubleText(e->GetAlpha()); }},
    {"图层", [](const Entity* e) { return ScriptValue::IntText(e->GetZ()); }},
    {"角度", [](const Entity* e) { return ScriptValue::DoubleText(e->GetAngle()); }},
    {"老爸",
     [](const Entity* e) {
         return ScriptValue::UintText(e->GetParent() ? e->GetParent()->GetId() : 0);
     }},
    {"类型", [](const Entity* e) { return ScriptValue::UintText(e->GetKind()); }},
};

}  // namespace

ScriptResult ScriptInterpreter::CallSystemFunction(ScriptRecord* record) {
    const std::string& name = record->CallNameText();
    const Args args(record);
    if (name == "等待" || name == "WAIT") {
        if (args.Count() < 1) return FormatCallError(record, SCE_MISSING);
        // The delay's end sends {131, record, our control} back to OnMessage, which resumes it.
        EngineSystem* system = GetSystem();
        if (!system ||
            !system->StartTimedEvent(args.Uint(0), CE_SCRIPTWAKE, record, GetControlId(), 0)) {
            return FormatCallError(record, SCE_FAILED);
        }
        return SR_SUSPEND;
    }
    if (name == "获取当前屏幕大小") {
        EngineSystem* system = GetSystem();
        if (!system) return FormatCallError(record, SCE_FAILED);
        record->ClearParams();
        record->PushParam(ScriptValue(system->GetViewWidth()));
        record->PushParam(ScriptValue(system->GetViewHeight()));
        return SR_NEXT;
    }
    if (name == "播放音效") {
        if (args.Count() < 1) return FormatCallError(record, SCE_MISSING);
        if (!m_pCore) return FormatCallError(record, SCE_FAILED);
        m_pCore->GetSoundPlayer()->PlayEffectInDir(args.Text(0).c_str());
        return SR_NEXT;
    }
    return ScriptRuntime::CallSystemFunction(record);
}

ScriptResult ScriptInterpreter::CallCreateFunction(ScriptRecord* record) {
    const std::string& name = record->CallNameText();
    const Args args(record);
    Entity* created = nullptr;
    if (name == "创建平面") {
        if (args.Count() < 2) return FormatCallError(record, SCE_MISSING);
        EngineSystem* system = GetSystem();
        if (!system) return FormatCallError(record, SCE_FAILED);
        // The engine refuses a canvas side below 1 or above its bound without allocating.
        const std::uint32_t background = args.Has(2) ? args.Uint(2) : kColorKey;
        created = system->CreatePlane(args.IntOr(3, kDefaultLayer), kHidden, kHidden, args.Int(0),
                                      args.Int(1), background, "");
    } else if (name == "创建图片") {
        if (args.Count() < 1) return FormatCallError(record, SCE_MISSING);
        EngineSystem* system = GetSystem();
        if (!system) return FormatCallError(record, SCE_FAILED);
        const ImageFrame frame = FrameByName(args.Text(0), args.IntOr(1, 0));
        created =
            system->CreateImageEx(args.IntOr(2, kDefaultLayer), kHidden, kHidden, frame.imageId,
                                  frame.x, frame.y, frame.width, frame.height, 0, "", kColorKey);
    } else {
        return SR_UNKNOWN;
    }
    if (!created) return FormatCallError(record, SCE_FAILED);
    record->ClearParams();
    record->PushParam(ScriptValue(created->GetId()));
    return SR_NEXT;
}

ScriptResult ScriptInterpreter::CallResourceFunction(ScriptRecord* record) {
    const std::string& name = record->CallNameText();
    const Args args(record);
    if (name == "设置资源目录") {
        if (args.Count() < 1) return FormatCallError(record, SCE_MISSING);
        EngineSystem::SetResourceDir(args.Text(0).c_str());
        return SR_NEXT;
    }
    if (name == "动态加载") {
        if (args.Count() < 1) return FormatCallError(record, SCE_MISSING);
        for (std::uint32_t i = 0; i < args.Count(); ++i)
            EngineSystem::LoadImageFileOnce(args.Text(i).c_str(), nullptr, 1);
        return SR_NEXT;
    }
    return SR_UNKNOWN;
}

ScriptResult ScriptInterpreter::CallEntityFunction(ScriptRecord* record) {
    const std::string& name = record->CallNameText();
    const Args args(record);
    static constexpr std::string_view kNames[] = {"操作实体", "读取实体", "绑定实体", "解除绑定",
                                                  "贴图",     "操作图片", "操作平面"};
    bool known = false;
    for (std::string_view n : kNames)
        known = known || name == n;
    if (!known) return SR_UNKNOWN;
    if (args.Count() < 2) return FormatCallError(record, SCE_MISSING);
    if (!m_pCore) return FormatCallError(record, SCE_FAILED);

    if (name == "解除绑定") {
        const std::uint32_t parent = args.Uint(0);
        if (parent == 0) return FormatCallError(record, SCE_FAILED);
        for (std::uint32_t i = 1; i < args.Count(); ++i)
            m_pCore->RemoveChildEntity(parent, args.Uint(i));
        return SR_NEXT;
    }

    Entity* entity = m_pCore->FindEntity(args.Uint(0));
    if (!entity) return FormatCallError(record, SCE_FAILED);
    auto listError = [&](ListEnd end) {
        return FormatCallError(record, end == ListEnd::Missing ? SCE_MISSING : SCE_ILLEGAL);
    };

    if (name == "操作实体") {
        // The commands before a failing one have changed the entity, which is not refreshed.
        const ListEnd end = RunCommands(entity, args, kEntityCommands);
        if (end == ListEnd::Stopped) {
            // "删除": later words are not read, nothing is refreshed.
            m_pCore->RemoveEntity(entity->GetId());
            return SR_NEXT;
        }
        if (end != ListEnd::Done) return listError(end);
        entity->Refresh();
        return SR_NEXT;
    }

    if (name == "操作平面") {
        if (entity->GetKind() != BIT_PLANE) return FormatCallError(record, SCE_FAILED);
        // "文字" and "贴图" refresh the plane themselves; the rest shows with its next refresh.
        const ListEnd end = RunCommands(static_cast<PlaneEntity*>(entity), args, kPlaneCommands);
        return end == ListEnd::Done ? SR_NEXT : listError(end);
    }

    if (name == "读取实体") {
        std::string text;
        for (std::uint32_t i = 1; i < args.Count(); ++i) {
            const std::string& word = args.Text(i);
            bool read = false;
            for (const auto& attribute : kAttributes) {
                if (attribute.word != word) continue;
                AppendValue(text, attribute.read(entity));
                read = true;
            }
            if (read) continue;
            if (word == "坐标") {
                AppendValue(text, ScriptValue::IntText(entity->GetX()));
                AppendValue(text, ScriptValue::IntText(entity->GetY()));
            } else if (word == "儿子") {
                if (i + 1 >= args.Count()) return FormatCallError(record, SCE_MISSING);
                const Entity* child = entity->GetChild(args.Uint(++i));
                if (!child) return FormatCallError(record, SCE_FAILED);
                AppendValue(text, ScriptValue::UintText(child->GetId()));
            } else {
                return FormatCallError(record, SCE_ILLEGAL);
            }
        }
        record->ClearParams();
        record->SplitParams(text);
        return SR_NEXT;
    }

    if (name == "绑定实体") {
        Entity* child = m_pCore->FindEntity(args.Uint(1));
        if (!child) return FormatCallError(record, SCE_FAILED);
        std::uint32_t flags = args.Count() == 2 ? 0x1802E : 0;
        for (std::uint32_t i = 2; i < args.Count(); ++i) {
            const std::uint32_t word = LinkFlags(args.Text(i));
            if (!word) return FormatCallError(record, SCE_ILLEGAL);
            flags |= word;
        }
        // The engine refuses a link that would put an entity under itself or under one of its
        // own children: the script is told instead of going on as if it had been made.
        if (!entity->AddChild(child, flags)) return FormatCallError(record, SCE_FAILED);
        return SR_NEXT;
    }

    if (name == "贴图") {
        if (entity->GetKind() != BIT_PLANE) return FormatCallError(record, SCE_FAILED);
        const bool placed = args.Count() >= 5, sized = args.Count() >= 7;
        static_cast<PlaneEntity*>(entity)->DrawImage(
            placed ? args.Int(3) : 0, placed ? args.Int(4) : 0,
            FrameByName(args.Text(1), args.IntOr(2, 0)), sized ? args.Int(5) : 0,
            sized ? args.Int(6) : 0, 0.0, 1.0, kColorKey);
        return SR_NEXT;
    }

    // "操作图片": one command.
    if (entity->GetKind() != BIT_SINGLE) return FormatCallError(record, SCE_FAILED);
    auto* image = static_cast<ImageEntity*>(entity);
    const std::string& command = args.Text(1);
    if (command == "切帧") {
        image->SetFrame(image->GetFrame() + static_cast<std::uint32_t>(args.IntOr(2, 1)));
    } else if (command == "跳帧") {
        image->SetFrame(static_cast<std::uint32_t>(args.IntOr(2, 1)));
    } else if (command == "载入") {
        if (args.Count() < 3) return FormatCallError(record, SCE_MISSING);
        image->Load(FrameByName(args.Text(2), args.IntOr(3, 0)), kColorKey);
        image->Refresh();
    } else if (command == "背景色") {
        if (args.Count() < 3) return FormatCallError(record, SCE_MISSING);
        image->SetBackColor(args.Uint(2));
        image->Refresh();
    } else if (command == "播放") {
        // Time, single frames or loops; any other word, or no count, plays endlessly.
        std::uint32_t mode = 0;
        std::int32_t count = -1;
        if (args.Count() >= 4) {
            const std::string& word = args.Text(2);
            if (word == "时间" || word == "帧数" || word == "轮数") {
                mode = word == "时间" ? 2 : word == "帧数" ? 1 : 0;
                count = args.Int(3);
            }
        }
        EngineSystem* system = GetSystem();
        if (!system) return FormatCallError(record, SCE_FAILED);
        system->StartFrames(image, mode, count, 0, 0, 0, nullptr, 0);
    } else {
        // Not this group's: the call goes on to the other groups, the hook and the scripts.
        return SR_UNKNOWN;
    }
    return SR_NEXT;
}
