// Event parameters that the engine may copy and free: blocks whose sizes it records.
#include "engine/core/EventRecord.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {
// Block -> size. UI thread only, as every engine call.
std::unordered_map<const void*, std::size_t>& Blocks() {
    static std::unordered_map<const void*, std::size_t> blocks;
    return blocks;
}
}  // namespace

void* NewEventParam(std::size_t size) {
    void* block = std::calloc(1, size ? size : 1);
    if (block) Blocks()[block] = size;
    return block;
}

void* CopyEventParam(void* param) {
    auto found = Blocks().find(param);
    if (found == Blocks().end()) return param;
    void* copy = NewEventParam(found->second);
    if (copy && found->second) std::memcpy(copy, param, found->second);
    return copy;
}

void FreeEventParam(void* param) {
    auto found = Blocks().find(param);
    if (found == Blocks().end()) return;
    Blocks().erase(found);
    std::free(param);
}

std::size_t EventParamSize(const void* param) {
    auto found = Blocks().find(param);
    return found == Blocks().end() ? 0 : found->second;
}

std::size_t LiveEventParams() {
    return Blocks().size();
}
