// Cost of the job's secrets: adding thousands of them (also with a text masked between any two,
// where a set rebuilt for every secret would grow with the square of their number), and masking
// texts of growing length with many and long ones, with long secrets that overlap themselves
// everywhere, and with a thousand secrets that end alike (which cost about what the longest of
// them alone costs). Masking is linear in the text: the reported complexity is O(N).
#include <benchmark/benchmark.h>

#include <string>

#include "RepeatedSyllables.h"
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

void AddSecretsMaskingBetween(benchmark::State& state) {
    for (auto _ : state) {
        afx::ForgetJobSecrets();
        for (int at = 0; at < state.range(0); ++at) {
            afx::AddJobSecret(L"Nutzer" + std::to_wstring(at) + L" Quarrington-" + std::to_wstring(at * 7919));
            benchmark::DoNotOptimize(afx::MaskJobSecrets(L"ein Satz dazwischen"));
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(AddSecretsMaskingBetween)->RangeMultiplier(4)->Range(187, 3000)->Unit(benchmark::kMillisecond)->Complexity();

// Two secrets a quarter as long as the text, each of one repeated syllable (one a single word,
// one of many runs), standing at every other place of it.
void MaskRepeatedSyllables(benchmark::State& state) {
    afx::ForgetJobSecrets();
    const RepeatedSyllables made = RepeatedSyllablesOf(static_cast<std::size_t>(state.range(0)));
    afx::AddJobSecret(made.word);
    afx::AddJobSecret(made.runs);
    for (auto _ : state) benchmark::DoNotOptimize(afx::MaskJobSecrets(made.text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(MaskRepeatedSyllables)->RangeMultiplier(2)->Range(1 << 15, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// A long run of one letter, with the longest of a thousand runs of it (argument 1) or all of
// them (argument 1000, every length from 5 to 1004).
void MaskNestedSecrets(benchmark::State& state) {
    afx::ForgetJobSecrets();
    const auto count = static_cast<std::size_t>(state.range(0));
    for (std::size_t length = 1005 - count; length < 1005; ++length) afx::AddJobSecret(std::wstring(length, L'a'));
    const std::wstring text(std::size_t{1} << 17, L'a');
    for (auto _ : state) benchmark::DoNotOptimize(afx::MaskJobSecrets(text));
}
BENCHMARK(MaskNestedSecrets)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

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
