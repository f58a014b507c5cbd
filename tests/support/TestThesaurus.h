#pragma once
// Starts the text and thesaurus libraries on a thesaurus of the test's own, so that
// expected texts do not depend on the wording shipped with the program.
#include <string>

#include "TempDir.h"
#include "afx/CString.h"
#include "textlib/Glossik.h"
#include "textlib/Wordal.h"

class TestThesaurus {
public:
    // lines: "id\ttext\n" lines in UTF-8.
    explicit TestThesaurus(const TempDir& dir, const std::string& lines) {
        dir.write("thesaurus/test.thes", lines);
        m_ini = CString((dir / "thesaurus/Kestrin.ini").wstring());
        dir.write("thesaurus/Kestrin.ini", "[FILES]\r\nThesaurusFile=test.thes\r\n");
        m_folder = CString((dir / "thesaurus").wstring());
        m_handle = glossik::InitThesaur(m_ini);
        m_created = WordalCreate(&m_folder, &m_ini, 0) != 0;
    }
    ~TestThesaurus() {
        if (m_created) WordalDestroy();
    }
    TestThesaurus(const TestThesaurus&) = delete;
    TestThesaurus& operator=(const TestThesaurus&) = delete;

    int handle() const { return m_handle; }
    bool ready() const { return m_created && m_handle != 0; }

private:
    CString m_ini;
    CString m_folder;
    int m_handle = 0;
    bool m_created = false;
};
