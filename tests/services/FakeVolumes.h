// A mount table that a test plugs volumes into and out of, for the POSIX services.
#pragma once

#include "services/posix/LettersFile.h"
#include "services/posix/MountTable.h"
#include "services/posix/PosixServices.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tl::test {

class FakeVolumes final : public posix::VolumeSource {
public:
    struct Volume {
        std::string identity;
        std::filesystem::path root;
        int16_t kind = 1;
        std::string fileSystem;
        bool usersVolume = true;
    };

    void plug(Volume volume) {
        std::filesystem::create_directories(volume.root);
        m_volumes.push_back(std::move(volume));
        m_changed = true;
    }
    void unplug(const std::string& identity) {
        std::erase_if(m_volumes, [&](const Volume& v) { return v.identity == identity; });
        m_changed = true;
    }

    bool changed() override { return m_changed; }
    posix::MountedVolumes volumes() override {
        m_changed = false;
        ++reads;
        posix::MountedVolumes mounted;
        for (const Volume& v : m_volumes) {
            posix::Drive drive;
            drive.letter = '?';
            drive.kind = v.kind;
            drive.ready = true;
            drive.root = v.root.string();
            drive.fileSystem = v.fileSystem;
            mounted.volumes.push_back({v.identity, drive, v.usersVolume});
        }
        return mounted;
    }

    int reads = 0;

private:
    std::vector<Volume> m_volumes;
    bool m_changed = true;
};

// Options for services over `volumes`, with the program (and the letters file) in `appFolder`.
inline PosixServicesOptions VolumeOptions(std::shared_ptr<FakeVolumes> volumes,
                                          const std::filesystem::path& appFolder) {
    PosixServicesOptions options;
    options.appFolder = appFolder.string();
    // These tests keep the letters beside the program rather than in the user's folder.
    options.lettersFile = (appFolder / posix::lettersFileName).string();
    options.volumes = std::move(volumes);
    return options;
}

} // namespace tl::test
