#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ScopedFileSizeLimit.h"
#include "TempDir.h"
#include "afx/StdioFile.h"
#include "win32/FileName.h"

namespace {

constexpr UINT kCreateBinary = CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::shareDenyNone |
                               CStdioFile::typeBinary;

class StdioFileFolder : public ::testing::Test {
protected:
    std::wstring path(const char* name) const { return win32::WidePath(dir / name); }
    TempDir dir;
};

TEST_F(StdioFileFolder, BinaryModeWritesWideTextAsUtf16le) {
    CStdioFile file;
    ASSERT_TRUE(file.Open(path("log.log").c_str(), kCreateBinary));
    const unsigned char bom[] = {0xFF, 0xFE};
    file.Write(bom, sizeof bom);
    file.WriteString(L"A\u00fc\u20ac\U0001F600\r\n");
    file.Flush();
    EXPECT_EQ(file.GetLength(), 16u);
    file.Close();
    EXPECT_EQ(TempDir::read(dir / "log.log"),
              std::string("\xFF\xFE" "A\0" "\xFC\0" "\xAC\x20" "\x3D\xD8\x00\xDE" "\r\0\n\0", 16));
}

TEST_F(StdioFileFolder, TextModeWritesWindows1252WithCrLfAndReadsLinesBack) {
    CStdioFile file;
    ASSERT_TRUE(file.Open(path("t.txt").c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText));
    file.WriteString(L"Gr\u00fc\u00dfe\nx\u20ac");
    file.Close();
    EXPECT_EQ(TempDir::read(dir / "t.txt"), "Gr\xFC\xDF" "e\r\nx\x80");

    dir.write("in.txt", "a\r\n\nb\nlast");
    ASSERT_TRUE(file.Open(path("IN.TXT").c_str(), CStdioFile::modeRead | CStdioFile::typeText));
    std::vector<std::wstring> lines;
    CString line;
    while (file.ReadString(line)) lines.push_back(line.str());
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"a", L"", L"b", L"last"}));
    EXPECT_FALSE(file.ReadString(line));
}

TEST_F(StdioFileFolder, CreateTruncatesAndNoTruncateAppends) {
    dir.write("f.log", "old content");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path("f.log").c_str(), kCreateBinary | CStdioFile::modeNoTruncate));
    EXPECT_EQ(file.SeekToEnd(), 11u);
    file.Write("+1", 2);
    file.Close();
    EXPECT_EQ(TempDir::read(dir / "f.log"), "old content+1");

    // Reopened without a seek: what is written still goes to the end.
    ASSERT_TRUE(file.Open(path("f.log").c_str(), kCreateBinary | CStdioFile::modeNoTruncate));
    file.Write("+2", 2);
    file.Close();
    EXPECT_EQ(TempDir::read(dir / "f.log"), "old content+1+2");

    ASSERT_TRUE(file.Open(path("f.log").c_str(), kCreateBinary));
    file.Write("new", 3);
    file.Close();
    EXPECT_EQ(TempDir::read(dir / "f.log"), "new");

    ASSERT_TRUE(file.Open(path("created.log").c_str(), kCreateBinary | CStdioFile::modeNoTruncate));
    EXPECT_EQ(file.GetFilePath(), CString(path("created.log")));
}

TEST_F(StdioFileFolder, WritesWhileClosedAreDroppedAndCloseIsIdempotent) {
    CStdioFile never;
    never.WriteString(L"dropped\r\n");
    never.Write("x", 1);
    never.Flush();
    never.Close();
    CString line;
    EXPECT_FALSE(never.ReadString(line));
    EXPECT_EQ(never.SeekToEnd(), 0u);

    CStdioFile file;
    ASSERT_TRUE(file.Open(path("c.log").c_str(), kCreateBinary));
    file.WriteString(L"kept\r\n");
    file.Close();
    file.WriteString(L"dropped\r\n");
    file.Flush();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(TempDir::read(dir / "c.log"), std::string("k\0e\0p\0t\0\r\0\n\0", 12));
}

TEST_F(StdioFileFolder, AFileClosedUntilTheNextWriteTakesEachWriteAndStaysClosed) {
    CStdioFile file;
    ASSERT_TRUE(file.Open(path("p.log").c_str(), kCreateBinary));
    file.WriteString(L"a");
    file.CloseUntilNextWrite();
    EXPECT_FALSE(file.IsOpen());
    file.WriteString(L"b");
    file.Write("c\0", 2);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(TempDir::read(dir / "p.log"), std::string("a\0b\0c\0", 6));
    file.Close();   // a close on purpose ends it: nothing more lands
    file.WriteString(L"d");
    EXPECT_EQ(TempDir::read(dir / "p.log"), std::string("a\0b\0c\0", 6));
    ASSERT_TRUE(file.Open(path("p.log").c_str(), kCreateBinary));
    file.CloseUntilNextWrite();
    ASSERT_TRUE(file.Open(path("q.log").c_str(), kCreateBinary));   // so does a new open
    file.Close();
    file.WriteString(L"e");
    EXPECT_EQ(TempDir::read(dir / "p.log"), "");
}

// A file is held from its open on, never found again by its path: removed or replaced while
// open or closed until the next write, it still takes the writes and reads back whole, and no
// file is created at its path.
TEST_F(StdioFileFolder, AFileIsHeldAndNeverFoundAgainByItsPath) {
    enum class Act { Remove, Replace };
    for (const Act act : {Act::Remove, Act::Replace}) {
        for (const bool closedUntilNextWrite : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(act)) + (closedUntilNextWrite ? " closed" : " open"));
            std::filesystem::remove_all(dir / "h.log");
            CStdioFile file;
            ASSERT_TRUE(file.Open(path("h.log").c_str(), kCreateBinary));
            file.Write("a", 1);
            if (closedUntilNextWrite) file.CloseUntilNextWrite();
            EXPECT_TRUE(file.IsStillAtPath());
            std::filesystem::remove(dir / "h.log");
            if (act == Act::Replace) dir.write("h.log", "other");
            EXPECT_FALSE(file.IsStillAtPath());
            file.Write("b", 1);
            EXPECT_TRUE(file.ReopenHeld());
            file.Write("c", 1);
            file.Flush();
            std::string held;
            ASSERT_TRUE(file.ReadHeld(&held));
            EXPECT_EQ(held, "abc");
            EXPECT_EQ(std::filesystem::exists(dir / "h.log"), act == Act::Replace);
            if (act == Act::Replace) {
                EXPECT_EQ(TempDir::read(dir / "h.log"), "other");
            }
            file.Close();
            ASSERT_TRUE(file.ReopenHeld()) << "a closed file is still held";
            file.Write("d", 1);
            ASSERT_TRUE(file.ReadHeld(&held));
            EXPECT_EQ(held, "abcd");
            EXPECT_EQ(std::filesystem::exists(dir / "h.log"), act == Act::Replace);
        }
    }
}

// A file cut in place by another program (a rotation that copies and truncates) while open or
// closed until the next write, with bytes still buffered or not: it is found cut, and what is
// written after the cut lands at its new end, never after a run of zeros.
TEST_F(StdioFileFolder, AFileCutInPlaceTakesTheNextWritesAtItsNewEnd) {
    for (const bool closedUntilNextWrite : {false, true}) {
        for (const bool flushedBeforeTheCut : {false, true}) {
            SCOPED_TRACE(std::string(closedUntilNextWrite ? "closed" : "open") +
                         (flushedBeforeTheCut ? ", flushed" : ", buffered"));
            CStdioFile file;
            ASSERT_TRUE(file.Open(path("cut.log").c_str(), kCreateBinary));
            file.Write("earlier lines", 13);
            if (flushedBeforeTheCut) file.Flush();
            if (closedUntilNextWrite) file.CloseUntilNextWrite();
            std::filesystem::resize_file(dir / "cut.log", 0);
            file.Write("next", 4);
            file.Flush();
            const std::string there = TempDir::read(dir / "cut.log");
            EXPECT_EQ(there.find('\0'), std::string::npos) << there.size();
            EXPECT_TRUE(there.ends_with("next")) << there;
            // Bytes still buffered at the cut had not reached the file: nothing of it was lost.
            if (flushedBeforeTheCut) {
                EXPECT_TRUE(file.WasCut());
            }
            EXPECT_EQ(file.IsStillAtPath(), !file.WasCut());
            file.Close();
        }
    }
}

TEST_F(StdioFileFolder, AFailedOpenReportsTheCauseAndLeavesTheFileClosed) {
    struct Case {
        std::wstring path;
        UINT flags;
        int cause;
    };
    std::filesystem::create_directory(dir / "folder");
    const Case cases[] = {
        {path("no/such/x.log"), kCreateBinary, ENOENT},
        {path("missing.txt"), CStdioFile::modeRead, ENOENT},
        {path("folder"), kCreateBinary, EISDIR},
        {path("folder"), CStdioFile::modeRead, EISDIR},
    };
    for (const auto& c : cases) {
        CStdioFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_FALSE(file.IsOpen());
        file.WriteString(L"dropped");
    }
}

// A full disk: the file takes the bytes into its buffer, and the write or the flush that
// sends them to the disk throws with the cause and the file's name.
TEST_F(StdioFileFolder, AWriteOrFlushThatTheDiskRefusesThrows) {
    std::filesystem::create_symlink("/dev/full", dir / "full.log");
    struct Case {
        const char* name;
        UINT flags;
        std::function<void(CStdioFile&)> write;
    };
    const std::string big(256 * 1024, 'x');
    const Case cases[] = {
        {"a line, then its flush", CStdioFile::typeBinary,
         [](CStdioFile& file) {
             file.WriteString(L"line\r\n");
             file.Flush();
         }},
        {"more than the buffer holds", CStdioFile::typeBinary,
         [&big](CStdioFile& file) { file.Write(big.data(), static_cast<UINT>(big.size())); }},
        {"a text-mode line", CStdioFile::typeText,
         [](CStdioFile& file) {
             file.WriteString(L"line\n");
             file.Flush();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStdioFile file;
        ASSERT_TRUE(file.Open(path("full.log").c_str(), CStdioFile::modeWrite | c.flags));
        try {
            c.write(file);
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& error) {
            EXPECT_EQ(error.m_cause, ENOSPC);
            EXPECT_EQ(error.m_strFileName, CString(path("full.log")));
        }
        // Still open: the next write is tried, and fails again.
        EXPECT_TRUE(file.IsOpen());
        EXPECT_THROW(
            {
                file.WriteString(L"again\r\n");
                file.Flush();
            },
            CFileException);
    }
}

// The tests' size limit: the write that passes it leaves what fits, then fails as a full disk
// does; files of other names and files opened before the limit was set are held to it by name.
TEST_F(StdioFileFolder, ASizeLimitCutsTheWriteThatPassesItAndRefusesTheRest) {
    CStdioFile before;
    ASSERT_TRUE(before.Open(path("cut.log").c_str(), kCreateBinary));
    std::optional<ScopedFileSizeLimit> limit(std::in_place, L"cut.log", 5);
    CStdioFile other;
    ASSERT_TRUE(other.Open(path("other.log").c_str(), kCreateBinary));

    before.Write("abc", 3);
    other.Write("0123456789", 10);
    try {
        before.Write("defg", 4);
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_cause, ENOSPC);
        EXPECT_EQ(error.m_strFileName, CString(path("cut.log")));
    }
    EXPECT_THROW(before.WriteString(L"h"), CFileException);
    before.Flush();   // nothing is left to flush
    EXPECT_EQ(TempDir::read(dir / "cut.log"), "abcde");

    // A file closed until the next write meets the limit in each write of its own.
    before.CloseUntilNextWrite();
    EXPECT_THROW(before.Write("i", 1), CFileException);
    EXPECT_EQ(TempDir::read(dir / "cut.log"), "abcde");

    limit.reset();
    before.Write("i", 1);   // a write after the limit lands again
    other.Flush();
    EXPECT_EQ(TempDir::read(dir / "cut.log"), "abcdei");
    EXPECT_EQ(TempDir::read(dir / "other.log"), "0123456789");
}

}  // namespace
