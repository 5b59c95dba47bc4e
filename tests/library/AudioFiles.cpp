// Encoded once per process from one sine made by sox: each format's encoder, its output kept
// in a folder of the test program's own.
#include "AudioFiles.h"

#include <cstdlib>
#include <mutex>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>
#include <unistd.h>

namespace tl::test {

namespace fs = std::filesystem;

namespace {

bool haveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

const fs::path& encodedFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("tumbleload-audio-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// Removes the encoded files when the test program ends (its own copy of the folder's name, which
// outlives the one it was taken from).
struct EncodedCleanup {
    fs::path folder;
    ~EncodedCleanup() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

} // namespace

const char* ExtensionOf(AudioFormat format) {
    switch (format) {
    case AudioFormat::Mp3:
        return ".mp3";
    case AudioFormat::Flac:
        return ".flac";
    case AudioFormat::Vorbis:
        return ".ogg";
    case AudioFormat::Opus:
        return ".opus";
    case AudioFormat::Alac:
    case AudioFormat::Aac:
        return ".m4a";
    }
    return "";
}

namespace {

// The encoded file's name: the two MP4 codings share an extension.
std::string encodedName(AudioFormat format) {
    switch (format) {
    case AudioFormat::Alac:
        return "sine-alac.m4a";
    case AudioFormat::Aac:
        return "sine-aac.m4a";
    default:
        return std::string("sine") + ExtensionOf(format);
    }
}

} // namespace

std::optional<fs::path> MakeAudio(AudioFormat format, const fs::path& path, std::string& why) {
    static std::mutex mutex;
    static EncodedCleanup cleanup{encodedFolder()};
    std::lock_guard lock(mutex);
    // Under Wine the encoders cannot be started: scripts/test-windows makes the files before
    // the tests and names their folder (a Linux path, which Wine's Z: drive reaches).
    if (const char* made = std::getenv("TUMBLELOAD_TEST_AUDIO"); made && *made) {
        const std::string folder = made[0] == '/' ? std::string("Z:") + made : std::string(made);
        const fs::path premade = fs::path(folder) / encodedName(format);
        if (!fs::exists(premade)) {
            why = "no " + premade.filename().string() + " in TUMBLELOAD_TEST_AUDIO";
            return std::nullopt;
        }
        fs::create_directories(path.parent_path());
        fs::copy_file(premade, path, fs::copy_options::overwrite_existing);
        return path;
    }
#ifdef _WIN32
    why = "TUMBLELOAD_TEST_AUDIO names no folder of encoded files (scripts/test-windows makes one)";
    return std::nullopt;
#endif
    const fs::path wav = encodedFolder() / "sine.wav";
    if (!fs::exists(wav)) {
        if (!haveTool("sox")) {
            why = "sox is not installed";
            return std::nullopt;
        }
        if (run("sox -n -r 44100 -c 1 -b 16 " + quoted(wav) + " synth 0.3 sine 440") != 0) {
            why = "sox could not make a wav file";
            return std::nullopt;
        }
    }
    const fs::path encoded = encodedFolder() / encodedName(format);
    if (!fs::exists(encoded)) {
        std::string tool, command;
        switch (format) {
        case AudioFormat::Mp3:
            tool = "lame";
            command = "lame --quiet " + quoted(wav) + " " + quoted(encoded);
            break;
        case AudioFormat::Flac:
            tool = "flac";
            command = "flac --silent -o " + quoted(encoded) + " " + quoted(wav);
            break;
        case AudioFormat::Vorbis:
            tool = "oggenc";
            command = "oggenc -Q -o " + quoted(encoded) + " " + quoted(wav);
            break;
        case AudioFormat::Opus:
            tool = "opusenc";
            command = "opusenc --quiet " + quoted(wav) + " " + quoted(encoded);
            break;
        case AudioFormat::Alac:
            tool = "ffmpeg";
            command = "ffmpeg -v error -i " + quoted(wav) + " -c:a alac " + quoted(encoded);
            break;
        case AudioFormat::Aac:
            tool = "ffmpeg";
            command = "ffmpeg -v error -i " + quoted(wav) + " -c:a aac -b:a 96k " + quoted(encoded);
            break;
        }
        if (!haveTool(tool)) {
            why = tool + " is not installed";
            return std::nullopt;
        }
        if (run(command) != 0 || !fs::exists(encoded)) {
            why = tool + " could not encode the wav file";
            return std::nullopt;
        }
    }
    fs::create_directories(path.parent_path());
    fs::copy_file(encoded, path, fs::copy_options::overwrite_existing);
    return path;
}

bool WriteTags(const fs::path& path, const WrittenTags& tags) {
    using namespace TagLib;
    if (tags.popularimeter) {
        MPEG::File mp3(path.c_str());
        if (!mp3.isValid())
            return false;
        auto* frame = new ID3v2::PopularimeterFrame();
        frame->setEmail("test@example.org");
        frame->setRating(*tags.popularimeter);
        mp3.ID3v2Tag(true)->addFrame(frame);
        if (!mp3.save())
            return false;
    }
    if (!tags.mp4Rate.empty()) {
        MP4::File m4a(path.c_str());
        if (!m4a.isValid() || !m4a.tag())
            return false;
        m4a.tag()->setItem("rate", MP4::Item(StringList(String(tags.mp4Rate, String::UTF8))));
        if (!m4a.save())
            return false;
    }
    FileRef ref(path.c_str());
    if (ref.isNull())
        return false;
    PropertyMap map = ref.file()->properties();
    auto set = [&](const char* key, const std::string& value) {
        if (!value.empty())
            map.replace(key, StringList(String(value, String::UTF8)));
    };
    set("ARTIST", tags.artist);
    set("ALBUMARTIST", tags.albumArtist);
    set("ALBUM", tags.album);
    set("TITLE", tags.title);
    set("GENRE", tags.genre);
    if (tags.track)
        set("TRACKNUMBER", std::to_string(tags.track));
    if (tags.disc)
        set("DISCNUMBER", std::to_string(tags.disc) + "/2");
    if (tags.year)
        set("DATE", std::to_string(tags.year));
    for (const auto& [key, value] : tags.properties)
        set(key.c_str(), value);
    ref.file()->setProperties(map);
    return ref.save();
}

void TouchLater(const fs::path& path, int seconds) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

} // namespace tl::test
