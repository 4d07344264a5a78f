// The registry of libraries built into the program, reached by LoadLibrary and GetProcAddress.
#include "platform/win/module.h"

#include <strings.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/win/error.h"

namespace {

struct Registry {
    std::mutex lock;
    std::vector<tavo::win::BuiltinModule> modules;  // HMODULE = kFirst + index * kStep
};

Registry& TheRegistry() {
    static auto* r = new Registry;  // never destroyed: static initialisers register into it
    return *r;
}

constexpr UINT_PTR kFirst = 0x7B000000;
constexpr UINT_PTR kStep = 0x10000;

std::string BaseName(LPCSTR name) {
    std::string s(name);
    std::size_t cut = s.find_last_of("\\/");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

// The module behind a handle, copied out of the registry; false for a handle not given out.
bool ModuleOf(HMODULE h, tavo::win::BuiltinModule& out) {
    auto v = reinterpret_cast<UINT_PTR>(h);
    Registry& r = TheRegistry();
    std::lock_guard g(r.lock);
    if (v < kFirst || (v - kFirst) % kStep != 0) return false;
    std::size_t i = (v - kFirst) / kStep;
    if (i >= r.modules.size()) return false;
    out = r.modules[i];
    return true;
}

}  // namespace

namespace tavo::win {

void RegisterBuiltinModule(const BuiltinModule& module) {
    Registry& r = TheRegistry();
    std::lock_guard g(r.lock);
    for (BuiltinModule& m : r.modules) {
        if (strcasecmp(m.fileName, module.fileName) == 0) {
            m = module;
            return;
        }
    }
    r.modules.push_back(module);
}

}  // namespace tavo::win

HMODULE LoadLibraryA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string base = BaseName(name);
    tavo::win::BuiltinModule found{};
    std::size_t index = 0;
    {
        Registry& r = TheRegistry();
        std::lock_guard g(r.lock);
        for (; index < r.modules.size(); ++index) {
            if (strcasecmp(r.modules[index].fileName, base.c_str()) == 0) {
                found = r.modules[index];
                break;
            }
        }
    }
    // The presence test runs without the lock: it may look at the disk.
    if (found.fileName && (!found.present || found.present(name)))
        return reinterpret_cast<HMODULE>(kFirst + index * kStep);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    tavo::win::BuiltinModule m{};
    if (!ModuleOf(module, m)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (name && m.resolve) {
        if (FARPROC proc = m.resolve(name)) return proc;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    tavo::win::BuiltinModule m{};
    if (ModuleOf(module, m)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
