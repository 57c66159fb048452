#pragma once
// Other programs run from a benchmark as whole processes, their output thrown away.

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

// Starts the program arguments[0] (a path) with the rest as its arguments, its output to
// /dev/null; -1 when it cannot be started.
inline pid_t startProcess(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return -1;
    std::vector<QByteArray> args;
    for (const QString &a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : child;
}

// Waits for a process started by startProcess; true when it ended with status 0. `usage`,
// when given, receives what it used.
inline bool finishProcess(pid_t child, rusage *usage = nullptr)
{
    if (child <= 0)
        return false;
    int status = 0;
    rusage used{};
    if (::wait4(child, &status, 0, &used) != child)
        return false;
    if (usage)
        *usage = used;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
