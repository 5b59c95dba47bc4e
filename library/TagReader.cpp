// Tags through TagLib's common interface, with each format's own frames for what it leaves out:
// album artist and disc through the property map, the rating through each format's own field.
#include "library/TagReader.h"

#include "base/Text.h"
#include "library/RatingScale.h"

#include <atomic>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace tl {

namespace {

std::atomic<uint64_t> tagReads{0};

std::u16string text(const TagLib::String& s) {
    if (s.isEmpty())
        return {};
    const TagLib::ByteVector utf16 = s.data(TagLib::String::UTF16LE);
    std::u16string out(static_cast<size_t>(utf16.size()) / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                       (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    return out;
}

std::u16string firstValue(const TagLib::PropertyMap& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end() || found->second.isEmpty())
        return {};
    return text(found->second.front());
}

// "3" or "3/12": the number before any slash, 0 when there is none.
int32_t leadingNumber(const std::u16string& value) {
    int64_t n = 0;
    size_t i = 0;
    while (i < value.size() && value[i] == u' ')
        ++i;
    const size_t start = i;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9' && i - start < 9; ++i)
        n = n * 10 + (value[i] - u'0');
    return static_cast<int32_t>(n);
}

// A RATING or FMPS_RATING in a property map (Vorbis comments, ID3v2 TXXX frames, APE items).
std::optional<int8_t> ratingOfProperties(const TagLib::PropertyMap& map) {
    if (const std::u16string fmps = firstValue(map, "FMPS_RATING"); !fmps.empty())
        if (auto stars = StarsFromFmpsText(fmps))
            return stars;
    if (const std::u16string rating = firstValue(map, "RATING"); !rating.empty())
        if (auto stars = StarsFromRatingText(rating))
            return stars;
    return std::nullopt;
}

std::optional<int8_t> ratingOfId3v2(TagLib::ID3v2::Tag* tag) {
    if (!tag)
        return std::nullopt;
    // One POPM frame per player (its e-mail field); the first that holds a rating counts.
    for (TagLib::ID3v2::Frame* frame : tag->frameList("POPM"))
        if (auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frame))
            if (popm->rating() > 0)
                return StarsFromPopularimeter(popm->rating());
    return std::nullopt;
}

std::optional<int8_t> ratingOfMp4(TagLib::MP4::Tag* tag) {
    if (!tag || !tag->contains("rate"))
        return std::nullopt;
    const TagLib::MP4::Item item = tag->item("rate");
    // Written as text by most taggers, as an integer by some.
    const TagLib::StringList texts = item.toStringList();
    if (!texts.isEmpty()) {
        const std::u16string value = text(texts.front());
        if (value.empty() || value.find_first_not_of(u"0123456789") != std::u16string::npos)
            return std::nullopt;
        return StarsFromMp4Rate(leadingNumber(value));
    }
    return StarsFromMp4Rate(item.toInt());
}

struct Kind {
    const char16_t* format;
    bool lossless;
};

// The file's format and whether its coding keeps every sample.
Kind kindOf(TagLib::File* file) {
    using namespace TagLib;
    if (dynamic_cast<MPEG::File*>(file))
        return {u"MP3", false};
    if (dynamic_cast<FLAC::File*>(file) || dynamic_cast<Ogg::FLAC::File*>(file))
        return {u"FLAC", true};
    if (dynamic_cast<Ogg::Vorbis::File*>(file))
        return {u"Ogg Vorbis", false};
    if (dynamic_cast<Ogg::Opus::File*>(file))
        return {u"Opus", false};
    if (auto* mp4 = dynamic_cast<MP4::File*>(file)) {
        const auto* props = mp4->audioProperties();
        return {u"MP4", props && props->codec() == MP4::Properties::ALAC};
    }
    if (dynamic_cast<RIFF::WAV::File*>(file))
        return {u"WAV", true};
    if (dynamic_cast<RIFF::AIFF::File*>(file))
        return {u"AIFF", true};
    if (dynamic_cast<APE::File*>(file))
        return {u"APE", true};
    if (auto* wv = dynamic_cast<WavPack::File*>(file)) {
        const auto* props = wv->audioProperties();
        return {u"WavPack", props && props->isLossless()};
    }
    if (auto* asf = dynamic_cast<ASF::File*>(file)) {
        const auto* props = asf->audioProperties();
        return {u"WMA", props && props->codec() == ASF::Properties::WMA9Lossless};
    }
    return {u"", false};
}

std::optional<int8_t> ratingOf(TagLib::File* file, const TagLib::PropertyMap& properties) {
    using namespace TagLib;
    if (auto* mpeg = dynamic_cast<MPEG::File*>(file))
        if (auto stars = ratingOfId3v2(mpeg->ID3v2Tag(false)))
            return stars;
    if (auto* mp4 = dynamic_cast<MP4::File*>(file))
        return ratingOfMp4(mp4->tag());
    return ratingOfProperties(properties);
}

} // namespace

SongTags ReadSongTags(const std::u16string& nativePath) {
    tagReads.fetch_add(1, std::memory_order_relaxed);
    SongTags tags;
#ifdef _WIN32
    const std::wstring native(nativePath.begin(), nativePath.end());
#else
    const std::string native = Utf16ToUtf8(nativePath);
#endif
    // Opened for reading only: the index never writes a song, and a read-only file reads too.
    TagLib::FileStream stream(native.c_str(), true);
    if (!stream.isOpen())
        return tags;
    TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.file()->isValid())
        return tags;
    TagLib::File* file = ref.file();
    // TagLib takes any bytes named .mp3 for an MPEG file with no frames; a file is an audio
    // file only when a stream was found in it.
    const TagLib::AudioProperties* audio = file->audioProperties();
    if (!audio || audio->sampleRate() <= 0)
        return tags;
    tags.readable = true;
    if (TagLib::Tag* tag = ref.tag()) {
        tags.artist = text(tag->artist());
        tags.album = text(tag->album());
        tags.title = text(tag->title());
        tags.genre = text(tag->genre());
        tags.track = static_cast<int32_t>(tag->track());
        tags.year = static_cast<int32_t>(tag->year());
    }
    const TagLib::PropertyMap properties = file->properties();
    // TPE2 (ID3v2), ALBUMARTIST or "ALBUM ARTIST" (Vorbis comments, APE), aART (MP4).
    tags.albumArtist = firstValue(properties, "ALBUMARTIST");
    if (tags.albumArtist.empty())
        tags.albumArtist = firstValue(properties, "ALBUM ARTIST");
    tags.disc = leadingNumber(firstValue(properties, "DISCNUMBER"));
    tags.durationMs = audio->lengthInMilliseconds();
    tags.bitrateKbps = audio->bitrate();
    tags.sampleRate = audio->sampleRate();
    tags.channels = static_cast<int16_t>(audio->channels());
    const Kind kind = kindOf(file);
    tags.format = kind.format;
    tags.lossless = kind.lossless;
    tags.stars = ratingOf(file, properties).value_or(kUnrated);
    return tags;
}

uint64_t TagReadCount() {
    return tagReads.load(std::memory_order_relaxed);
}

} // namespace tl
