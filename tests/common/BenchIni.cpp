// Loading a workshop-sized ini file of about 1 MB: once into memory with CProperties,
// and lookups straight through the profile API, which reads the file on every call.
#include <benchmark/benchmark.h>

#include <string>

#include "Properties.h"
#include "TempDir.h"
#include "win32/FileName.h"
#include "win32/Profile.h"

namespace {

// 260 sections of two-letter names, each just under the reader's section buffer,
// so that the whole file is loaded: about 1 MB.
const std::filesystem::path& IniFile() {
    static TempDir dir;
    static const std::filesystem::path file = [] {
        std::string text;
        for (int s = 0; s < 260; ++s) {
            text += "[" + std::string(1, static_cast<char>('A' + s / 26)) + static_cast<char>('a' + s % 26) + "]\r\n";
            for (int k = 0; k < 100; ++k) text += "Key" + std::to_string(k) + "=" + std::string(30, 'v') + "\r\n";
        }
        return dir.write("big.ini", text);
    }();
    return file;
}

void BM_PropertiesLoad(benchmark::State& state) {
    const CString path(win32::WidePath(IniFile()));
    for (auto _ : state) {
        CProperties properties;
        properties.Load(path);
        // The last key of the last section: the whole file was loaded.
        if (properties.GetValue(L"Jz", L"Key99") == CString(L"ERROR")) state.SkipWithError("the file was not loaded whole");
        properties.Free();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(IniFile())));
}
BENCHMARK(BM_PropertiesLoad)->Unit(benchmark::kMillisecond);

void BM_PropertiesLookup(benchmark::State& state) {
    CProperties properties;
    properties.Load(CString(win32::WidePath(IniFile())));
    for (auto _ : state) benchmark::DoNotOptimize(properties.GetValue(L"Jz", L"Key99"));
    properties.Free();
}
BENCHMARK(BM_PropertiesLookup)->Unit(benchmark::kMicrosecond);

void BM_ProfileLookup(benchmark::State& state) {
    const std::wstring path = win32::WidePath(IniFile());
    wchar_t buffer[80];
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetPrivateProfileString(L"Jz", L"Key99", L"ERROR", buffer, 80, path.c_str()));
    }
}
BENCHMARK(BM_ProfileLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
