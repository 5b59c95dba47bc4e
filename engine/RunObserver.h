// What a run tells a front end beyond the status labels: the files each stage works through,
// every file deleted or copied, and when a device's copies are safely on it. Every member does
// nothing by default, so a front end listens only to what it shows.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

enum class RunStage { Delete, Copy };

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A stage of the device at `devicePath` begins with this many files and bytes to work on
    // (for the copies: those that fit the budget as measured; bytes is -1 where the stage does
    // not measure them, as for the deletions).
    virtual void StageStarted(const std::u16string& devicePath, RunStage stage, int64_t files,
                              int64_t bytes) {
        (void)devicePath, (void)stage, (void)files, (void)bytes;
    }
    virtual void FileDeleted(const std::u16string& path) { (void)path; }
    virtual void FileCopied(const std::u16string& target, int64_t bytes) {
        (void)target, (void)bytes;
    }
    // The device went during its turn, after `copied` of the `planned` copies; its turn ends,
    // and DeviceFinished follows with `flushed` false.
    virtual void DeviceRemoved(const std::u16string& devicePath, int64_t copied, int64_t planned) {
        (void)devicePath, (void)copied, (void)planned;
    }
    // The device's copies are on the device itself (`flushed`), or the flush failed.
    virtual void DeviceFinished(const std::u16string& devicePath, bool flushed) {
        (void)devicePath, (void)flushed;
    }
};

// The observer of a run that nobody listens to.
RunObserver& SilentRunObserver();

} // namespace tl
