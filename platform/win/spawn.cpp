// Starting a program through posix_spawn (spawn.h).
#include "platform/win/spawn.h"

#include <spawn.h>

// Copies this process's environment into strings a caller can change, and starts a child with
// given arguments, environment, folder and standard descriptors. SpawnProgram returns 0 or the
// error number itself, as posix_spawn does, not through errno.
extern char** environ;

namespace tavo::win {

std::vector<std::string> ProcessEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    return env;
}

int SpawnProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& dir,
                 const ChildStdio& stdio, pid_t* pid) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The standard descriptors first: the close of the others after them would take their
    // sources away.
    const int sources[3] = {stdio.in, stdio.out, stdio.err};
    for (int target = 0; target < 3; ++target)
        if (sources[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions, sources[target], target);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The folder changes before the program is run, so a relative path with a slash is resolved
    // from dir.
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // A name without a slash is searched for in PATH.
    int rc = path.find('/') == std::string::npos
                 ? posix_spawnp(pid, path.c_str(), &actions, nullptr, argv.data(), envp.data())
                 : posix_spawn(pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace tavo::win
