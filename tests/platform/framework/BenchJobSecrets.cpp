// Cost of the job's secrets: adding thousands of them (also with a text masked between any two,
// where a set rebuilt for every secret would grow with the square of their number), masking
// texts of growing length with many and long ones, with long secrets that overlap themselves
// everywhere, and with a thousand secrets that end alike (which cost about what the longest of
// them alone costs); masking is linear in the text: the reported complexity is O(N). And learning
// a user's data of several scripts side by side with an ASCII user's, in a new process as a job
// learns it and again in a process that has learnt names of that script before.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// A user's data as a job learns it: the name, the first name, the phone and fax numbers and the
// mail address.
struct User {
    const char* script;
    std::vector<std::wstring> data;
};
const User kUsers[] = {
    {"Ascii", {L"Mustermann", L"Erika", L"+49 711 4471-60", L"+49 711 4471-99", L"erika.mustermann@werkstatt.example"}},
    {"LatinDiacritics", {L"Straßer", L"Jörg", L"+43 662 908-4417", L"+43 662 908-4499", L"j.strasser@werkstatt.example"}},
    {"Polish", {L"Łęczycka-Wąsowicz", L"Małgorzata", L"+48 22 555 01 93", L"+48 22 555 01 99", L"m.leczycka@warsztat.example"}},
    {"Cyrillic", {L"Иванов", L"Сергей", L"+7 495 555-01-93", L"+7 495 555-01-99", L"s.ivanov@masterskaya.example"}},
    {"Greek", {L"Παπαδόπουλος", L"Κωνσταντίνος", L"+30 21 0555 0193", L"+30 21 0555 0199", L"k.papadopoulos@synergeio.example"}},
    {"Han", {L"王", L"小明", L"+86 10 5555 0193", L"+86 10 5555 0199", L"wang.xiaoming@xiuli.example"}},
    {"Arabic", {L"الحسيني", L"محمد", L"+20 2 5555 0193", L"+20 2 5555 0199", L"m.alhusseini@warsha.example"}},
    {"Armenian", {L"Հովհաննիսյան", L"Արամ", L"+374 10 555193", L"+374 10 555199", L"a.hovhannisyan@arvestanots.example"}},
};

void Learn(const User& user, const std::wstring& tag) {
    afx::ForgetJobSecrets();
    for (const std::wstring& secret : user.data) afx::AddJobSecret(secret + tag);
}

// In a new process, as each job is: the CPU time of a forked child that learns the user's data
// and ends (the fork costs every user alike).
void LearnUserInANewProcess(benchmark::State& state) {
    const User& user = kUsers[state.range(0)];
    state.SetLabel(user.script);
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            Learn(user, L"");
            _exit(afx::JobSecrets().size() == user.data.size() ? 0 : 1);
        }
        int status = 0;
        rusage used{};
        if (child < 0 || wait4(child, &status, 0, &used) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not learn the user's data");
            break;
        }
        const double seconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                               static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(LearnUserInANewProcess)->DenseRange(0, std::size(kUsers) - 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// In a process that has learnt a user of the script before: each iteration another user of it
// (the same data with another number behind each value).
void LearnAnotherUser(benchmark::State& state) {
    const User& user = kUsers[state.range(0)];
    state.SetLabel(user.script);
    Learn(user, L"");
    int count = 0;
    for (auto _ : state) Learn(user, L" " + std::to_wstring(++count));
    afx::ForgetJobSecrets();
}
BENCHMARK(LearnAnotherUser)->DenseRange(0, std::size(kUsers) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
