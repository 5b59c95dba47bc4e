// Encoded once per process from one sine made by sox: each format's encoder, its output kept
// in a folder of the test program's own.
#include "AudioFiles.h"

#include "EncodedAudio.h"

#include <mutex>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>

namespace tl::test {

namespace fs = std::filesystem;

// ALAC and AAC both give ".m4a", so the extension alone cannot tell them apart; a value outside
// the enum gives an empty string.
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
        // For the other formats the extension is already distinct, so Vorbis becomes "sine.ogg".
        return std::string("sine") + ExtensionOf(format);
    }
}

// The command that encodes the wav file in `format`.
const char* encoderCommand(AudioFormat format) {
    // The text still holds {in} and {out} when MakeAudio hands it to Encode, together with the wav
    // and output paths.
    switch (format) {
    case AudioFormat::Mp3:
        return "lame --quiet {in} {out}";
    case AudioFormat::Flac:
        return "flac --silent -o {out} {in}";
    case AudioFormat::Vorbis:
        return "oggenc -Q -o {out} {in}";
    case AudioFormat::Opus:
        return "opusenc --quiet {in} {out}";
    case AudioFormat::Alac:
        return "ffmpeg -v error -i {in} -c:a alac {out}";
    case AudioFormat::Aac:
        return "ffmpeg -v error -i {in} -c:a aac -b:a 96k {out}";
    }
    return "";
}

} // namespace

// Puts a copy of the format's sine at `path` and returns that path, or returns nullopt with the
// reason in `why`. Callers get a copy, so tags written to it do not reach the kept file that later
// calls copy from. The lock stops two threads from encoding the same file at once.
std::optional<fs::path> MakeAudio(AudioFormat format, const fs::path& path, std::string& why) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Under Wine the encoders cannot be started: scripts/test-windows makes the files before
    // the tests and names their folder.
    if (const auto folder = PremadeAudioFolder()) {
        const fs::path premade = *folder / encodedName(format);
        if (!fs::exists(premade)) {
            why = "no " + premade.filename().string() + " in TUMBLELOAD_TEST_AUDIO";
            return std::nullopt;
        }
        fs::create_directories(path.parent_path());
        // Without overwrite_existing, copy_file would throw when `path` already exists.
        fs::copy_file(premade, path, fs::copy_options::overwrite_existing);
        return path;
    }
#ifdef _WIN32
    why = NoPremadeAudioFolder;
    return std::nullopt;
#endif
    const fs::path wav = EncodedFolder() / "sine.wav";
    // One wav serves every format: sox runs only when the file is not there yet.
    if (!fs::exists(wav) &&
        !RunTool("sox", "sox -n -r 44100 -c 1 -b 16 " + Quoted(wav) + " synth 0.3 sine 440", wav,
                 "make a wav file", why))
        return std::nullopt;
    const fs::path encoded = EncodedFolder() / encodedName(format);
    // A repeated request for a format skips the encoder and only copies.
    if (!fs::exists(encoded)) {
        if (!Encode(encoderCommand(format), wav, encoded, why))
            return std::nullopt;
    }
    fs::create_directories(path.parent_path());
    fs::copy_file(encoded, path, fs::copy_options::overwrite_existing);
    return path;
}

// Works in up to three passes, each opening the file anew and saving it before the next one reads
// it. It returns false at the first failure, and whatever earlier passes saved stays in the file.
bool WriteTags(const fs::path& path, const WrittenTags& tags) {
    using namespace TagLib;
    if (tags.popularimeter) {
        MPEG::File mp3(path.c_str());
        if (!mp3.isValid())
            return false;
        auto* frame = new ID3v2::PopularimeterFrame();
        frame->setEmail("test@example.org");
        frame->setRating(*tags.popularimeter);
        // ID3v2Tag(true) creates the tag if the file has none, and the tag takes ownership of the
        // frame, so it is not deleted here.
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
    // setProperties replaces the whole set, so the map starts from what the file already has;
    // starting empty would drop properties not named in `tags`.
    PropertyMap map = ref.file()->properties();
    auto set = [&](const char* key, const std::string& value) {
        // An empty value leaves the existing property alone, so it cannot be used to clear one.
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
    // The total is fixed at two: disc 1 is written as "1/2". Zero writes nothing.
    if (tags.disc)
        set("DISCNUMBER", std::to_string(tags.disc) + "/2");
    if (tags.year)
        set("DATE", std::to_string(tags.year));
    // These come last, so an entry here replaces a field set above under the same key.
    for (const auto& [key, value] : tags.properties)
        set(key.c_str(), value);
    ref.file()->setProperties(map);
    return ref.save();
}

void TouchLater(const fs::path& path, int seconds) {
    // Counts from the file's present time, not from the clock, so calls add up: 2 and then 3
    // seconds move it 5 seconds later.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

} // namespace tl::test
