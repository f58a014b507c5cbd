// A job's masker in a process of its own, for FoldUnderFailingMallocTest: it learns a secret
// written in letters beyond ASCII and masks a line that spells it four ways (the last in letters
// that read as the secret's only when they are decomposed), the first time this process reads
// those letters, and a Greek name written as the word its whole name transliterates to. Exit 0: masked whole; 3: a spelling was left; 4: out of
// memory, told as such.
#include <cstdio>
#include <new>
#include <string>

#include "afx/JobSecrets.h"
#include "win32/CodePage.h"

namespace {
// ICU compiles the transliterations of a script once per process, on the first name of that
// script, with some ten thousand allocations of its own; those are made before main, where the
// preload counts none, so that the sweep reaches every allocation of the maskers' own.
[[maybe_unused]] const bool kScriptsCompiled = [] {
    afx::AddJobSecret(L"Жω");
    afx::ForgetJobSecrets();
    return true;
}();
}  // namespace

int main() {
    try {
        afx::AddJobSecret(L"Łęczycka Иванова");
        afx::AddJobSecret(L"Παπαδόπουλος");
        const std::wstring masked = afx::MaskJobSecrets(
            L"an Leczycka Ivanova / Łęczycka Иванова / LĘCZYCKA-ivanova / 𝐋𝐞𝐜𝐳𝐲𝐜𝐤𝐚 𝐈𝐯𝐚𝐧𝐨𝐯𝐚; Papadopoulos.");
        std::fputs((win32::WideToUtf8(masked) + "\n").c_str(), stdout);
        return masked == L"an ******** ******* / ******** ******* / ********-******* / ******** *******; ************." ? 0 : 3;
    } catch (const std::bad_alloc&) {
        return 4;
    }
}
