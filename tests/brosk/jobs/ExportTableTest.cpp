// The export table of the shared library as a program that binds by name finds it: every
// function of the library's interface is a visible symbol of libBrosk that the dynamic
// loader resolves, and nothing else of the library's own code is exported.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The prefixed exports, the program's and the rest.
const char* const kPrefixed[] = {
    "BroskAddCBFFile", "BroskAddCCFFile", "BroskAllocData", "BroskCheckForRepeat", "BroskClearECUErrors",
    "BroskCloseCh", "BroskCloseCon", "BroskCreateComParameter", "BroskCreateConfigCRC8Data",
    "BroskCreateConfigZKBData", "BroskCreateSgCom", "BroskCreateXMLData", "BroskCreateXML_SW_PartNumber",
    "BroskDVXAPICMGetVariantPartNumber", "BroskDVXAPIVCExit", "BroskDVXAPIVCInit", "BroskDestroyComParameter",
    "BroskDestroyConfigCRC8Data", "BroskDestroyConfigZKBData", "BroskDestroyData", "BroskDestroyDorvex",
    "BroskDestroyPrepPresArray", "BroskDestroySgCom", "BroskDestroyXMLData", "BroskDoFlashing", "BroskDoJob",
    "BroskDoMonitoring", "BroskDoVarcoding", "BroskDoVarcodingUpload", "BroskExecDiagService",
    "BroskExecDiagService_FPS", "BroskExecDiagService_Response", "BroskExecDiagService_Response_New",
    "BroskExitVarcoding", "BroskGetBUSInfo", "BroskGetCBFInfo", "BroskGetCableID", "BroskGetCardBootName",
    "BroskGetCardHandle", "BroskGetCardId", "BroskGetComParameter", "BroskGetDORVEXLibVersion",
    "BroskGetFlashDownloadProgress", "BroskGetGPDVersion", "BroskGetMoreDorvexResources",
    "BroskGetMoreDorvexTLResources", "BroskGetProtocolName", "BroskGetVarcodeFragmentValue", "BroskInitDorvex",
    "BroskInitSg", "BroskInitVarcoding", "BroskIsIgnitionOn", "BroskLogCBFFiles", "BroskOpenCannel",
    "BroskReadComParameterKW2C2N", "BroskReadComParameterKW2CANN", "BroskReadIdBlockFromSG", "BroskRemoveCBFFile",
    "BroskRemoveCCFFile", "BroskSelectVariant", "BroskSetComParameter", "BroskSetVarcodeFragmentValue",
    "BroskSetZKBKey", "BroskSetZKBSeed",
    // The session's message and last runtime error number, read by the program.
    "BroskGetErrorText", "BroskGetLastDorvexErrorNumber",
    // The program's job state, lent to the gate to the ECU.
    "BroskLendJobState",
};

// The manager's own operations, exported under their member names.
const char* const kMembers[] = {
    "CloseChannel", "CloseConnection", "CreateSgCom", "DestroyDorvex", "DestroySgCom", "DoJob", "GetCardHandle",
    "GetCardId", "InitSg", "IsIgnitionOn", "OpenCannel", "ReadIdBlock", "SetComParameter",
};

// Records that cross the boundary with their type information: the program catches the one
// and holds the other.
const char* const kSharedTypes[] = {"CComParameter", "DorvexFatalError"};

struct Symbol {
    std::string name;        // as the table holds it
    std::string demangled;   // the C++ name, or the name itself
    unsigned char type;
};

std::string Demangled(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

// The symbols that the library's dynamic symbol table defines and lets other objects see.
std::vector<Symbol> ExportedSymbols(const char* path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<char> image(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0);
    file.read(image.data(), static_cast<std::streamsize>(image.size()));
    std::vector<Symbol> symbols;
    if (image.size() < sizeof(ElfW(Ehdr))) return symbols;
    ElfW(Ehdr) header;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return symbols;
    const auto section = [&](std::size_t index) {
        ElfW(Shdr) s;
        std::memcpy(&s, image.data() + header.e_shoff + index * header.e_shentsize, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const ElfW(Shdr) table = section(i);
        if (table.sh_type != SHT_DYNSYM) continue;
        const ElfW(Shdr) strings = section(table.sh_link);
        for (std::size_t k = 1; k < table.sh_size / sizeof(ElfW(Sym)); ++k) {
            ElfW(Sym) sym;
            std::memcpy(&sym, image.data() + table.sh_offset + k * sizeof sym, sizeof sym);
            const unsigned char binding = ELF64_ST_BIND(sym.st_info);
            const unsigned char visibility = ELF64_ST_VISIBILITY(sym.st_other);
            if (sym.st_shndx == SHN_UNDEF || binding == STB_LOCAL || visibility == STV_HIDDEN ||
                visibility == STV_INTERNAL) {
                continue;
            }
            const std::string name(image.data() + strings.sh_offset + sym.st_name);
            symbols.push_back({name, Demangled(name), static_cast<unsigned char>(ELF64_ST_TYPE(sym.st_info))});
        }
    }
    return symbols;
}

// Code that the compiler makes for the standard library wherever it is used (a function
// template's name may begin with its return type), and the linker's own marks: not the
// library's.
bool OfTheToolchain(const Symbol& symbol) {
    static const char* const kLinker[] = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    if (std::find_if(std::begin(kLinker), std::end(kLinker),
                     [&](const char* name) { return symbol.name == name; }) != std::end(kLinker)) {
        return true;
    }
    for (const char* prefix : {"std::", "auto std::", "__gnu_cxx::", "typeinfo for std::", "typeinfo name for std::",
                               "vtable for std::", "guard variable for std::", "operator new", "operator delete"}) {
        if (symbol.demangled.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

class ExportTable : public ::testing::Test {
protected:
    void SetUp() override {
        library = dlopen(BROSK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        symbols = ExportedSymbols(BROSK_LIBRARY);
        ASSERT_FALSE(symbols.empty());
    }
    void TearDown() override {
        if (library) dlclose(library);
    }

    const Symbol* Named(const std::string& name) const {
        const auto it = std::find_if(symbols.begin(), symbols.end(), [&](const Symbol& s) { return s.name == name; });
        return it == symbols.end() ? nullptr : &*it;
    }

    // The member operation of the manager with that name.
    const Symbol* Member(const std::string& name) const {
        const std::string wanted = "CSgCom25::" + name + "(";
        const auto it = std::find_if(symbols.begin(), symbols.end(),
                                     [&](const Symbol& s) { return s.demangled.rfind(wanted, 0) == 0; });
        return it == symbols.end() ? nullptr : &*it;
    }

    // A function of the table that the loader resolves by its name.
    void ExpectLoadable(const Symbol* symbol) const {
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->type, STT_FUNC);
        EXPECT_NE(dlsym(library, symbol->name.c_str()), nullptr) << dlerror();
    }

    void* library = nullptr;
    std::vector<Symbol> symbols;
};

}  // namespace

TEST_F(ExportTable, EveryPrefixedExportIsAFunctionTheLoaderFinds) {
    for (const char* name : kPrefixed) {
        SCOPED_TRACE(name);
        ExpectLoadable(Named(name));
    }
}

TEST_F(ExportTable, TheManagersOwnOperationsAreExportedUnderTheirNames) {
    for (const char* name : kMembers) {
        SCOPED_TRACE(name);
        ExpectLoadable(Member(name));
    }
}

TEST_F(ExportTable, NothingElseOfTheLibraryIsExported) {
    std::set<std::string> known(std::begin(kPrefixed), std::end(kPrefixed));
    for (const char* name : kMembers) {
        if (const Symbol* member = Member(name)) known.insert(member->name);
    }
    for (const char* type : kSharedTypes) {
        for (const char* what : {"typeinfo for ", "typeinfo name for ", "vtable for "}) {
            known.insert(what + std::string(type));
        }
    }
    std::vector<std::string> others;
    for (const Symbol& symbol : symbols) {
        if (!known.count(symbol.name) && !known.count(symbol.demangled) && !OfTheToolchain(symbol)) {
            others.push_back(symbol.demangled);
        }
    }
    EXPECT_EQ(others, std::vector<std::string>{});
}
