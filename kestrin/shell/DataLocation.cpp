// The search for the job's vehicle data on the source that the command line chose: a file or
// folder given with -f: and -t:, a CD-ROM, a USB drive (or the network resource of a workshop
// tablet), or the hard disk. Archives found there unpack themselves into the temporary folder;
// the data file then found is checked for its best-before date.
#include <optional>
#include <vector>

#include "common/LogText.h"
#include "afx/MessageBox.h"
#include "kestrin/shell/ArchiveRun.h"
#include "kestrin/shell/DataLocation.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/SearchValues.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "win32/Drives.h"

namespace {

constexpr LPCWSTR kHdSourceMethod = L"IsHDSource()";

class DataSearch {
public:
    explicit DataSearch(CKestrinApp& app) : m_app(app) {}

    int Run() {
        if (m_app.m_nDebugLevel == 4) WriteLogStraight(L"--- IsHDSource() ---\r\n");
        if (!m_app.CheckSearchValues()) return 0;
        if (m_app.m_bTransferPathSet && !IsExistingFolder(m_app.m_sUnpackFolder)) return TransferFolderMissing();
        if (m_app.m_bCodFileSet && m_app.m_bTransferPathSet) return GivenFile();
        if (m_app.m_bTransferPathSet) return TransferFolder();

        const CString source = ThesaurusText(m_app, 22520);
        const int percent = source.Find(L'%');
        m_app.m_sMessage = percent >= 0 ? source.Left(percent) : CString();
        if (m_app.m_bSourceCd) return CdRom();
        if (m_app.m_bSourceUsb) return Usb();
        return HardDisk();
    }

private:
    int GivenFile() {
        m_app.m_sDataFileName = JoinPath(m_app.m_sUnpackFolder, m_app.m_sCodFileName);
        // m_sDataPath keeps the path that -t: made of the folder and the file.
        return NamedFileCheck(false);
    }

    // The data file cannot be in a folder that is not there; the folder's name never reaches
    // a file search, where a wildcard in it would widen the search.
    int TransferFolderMissing() {
        m_app.m_sDataFileName =
            JoinPath(m_app.m_sUnpackFolder, m_app.m_bCodFileSet ? m_app.m_sCodFileName : TransferName());
        m_app.ReportMissingFile(m_app.m_sDataFileName);
        return FileMissing();
    }

    int TransferFolder() {
        m_app.m_sDataFileName = JoinPath(m_app.m_sUnpackFolder, TransferName());
        return NamedFileCheck(true);
    }

    int CdRom() {
        WriteSourceLine(23402);
        std::optional<int> drive = WalkDrives(DRIVE_CDROM);
        // Without a CD-ROM drive the root's fixed drive is examined.
        if (!drive) drive = win32::DriveNumber(m_app.m_szDriveRoot.str());
        const CString cdPath = CdPath();
        m_app.m_sDataFileName = cdPath;
        if (cdPath.IsEmpty()) return CdPathMissing();
        if (!m_app.SearchCdData(*drive)) return 0;
        if (m_app.m_bCodFileSet) {
            m_app.m_sDataFileName = JoinPath(m_app.m_szDriveRoot + cdPath, m_app.m_sCodFileName);
            return DataFileCheck();
        }
        const CString pattern = JoinPath(m_app.m_szDriveRoot + cdPath, m_app.m_sVin + L"*.flw");
        const CString archive = FirstMatch(pattern);
        if (archive.IsEmpty()) return NotFound(pattern, true);
        if (!UnpackArchive(archive)) return 0;
        m_app.m_sDataFileName = UnpackedDataPattern(L"Morvik");
        return DataFileCheck();
    }

    int Usb() {
        CString driver = ReadSetting(L"Dorvex", L"DORVEXDriver", L"", m_app.m_sAppIniPath);
        driver.MakeUpper();
        m_app.m_sDataSourceText.Empty();
        if (driver.CompareNoCase(L"PART_V") == 0) {
            m_app.m_sDataSourceText = SearchNetworkResources(L"FLW");
            if (m_app.m_sDataSourceText.IsEmpty()) {
                ShellMessageBox(FormatText(L"Es konnte kein USB-Stick am Ostrel-Tablet ermittelt werden\n\r(UNC-Pfad mit "
                                           L"FLW-Datei im Root-Verzeichnis)\n\rUSBDrive: %s",
                                           L""));
            }
        } else {
            const std::optional<int> drive = WalkDrives(DRIVE_REMOVABLE);
            if (!drive) {
                m_app.m_sMessage = MessageText(L"@114361") + L"\r\n";
                WriteLogStraight(m_app.m_sMessage);
                ShellMessageBox(m_app.m_sMessage);
                return m_app.DataFailureExit(L"020000040");
            }
            if (!m_app.SearchUsbData(*drive)) return 0;
        }

        const CString pattern = m_app.m_sDataSourceText.IsEmpty()
                                    ? m_app.m_szDriveRoot + m_app.m_sVin + L"*.flw"
                                    : JoinPath(m_app.m_sDataSourceText, m_app.m_sVin + L"*.flw");
        const CString archive = FirstMatch(pattern);
        if (archive.IsEmpty()) return NotFound(pattern, false);
        if (!UnpackArchive(archive)) return 0;
        const CString cdPath = CdPath();
        if (cdPath.IsEmpty()) return CdPathMissing();
        m_app.m_sDataFileName = m_app.m_bCodFileSet ? JoinPath(m_app.m_szDriveRoot + cdPath, m_app.m_sCodFileName)
                                                    : UnpackedDataPattern(L"Morvik");
        return DataFileCheck();
    }

    int HardDisk() {
        WriteSourceLine(60626);
        // Counted from the program folder, which the search makes current again after each unpacking.
        const CString hdPath = SettingPath(m_app.m_sProgramFolder, PathSetting(L"HD_Path"));
        m_app.m_sDataPath = JoinPath(hdPath, m_app.m_sVin);
        const CString& fin = m_app.m_sVin;
        // A FIN text that is a part number ("A" and ten characters) names its file directly.
        if (m_app.m_bCodFileSet || (fin.GetLength() == 11 && (fin[0] == L'A' || fin[0] == L'a'))) {
            m_app.m_sDataFileName = JoinPath(hdPath, m_app.m_sCodFileName);
            m_app.m_bMhdCheck = 0;
        } else {
            const CString pattern = JoinPath(hdPath, fin + L"*.flw");
            const CString archive = FirstMatch(pattern);
            if (archive.IsEmpty()) return NotFound(pattern, false);
            if (!UnpackArchive(archive)) return 0;
            m_app.m_sDataFileName = UnpackedDataPattern(L"morvik");
        }
        return NamedFileCheck(true);
    }

    // The data file that the given file, the transfer folder or the hard disk names: it must be
    // there (FindeDatei), and its best-before date decides.
    int NamedFileCheck(bool setDataPath) {
        if (!m_app.FindeDatei(&m_app.m_sDataFileName)) return FileMissing();
        if (setDataPath) m_app.m_sDataPath = m_app.m_sDataFileName;
        WriteFoundLine();
        return m_app.IsEffectiveDateValid(&m_app.m_sDataFileName);
    }

    // The data file of an unpacked archive on the CD-ROM or the USB drive.
    int DataFileCheck() {
        m_app.m_sDataPath = m_app.m_sDataFileName;
        if (m_app.m_nDebugLevel >= 2) {
            WriteLogStraight(L"--- ");
            WriteLogStraight(FormatText(L"%s ", ThesaurusText(m_app, 2693).GetString()));
        }
        const CString found = FirstMatch(m_app.m_sDataFileName);
        if (found.IsEmpty()) return NotFound(m_app.m_sDataFileName, false);
        m_app.m_sDataFileName = found;
        WriteFoundFileLog(m_app, kHdSourceMethod, found);
        m_app.m_sDataPath = m_app.m_sDataFileName;
        return m_app.IsEffectiveDateValid(&m_app.m_sDataFileName);
    }

    // Copies the archive to "Unzip.exe" in the temporary folder and lets it unpack itself
    // there. False after the failure exit.
    bool UnpackArchive(const CString& archive) {
        WriteFoundFileLog(m_app, kHdSourceMethod, archive);
        const CString target = JoinPath(m_app.m_sTempPath, kUnzipName);
        if (!CopyArchive(archive, target)) {
            if (ArchiveCopyFailedAround(m_app, kHdSourceMethod, archive, target)) return false;
            const CString text = MessageText(L"@64546", LogText(archive), LogText(target));
            WriteLogStraight(text + L"\r\n");
            ShellMessageBox(text);
            m_app.DataFailureExit(L"020000010");
            return false;
        }
        if (!MakeRunnable(target)) {
            AttributesFailureExit(m_app, target);
            return false;
        }
        SetCurrentFolder(m_app.m_sTempPath);
        const ArchiveRunEnd run = RunArchive(m_app, kHdSourceMethod, target, m_app.m_sTempPath);
        DeleteArchiveCopy(target);
        SetCurrentFolder(m_app.m_sProgramFolder);
        return UnpackingUsable(m_app, kHdSourceMethod, run, archive, m_app.m_sTempPath);
    }

    // Walks the drives to the first of the kind; its number, or nothing when there is none.
    // The drive root is then the root of the drive found, else the root's fixed drive.
    std::optional<int> WalkDrives(UINT kind) {
        std::vector<win32::Drive> drives;
        win32::ListDrives(&drives);
        for (std::size_t i = 0; i < drives.size(); ++i) {
            m_app.m_szDriveRoot = drives[i].root;
            if (drives[i].type == kind) return static_cast<int>(i + 1);
            m_app.m_szDriveRoot = win32::SystemDriveRoot();
        }
        return std::nullopt;
    }

    CString UnpackedDataPattern(LPCWSTR codingFolder) const {
        const CKestrinApp& app = m_app;
        if (app.m_bDcFlash) {
            return JoinPath(JoinPath(app.m_sTempPath, L"pro"), ProDataFilePattern(app));
        }
        return JoinPath(JoinPath(app.m_sTempPath, codingFolder), L"#F" + app.m_sVin + L"*.cod");
    }

    // The data file's name in the -t: folder for the kind of job.
    CString TransferName() const {
        const CKestrinApp& app = m_app;
        const CString& partNumber = app.m_asSubstitution[1];
        if (app.m_bParaListUncoded) return app.m_bNoHwCheck ? CString(L"*.cod") : partNumber + L"*.cod";
        if (app.m_bDcFlash) return app.m_bNoHwCheck ? app.m_sVin + L"_*.pro" : app.m_sVin + L"_" + partNumber + L"_*.pro";
        return app.m_sVin + L"*.cod";
    }

    // A path setting of the program ini, whole.
    CString PathSetting(LPCWSTR key) const { return ReadPathSetting(L"FILES", key, L"", m_app.m_sAppIniPath); }

    CString CdPath() const { return PathSetting(m_app.m_bDcFlash ? L"CD_Path_DC_Flash" : L"CD_Path"); }

    void WriteSourceLine(int sourceText) {
        if (m_app.m_nDebugLevel < 2) return;
        WriteLogStraight(L"--- ");
        m_app.m_sMessage += ThesaurusText(m_app, sourceText) + L"\r\n";
        WriteLogStraight(m_app.m_sMessage);
    }

    void WriteFoundLine() {
        if (m_app.m_nDebugLevel < 2) return;
        WriteLogStraight(L"--- ");
        WriteLogStraight(FormatText(L"%s %s\r\n", ThesaurusText(m_app, 2693).GetString(),
                                    LogText(m_app.m_sDataFileName).GetString()));
    }

    // FindeDatei has left its message in m_sMessage.
    int FileMissing() {
        if (MachineRefusedAFile()) return m_app.DataFailureExit(L"020000010");
        m_app.m_sMessage += L"\r\n\r\n" + LogText(m_app.m_sDataFileName) + L"\r\n";
        WriteLogStraight(m_app.m_sMessage);
        ShellMessageBox(m_app.m_sMessage);
        return m_app.DataFailureExit(L"020000010");
    }

    int NotFound(const CString& pattern, bool cdArchive) {
        if (MachineRefusedAFile()) return m_app.DataFailureExit(L"020000010");
        const CString notFound = ThesaurusText(m_app, 54901);
        m_app.m_sMessage = notFound + L"\r\n\r\n" + LogText(pattern) + L"\r\n";
        ShellMessageBox(m_app.m_sMessage);
        WriteFramedLog(m_app, kHdSourceMethod, m_app.m_sMessage);
        if (cdArchive) WriteLogStraight(L"--- " + LogText(pattern) + L"\r\n" + notFound + L"\r\n");
        return m_app.DataFailureExit(L"020000010");
    }

    int CdPathMissing() {
        const bool verbose = m_app.m_nDebugLevel >= 2;
        if (verbose) {
            WriteLogStraight(L"--- ");
            m_app.m_sMessage = ThesaurusText(m_app, 2693) + L" kestrin.ini\r\n";
        }
        // "Entry %1% not found" without its placeholder.
        const CString entry = ThesaurusText(m_app, 645);
        const int percent = entry.Find(L'%');
        if (percent >= 0) m_app.m_sMessage += entry.Left(percent) + entry.Mid(percent + 4);
        m_app.m_sMessage += L" -> CD_Path= ?\r\n";
        if (verbose) {
            WriteLogStraight(L"--- ");
            m_app.m_sMessage += L"\r\n" + ThesaurusText(m_app, 96954);
        }
        ShellMessageBox(m_app.m_sMessage);
        WriteLogStraight(m_app.m_sMessage + L"\r\n");
        return m_app.DataFailureExit(L"020000010");
    }

    CKestrinApp& m_app;
};

}  // namespace

int CKestrinApp::IsHDSource() { return DataSearch(*this).Run(); }
