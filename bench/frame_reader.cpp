// frame_reader.cpp: what reading a model in its own child process costs over reading it
// in the program: a cube of a few hundred bytes, where the child's start is all of the
// difference, and a real model of some thousands of faces.
#include "bench/frame_models.h"
#include "host/import_cage.h"
#include "host/model_load.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A unit cube as OBJ text in the temporary folder, made once.
const std::string &smallModel() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("voxira-bench-cube-" + std::to_string(getpid()) + ".obj"))
                .string();
        std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                               "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
        return file;
    }();
    return path;
}

// Processor time of the children reaped so far, in seconds: the program's own time
// leaves out what its reader spent.
double childSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

template <voxira::host::LoadResult (*read)(const std::string &)>
void readModel(benchmark::State &state, const std::string &path) {
    const double before = childSeconds();
    for (auto _ : state) {
        voxira::host::LoadResult r = read(path);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.mesh.faces.data());
    }
    state.counters["reader_cpu_ms"] = benchmark::Counter((childSeconds() - before) * 1e3 / static_cast<double>(
                                                             std::max<benchmark::IterationCount>(state.iterations(), 1)));
}

voxira::host::LoadResult caged(const std::string &path) { return voxira::host::loadModelCaged(path); }

void BM_ReadSmall_InProcess(benchmark::State &state) { readModel<voxira::host::loadModel>(state, smallModel()); }
void BM_ReadSmall_Caged(benchmark::State &state) { readModel<caged>(state, smallModel()); }
void BM_ReadReal_InProcess(benchmark::State &state) {
    readModel<voxira::host::loadModel>(state, voxira::bench::kRealModel);
}
void BM_ReadReal_Caged(benchmark::State &state) { readModel<caged>(state, voxira::bench::kRealModel); }

// The caged reads first: a child shares the program's heap until it writes, and the
// in-process reads leave that heap holding the importer's freed buffers, each page of
// which the child would then copy. The program reads its model before it has read any.
BENCHMARK(BM_ReadSmall_Caged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadReal_Caged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSmall_InProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadReal_InProcess)->Unit(benchmark::kMillisecond);

}  // namespace
