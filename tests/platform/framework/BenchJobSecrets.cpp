// Cost of the job's secrets: adding thousands of them, and masking texts of growing length with
// many and long ones. Masking is linear in the text: the reported complexity is O(N).
#include <benchmark/benchmark.h>

#include <string>

#include "afx/JobSecrets.h"

namespace {

void AddManySecrets(int count) {
    afx::ForgetJobSecrets();
    for (int at = 0; at < count; ++at) {
        afx::AddJobSecret(L"Nutzer" + std::to_wstring(at) + L" Quarrington-" + std::to_wstring(at * 7919));
    }
}

void AddSecrets(benchmark::State& state) {
    for (auto _ : state) AddManySecrets(static_cast<int>(state.range(0)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(AddSecrets)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)->Complexity();

// A trace of the runtime that spells some of 3,000 secrets, with two long repetitive secrets
// (one word, one of many runs) that stand in it whole and in pieces.
void MaskText(benchmark::State& state) {
    AddManySecrets(3000);
    std::wstring word, runs;
    while (word.size() < 4096) word += L"ab";
    while (runs.size() < 4096) runs += L"ab-";
    afx::AddJobSecret(word);
    afx::AddJobSecret(runs);
    std::wstring text;
    const auto length = static_cast<std::size_t>(state.range(0));
    while (text.size() < length) {
        text += L"083527:CMOpenChannel Kanal 3, Nutzer17 Quarrington-134623; Straße ababababab ab-ab-ab-abab\r\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(afx::MaskJobSecrets(text));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<std::int64_t>(sizeof(wchar_t)));
}
BENCHMARK(MaskText)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
