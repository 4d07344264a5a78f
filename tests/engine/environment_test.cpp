// Every engine test program runs with its program directory (logs, resources) in the build tree.
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
class ProgramDirectory : public testing::Environment {
public:
    void SetUp() override {
        std::filesystem::path dir = std::filesystem::path(TAVO_BINARY_DIR) / "testhome" / "engine";
        std::filesystem::create_directories(dir);
        OverrideProgramDirectory(dir.c_str());
    }
};
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ProgramDirectory);
}  // namespace
