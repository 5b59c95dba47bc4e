// What a run tells a front end beyond the status labels: each device's turn as it begins, is
// skipped or ends, the files each stage works through, every file deleted or copied, when a
// device's copies are safely on it, and a stop. A front end that shows more than the labels
// follows these and never reads the labels' texts. Every member does nothing by default, so a
// front end listens only to what it shows.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

struct DeviceSkip;

enum class RunStage { Delete, Copy };

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A present device's turn begins: the profile at `profile` in the run's list (from 0),
    // named `name`, whose folder was found at `devicePath`. Its stages follow, or DeviceSkipped
    // when it has nothing to be refilled with.
    virtual void DeviceStarted(int32_t profile, const std::u16string& name,
                               const std::u16string& devicePath) {
        (void)profile, (void)name, (void)devicePath;
    }
    // A present device is left as it is, for `skip.reason`; a turn that had begun for it ends
    // here. Devices that are only seen (a folder of the name on another volume) come here too,
    // with no turn.
    virtual void DeviceSkipped(const DeviceSkip& skip) { (void)skip; }
    // A stage of the device at `devicePath` begins with this many files and bytes to work on
    // (for the copies: those that fit the budget as measured; bytes is -1 where the stage does
    // not measure them, as for the deletions).
    virtual void StageStarted(const std::u16string& devicePath, RunStage stage, int64_t files,
                              int64_t bytes) {
        (void)devicePath, (void)stage, (void)files, (void)bytes;
    }
    // How far the current stage has come, in whole percent, as the display shows it.
    virtual void StageProgressed(int percent) { (void)percent; }
    virtual void FileDeleted(const std::u16string& path) { (void)path; }
    virtual void FileCopied(const std::u16string& target, int64_t bytes) {
        (void)target, (void)bytes;
    }
    // The device went during its turn, after `copied` of the `planned` copies; its turn ends,
    // and DeviceFinished follows with `flushed` false.
    virtual void DeviceRemoved(const std::u16string& devicePath, int64_t copied, int64_t planned) {
        (void)devicePath, (void)copied, (void)planned;
    }
    // The device's copies are on the device itself (`flushed`), or the flush failed; its turn
    // ends.
    virtual void DeviceFinished(const std::u16string& devicePath, bool flushed) {
        (void)devicePath, (void)flushed;
    }
    // A stop request ended the run: a device whose turn had begun but whose stages had not
    // ends with it, untouched, and the devices after it are not looked at.
    virtual void RunStopped() {}
};

// The observer of a run that nobody listens to.
RunObserver& SilentRunObserver();

} // namespace tl
