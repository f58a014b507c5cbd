#pragma once
// The demo workshop of tools/make-workshop.sh, laid out once per test run and copied for each
// test that runs the built program in it.
//
// Laying it out costs seconds (it packs the vehicle data archives and copies the program with
// its libraries twice); a copy of it costs a fraction of one. Every test still gets a workshop
// of its own, byte for byte and time for time what the script lays out (the script itself
// ends with the same `cp -a` of a folder it laid out elsewhere), so a test may change any file
// of it. The first test of a run that needs the workshop lays it out under a lock in the run's
// own folder (KESTRIN_TEST_RUN_FOLDER, emptied before the run's first test and removed after
// its last, so a copy never comes from an earlier build); outside a test run each test lays
// out its own.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "win32/FileName.h"
#include "win32/Process.h"

namespace demo_workshop_layout {

inline bool MakeWorkshop(const std::filesystem::path& target, const std::filesystem::path& sourceDir,
                         const std::filesystem::path& binDir) {
    const auto made = win32::RunHidden({win32::WidePath(sourceDir / "tools" / "make-workshop.sh"),
                                        win32::WidePath(target), win32::WidePath(binDir)},
                                       L"");
    return made.started && made.exitCode == 0;
}

// The run's copy of the workshop, laid out by the first caller of the run; empty when it
// could not be laid out or there is no run folder.
inline std::filesystem::path RunWorkshop(const std::filesystem::path& sourceDir, const std::filesystem::path& binDir) {
    namespace fs = std::filesystem;
    const char* runFolder = std::getenv("KESTRIN_TEST_RUN_FOLDER");
    std::error_code ec;
    if (runFolder == nullptr || !fs::is_directory(runFolder, ec)) return {};
    // One per build whose programs it holds.
    const fs::path workshop =
        fs::path(runFolder) / ("demo-workshop-" + std::to_string(std::hash<std::string>{}(binDir.string())));
    const int lock = open((workshop.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0) return {};
    if (flock(lock, LOCK_EX) != 0) {
        close(lock);
        return {};
    }
    bool there = fs::is_directory(workshop, ec);
    if (!there) {
        // Laid out beside its place and renamed into it whole, so that no caller copies a half.
        const fs::path laying = workshop.string() + ".laying";
        fs::remove_all(laying, ec);
        there = MakeWorkshop(laying, sourceDir, binDir) && (fs::rename(laying, workshop, ec), !ec);
    }
    flock(lock, LOCK_UN);
    close(lock);
    return there ? workshop : fs::path();
}

}  // namespace demo_workshop_layout

// Lays the demo workshop out in target, as tools/make-workshop.sh with the programs of binDir does.
inline bool LayOutDemoWorkshop(const std::filesystem::path& target, const std::filesystem::path& sourceDir,
                               const std::filesystem::path& binDir) {
    const std::filesystem::path laidOut = demo_workshop_layout::RunWorkshop(sourceDir, binDir);
    if (laidOut.empty()) return demo_workshop_layout::MakeWorkshop(target, sourceDir, binDir);
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    if (ec) return false;
    // As the script copies its own: modes, times and links kept.
    const auto copied = win32::RunHidden(
        {L"/bin/cp", L"-a", win32::WidePath(laidOut) + L"/.", win32::WidePath(target) + L"/"}, L"");
    return copied.started && copied.exitCode == 0;
}
