#include "NameSpellings.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <map>
#include <mutex>
#include <new>

#include "LetterKinds.h"

namespace afx::spelling {
namespace {

// The ways a name is written in ASCII: ICU's of the whole name for every script, and for each
// script the name holds the romanizations its people usually write, each made only for a name
// that holds a letter of that script, so that a name costs the rules of its own scripts alone.
// A name of several scripts ("Ντίνος Щукин") is written with one way of each of its scripts,
// each on its own letters, in every combination ("Dinos Shchukin", "Ntinos Shchukin", ...),
// and a name of several words also with each word in each of its own script's spellings
// ("Dinos Chatzidakis" for "Ντίνος Χατζηδάκης"), as far as the cap on spellings leaves.
// Hangul is romanized syllable by syllable ("gim min jun"), so that it is found with or without
// blanks between them, as pinyin is; "dj" and "gj" are the ASCII of the Serbian "đ" and the
// Macedonian "ǵ" ("Djordjevic", "Gjorgjiev"). Devanagari as Hindi is written: "sh" for the sibilants,
// "ch" for "c", and no inherent vowel at a word's end ("Sharma", "Rajesh").
struct Way {
    UScriptCode script;    // USCRIPT_COMMON: every name
    const char* id;        // a transliterator's id, or its name where `rules` are given
    const char16_t* rules;
    bool syllables = false;
};
const Way kWays[] = {
    {USCRIPT_COMMON, "Any-Latin; Latin-ASCII", nullptr},
    {USCRIPT_GREEK, "Greek-Latin/UNGEGN; Latin-ASCII", nullptr},
    {USCRIPT_GREEK, "Greek-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_CYRILLIC, "Russian-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_CYRILLIC, "Ukrainian-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_CYRILLIC, "Belarusian-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_CYRILLIC, "Serbian-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_CYRILLIC, "Serbian-Latin-Dj", u"::Serbian-Latin/BGN; \u0111 > dj; \u0110 > Dj; ::Latin-ASCII;"},
    {USCRIPT_CYRILLIC, "Macedonian-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_CYRILLIC, "Macedonian-Latin-Gj", u"::Macedonian-Latin/BGN; ::NFD; g \u0301 > gj; G \u0301 > Gj; k \u0301 > kj; K \u0301 > Kj; ::Latin-ASCII;"},
    {USCRIPT_CYRILLIC, "Bulgarian-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_CYRILLIC, "Kazakh-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_HAN, "Han-Latin/Names; Latin-ASCII", nullptr},
    {USCRIPT_HIRAGANA, "Hiragana-Katakana; Katakana-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_KATAKANA, "Katakana-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_HANGUL, "NFD; Korean-Latin/BGN; Latin-ASCII", nullptr, true},
    {USCRIPT_HANGUL, "Any-Latin; Latin-ASCII", nullptr, true},
    {USCRIPT_HEBREW, "Hebrew-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_ARABIC, "Arabic-Latin/BGN; Latin-ASCII", nullptr},
    {USCRIPT_DEVANAGARI, "Devanagari-Hindi",
     u"::Devanagari-Latin; \u015B > sh; \u1E63 > sh; ch > chh; c > ch; a } [^[:L:][:M:]] > ; a } $ > ; ::Latin-ASCII;"},
};
constexpr std::size_t kMostWays = sizeof kWays / sizeof kWays[0];

// The most combinations of the ways of a name's scripts taken: more than any name of a few
// scripts has (Cyrillic's nine by Greek's two by Hangul's two).
constexpr std::size_t kMostCombinations = 64;
constexpr std::size_t kMostSpellings = 1 + kMostCombinations;

// A stretch of a name in one script; the characters of no script of their own (blanks, marks,
// digits, the tatweel) go with the stretch they stand in, or with the next at the name's start.
struct ScriptRun {
    UScriptCode script = USCRIPT_COMMON;
    icu::UnicodeString text;
};

std::vector<ScriptRun> ScriptRuns(const icu::UnicodeString& source) {
    std::vector<ScriptRun> runs(1);
    for (int32_t at = 0; at < source.length();) {
        const UChar32 c = source.char32At(at);
        at += U16_LENGTH(c);
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(c, &status);
        if (U_FAILURE(status)) script = USCRIPT_COMMON;
        const bool own = script != USCRIPT_COMMON && script != USCRIPT_INHERITED;
        if (own && runs.back().script == USCRIPT_COMMON) {
            runs.back().script = script;
        } else if (own && runs.back().script != script) {
            runs.emplace_back().script = script;
        }
        runs.back().text.append(c);
    }
    return runs;
}

// The name with a blank between two Hangul syllables.
icu::UnicodeString SyllablesApart(const icu::UnicodeString& text) {
    icu::UnicodeString apart;
    bool syllable = false;
    for (int32_t at = 0; at < text.length();) {
        const UChar32 c = text.char32At(at);
        at += U16_LENGTH(c);
        const bool now = c >= 0xAC00 && c <= 0xD7A3;
        if (now && syllable) apart.append(static_cast<UChar>(u' '));
        apart.append(c);
        syllable = now;
    }
    return apart;
}

// The child's answer comes within this time whatever the machine's load (a Han name takes
// about half a second); a child that takes longer hangs and is killed.
constexpr auto kAnswerTime = std::chrono::seconds(30);

// A sanitizer's runtime keeps locks of its own that a fork() beside the job's other threads may
// leave held in the child, which then never answers. Its builds make no allocation fail on
// purpose, so they transliterate in the job's process.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kTransliteratedInProcess = true;
#else
constexpr bool kTransliteratedInProcess = false;
#endif
// The longest spelling taken, in characters: far beyond any name's.
constexpr std::uint32_t kLongestSpelling = 1U << 16;

bool IsAsciiName(std::wstring_view name) {
    return std::all_of(name.begin(), name.end(), [](wchar_t ch) { return ch < 0x80; });
}

// The answer: how many spellings, and for each its length in characters and its characters,
// each as 32 bits.
void AppendWord(std::string& answer, std::uint32_t word) { answer.append(reinterpret_cast<const char*>(&word), sizeof word); }

void AppendSpelling(std::string& spellings, const icu::UnicodeString& text) {
    std::string characters;
    for (int32_t at = 0; at < text.length();) {
        const UChar32 c = text.char32At(at);
        AppendWord(characters, static_cast<std::uint32_t>(c));
        at += U16_LENGTH(c);
    }
    AppendWord(spellings, static_cast<std::uint32_t>(characters.size() / sizeof(std::uint32_t)));
    spellings += characters;
}

// The transliterators of the ways, each made on its first use for the name.
class Transliterators {
public:
    // The text written the way; false when its transliterator could not be made.
    bool Write(std::size_t way, icu::UnicodeString& text) {
        std::unique_ptr<icu::Transliterator>& made = m_made[way];
        if (!made) {
            const Way& how = kWays[way];
            UErrorCode status = U_ZERO_ERROR;
            UParseError where{};
            made.reset(how.rules ? icu::Transliterator::createFromRules(how.id, icu::UnicodeString(how.rules), UTRANS_FORWARD, where, status)
                                 : icu::Transliterator::createInstance(how.id, UTRANS_FORWARD, status));
            if (U_FAILURE(status) || !made) {
                made.reset();
                return false;
            }
        }
        if (kWays[way].syllables) text = SyllablesApart(text);
        if (text.isBogus()) return false;
        made->transliterate(text);
        return !text.isBogus();
    }

private:
    std::array<std::unique_ptr<icu::Transliterator>, kMostWays> m_made;
};

// The run's words, each with the blanks and punctuation behind it: the places where the
// people who write a name of several words may spell each word another way.
std::vector<icu::UnicodeString> WordsOf(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> words(1);
    bool apart = false;
    for (int32_t at = 0; at < text.length();) {
        const UChar32 c = text.char32At(at);
        at += U16_LENGTH(c);
        const bool separator = u_isUWhiteSpace(c) || u_ispunct(c);
        if (apart && !separator) words.emplace_back();
        words.back().append(c);
        apart = separator;
    }
    return words;
}

// The answer for the name: false when a transliterator could not be made.
bool MakeAnswer(const icu::UnicodeString& source, std::string& answer) {
    Transliterators ways;
    std::vector<icu::UnicodeString> made;
    // Each spelling once: many ways write many words alike, and the cap counts spellings.
    const auto take = [&made](const icu::UnicodeString& text) {
        if (made.size() < kMostSpellings && std::find(made.begin(), made.end(), text) == made.end()) made.push_back(text);
    };
    icu::UnicodeString whole(source);
    if (!ways.Write(0, whole)) return false;
    take(whole);
    // The usual ways of each script the name holds, in the order its scripts come.
    const std::vector<ScriptRun> runs = ScriptRuns(source);
    std::vector<UScriptCode> scripts;
    std::vector<std::vector<std::size_t>> waysOf;
    for (const ScriptRun& run : runs) {
        if (std::find(scripts.begin(), scripts.end(), run.script) != scripts.end()) continue;
        std::vector<std::size_t> own;
        for (std::size_t way = 1; way < kMostWays; ++way) {
            if (kWays[way].script == run.script) own.push_back(way);
        }
        if (own.empty()) continue;
        scripts.push_back(run.script);
        waysOf.push_back(std::move(own));
    }
    const auto scriptOf = [&scripts](const ScriptRun& run) {
        return static_cast<std::size_t>(std::find(scripts.begin(), scripts.end(), run.script) - scripts.begin());
    };
    // Every combination of one way per script, counted like the digits of a number: a name
    // written all in one way per script comes first, so no cap ever costs it.
    std::vector<std::size_t> chosen(scripts.size(), 0);
    for (std::size_t combination = 0; !scripts.empty() && combination < kMostCombinations; ++combination) {
        icu::UnicodeString text;
        for (const ScriptRun& run : runs) {
            icu::UnicodeString part(run.text);
            const std::size_t script = scriptOf(run);
            if (script < scripts.size() && !ways.Write(waysOf[script][chosen[script]], part)) return false;
            text.append(part);
        }
        if (text.isBogus()) return false;
        take(text);
        std::size_t digit = 0;
        while (digit < chosen.size() && ++chosen[digit] == waysOf[digit].size()) chosen[digit++] = 0;
        if (digit == chosen.size()) break;
    }
    // People mix the ways word by word ("Dinos Chatzidakis": the first word as one way writes
    // it, the second as another): each word of a script of several ways in each of its own
    // spellings. The mixes nearest a name written in one way come first, one word written
    // otherwise before two, so that under the cap every word of a long name, its last (the
    // surname) as much as its first, is still found written another way than the rest.
    std::vector<std::vector<icu::UnicodeString>> options;
    std::size_t mostWays = 1;
    for (const ScriptRun& run : runs) {
        const std::size_t script = scriptOf(run);
        if (script == scripts.size() || waysOf[script].size() < 2) {
            icu::UnicodeString part(run.text);
            if (script < scripts.size() && !ways.Write(waysOf[script][0], part)) return false;
            options.push_back({part});
            continue;
        }
        mostWays = std::max(mostWays, waysOf[script].size());
        for (const icu::UnicodeString& word : WordsOf(run.text)) {
            std::vector<icu::UnicodeString>& own = options.emplace_back();
            for (const std::size_t way : waysOf[script]) {
                own.emplace_back(word);
                if (!ways.Write(way, own.back())) return false;
            }
        }
    }
    // Words that are written alike in every way (digits, a letter of one reading) never differ.
    std::vector<std::size_t> differing(options.size() + 1, 0);
    for (std::size_t at = options.size(); at-- > 0;) {
        const bool alike = std::all_of(options[at].begin(), options[at].end(), [&](const icu::UnicodeString& o) { return o == options[at][0]; });
        differing[at] = differing[at + 1] + (alike ? 0 : 1);
    }
    std::vector<std::size_t> pick(options.size(), 0);
    std::size_t tried = 0;
    const auto full = [&] { return made.size() >= kMostSpellings || tried >= 16 * kMostSpellings; };
    // Every way of writing `left` more of the words from `from` on otherwise than `pick` has them,
    // until the cap is reached; `bogus` once a text cannot be made.
    bool bogus = false;
    const auto otherwise = [&](const auto& self, std::size_t from, std::size_t left) -> void {
        if (full() || bogus || differing[from] < left) return;
        if (left == 0) {
            ++tried;
            icu::UnicodeString text;
            for (std::size_t at = 0; at < options.size(); ++at) text.append(options[at][pick[at]]);
            bogus = text.isBogus();
            if (!bogus) take(text);
            return;
        }
        for (std::size_t at = from; at < options.size() && !full(); ++at) {
            const std::vector<icu::UnicodeString>& own = options[at];
            const std::size_t was = pick[at];
            for (std::size_t way = 0; way < own.size(); ++way) {
                // Each spelling of the word once, and only one it does not have yet.
                const auto before = own.begin() + static_cast<std::ptrdiff_t>(way);
                if (own[way] == own[was] || std::find(own.begin(), before, own[way]) != before) continue;
                pick[at] = way;
                self(self, at + 1, left - 1);
            }
            pick[at] = was;
        }
    };
    for (std::size_t apart = 0; apart <= differing[0] && !full() && !bogus; ++apart) {
        for (std::size_t way = 0; way < mostWays && !full() && !bogus; ++way) {
            for (std::size_t at = 0; at < options.size(); ++at) pick[at] = way < options[at].size() ? way : 0;
            otherwise(otherwise, 0, apart);
        }
    }
    if (bogus) return false;
    std::string spellings;
    for (const icu::UnicodeString& text : made) AppendSpelling(spellings, text);
    AppendWord(answer, static_cast<std::uint32_t>(made.size()));
    answer += spellings;
    return true;
}

// In the forked child, which alone builds ICU's registry of transliterators and compiles the
// rules of the name's scripts: writes the answer and ends without running any of the job's
// handlers at exit. Exit 1: a transliterator could not be made or the answer not written.
[[noreturn]] void AnswerInChild(int out, const icu::UnicodeString& source) {
    int code = 1;
    try {
        std::string answer;
        const bool whole = MakeAnswer(source, answer);
        std::size_t written = 0;
        while (whole && written < answer.size()) {
            const ssize_t now = ::write(out, answer.data() + written, answer.size() - written);
            if (now < 0 && errno == EINTR) continue;
            if (now <= 0) break;
            written += static_cast<std::size_t>(now);
        }
        if (whole && written == answer.size()) code = 0;
    } catch (...) {
        code = 1;
    }
    ::_exit(code);
}

// The child from its fork on: none of the job's signal handlers (a stop handler would write
// the job's log), a session of its own (a Ctrl-C at the job's terminal is the job's, not its),
// an end together with the thread that waits for it, and of the job's descriptors only the
// pipe for its answer.
[[noreturn]] void RunChild(int out, pid_t parent, const sigset_t& before, const icu::UnicodeString& source) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    ::setsid();
    if (out != 3 && (::dup2(out, 3) < 0)) ::_exit(1);
    ::syscall(SYS_close_range, 4U, ~0U, 0U);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    AnswerInChild(3, source);
}

// A descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The child until it is reaped: killed and reaped when its answer is not taken, so that none
// outlives the learning of the name.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        Reap();
    }
    // Whether it ended by itself with exit 0. A process that ignores SIGCHLD has its children
    // reaped by the system: then the whole answer alone tells that it went well.
    bool Reap() {
        int status = 0;
        pid_t waited = 0;
        int error = 0;
        do {
            waited = ::waitpid(pid, &status, 0);
            error = waited < 0 ? errno : 0;
        } while (error == EINTR);
        pid = -1;
        if (waited < 0) return error == ECHILD;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// The whole answer up to the end of the pipe, within the answer's time; false on a time-out,
// a failed read or an answer longer than any.
bool ReadAnswer(int in, std::string& answer) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kAnswerTime;
    const std::size_t longest = (1 + kMostSpellings * (1 + kLongestSpelling)) * sizeof(std::uint32_t);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd ready{in, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno != EINTR) return false;
        if (polled <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (answer.size() + static_cast<std::size_t>(got) > longest) return false;
        answer.append(chunk, static_cast<std::size_t>(got));
    }
}

// The spellings of a whole answer; false where it is short, long or holds no character.
bool ParseAnswer(const std::string& answer, std::vector<std::wstring>& spellings) {
    std::size_t at = 0;
    const auto word = [&](std::uint32_t& value) {
        if (answer.size() - at < sizeof value) return false;
        std::memcpy(&value, answer.data() + at, sizeof value);
        at += sizeof value;
        return true;
    };
    std::uint32_t count = 0;
    if (!word(count) || count > kMostSpellings) return false;
    for (std::uint32_t each = 0; each < count; ++each) {
        std::uint32_t length = 0;
        if (!word(length) || length > kLongestSpelling) return false;
        std::wstring spelling;
        for (std::uint32_t k = 0; k < length; ++k) {
            std::uint32_t c = 0;
            if (!word(c) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
            spelling += static_cast<wchar_t>(c);
        }
        spellings.push_back(std::move(spelling));
    }
    return at == answer.size();
}

// The transliterations of the name, made by a child: ICU builds its registry of
// transliterators with some ten thousand allocations, and compiles a script's rules on their
// first use with up to a hundred thousand more, crashing when one of them fails. Made in the
// job's process, that is a crash its memory running out can cause; made when the library is
// loaded, it is the cost of a registry (half a second) for every process that loads the
// framework, which learns no such name at all. A child made by fork() pays it only where a name
// of letters beyond ASCII is learned, and any failure of it is the job's out of memory.
std::vector<std::wstring> TransliteratedByAChild(const icu::UnicodeString& source) {
    if (kTransliteratedInProcess) {
        std::string inProcess;
        std::vector<std::wstring> made;
        if (!MakeAnswer(source, inProcess) || !ParseAnswer(inProcess, made)) throw std::bad_alloc();
        return made;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::bad_alloc();
    Descriptor in{ends[0]};
    Descriptor out{ends[1]};
    // No handler of the job runs in the child before it has set its own to default.
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t parent = ::getpid();
    Child child{::fork()};
    if (child.pid == 0) RunChild(out.fd, parent, before, source);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (child.pid < 0) throw std::bad_alloc();
    out.Close();
    std::string answer;
    if (!ReadAnswer(in.fd, answer)) throw std::bad_alloc();
    if (!child.Reap()) throw std::bad_alloc();
    std::vector<std::wstring> spellings;
    if (!ParseAnswer(answer, spellings)) throw std::bad_alloc();
    return spellings;
}

// The names transliterated so far, so that a name learnt again (by a later job of the process,
// or after the set was forgotten) costs no other child. Never destroyed: a secret may be learnt
// while the process ends.
struct Known {
    std::mutex lock;
    std::map<std::wstring, std::vector<std::wstring>, std::less<>> spellings;
};
constexpr std::size_t kNamesKept = 4096;

Known& TheKnown() {
    static Known* known = new Known();
    return *known;
}

std::vector<std::wstring> Transliterated(std::wstring_view name) {
    icu::UnicodeString source;
    for (const wchar_t ch : name) {
        if (IsCodePoint(ch)) source.append(static_cast<UChar32>(ch));
    }
    if (source.isBogus()) throw std::bad_alloc();
    std::vector<std::wstring> spellings;
    for (std::wstring& spelling : TransliteratedByAChild(source)) {
        if (spelling != name && std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) {
            spellings.push_back(std::move(spelling));
        }
    }
    return spellings;
}

}  // namespace

std::vector<std::wstring> WholeNameSpellings(std::wstring_view name) {
    if (IsAsciiName(name)) return {};
    Known& known = TheKnown();
    {
        std::lock_guard guard(known.lock);
        if (const auto found = known.spellings.find(name); found != known.spellings.end()) return found->second;
    }
    std::vector<std::wstring> spellings = Transliterated(name);
    std::lock_guard guard(known.lock);
    if (known.spellings.size() < kNamesKept) {
        try {
            known.spellings.emplace(std::wstring(name), spellings);
        } catch (const std::bad_alloc&) {
            // Kept or not, the spellings are whole: the next learning of the name makes them again.
        }
    }
    return spellings;
}

}  // namespace afx::spelling
