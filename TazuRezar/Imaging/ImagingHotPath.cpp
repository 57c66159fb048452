/*
 * Loads one shared library of hot-path code to suit the processor and hands out its symbols by
 * name. The first call of entry or moduleFile chooses and loads the file, and both answer from
 * that stored result afterwards. A forced variant therefore counts only when set before that first
 * call.
 */
#include "Imaging/ImagingHotPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

#include <mutex>

namespace Imaging::hotPath {

namespace {

std::mutex variantMutex;
QString forcedVariant;

bool cpuHasV3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2")
        && __builtin_cpu_supports("avx");
}

// Folders the modules may sit in: TAZU_MODULES, beside the program, the build tree.
QStringList moduleFolders()
{
    QStringList folders;
    const QString env = qEnvironmentVariable("TAZU_MODULES");
    if (!env.isEmpty())
        folders << env;
    // Without an application object at the first lookup, this folder is left out for good.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/modules");
#ifdef TAZU_MODULE_DIR
    folders << QString::fromUtf8(TAZU_MODULE_DIR);
#endif
    return folders;
}

struct Module {
    void *handle = nullptr;
    QString file;
};

// A module that loads and offers the face detector's entry, which every copy has.
Module open(const QString &file)
{
    for (const QString &folder : moduleFolders()) {
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo(path).isFile())
            continue;
        // RTLD_NOW makes unresolved functions fail here, so the next folder is tried, instead of
        // at a later call.
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        if (dlsym(handle, "tazu_face_hot_path"))
            return {handle, file};
        dlclose(handle);
    }
    return {};
}

const Module &module()
{
    // Initialised once even with several threads calling; an empty result is kept too, with no
    // second search.
    static const Module loaded = [] {
        QString wanted;
        {
            std::lock_guard guard(variantMutex);
            wanted = forcedVariant;
        }
        if (wanted.isEmpty())
            wanted = cpuHasV3() ? QStringLiteral("x86-64-v3") : QStringLiteral("x86-64");
        Module m;
        // Forcing x86-64-v3 on a processor lacking it, or an unknown name, ends at the baseline
        // file.
        if (wanted == QLatin1String("x86-64-v3") && cpuHasV3())
            m = open(QStringLiteral("tazu_face_hot_v3.so"));
        if (!m.handle)
            m = open(QStringLiteral("tazu_face_hot_baseline.so"));
        return m;
    }();
    return loaded;
}

} // namespace

void *entry(const char *symbol)
{
    const Module &m = module();
    // Null when no module loaded or it lacks the symbol, so callers must check.
    return m.handle ? dlsym(m.handle, symbol) : nullptr;
}

QString moduleFile()
{
    return module().file;
}

void forceVariant(const QString &name)
{
    std::lock_guard guard(variantMutex);
    forcedVariant = name;
}

} // namespace Imaging::hotPath
