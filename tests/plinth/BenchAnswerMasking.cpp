// Cost of reading a back-end answer and writing its log copies, for answers of a megabyte in
// the shapes that cost a reader most: many small secret elements, one huge one, many keys,
// the key in every line, deep nesting, many attributes, an answer that stops being XML, key
// elements nested in each other, the key in comments, instructions and names, and many phones.
#include <benchmark/benchmark.h>

#include <string>

#include "plinth/LogMasking.h"

namespace {

constexpr std::size_t kAnswerBytes = 999000;

// The answer's head, `unit` repeated until the answer is a megabyte, its end.
std::string Answer(const std::string& unit, const std::string& end = "</response></fennik>") {
    std::string answer = "<?xml version=\"1.0\"?><fennik><response><status>0</status>"
                         "<data type=\"string\" id=\"key\">1A2B</data>";
    while (answer.size() + unit.size() + end.size() < kAnswerBytes) answer += unit;
    return answer + end;
}

std::string Nested() {
    std::string open, close;
    while (open.size() * 2 < kAnswerBytes - 200) {
        open += "<a>";
        close += "</a>";
    }
    return "<fennik><response><status>0</status>" + open + "1A2B" + close + "</response></fennik>";
}

std::string ManyKeys() {
    std::string units;
    for (int n = 0; units.size() < kAnswerBytes - 100; ++n) units += "<data id=\"key\">" + std::to_string(1000 + n % 9000) + "</data>";
    return "<fennik><response><status>0</status>" + units + "</response></fennik>";
}

std::string ManyAttributes() {
    std::string tag = "<m";
    for (int n = 0; tag.size() < kAnswerBytes - 100; ++n) tag += " a" + std::to_string(n) + "=\"1A2B\"";
    return "<fennik><response><status>0</status><data id=\"key\">1A2B</data>" + tag + "/></response></fennik>";
}

// Phone elements each of another number, as many as a megabyte holds: each a secret of the
// answer, which should cost as one secret repeated does, linear in the answer.
std::string ManyPhones() {
    std::string units;
    for (int n = 0; units.size() < kAnswerBytes - 100; ++n) units += "<data id=\"phone\">+49 711 " + std::to_string(100000 + n) + "</data>";
    return "<fennik><response><status>0</status>" + units + "</response></fennik>";
}

// Key elements inside each other, each holding a blank and a letter: every piece of text is
// inside all of them.
std::string NestedKeyElements() {
    std::string open, close;
    while (open.size() + close.size() < kAnswerBytes - 200) {
        open += "<d id=\"key\"> A";
        close += "</d>";
    }
    return "<fennik><response><status>0</status>" + open + close + "</response></fennik>";
}

const std::string& Shape(int shape) {
    static const std::string shapes[] = {
        Answer("<data type=\"string\" id=\"userName\">Mustermann</data>\n"),
        Answer("<d id=\"email\"/>"),
        "<fennik><response><status>0</status><data id=\"key\">" + std::string(kAnswerBytes, 'x') + "</data></response></fennik>",
        ManyKeys(),
        Answer("<message>the key 1A2B &#x31;A2B</message>\n"),
        Nested(),
        ManyAttributes(),
        Answer("<data type=\"base64Binary\">QUJDREVGR0hJSktMTU5P</data>"),
        Answer("<data id=\"key\">1A2B</data>", "<data id=\"key\" <<<"),
        NestedKeyElements(),
        Answer("<!--1A2B--><?p 1A2B?><m1A2B a1A2B=\"1A2B\"/>"),
        ManyPhones(),
    };
    return shapes[shape];
}

void ReadAndMask(benchmark::State& state) {
    const std::string& answer = Shape(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(AnswerLogCopy(answer));
        benchmark::DoNotOptimize(MaskSecretsForLog(answer));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size() * 2));
}

}  // namespace

// 0 secret elements, 1 empty secret elements, 2 one huge key element, 3 many keys, 4 the key in
// every line, 5 deep nesting, 6 many attributes, 7 base64 payloads, 8 not XML at its end, 9 key
// elements nested, 10 the key in comments, instructions and names.
BENCHMARK(ReadAndMask)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
