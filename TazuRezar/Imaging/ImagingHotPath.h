#pragma once
// The hot-path modules: the heaviest inner loops (the face detector's, the beauty engine's
// kernels, the colour grade's rows) built twice, for every x86-64 processor and for
// x86-64-v3 (AVX2, FMA, BMI2), each copy a module of its own whose symbols stay private.
// The first use loads the one this processor runs (x86-64-v3 when it can, else the
// baseline), once for the process; each library asks it for its own entry.

#include <QString>

namespace Imaging::hotPath {

// The exported entry `symbol` of the loaded module, or null when no module could be loaded
// (callers then use their own baseline copy). Any thread.
void *entry(const char *symbol);
// The file name of the module loaded ("tazu_face_hot_v3.so", …), empty without one.
QString moduleFile();
// Forces a variant ("x86-64" or "x86-64-v3") before the first use; for the benchmarks. A
// variant the processor cannot run is never loaded.
void forceVariant(const QString &name);

} // namespace Imaging::hotPath
