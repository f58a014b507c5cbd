#pragma once
// A workshop laid out in a temporary folder, as the program finds it when the workshop system
// starts it. While the object lives the program seems to run from the workshop's program file,
// started in the program folder; both are put back at the end.
//
//   <root>/Kestrin/Kestrin          the program file (a placeholder)
//   <root>/Kestrin/Kestrin.ini      program ini: [Setting] names ..\Veld\VELD.INF, [FILES] the
//                                   data folders below, TempPath "Kestrin", [LOG] the program's own log
//   <root>/Kestrin/Kestrin.thes     the thesaurus (the test's lines or kThesaurus)
//   <root>/Kestrin/Kestrin.mod      the .mod file
//   <root>/Veld/VELD.INF            workshop system's ini: [HARVEL] LOGPATH .\Log, TMPPATH .\Temp
//   <root>/Veld/Log, <root>/Veld/Temp
//   <root>/Data/Cbf, Data/Cbf_Variant, Data/Ccf, Data/Gbf/Kestrin.gbf, Data/Driver/Kestrin.drv
//
// Paths in the ini files are written the Windows way ("..\\Data\\Cbf"), as installations do.
#include <filesystem>
#include <string>
#include <string_view>

#include "TempDir.h"

class Workshop {
public:
    // The thesaurus texts of the shell's messages, with placeholders where the program fills them.
    static const char* const kThesaurus;

    explicit Workshop(std::string_view thesaurusLines = kThesaurus);
    ~Workshop();
    Workshop(const Workshop&) = delete;
    Workshop& operator=(const Workshop&) = delete;

    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path operator/(std::string_view name) const { return m_dir / name; }
    std::filesystem::path programFolder() const { return m_dir / "Kestrin"; }
    std::filesystem::path programFile() const { return programFolder() / "Kestrin"; }
    std::filesystem::path programIni() const { return programFolder() / "Kestrin.ini"; }
    std::filesystem::path veldIni() const { return m_dir / "Veld" / "VELD.INF"; }
    std::filesystem::path logRoot() const { return m_dir / "Veld" / "Log"; }
    std::filesystem::path tempRoot() const { return m_dir / "Veld" / "Temp"; }
    std::filesystem::path dataFolder() const { return m_dir / "Data"; }

    // Sets a key of the program ini or of the workshop system's ini; a null value removes it.
    void SetProgramSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;
    void SetVeldSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;

    // Writes bytes below the root, creating folders on the way.
    std::filesystem::path Write(std::string_view name, std::string_view bytes) const { return m_dir.write(name, bytes); }

    // The thesaurus that ships with the program, for tests that run a whole job with its texts.
    static std::string ShippedThesaurus();

    static std::wstring Wide(const std::filesystem::path& path);

private:
    TempDir m_dir;
    std::filesystem::path m_startFolder;
};
