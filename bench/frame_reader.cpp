// frame_reader.cpp: what reading a model in its own child process costs over reading it
// in the program: a cube of a few hundred bytes, where the child's start is all of the
// difference, and a real model of some thousands of faces.
#include "bench/frame_models.h"
#include "host/import_cage.h"
#include "host/model_load.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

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

template <voxira::host::LoadResult (*read)(const std::string &)>
void readModel(benchmark::State &state, const std::string &path) {
    for (auto _ : state) {
        voxira::host::LoadResult r = read(path);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.mesh.faces.data());
    }
}

voxira::host::LoadResult caged(const std::string &path) { return voxira::host::loadModelCaged(path); }

void BM_ReadSmall_InProcess(benchmark::State &state) { readModel<voxira::host::loadModel>(state, smallModel()); }
void BM_ReadSmall_Caged(benchmark::State &state) { readModel<caged>(state, smallModel()); }
void BM_ReadReal_InProcess(benchmark::State &state) {
    readModel<voxira::host::loadModel>(state, voxira::bench::kRealModel);
}
void BM_ReadReal_Caged(benchmark::State &state) { readModel<caged>(state, voxira::bench::kRealModel); }

BENCHMARK(BM_ReadSmall_InProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSmall_Caged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadReal_InProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReal_Caged)->Unit(benchmark::kMillisecond);

}  // namespace
