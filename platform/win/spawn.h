// Starting a program without a fork of this process, for the platform's own starts
// (CreateProcess, ShellExecute) and for programs that start helpers of their own (the tests).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tavo::win {

// The descriptors a started program gets as its standard input, output and error; -1 leaves
// it this process's own.
struct ChildStdio {
    int in = -1;
    int out = -1;
    int err = -1;
};

// Starts the program at path (searched on PATH when it holds no '/') with args as its argv,
// env as its environment ("NAME=VALUE" each) and dir as its folder (empty: this process's),
// through posix_spawn: nothing of this process runs in the child before the program does (no
// fork), so a process with other threads, whose locks a fork would copy held, starts it
// safely. The child gets stdio's descriptors; no other descriptor of this process reaches it.
// 0 with *pid set, or the error number.
int SpawnProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& dir,
                 const ChildStdio& stdio, pid_t* pid);

// This process's environment, "NAME=VALUE" each.
std::vector<std::string> ProcessEnvironment();

}  // namespace tavo::win
