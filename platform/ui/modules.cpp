// The library that the window layer builds in: "riched20.dll", the rich edit control. Loading
// it gives no functions; the control's window class is registered by AfxInitRichEdit.
#include "platform/win/module.h"

// Named by platform/CMakeLists.txt so that every program linking platform_ui keeps this file.
extern "C" const int tavo_link_ui_modules = 0;

namespace {

const bool g_registered = [] {
    tavo::win::RegisterBuiltinModule({"riched20.dll", nullptr, nullptr});
    return true;
}();

}  // namespace
